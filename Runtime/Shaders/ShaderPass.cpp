// Shader passes: support, program selection with its retries and error-shader fallback,
// application, the state cache and the two hashes materials key on; the pass context.

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// ---- the pass context

ShaderPassContext::ShaderPassContext() = default;

ShaderPassContext::ShaderPassContext(const ShaderPassContext& other)
    : keywords(other.keywords), properties(other.properties), applyStencilState(other.applyStencilState),
      drawingQuadClear(other.drawingQuadClear)
{
    if (properties != nullptr)
        properties->Retain();
}

ShaderPassContext::~ShaderPassContext()
{
    Release(properties);
}

ShaderPassContext& GetGlobalShaderState()
{
    static ShaderPassContext context;
    return context;
}

void CreateGlobalShaderProperties()
{
    ShaderPassContext& context = GetGlobalShaderState();
    if (context.properties == nullptr)
        context.properties = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
}

void ReleaseGlobalShaderProperties()
{
    ShaderPassContext& context = GetGlobalShaderState();
    Release(context.properties);
    context.properties = nullptr;
}

// ---- passes

namespace ShaderPassDetail
{
const BuiltinShaderParamValues* Builtins()
{
    const GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

bool ContainsUpper(int32_t valueID, const char* needle)
{
    return valueID != 0 && ToUpperAscii(ShaderTagRegistry::GetName(valueID)).find(needle) != core::string::npos;
}

bool SetContains(const std::vector<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}
}

ShaderPass::ShaderPass(int32_t kind) : m_Kind(kind)
{
}

ShaderPass::~ShaderPass()
{
    for (ShaderProgram*& program : m_Programs)
    {
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

void ShaderPass::Release()
{
    if (--m_RefCount == 0)
    {
        this->~ShaderPass();
        KELVO_FREE(kMemShader, this);
    }
}

int32_t ShaderPass::GetTagValue(int32_t tag) const
{
    auto found = m_Tags.find(tag);
    return found != m_Tags.end() ? found->second : 0;
}

void ShaderPass::ComputeFlags()
{
    const int32_t lightMode = GetTagValue(kShaderTagLightMode);
    if (lightMode == 0)
        m_PassType = kPassAlways;
    else
    {
        m_PassType = kPassNeverExecuted;
        for (int32_t type = 0; type < kPassTypeCount; ++type)
            if (ShaderTagRegistry::GetPassTypeTagID(type) == lightMode)
            {
                m_PassType = type;
                break;
            }
    }
    m_PassFlags = 0;
    if (ShaderPassDetail::ContainsUpper(GetTagValue(kShaderTagRequireOptions), "SOFTVEGETATION"))
        m_PassFlags |= kFlagSoftVegetation;
    if (ShaderPassDetail::ContainsUpper(GetTagValue(kShaderTagPassFlags), "ONLYDIRECTIONAL"))
        m_PassFlags |= kFlagOnlyDirectional;
}

bool ShaderPass::IsSupported(const char* shaderName) const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (m_Kind == kShaderPassUse)
        return false;
    if (m_Kind == kShaderPassGrab)
        return caps != nullptr && caps->hasRenderTextures;
    if (m_Programs[kProgramStageVertex] == nullptr)
    {
        PrintfConsole("WARNING: Shader ");
        PrintfConsole("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_Programs[kProgramStageFragment] == nullptr)
    {
        PrintfConsole("WARNING: Shader ");
        PrintfConsole("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_ProgramError)
        return false;
    if (m_StateCache.empty() || m_StateCache[0].objects.blend == nullptr)
        return true;
    const GfxBlendState& blend = m_StateCache[0].objects.blend->sourceState;
    const bool separate = blend.separateTargetBlend != 0;
    if (separate && (caps == nullptr || !caps->hasSeparateBlend))
        return false;
    for (int i = 0; i < (separate ? 8 : 1); ++i)
    {
        const int c = blend.targets[i].colorOp;
        const int a = blend.targets[i].alphaOp;
        const bool minMax = (c >= 3 && c <= 4) || (a >= 3 && a <= 4);
        if (minMax && (caps == nullptr || !caps->hasBlendMinMax))
            return false;
        if (c >= 5 && c <= 20 && (caps == nullptr || !caps->hasBlendLogicOps))
            return false;
        if (c >= 21 && c <= 35 && (caps == nullptr || !caps->hasBlendAdvanced || a != c))
            return false;
        if (a >= 21 && a <= 35 && c != a)
            return false;
    }
    return true;
}

void ShaderPass::MergeUnsupported(const ShaderProgram& program)
{
    const std::vector<ShaderKeywordSet> sets = program.GetUnsupported();
    if (sets.empty())
        return;
    SpinLock::AutoLock lock(m_Lock);
    for (const ShaderKeywordSet& set : sets)
        if (!ShaderPassDetail::SetContains(m_Unsupported, set))
            m_Unsupported.push_back(set);
}

void ShaderPass::SetProgram(int32_t stage, ShaderProgram* program)
{
    if (program == nullptr || stage <= 0 || stage >= kStageCount)
        return;
    if (!program->HasSubPrograms())
    {
        m_ProgramError = true;
        return;
    }
    MergeUnsupported(*program);
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    program->AddReference();
    m_Programs[stage] = program;
}

bool ShaderPass::HoldsUnsupportedVariant() const
{
    m_Lock.ReadLock();
    bool held = false;
    for (ShaderProgram* program : m_Programs)
        if (program != nullptr && program->HasAnyVariant(m_Unsupported))
            held = true;
    m_Lock.ReadUnlock();
    return held;
}

void ShaderPass::RemoveUnsupportedVariants()
{
    if (!HoldsUnsupportedVariant())
        return;
    m_Lock.ReadLock();
    const std::vector<ShaderKeywordSet> sets = m_Unsupported;
    m_Lock.ReadUnlock();
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(sets);
        if (program->GetSubProgramCount() == 0)
            m_ProgramError = true;
    }
}

void ShaderPass::ErrorPrograms(SubProgram* out[kStageCount]) const
{
    std::fill(out, out + kStageCount, nullptr);
    const RuntimeShader* error = Shader::GetDefaultRuntimeForm();
    if (error == nullptr || error->subShaders.empty())
        return;
    const int32_t active = std::clamp(error->activeSubShader, 0, int32_t(error->subShaders.size()) - 1);
    const SubShader* subShader = error->subShaders[size_t(active)];
    if (subShader->GetPassCount() == 0)
        return;
    const ShaderPass* pass = subShader->GetPass(0);
    for (int s = 0; s < kStageCount; ++s)
    {
        ShaderProgram* program = pass->m_Programs[s];
        if (program == nullptr || program->GetSubProgramCount() == 0)
            continue;
        SubProgram* sub = program->GetSubProgram(0);
        sub->EnsureGpuProgram();
        out[s] = sub;
    }
}

// True when the stages make a drawable selection; false when only a fragment program of the
// linked type is there (the error shader draws instead).
bool ShaderPass::ResultFromStages(SubProgram* out[kStageCount]) const
{
    if (out[kProgramStageVertex] != nullptr)
        return true;
    const SubProgram* fragment = out[kProgramStageFragment];
    return fragment == nullptr || fragment->GetGpuProgramType() != kLinkedFragmentProgramType;
}

int32_t ShaderPass::SelectPrograms(Shader* shader, const ShaderPassContext& context, SubProgram* out[kStageCount])
{
    int32_t retries = 0;
    bool restarted = false;
    bool failed = false;
    for (;;)
    {
        bool restart = false;
        std::fill(out, out + kStageCount, nullptr);
        for (int s = 0; s < kStageCount; ++s)
        {
            ShaderProgram* program = m_Programs[s];
            if (program == nullptr)
                continue;
            int32_t status = kShaderProgramUsable;
            ShaderKeywordSet failedKeywords;
            out[s] = program->FindSubProgram(context.keywords, &failedKeywords, status);
            if (status != kShaderProgramNoVariant)
                continue;
            for (ShaderProgram* each : m_Programs)
            {
                if (each == nullptr)
                    continue;
                each->AddUnsupported(context.keywords);
                each->AddUnsupported(failedKeywords);
            }
            std::fill(out, out + kStageCount, nullptr);
            ++retries;
            restarted = true;
            if (retries < kMaxSelectionRetries)
            {
                restart = true;
                break;
            }
            failed = true;
        }
        if (restart)
            continue;
        if (!restarted)
        {
            if (ResultFromStages(out))
                return kPassProgramsUsable;
            ErrorPrograms(out);
            Shader::ScheduleDisable(shader);
            return kPassProgramsErrorDisable;
        }
        for (ShaderProgram* program : m_Programs)
            if (program != nullptr)
                MergeUnsupported(*program);
        if (HoldsUnsupportedVariant())
        {
            RemoveUnsupportedVariants();
            failed |= m_ProgramError;
            if (retries < kMaxSelectionRetries && !failed)
                continue;
            ErrorPrograms(out);
            Shader::SchedulePrune(shader);
            return kPassProgramsErrorPrune;
        }
        if (failed || m_ProgramError || !ResultFromStages(out))
        {
            ErrorPrograms(out);
            Shader::SchedulePrune(shader);
            return kPassProgramsErrorPrune;
        }
        return kPassProgramsUsable;
    }
}

bool ShaderPass::PrepareState(int32_t stateKey, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (const StateCacheEntry& entry : m_StateCache)
        if (entry.key == stateKey)
            return false;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return false;
    ResolvedRenderState state;
    ResolveRenderState(m_State, material, global, state);
    m_StateCache.push_back(StateCacheEntry{stateKey, CreateStateObjects(*device, state)});
    return true;
}

int32_t ShaderPass::Apply(int32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context,
    Shader* shader, const void* grabContext, ShaderPassRecord* record, const ShaderStateOverride* stateOverride)
{
    GfxDevice& device = GetGfxDevice();
    device.AddSetPassCallStat();
    if (m_Kind != kShaderPassNormal)
    {
        // A grab pass binds no programs: it copies the screen (a recording loop hands its
        // grab records in as the grab context).
        if (m_Kind == kShaderPassGrab && grabContext != nullptr)
            ApplyRecordedGrabPass(*this, context, *static_cast<GrabTextureSet*>(const_cast<void*>(grabContext)));
        else if (m_Kind == kShaderPassGrab)
            ApplyGrabPass(*this, context);
        if (record != nullptr)
            *record = ShaderPassRecord();
        return -1;
    }
    SubProgram* chosen[kStageCount];
    if (SelectPrograms(shader, context, chosen) == kPassProgramsErrorPrune)
        return -1;
    if (record != nullptr)
        std::copy(chosen, chosen + kStageCount, record->programs);

    GpuShaderStageProgram stages[kShaderStageCount];
    for (int s = 0; s < kStageCount; ++s)
        if (chosen[s] != nullptr && chosen[s]->GetGpuProgram() != nullptr)
            stages[s] = GpuShaderStageProgram{&chosen[s]->GetParameters(), chosen[s]->GetGpuProgram()};
    if (device.IsThreadable() && !device.IsClientDevice())
    {
        // Every stage's values go into one buffer; the device gets each stage's start.
        dynamic_array<uint8_t> values(kMemTempAlloc);
        size_t offsets[kStageCount] = {};
        for (int s = 0; s < kStageCount; ++s)
        {
            if (stages[s].program == nullptr)
                continue;
            offsets[s] = values.size();
            bool missingTexture = false;
            PrepareValuesWithPatches(*stages[s].parameters, material, context.properties, values, 0, nullptr,
                missingTexture);
        }
        const uint8_t* pointers[kStageCount] = {};
        const uint8_t* first = nullptr;
        for (int s = 0; s < kStageCount; ++s)
            if (stages[s].program != nullptr)
            {
                pointers[s] = values.data() + offsets[s];
                if (first == nullptr)
                    first = pointers[s];
            }
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(stages, pointers, first);
    }
    else
        device.SetShadersMainThread(stages, material, context.properties);

    ShaderStateObjects objects;
    if (m_StateDependsOnGlobals)
    {
        ResolvedRenderState state;
        ResolveRenderState(m_State, material, context.properties, state);
        objects = CreateStateObjects(device, state);
    }
    else
    {
        if (m_StateCache.empty())
            PrepareState(0, material, context.properties);
        objects = m_StateCache.empty() ? ShaderStateObjects() : m_StateCache[0].objects;
        for (const StateCacheEntry& entry : m_StateCache)
            if (entry.key == stateKey)
            {
                objects = entry.objects;
                break;
            }
    }
    int32_t stencilRef = FloatToInt32Saturated(ResolveStateValue(m_State.stencilRef, material, context.properties));
    if (stateOverride != nullptr)
    {
        if (stateOverride->flags & 1)
            objects.blend = stateOverride->objects.blend;
        if (stateOverride->flags & 2)
            objects.raster = stateOverride->objects.raster;
        if (stateOverride->flags & 4)
            objects.depth = stateOverride->objects.depth;
        if (stateOverride->flags & 8)
        {
            objects.stencil = stateOverride->objects.stencil;
            stencilRef = stateOverride->stencilRef;
        }
    }
    device.SetBlendState(objects.blend);
    device.SetDepthState(objects.depth);
    device.SetRasterState(objects.raster);
    if (context.applyStencilState)
        device.SetStencilState(objects.stencil, stencilRef);
    else
        device.SetStencilRef(stencilRef);
    SubProgram* vertex = chosen[kProgramStageVertex];
    return vertex != nullptr ? vertex->GetReportedValue() : -1;
}

void ShaderPass::CollectStateProperties(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderIds)
{
    m_StatePropertyIds.clear();
    m_StateDependsOnGlobals = false;
    m_State.ForEachStateValue([&](const ShaderStateValue& value) {
        if (value.propertyID == -1 || uint32_t(value.propertyID) > 0x3FFFFFFFu)
            return;
        if (std::find(m_StatePropertyIds.begin(), m_StatePropertyIds.end(), value.propertyID) != m_StatePropertyIds.end())
            return;
        m_StatePropertyIds.push_back(value.propertyID);
        if (shaderDefaults == nullptr || !shaderDefaults->HasProperty(value.propertyID))
            m_StateDependsOnGlobals = true;
    });
    for (int32_t id : m_StatePropertyIds)
        if (std::find(shaderIds.begin(), shaderIds.end(), id) == shaderIds.end())
            shaderIds.push_back(id);
}

uint32_t ShaderPass::ComputeProgramHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* material)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const ShaderPass* self = this;
    buffer.resize_uninitialized(sizeof(self) + sizeof(keywords));
    std::memcpy(buffer.data(), &self, sizeof(self));
    std::memcpy(buffer.data() + sizeof(self), &keywords, sizeof(keywords));
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        int32_t status = kShaderProgramUsable;
        SubProgram* sub = program->FindSubProgram(keywords, nullptr, status);
        if (sub != nullptr && material != nullptr)
            PrepareValues(sub->GetParameters(), material, buffer);
    }
    return ShaderHashBytes(buffer.data(), buffer.size());
}

uint32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global)
{
    if (ids.empty())
        return 0;
    dynamic_array<int32_t> words(kMemTempAlloc);
    words.resize_uninitialized(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        ShaderStateValue value;
        value.propertyID = ids[i];
        const float resolved = ResolveStateValue(value, material, global);
        std::memcpy(&words[i], &resolved, sizeof(int32_t));
    }
    return ShaderHashBytes(words.data(), words.size() * sizeof(int32_t));
}
