#pragma once
// ShaderProgram: the compiled variants of one stage of a shader pass, each a SubProgram
// tagged with the keyword set it was compiled for. A pass asks the program for the variant
// that best matches the keywords enabled when it is applied; the program creates that
// variant's GPU program through the graphics device the first time it is chosen and
// remembers the choice in a cache keyed by the requested keyword set. Variants whose GPU
// program can't be created are listed as unsupported and never chosen again.
//
// Scoring a variant K against a request R: popcount(K & R) - 16 * popcount(K & ~R). The
// first variant with the highest score wins, so an exact match beats any superset and one
// extra keyword costs as much as 16 matched ones.
//
// Threads: the unsupported list is guarded by the program's reader-writer spin lock; the
// cache and the variant arrays belong to whoever selects (callers serialise selection on one
// program). GPU program creation has no lock: of two racing creations the first stored wins.

#include <atomic>
#include <cstdint>
#include <vector>
#include <sparsehash/internal/densehashtable.h>
#include <sparsehash/internal/libc_allocator_with_realloc.h>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class GpuProgram;

// XXH32 of `size` bytes with the shader system's seed 0x8F37154B.
uint32_t ShaderHashBytes(const void* data, size_t size);
constexpr uint32_t kShaderHashSeed = 0x8F37154Bu;

// Keyword indices 5, 6 and 7: SHADOWS_DEPTH, SHADOWS_SCREEN, SHADOWS_CUBE.
bool HasShadowKeywords(const ShaderKeywordSet& set);

// Adds every id of `ids` to the sorted set `target` (each id once).
void MergeSortedIds(dynamic_array<int32_t>& target, const dynamic_array<int32_t>& ids);

// Where a sub-program binds what batching uploads in blocks (the batch compatibility
// analysis fills it): the seven built-in textures, the per-material and per-draw buffers and
// its material textures (slots of the shader's material texture table).
struct SubProgramBatchRecord
{
    static constexpr int kBuiltinTextureCount = 7;
    static constexpr int kMaxTextureEntries = 64;
    struct TextureEntry
    {
        int32_t materialSlot;
        int16_t textureIndex;
        int16_t samplerIndex;
    };

    void Reset();

    int32_t builtinTextures[kBuiltinTextureCount]; // (sampler << 16) | texture index, -1 unbound
    int32_t builtinTextureCount = 0;
    int32_t perMaterialBindIndex = -1;
    int32_t perDrawBindIndex = -1;
    TextureEntry textures[kMaxTextureEntries];
    int32_t textureCount = 0;
};

class SubProgram
{
public:
    // Input binding table entries (one per vertex input channel).
    static constexpr int kInputBindingCount = 16;

