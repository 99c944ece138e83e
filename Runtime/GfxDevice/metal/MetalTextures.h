#pragma once
// MetalTextureBindings: the Metal texture behind every engine TextureID, its sampler key and
// whether its native object was handed out; texture uploads; the sampler-state cache; and the
// per-stage texture and sampler bindings the device applies to its encoders (stage 0
// compute, 1 vertex, 2 fragment).
//
// A full upload always fills a new Metal texture and swaps it into the record, so uploads
// never wait for the GPU. When the native object was handed out (GetNativeTexturePointer)
// and the new texture has the same layout, the handed-out object is kept and receives the
// new contents by a blit when the device next ends a render encoder; another layout logs
// the reformat error once and hands out the new object from then on.
//
// Binding compares the six-byte sampler key and the texture before touching anything, and
// keeps per-stage dirty ranges so that changed slots go out in one ranged call per stage.
//
// Used on the device's thread.

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>
#include "Platform/iOS/Metal/MTLTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLDevice;
class MTLTexture;
class MTLSamplerState;
class MTLRenderCommandEncoder;
class MTLComputeCommandEncoder;
class GfxDeviceMetal;

// filter (0 point, 1 bilinear, 2 trilinear), wraps (0 repeat, 1 clamp, 2 mirror, 3 mirror
// once), anisotropy, flags (kSamplerKeyHasMips).
struct SamplerKey
{
    uint8_t filter = 0, wrapU = 0, wrapV = 0, wrapW = 0, aniso = 0, flags = 0;
    uint64_t Packed() const
    {
        return uint64_t(filter) | uint64_t(wrapU) << 8 | uint64_t(wrapV) << 16 | uint64_t(wrapW) << 24
            | uint64_t(aniso) << 32 | uint64_t(flags) << 40;
    }
};
constexpr uint8_t kSamplerKeyHasMips = 1;

struct MetalTextureRecord
{
    MTLRef<MTLTexture> texture;
    MTLRef<MTLTexture> resolveTexture; // multisampled surfaces: the texture it resolves into
    SamplerKey sampler;
    bool handedOut = false; // the native object went out through GetNativeTexturePointer
};

// Array length for 1D and 2D arrays, 6 for a cube, else 1.
uint32_t MetalTextureSliceCount(const MTLTexture& texture);

// What a copy between two textures works on. Without a source or destination there is nothing
// to copy. directCopy false: the formats differ in a way a blit cannot convert; the caller
// copies by drawing.
struct TextureCopyPair
{
    MTLRef<MTLTexture> source;
    MTLRef<MTLTexture> destination; // or a view of it in the source's pixel format
    int32_t sliceCount = 0;
    int32_t mipCount = 0;
    int32_t blockSize = 1; // the source format's block footprint
    bool directCopy = false;
};

enum MetalStage : int32_t
{
    kMetalStageCompute = 0,
    kMetalStageVertex = 1,
    kMetalStageFragment = 2,
};

class MetalTextureBindings
{
public:
    static constexpr int kTextureSlots = 64, kSamplerSlots = 32, kStages = 3;
    static constexpr TextureID kMaxTextureID = 0xFFFFF;

    explicit MetalTextureBindings(MTLDevice& device) : m_Device(device) {}

    // ---- records
    const MetalTextureRecord* Find(TextureID id) const;
    MTLRef<MTLTexture> GetTexture(TextureID id) const;
    // An existing record gets the texture and loses its resolve texture; else a new record.
    void RegisterTexture(TextureID id, MTLRef<MTLTexture> texture);
    void SetResolveTexture(TextureID id, MTLRef<MTLTexture> texture);
    void ReleaseTexture(TextureID id);
    // The record's texture, marked handed out; the object handed out earlier when marked.
    MTLRef<MTLTexture> GetNativeTexturePointer(TextureID id);
    // The textures of a copy from one id to the other (the source's resolve texture when it has
    // one). Differing formats give a view of the destination in the source's format when the
    // destination cannot be rendered to or forceView is set; otherwise no direct copy.
    TextureCopyPair GetCopyTexturePair(TextureID source, TextureID destination, bool forceView);
    // Filter, wraps, anisotropy and the has-mips flag into the record's sampler key.
    void SetTextureParams(TextureID id, const GfxTextureSamplingParams& params);

