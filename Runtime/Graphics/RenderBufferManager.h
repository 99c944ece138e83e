#pragma once
// RenderBufferManager: the pools of temporary render textures and GPU buffers. Image effects,
// shadows, camera targets, command buffers and scripts take a texture for a few frames and
// give it back; a released texture waits in a free list keyed by its whole description and is
// handed out again for an identical request (the most recently released first). Entries nobody
// asked for during maxAge frames are destroyed by GarbageCollect.
//
// Textures: a free map from RenderTextureDesc (its 44 bytes, hashed with XXH32, seed
// 0x8F37154B) to a circular list of free entries (the map holds the newest; newest.previous is
// the oldest), an in-use list, a created counter (in names: "TempBuffer %d %ix%i") and a frame
// counter that stamps entries. A texture knows its entry; one without is not temporary.
// Buffers: the same over the key {size, usage bits, stride}.
//
// Entries come from two FixedSizeAllocators ("RenderBufferManager::Textures::TextureEntry",
// label Texture; "RenderBufferManager::Buffers::BufferEntry", label GfxDevice). Main thread only.

#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/RenderTextureDesc.h"

class GfxBuffer;
class RenderTexture;

// A pooled texture's link (the texture keeps a pointer to it).
struct RenderBufferTextureEntry
{
    RenderBufferTextureEntry* previous;
    RenderBufferTextureEntry* next;
    uint32_t frame; // the frame counter when it was last released or created
    int32_t instanceID; // of the render texture
    bool free; // in a free list (else in use)
};

struct RenderBufferKey
{
    uint64_t size;
    uint32_t usageBits;
    uint32_t stride;
    bool operator==(const RenderBufferKey&) const = default;
};
static_assert(sizeof(RenderBufferKey) == 16, "the pool hashes the key's bytes");

// XXH32 of the bytes with the pool seed 0x8F37154B.
uint32_t HashRenderBufferKeyBytes(const void* bytes, size_t size);

class RenderBufferManager
{
public:
    // Option flags of the argument form of Textures::GetTempBuffer.
    enum TempBufferOptions : uint32_t
    {
        kTempCube = 0x1,
        kTempCreatedFromScript = 0x2,
        kTempNoAcquireHint = 0x4,
        kTempRandomWrite = 0x10,
        kTempArray = 0x20,
        kTempDynamicallyScalable = 0x40,
        kTempBindMS = 0x80,
        kTempMipMap = 0x100,
        kTempNoAutoGenerateMips = 0x200,
    };
    // Read-write mode of the argument form: 1 linear (no sRGB).
    static constexpr int32_t kReadWriteLinear = 1;

    class Textures
    {
    public:
        Textures();
        ~Textures();
        Textures(const Textures&) = delete;
        Textures& operator=(const Textures&) = delete;

        // A texture of the description (normalised first), reused from the free lists or made
        // new; null for a cube that is not square and a power of two, samples below 1, and a
        // camera-relative size (width or height below 1) without a current camera.
        RenderTexture* GetTempBuffer(RenderTextureDesc desc);
        // The argument form: depthBits 0 none, up to 16 a 16-bit buffer, more 24-bit with stencil.
        RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t depthBits, int32_t colorFormat,
            int32_t readWrite, uint32_t options, int32_t antiAliasing, uint32_t memoryless);
        RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t volumeDepth, int32_t depthBits,
            int32_t colorFormat, int32_t readWrite, uint32_t options, int32_t antiAliasing, uint32_t memoryless);
        // Files the texture under its current description. Null: nothing. A texture that is not
        // temporary logs "Attempting to release a non-temporary RenderTexture as a temporary
        // texture."; one already released logs "Attempting to release a temporary RenderTexture
        // that is already released." and changes nothing.
        void ReleaseTempBuffer(RenderTexture* texture);
        // Destroys free textures older than maxAge collections.
        void GarbageCollect(int32_t maxAge);
        // Destroys every texture of the pool, free or in use, and frees the map.
        void Cleanup();

        uint32_t GetCreatedCount() const { return m_CreatedCount; }
        size_t GetFreeCount() const;
        size_t GetInUseCount() const;

    private:
        struct Impl;
        Impl* m_Impl; // label Texture, owned
        uint32_t m_CreatedCount = 0;
        uint32_t m_FrameCounter = 0;
    };

    class Buffers
    {
    public:
        Buffers();
        ~Buffers();
        Buffers(const Buffers&) = delete;
        Buffers& operator=(const Buffers&) = delete;

        // A free buffer of the key, else a new one with storage and no data.
        GfxBuffer* GetTempBuffer(uint64_t size, uint32_t usageBits, uint32_t stride);
        void ReleaseTempBuffer(GfxBuffer* buffer);
        // Deletes free buffers older than maxAge collections (and gives their compute ids back).
        void GarbageCollect(int32_t maxAge);
        void Cleanup();
        size_t GetFreeCount() const;

    private:
        struct Impl;
        Impl* m_Impl; // label GfxDevice, owned
        uint32_t m_FrameCounter = 0;
    };

    Textures& GetTextures() { return m_Textures; }
    Buffers& GetBuffers() { return m_Buffers; }
    // Textures, then buffers.
    void GarbageCollect(int32_t maxAge);
    void Cleanup();

private:
    Textures m_Textures;
    Buffers m_Buffers;
};

// The one manager, made on first use.
RenderBufferManager& GetRenderBufferManager();
