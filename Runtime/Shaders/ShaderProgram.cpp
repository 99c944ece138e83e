#include "Runtime/Shaders/ShaderProgram.h"

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GpuProgram.h"

uint32_t ShaderHashBytes(const void* data, size_t size)
{
    return XXH32(data, size, kShaderHashSeed);
}

bool HasShadowKeywords(const ShaderKeywordSet& set)
{
    return (set.words[0] & 0xE0u) != 0;
}

void MergeSortedIds(dynamic_array<int32_t>& target, const dynamic_array<int32_t>& ids)
{
    for (int32_t id : ids)
    {
        auto position = std::lower_bound(target.begin(), target.end(), id);
        if (position == target.end() || *position != id)
            target.insert(position, id);
    }
}

namespace ShaderProgramDetail
{
bool IsNullDevice()
{
    const GfxDevice* device = GetGfxDevicePtr();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

void DestroyProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DestroyGpuProgram(program);
    else
        delete program;
}

int Score(const ShaderKeywordSet& variant, const ShaderKeywordSet& requested)
{
    int matched = 0, extra = 0;
    for (int i = 0; i < 4; ++i)
    {
        matched += std::popcount(variant.words[i] & requested.words[i]);
        extra += std::popcount(variant.words[i] & ~requested.words[i]);
    }
    return matched - 16 * extra;
}
}

// ---- SubProgram

void SubProgramBatchRecord::Reset()
{
    for (int32_t& slot : builtinTextures)
        slot = -1;
    builtinTextureCount = 0;
    perMaterialBindIndex = -1;
    perDrawBindIndex = -1;
    textureCount = 0;
}

SubProgram::SubProgram(const char* shaderName, int32_t gpuProgramType, const uint8_t* code, size_t codeSize,
    dynamic_array<int32_t>* ownerIds, const ShaderKeywordSet& keywords)
    : m_Keywords(keywords), m_GpuProgramType(gpuProgramType), m_Code(code, code + codeSize),
      m_ShaderName(shaderName != nullptr ? shaderName : ""), m_OwnerIds(ownerIds)
{
    std::fill(std::begin(m_InputBindings), std::end(m_InputBindings), -1);
    m_BatchRecord.Reset();
}

SubProgram::~SubProgram()
{
    ShaderProgramDetail::DestroyProgram(m_GpuProgram);
}

bool SubProgram::IsGpuProgramSupported() const
{
    return m_GpuProgram != nullptr && m_GpuProgram->IsSupported();
}

bool SubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram != nullptr)
        return true;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return false;
    const core::string name = m_ShaderName;
    GpuProgramCreationParams creation;
    creation.defaultParameters = m_Parameters;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    creation.usedNames = &ids;
    creation.name = name.empty() ? nullptr : name.c_str();
    for (int i = 0; i < kGpuProgramVertexChannelCount; ++i)
        creation.vertexInputBindings[i] = m_InputBindings[i];
    GpuProgram* program = device->CreateGpuProgram(m_GpuProgramType, m_Code, creation);
    if (program != nullptr)
        std::copy(creation.vertexInputBindings, creation.vertexInputBindings + kGpuProgramVertexChannelCount,
            program->vertexInputBindings);
    if (m_GpuProgram != nullptr)
    {
        // Another caller stored one meanwhile: the first stays.
        ShaderProgramDetail::DestroyProgram(program);
        return true;
    }
    m_GpuProgram = program;
    if (m_OwnerIds != nullptr)
        MergeSortedIds(*m_OwnerIds, ids);
    if (creation.parameters != nullptr)
        m_Parameters = *creation.parameters;
    const int32_t reported = program != nullptr && program->vertexChannelMask != -1 ? program->vertexChannelMask
                                                                                      : creation.vertexChannelMask;
    if (reported != -1)
        m_ReportedValue = reported;
    if (program != nullptr)
    {
        std::vector<uint8_t>().swap(m_Code);
        core::string().swap(m_ShaderName);
    }
    return program != nullptr;
}

// ---- ShaderProgram

ShaderProgram::ShaderProgram(int32_t expectedSubPrograms, int32_t stage) : m_Stage(stage)
{
    m_SubPrograms.reserve(size_t(std::max(expectedSubPrograms, 0)));
    m_KeywordSets.reserve(size_t(std::max(expectedSubPrograms, 0)));
    ResetCache();
}

ShaderProgram::~ShaderProgram()
{
    for (SubProgram* subProgram : m_SubPrograms)
        KELVO_DELETE(subProgram, kMemShader);
}

void ShaderProgram::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~ShaderProgram();
        KELVO_FREE(kMemShader, this);
    }
}

void ShaderProgram::AddSubProgram(SubProgram* subProgram)
{
    m_HasVariants = true;
    if (subProgram->GetGpuProgram() == nullptr || subProgram->IsGpuProgramSupported() ||
        ShaderProgramDetail::IsNullDevice())
    {
        m_SubPrograms.push_back(subProgram);
        m_KeywordSets.push_back(subProgram->GetKeywords());
        return;
    }
    AddUnsupported(subProgram->GetKeywords());
    KELVO_DELETE(subProgram, kMemShader);
}

