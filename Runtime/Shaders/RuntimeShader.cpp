// Sub-shaders and the runtime shader: copying, pass pruning, sub-shader selection under the
// LOD limits and the render-pipeline tag, render queues, fallbacks and dependencies.

#include "Runtime/Shaders/RuntimeShader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace RuntimeShaderDetail
{
int32_t g_GlobalMaximumLOD = INT_MAX;

core::string& RenderPipelineTag()
{
    static core::string tag;
    return tag;
}

// The light-mode group of a pass type whose removal takes its group along; -1 for none.
int32_t PruneGroup(int32_t passType)
{
    switch (passType)
    {
        case kPassVertex: return 0;
        case kPassVertexLM:
        case kPassVertexLMRGBM: return 1;
        case kPassForwardBase:
        case kPassForwardAdd: return 2;
        case kPassPrePassBase:
        case kPassPrePassFinal: return 3;
        case kPassDeferred: return 4;
        case kPassMotionVectors: return 5;
        default: return -1;
    }
}

// The render-path bit a pass type sets; -1 for none.
int32_t RenderPathBit(int32_t passType)
{
    return passType == kPassAlways ? -1 : PruneGroup(passType);
}

struct QueueName
{
    const char* name;
    int32_t value;
};
constexpr QueueName kQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};

core::string ShaderNameForMessages(const Shader* shader)
{
    return shader != nullptr ? shader->GetShaderName() : core::string("Unknown");
}

void ParseQueueTag(const SerializedTagMap& tags, const Shader* shader, int32_t& queue)
{
    auto found = tags.find(kShaderTagQueue);
    if (found == tags.end())
        return;
    const core::string text = ShaderTagRegistry::GetName(found->second);
    int32_t parsed = 0;
    if (ParseRenderQueue(text.c_str(), parsed))
        queue = parsed;
    else
        ErrorStringObjectMsg(shader != nullptr ? shader->GetInstanceID() : 0, "Shader %s uses undefined Queue: '%s'",
            ShaderNameForMessages(shader).c_str(), text.c_str());
}

bool TagIs(int32_t valueID, const char* text)
{
    return valueID != 0 && ShaderTagRegistry::GetID(text) == valueID;
}
}

core::string ToUpperAscii(const core::string& text)
{
    core::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return result;
}