    // The owner id set (a pass's sorted set of property ids) may be null.
    SubProgram(const char* shaderName, int32_t gpuProgramType, const uint8_t* code, size_t codeSize,
        dynamic_array<int32_t>* ownerIds, const ShaderKeywordSet& keywords);
    // Destroys the GPU program through the running device.
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the GPU program if there is none; true when one exists afterwards.
    bool EnsureGpuProgram();
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    // True when a GPU program exists and reports itself supported.
    bool IsGpuProgramSupported() const;
    GpuProgramParameters& GetParameters() { return m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    // -1 until creation reported one; for vertex programs the mask of channels read.
    int32_t GetReportedValue() const { return m_ReportedValue; }
    void SetReportedValue(int32_t value) { m_ReportedValue = value; }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    const std::vector<uint8_t>& GetCode() const { return m_Code; }
    int32_t* GetInputBindings() { return m_InputBindings; }
    const int32_t* GetInputBindings() const { return m_InputBindings; }
    SubProgramBatchRecord& GetBatchRecord() { return m_BatchRecord; }
    const SubProgramBatchRecord& GetBatchRecord() const { return m_BatchRecord; }

private:
    GpuProgramParameters m_Parameters;
    int32_t m_ReportedValue = -1;
    GpuProgram* m_GpuProgram = nullptr;
    int32_t m_InputBindings[kInputBindingCount];
    ShaderKeywordSet m_Keywords;
    int32_t m_GpuProgramType;
    std::vector<uint8_t> m_Code; // released once the GPU program exists
    core::string m_ShaderName; // released once the GPU program exists
    dynamic_array<int32_t>* m_OwnerIds;
    SubProgramBatchRecord m_BatchRecord;
};

enum ShaderProgramFindStatus : int32_t
{
    kShaderProgramUsable = 0, // a usable variant, or nothing to bind
    kShaderProgramNoVariant = 2,
};

// Created with KELVO_NEW(ShaderProgram, kMemShader) (64-byte aligned); freed by its last Release.
class alignas(64) ShaderProgram
{
public:
    // Shared by reference count: created with 1.
    ShaderProgram(int32_t expectedSubPrograms, int32_t stage);
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the program and its sub-programs.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Takes ownership. A sub-program whose GPU program exists and is unsupported (on a real
    // device) is destroyed at once and its keywords listed as unsupported.
    void AddSubProgram(SubProgram* subProgram);
    // The variant for the requested keywords, or null (status kShaderProgramUsable: nothing
    // to bind; kShaderProgramNoVariant: none usable). When the chosen variant's GPU program
    // fails it is returned with status kShaderProgramNoVariant; `failedKeywords`, when given,
    // receives its keyword set, which is then listed as unsupported too.
    SubProgram* FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* failedKeywords, int32_t& status);
    // Best-match scoring alone (no cache, no creation); null when no supported variant.
    SubProgram* FindBestMatch(const ShaderKeywordSet& requested) const;
    void AddUnsupported(const ShaderKeywordSet& set);
    bool IsUnsupported(const ShaderKeywordSet& set) const;
    // A copy of the unsupported list, taken under the read lock.
    std::vector<ShaderKeywordSet> GetUnsupported() const;
    bool HasAnyVariant(const std::vector<ShaderKeywordSet>& sets) const;
    // Empties the cache, then destroys every variant whose keywords equal one of the sets.
    void RemoveVariants(const std::vector<ShaderKeywordSet>& sets);
    bool HasSubPrograms() const { return m_HasVariants && !m_SubPrograms.empty(); }

    int32_t GetSubProgramCount() const { return int32_t(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int32_t index) const { return m_SubPrograms[size_t(index)]; }
    const ShaderKeywordSet& GetKeywordSet(int32_t index) const { return m_KeywordSets[size_t(index)]; }
    size_t GetCachedVariantCount() const { return m_Cache.size(); }
    size_t GetCacheBucketCount() const { return m_Cache.bucket_count(); }
    int32_t GetStage() const { return m_Stage; }
    int32_t GetBuilderValue() const { return m_BuilderValue; }
    void SetBuilderValue(int32_t value) { m_BuilderValue = value; }
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    void ComputeUsesShadowKeywords();

private:
    ~ShaderProgram();

    struct CacheEntry
    {
        ShaderKeywordSet keywords;
        uint32_t hash;
        SubProgram* subProgram;
    };
    struct CacheKey
    {
        ShaderKeywordSet keywords;
        uint32_t hash;
    };
    struct CacheHash
    {
        size_t operator()(const CacheKey& key) const { return key.hash; }
    };
    struct CacheEqual
    {
        bool operator()(const CacheKey& a, const CacheKey& b) const { return a.keywords == b.keywords; }
    };
    struct CacheGetKey
    {
        typedef CacheKey result_type;
        CacheKey operator()(const CacheEntry& entry) const { return CacheKey{entry.keywords, entry.hash}; }
    };
    struct CacheSetKey
    {
        void operator()(CacheEntry* entry, const CacheKey& key) const
        {
            entry->keywords = key.keywords;
            entry->hash = key.hash;
            entry->subProgram = nullptr;
        }
    };
    typedef google::dense_hashtable<CacheEntry, CacheKey, CacheHash, CacheGetKey, CacheSetKey, CacheEqual,
        google::libc_allocator_with_realloc<CacheEntry>>
        Cache;

    static Cache MakeCache(size_t expected);
    void ResetCache();
    void GrowCacheFor(size_t count);

    std::atomic<int32_t> m_RefCount{1};
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordSet> m_KeywordSets;
    Cache m_Cache;
    std::vector<ShaderKeywordSet> m_Unsupported;
    mutable SpinLock m_Lock;
    int32_t m_BuilderValue = 0;
    int32_t m_Stage;
    bool m_HasVariants = false;
    bool m_UsesShadowKeywords = false;
};