    // ---- uploads
    // Dimension 2 (2D), 3 (3D), 4 (cube: six slices), 5 (2D array: depth slices); texture
    // format and sRGB flag as the engine's. Data holds every slice's mip chain, each slice
    // sliceSize bytes apart; data too short for that is refused with an error. A cube
    // array (6) is refused: this device offers no cube arrays.
    bool UploadTexture(TextureID id, int32_t dimension, int32_t format, bool sRGB, const uint8_t* data,
        uint64_t dataSize, uint64_t sliceSize, int32_t width, int32_t height, int32_t depth, int32_t mipCount);
    // Replaces a rectangle of mip level 0; an id without record does nothing.
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, uint64_t dataSize, int32_t x, int32_t y,
        int32_t width, int32_t height, int32_t format);
    // The levels a texture of the size gets: at most the mip count, and none smaller than
    // the format's minimum (16 for cubes in PVRTC 4 bits).
    static int32_t LevelCount(int32_t dimension, int32_t uploadFormat, int32_t width, int32_t height, int32_t depth,
        int32_t mipCount);
    // Brings handed-out objects up to date; the device's end-of-pass callback.
    void ApplyPendingTextureCopies(GfxDeviceMetal& device);

    // ---- samplers and bindings
    MTLRef<MTLSamplerState> GetSamplerState(const SamplerKey& key);
    // 0 when id 0 has no record (nothing bound), else 1. An unregistered nonzero id binds
    // the default texture with a point, clamped sampler.
    int32_t SetTextureBinding(int32_t stage, int32_t textureSlot, int32_t samplerSlot, int32_t mipLevel, TextureID id);
    // Changed slots (all slots changed since the last reset with all) go to the encoder.
    void ApplyRenderTextureBindings(MTLRenderCommandEncoder& encoder, bool all);
    void ApplyComputeTextureBindings(MTLComputeCommandEncoder& encoder, bool all);
    // Forgets every binding of every stage.
    void ResetBindings();
    // Forgets the bindings of one stage.
    void ResetStageBindings(int32_t stage);
    size_t GetSamplerCount() const { return m_Samplers.size(); }

private:
    struct Range
    {
        int32_t firstTotal = -1, firstCurrent = -1, lastTotal = 0, lastCurrent = 0;
        void Widen(int32_t slot);
        void ClearCurrent() { firstCurrent = -1, lastCurrent = 0; }
    };
    template<typename Encoder>
    void ApplyStage(int32_t stage, int32_t encoderStage, Encoder& encoder, bool all);
    const MetalTextureRecord& DefaultRecord();
    MetalTextureRecord* FindMutable(TextureID id);

    MTLDevice& m_Device;
    std::unordered_map<TextureID, MetalTextureRecord> m_Records;
    std::unordered_map<TextureID, MTLRef<MTLTexture>> m_HandedOut; // what outside code holds
    std::map<uint64_t, MTLRef<MTLSamplerState>> m_Samplers; // by SamplerKey::Packed
    std::array<std::array<MTLRef<MTLTexture>, kTextureSlots>, kStages> m_Textures;
    std::array<Range, kStages> m_TextureRanges;
    std::array<std::array<MTLRef<MTLSamplerState>, kSamplerSlots>, kStages> m_BoundSamplers;
    std::array<std::array<uint64_t, kSamplerSlots>, kStages> m_BoundSamplerKeys{};
    std::array<Range, kStages> m_SamplerRanges;
    MetalTextureRecord m_Default; // texture made on first use
    std::vector<std::pair<MTLRef<MTLTexture>, TextureID>> m_PendingCopies;
};