bool ParseRenderQueue(const char* text, int32_t& queue)
{
    const core::string upper = ToUpperAscii(core::string(text));
    for (const RuntimeShaderDetail::QueueName& name : RuntimeShaderDetail::kQueueNames)
    {
        const size_t length = std::strlen(name.name);
        if (std::strncmp(upper.c_str(), name.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = name.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        if (end != rest)
        {
            queue = name.value + int32_t(std::clamp<long>(offset, INT_MIN / 2, INT_MAX / 2));
            return true;
        }
    }
    return false;
}

int32_t GetGlobalMaximumShaderLOD()
{
    return RuntimeShaderDetail::g_GlobalMaximumLOD;
}

void SetGlobalMaximumShaderLOD(int32_t lod)
{
    RuntimeShaderDetail::g_GlobalMaximumLOD = lod;
}

void SetShaderRenderPipelineTag(const core::string& tag)
{
    RuntimeShaderDetail::RenderPipelineTag() = tag;
}

const core::string& GetShaderRenderPipelineTag()
{
    return RuntimeShaderDetail::RenderPipelineTag();
}

// ---- SubShader

SubShader::SubShader()
{
    ResetBatchRecord();
}

SubShader* SubShader::Clone(const SubShader& source)
{
    SubShader* copy = KELVO_NEW(SubShader, kMemShader)();
    copy->batchStatus = source.batchStatus;
    copy->m_Passes = source.m_Passes;
    for (ShaderPass* pass : copy->m_Passes)
        pass->AddReference();
    copy->m_LightModeTable = source.m_LightModeTable;
    copy->m_Tags = source.m_Tags;
    copy->lod = source.lod;
    copy->castsShadows = source.castsShadows;
    copy->shadowCasterPass = source.shadowCasterPass;
    return copy;
}

SubShader::~SubShader()
{
    for (ShaderPass* pass : m_Passes)
        pass->Release();
}

void SubShader::ResetBatchRecord()
{
    perDrawGroupMask = 0;
    perDrawBufferSize = -1;
    std::fill(std::begin(perDrawGroupOffsets), std::end(perDrawGroupOffsets), -1);
    batchStatus = 1;
}

int32_t SubShader::GetTagValue(int32_t tag) const
{
    auto found = m_Tags.find(tag);
    return found != m_Tags.end() ? found->second : 0;
}

void SubShader::CollectPassesByName(const core::string& name, std::vector<ShaderPass*>& out) const
{
    const core::string wanted = ToUpperAscii(name);
    for (ShaderPass* pass : m_Passes)
        if (ToUpperAscii(pass->GetName()) == wanted)
        {
            pass->AddReference();
            out.push_back(pass);
        }
}

void SubShader::RemovePassAt(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + std::ptrdiff_t(index));
}

void SubShader::RebuildLightModeTable()
{
    int32_t largest = 0;
    const int32_t unlit = ShaderTagRegistry::GetPassTypeTagID(kPassSrpDefaultUnlit);
    for (const ShaderPass* pass : m_Passes)
    {
        const int32_t value = pass->GetTagValue(kShaderTagLightMode);
        largest = std::max(largest, value != 0 ? value : unlit);
    }
    m_LightModeTable.assign(size_t(largest), int16_t(-1));
    for (size_t i = m_Passes.size(); i-- > 0;)
    {
        const int32_t value = m_Passes[i]->GetTagValue(kShaderTagLightMode);
        const int32_t v = value != 0 ? value : unlit;
        if (v > 0)
            m_LightModeTable[size_t(v - 1)] = int16_t(i);
    }
    shadowCasterPass = -1;
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (m_Passes[i]->GetTagValue(kShaderTagLightMode) == kShaderTagShadowCaster)
        {
            shadowCasterPass = int32_t(i);
            break;
        }
}

bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    if (!m_Passes.empty())
    {
        uint32_t removedTypes = 0;
        uint32_t removedGroups = 0;
        bool removed = false;
        for (size_t i = 0; i < m_Passes.size();)
        {
            ShaderPass* pass = m_Passes[i];
            pass->ComputeFlags();
            if (pass->IsSupported(shaderName))
            {
                ++i;
                continue;
            }
            const int32_t lightMode = pass->GetTagValue(kShaderTagLightMode);
            if (lightMode == 0 || lightMode == kShaderTagVertex || lightMode == kShaderTagVertexLM ||
                lightMode == kShaderTagVertexLMRGBM)
                return false;
            const int32_t type = pass->GetPassType();
            removedTypes |= 1u << type;
            const int32_t group = RuntimeShaderDetail::PruneGroup(type);
            if (group >= 0)
                removedGroups |= 1u << group;
            RemovePassAt(i);
            removed = true;
        }
        for (size_t i = 0; i < m_Passes.size();)
        {
            const int32_t type = m_Passes[i]->GetPassType();
            const int32_t group = RuntimeShaderDetail::PruneGroup(type);
            if ((removedTypes & (1u << type)) != 0 || (group >= 0 && (removedGroups & (1u << group)) != 0))
            {
                RemovePassAt(i);
                removed = true;
            }
            else
                ++i;
        }
        if (removed)
            RebuildLightModeTable();
    }
    const bool loneGrab = m_Passes.size() == 1 && m_Passes[0]->GetKind() == kShaderPassGrab;
    if (m_Passes.empty() || loneGrab)
    {
        // The grab pass leaves the array with its reference, so the destructor can't release it again.
        if (loneGrab)
            RemovePassAt(0);
        PrintfConsole("WARNING: Shader ");
        PrintfConsole("Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}

void SubShader::ComputeFlags(const Shader* shader)
{
    renderPathMask = 0;
    forwardAddShadows = false;
    litPath = false;
    bool hasAlways = false;
    for (const ShaderPass* pass : m_Passes)
    {
        const int32_t type = pass->GetPassType();
        const int32_t bit = RuntimeShaderDetail::RenderPathBit(type);
        if (bit >= 0)
            renderPathMask |= 1u << bit;
        litPath |= (renderPathMask & 0b1101u) != 0;
        if (type == kPassAlways)
            hasAlways = true;
        if (type == kPassForwardBase && (pass->GetPassFlags() & ShaderPass::kFlagOnlyDirectional) != 0)
            forwardBaseDirectionalOnly = true;
        if (type == kPassForwardAdd)
        {
            forwardAddPresent = true;
            bool shadows = pass->GetTagValue(kShaderTagShadowSupport) != 0;
            for (int s = 0; s < ShaderPass::kStageCount; ++s)
                if (const ShaderProgram* program = pass->GetProgram(s))
                    shadows |= program->UsesShadowKeywords();
            forwardAddShadows |= shadows;
        }
    }
    if (renderPathMask == 0 && hasAlways)
    {
        renderPathMask = 5;
        litPath = true;
    }
    shadowCasterPass = -1;
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (m_Passes[i]->GetTagValue(kShaderTagLightMode) == kShaderTagShadowCaster)
        {
            shadowCasterPass = int32_t(i);
            break;
        }
    if (GetTagValue(kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        castsShadows = false;
    queue = -1;
    RuntimeShaderDetail::ParseQueueTag(m_Tags, shader, queue);
}

// ---- RuntimeShader

RuntimeShader::RuntimeShader()
{
    std::fill(std::begin(renderPathSubShaders), std::end(renderPathSubShaders), -1);
}

RuntimeShader::~RuntimeShader()
{
    Release(defaultProperties);
    for (SubShader* subShader : subShaders)
        KELVO_DELETE(subShader, kMemShader);
    for (SubShader* subShader : removedSubShaders)
        KELVO_DELETE(subShader, kMemShader);
}

void RuntimeShader::SelectSubShaders(const Shader* shader)
{
    anyLitPath = false;
    for (SubShader* subShader : subShaders)
    {
        subShader->ComputeFlags(shader);
        anyLitPath |= subShader->litPath;
    }
    const int32_t limit = maximumLOD != -1 ? maximumLOD : GetGlobalMaximumShaderLOD();
    const core::string& pipeline = GetShaderRenderPipelineTag();
    auto qualifies = [&](const SubShader& subShader) {
        if (subShader.GetPassCount() == 0 || subShader.lod > limit)
            return false;
        const int32_t tag = subShader.GetTagValue(kShaderTagRenderPipeline);
        return tag == 0 || ShaderTagRegistry::GetName(tag) == pipeline;
    };
    int32_t active = -1;
    for (int p = 0; p < SubShader::kRenderPathCount; ++p)
    {
        renderPathSubShaders[p] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
        {
            if (!qualifies(*subShaders[i]))
                continue;
            if (active == -1)
                active = int32_t(i);
            if ((subShaders[i]->renderPathMask & (1u << p)) != 0)
            {
                renderPathSubShaders[p] = int32_t(i);
                break;
            }
        }
        if (p >= 2 && renderPathSubShaders[p] != -1)
            for (int k = 0; k < p; ++k)
                if (renderPathSubShaders[k] != -1 && renderPathSubShaders[k] < renderPathSubShaders[p])
                {
                    renderPathSubShaders[p] = -1;
                    break;
                }
    }
    activeSubShader = active == -1 ? 0 : active;
    renderQueue = 2000;
    ignoreProjector = false;
    disableBatching = 0;
    if (size_t(activeSubShader) >= subShaders.size())
        return;
    const SubShader& chosen = *subShaders[size_t(activeSubShader)];
    RuntimeShaderDetail::ParseQueueTag(chosen.GetTags(), shader, renderQueue);
    ignoreProjector = chosen.GetTagValue(kShaderTagIgnoreProjector) == kShaderTagTrue;
    const int32_t batching = chosen.GetTagValue(kShaderTagDisableBatching);
    disableBatching = batching == kShaderTagTrue ? 1 : batching == kShaderTagLodFading ? 2 : 0;
}

void RuntimeShader::SetMaximumLOD(int32_t lod, const Shader* shader)
{
    if (lod == maximumLOD)
        return;
    maximumLOD = lod;
    SelectSubShaders(shader);
}

int32_t RuntimeShader::GetTagValue(int32_t tag, bool activeOnly) const
{
    if (activeOnly)
        return size_t(activeSubShader) < subShaders.size() ? subShaders[size_t(activeSubShader)]->GetTagValue(tag) : 0;
    for (const SubShader* subShader : subShaders)
        if (int32_t value = subShader->GetTagValue(tag))
            return value;
    return 0;
}

int32_t RuntimeShader::GetSubShaderQueue(int32_t index) const
{
    const int32_t own = size_t(index) < subShaders.size() ? subShaders[size_t(index)]->queue : -1;
    return own != -1 ? own : renderQueue;
}

const core::string* RuntimeShader::FindDependency(const core::string& wanted) const
{
    for (const auto& dependency : dependencies)
        if (dependency.first == wanted)
            return &dependency.second;
    return nullptr;
}

void RuntimeShader::AppendFallback(const SerializedShader& parsed, dynamic_array<int32_t>& shaderDependencies,
    bool fromList)
{
    if (fallbackName.empty())
        return;
    Shader* fallback = FindShaderDependency(fallbackName, shaderDependencies, fromList);
    if (fallback == nullptr)
    {
        PrintfConsole("Shader '%s': fallback shader '%s' not found\n", parsed.m_Name.c_str(), fallbackName.c_str());
        return;
    }
    const RuntimeShader* form = fallback->GetParsedShader();
    if (form == nullptr || form == Shader::GetDefaultRuntimeForm() || form == this)
    {
        PrintfConsole("Shader '%s': failed to set fallback shader '%s'\n", parsed.m_Name.c_str(), fallbackName.c_str());
        return;
    }
    subShaders.reserve(subShaders.size() + form->subShaders.size());
    for (const SubShader* subShader : form->subShaders)
    {
        SubShader* copy = SubShader::Clone(*subShader);
        copy->fromFallback = true;
        subShaders.push_back(copy);
    }
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    for (size_t i = subShaders.size(); i-- > 0;)
    {
        if (subShaders[i]->RemoveUnsupportedPasses(name.c_str()))
            continue;
        removedSubShaders.push_back(subShaders[i]);
        subShaders.erase(subShaders.begin() + std::ptrdiff_t(i));
    }
}

bool RuntimeShader::PruneSubShaders()
{
    RemoveUnsupportedSubShaders();
    const bool removed = !removedSubShaders.empty();
    for (SubShader* subShader : removedSubShaders)
        KELVO_DELETE(subShader, kMemShader);
    removedSubShaders.clear();
    return removed;
}

void RuntimeShader::CheckDependencies(dynamic_array<int32_t>& shaderDependencies, bool fromList)
{
    for (const auto& dependency : dependencies)
        if (FindShaderDependency(dependency.second, shaderDependencies, fromList) == nullptr)
            PrintfConsole("Shader '%s': dependency '%s' shader '%s' not found\n", name.c_str(), dependency.first.c_str(),
                dependency.second.c_str());
    PruneSubShaders();
    for (SubShader* subShader : subShaders)
        for (ShaderPass* pass : subShader->GetPasses())
            pass->CollectStateProperties(defaultProperties, statePropertyIds);
}

void RuntimeShader::PrepareRenderStates(int32_t stateKey, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global)
{
    for (SubShader* subShader : subShaders)
        for (ShaderPass* pass : subShader->GetPasses())
            pass->PrepareState(stateKey, material, global);
}