void ShaderProgram::AddUnsupported(const ShaderKeywordSet& set)
{
    SpinLock::AutoLock lock(m_Lock);
    if (std::find(m_Unsupported.begin(), m_Unsupported.end(), set) == m_Unsupported.end())
        m_Unsupported.push_back(set);
}

bool ShaderProgram::IsUnsupported(const ShaderKeywordSet& set) const
{
    m_Lock.ReadLock();
    const bool found = std::find(m_Unsupported.begin(), m_Unsupported.end(), set) != m_Unsupported.end();
    m_Lock.ReadUnlock();
    return found;
}

std::vector<ShaderKeywordSet> ShaderProgram::GetUnsupported() const
{
    m_Lock.ReadLock();
    std::vector<ShaderKeywordSet> copy = m_Unsupported;
    m_Lock.ReadUnlock();
    return copy;
}

SubProgram* ShaderProgram::FindBestMatch(const ShaderKeywordSet& requested) const
{
    m_Lock.ReadLock();
    int best = INT_MIN;
    SubProgram* chosen = nullptr;
    for (size_t i = 0; i < m_KeywordSets.size(); ++i)
    {
        const ShaderKeywordSet& set = m_KeywordSets[i];
        if (!m_Unsupported.empty() && std::find(m_Unsupported.begin(), m_Unsupported.end(), set) != m_Unsupported.end())
            continue;
        const int score = ShaderProgramDetail::Score(set, requested);
        if (chosen == nullptr || score > best)
        {
            best = score;
            chosen = m_SubPrograms[i];
        }
    }
    m_Lock.ReadUnlock();
    return chosen;
}

SubProgram* ShaderProgram::FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* failedKeywords,
    int32_t& status)
{
    status = kShaderProgramUsable;
    if (m_BuilderValue == -1 && m_SubPrograms.empty())
        return nullptr;
    const uint32_t hash = ShaderHashBytes(&requested, sizeof(requested));
    const CacheKey key{requested, hash};
    auto found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->subProgram;

    SubProgram* chosen = FindBestMatch(requested);
    if (chosen == nullptr)
    {
        status = kShaderProgramNoVariant;
        return nullptr;
    }
    chosen->EnsureGpuProgram();
    if (!chosen->IsGpuProgramSupported() && !ShaderProgramDetail::IsNullDevice())
    {
        AddUnsupported(requested);
        if (failedKeywords != nullptr)
        {
            AddUnsupported(chosen->GetKeywords());
            *failedKeywords = chosen->GetKeywords();
        }
        status = kShaderProgramNoVariant;
        return chosen;
    }
    GrowCacheFor(m_Cache.size() + 1);
    CacheEntry entry{requested, hash, chosen};
    m_Cache.insert(entry);
    return chosen;
}

bool ShaderProgram::HasAnyVariant(const std::vector<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& set : sets)
        if (std::find(m_KeywordSets.begin(), m_KeywordSets.end(), set) != m_KeywordSets.end())
            return true;
    return false;
}

ShaderProgram::Cache ShaderProgram::MakeCache(size_t expected)
{
    // sparsehash starts a table made for no elements at 32 buckets.
    Cache cache(expected);
    CacheEntry empty;
    for (uint64_t& word : empty.keywords.words)
        word = ~uint64_t(0);
    empty.hash = 0;
    empty.subProgram = nullptr;
    cache.set_empty_key(empty);
    return cache;
}

void ShaderProgram::ResetCache()
{
    Cache fresh = MakeCache(0);
    m_Cache.swap(fresh);
}

void ShaderProgram::GrowCacheFor(size_t count)
{
    // At least 32 buckets, half of them more than the elements.
    size_t wanted = 32;
    while (wanted / 2 <= count)
        wanted *= 2;
    if (m_Cache.bucket_count() >= wanted)
        return;
    // A table made for wanted / 2 - 1 elements has exactly `wanted` buckets.
    Cache grown = MakeCache(wanted / 2 - 1);
    for (const CacheEntry& entry : m_Cache)
        grown.insert(entry);
    m_Cache.swap(grown);
}

void ShaderProgram::RemoveVariants(const std::vector<ShaderKeywordSet>& sets)
{
    ResetCache();
    for (const ShaderKeywordSet& set : sets)
    {
        for (size_t i = 0; i < m_KeywordSets.size();)
        {
            if (m_KeywordSets[i] != set)
            {
                ++i;
                continue;
            }
            KELVO_DELETE(m_SubPrograms[i], kMemShader);
            m_SubPrograms[i] = m_SubPrograms.back();
            m_KeywordSets[i] = m_KeywordSets.back();
            m_SubPrograms.pop_back();
            m_KeywordSets.pop_back();
        }
    }
}

void ShaderProgram::ComputeUsesShadowKeywords()
{
    m_UsesShadowKeywords = false;
    for (const ShaderKeywordSet& set : m_KeywordSets)
        if (HasShadowKeywords(set))
            m_UsesShadowKeywords = true;
}
