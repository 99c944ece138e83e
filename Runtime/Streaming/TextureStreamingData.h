#pragma once
// The records texture mip streaming works on: one StreamingTextureRecord per streamed 2D
// texture (indexed by the texture's streaming index), one StreamingRendererRecord per
// registered renderer (indexed by the renderer's streaming index) and, per renderer, one
// contiguous block of (texture index, texel-density factor) references.
//
// TextureStreamingData is shared between the main thread and the mip job by reference count:
// the main thread changes it only through MakeUnique, which copies it while the job holds a
// reference, so the job always reads a frozen snapshot. Free texture records are linked
// through their first resident-size entry (texel count -1 marks them); freed reference blocks
// of 1 to 31 entries are kept on one list per size, linked through the first int of the block;
// larger blocks are reclaimed only by Compact. All memory is labelled "TextureStreaming".

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

// Levels are 7-bit; the eighth bit of each level byte is a flag.
constexpr uint8_t kStreamingLevelMask = 0x7F;
constexpr uint8_t kStreamingLevelFlag = 0x80;
// A requested level of 127 means "none requested".
constexpr uint8_t kStreamingLevelUnset = 127;
// Resident sizes are kept for mips 0..8; coarser levels count as 0 bytes.
constexpr int32_t kStreamingSizeLevels = 9;
constexpr int32_t kStreamingMaxReusedBlock = 31;
constexpr float kStreamingFreeTexel = -1.0f;

struct StreamingTextureRecord
{
    float texelCount = 0.0f; // width x height of mip 0; kStreamingFreeTexel for a free record
    int8_t priority = 0;
    uint8_t requestedMip = 0; // level | flag
    uint8_t loadedMip = 0; // level | used-by-renderer flag
    uint8_t padding = 0;
    uint32_t residentSize[kStreamingSizeLevels] = {}; // bytes held when mip k is the largest loaded

    bool IsFree() const { return texelCount < 0.0f; }
    int32_t RequestedLevel() const { return requestedMip & kStreamingLevelMask; }
    // The loaded level reads as a signed 7-bit value.
    int32_t LoadedLevel() const { return int32_t(int8_t(uint8_t(loadedMip << 1))) >> 1; }
    void SetRequestedLevel(int32_t level) { requestedMip = uint8_t((requestedMip & kStreamingLevelFlag) | (level & kStreamingLevelMask)); }
    void SetLoadedLevel(int32_t level) { loadedMip = uint8_t((loadedMip & kStreamingLevelFlag) | (level & kStreamingLevelMask)); }
    bool IsUsedByRenderer() const { return (loadedMip & kStreamingLevelFlag) != 0; }
    void SetUsedByRenderer() { loadedMip |= kStreamingLevelFlag; }
    // Bytes at a level; levels past the table hold nothing.
    uint32_t SizeAt(int32_t level) const { return level >= 0 && level < kStreamingSizeLevels ? residentSize[level] : 0u; }
};

struct StreamingRendererRecord
{
    static constexpr uint32_t kCountMask = 0x3FFFFFFFu;
    static constexpr uint32_t kGatherAgain = 0x40000000u;
    static constexpr uint32_t kActive = 0x80000000u;

    Vector3f center{0.0f, 0.0f, 0.0f};
    Vector3f extents{0.0f, 0.0f, 0.0f};
    int32_t firstReference = -1;
    uint32_t countAndFlags = 0;

    int32_t ReferenceCount() const { return int32_t(countAndFlags & kCountMask); }
    bool IsActive() const { return (countAndFlags & kActive) != 0; }
    bool NeedsGather() const { return (countAndFlags & kGatherAgain) != 0; }
};

struct StreamingTextureReference
{
    int32_t textureIndex;
    float factor; // texel density: mesh metric x scale / tiling area
};

class TextureStreamingData : public ThreadSharedObject<TextureStreamingData>
{
public:
    static constexpr int32_t kMinimumCapacity = 100;

    explicit TextureStreamingData(MemLabelId label);
    // A copy of every array and count (each renderer's block at the same place); count 1.
    TextureStreamingData* Clone() const;
    // A new object whose reference array holds only the used blocks, each renderer's block
    // contiguous in renderer order, free lists empty; count 1.
    TextureStreamingData* Compacted() const;

    // ---- texture records
    // The head of the free list (its active byte reset) or a new record at the end.
    int32_t TakeTextureRecord();
    void FreeTextureRecord(int32_t index);

    // ---- reference blocks
    // Gives the renderer a block of n entries (a freed one of that size when n <= 31), keeping
    // its flag bits; n = 0 leaves it without block. Answers the block's first entry.
    int32_t AllocateBlock(int32_t rendererIndex, int32_t count);
    // Gives the renderer's block back (free lists for n <= 31) and leaves it without block.
    void ReleaseBlock(int32_t rendererIndex);
    // Whether free references pass the fraction of the reference array.
    bool ShouldCompact(double fraction) const;

    // Sets every texture-active byte from its record.
    void RebuildTextureActive();

    dynamic_array<StreamingTextureRecord> textures;
    dynamic_array<StreamingRendererRecord> renderers;
    dynamic_array<StreamingTextureReference> references;
    dynamic_array<uint8_t> textureActive;
    int32_t freeRecordHead = -1;
    int32_t liveTextures = 0;
    int32_t freeTextures = 0;
    int32_t freeBlockHeads[kStreamingMaxReusedBlock + 1];
    int64_t usedReferences = 0;
    int64_t freeReferences = 0;

private:
    void ReserveMinimum();
};

// Makes the data safe to change: itself when no one else holds it, else a clone that
// replaces it (the shared one released). Answers the (possibly new) data.
TextureStreamingData* MakeUniqueStreamingData(TextureStreamingData*& data);
