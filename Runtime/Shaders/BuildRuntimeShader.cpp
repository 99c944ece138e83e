// Building a shader's runtime form from its parsed form: default property values, sub-shaders
// with their passes and render states, and per stage the compiled variants the running
// device can use (tier, requirements and program type decide; program data entries are
// decoded here). Variants, passes and sub-shaders that can't be used are left out, with
// warnings for missing or damaged data.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/CompiledProgramEntry.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace BuildRuntimeShaderDetail
{
struct StereoBuffer
{
    const char* name;
    int32_t size;
    bool checked;
};
constexpr StereoBuffer kStereoBuffers[] = {
    {"KelvoStereoGlobals", 1088, true},
    {"KelvoStereoGlobals_LeftRight", 1088, false},
    {"KelvoStereoEyeIndex", 16, true},
    {"KelvoEyeIndex_Left", 16, false},
    {"KelvoEyeIndex_Right", 16, false},
    {"KelvoStereoEyeIndices", 32, true},
    {"KelvoStereoEyeIndices_LeftRight", 32, false},
    {"KelvoDrawCallInfo", 16, true},
};
constexpr int32_t kLowestVertexInputTarget = 13;

GraphicsDeviceType Renderer()
{
    const GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

core::string NameOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetShaderName() : core::string("<unknown shader>");
}

int32_t InstanceOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

struct Builder
{
    const SerializedShader& parsed;
    dynamic_array<int32_t>& dependencies;
    bool fromList;
    Shader* shader;
    const GraphicsCaps* caps = GetGraphicsCaps();

    SubProgram* LoadSubProgram(const SerializedSubProgram& record, ShaderPass& pass, int32_t stage);
    ShaderProgram* CreateProgram(const SerializedProgram& program, int32_t gpuProgramID, ShaderPass& pass, int32_t stage);
    ShaderPass* CreatePass(const SerializedPass& serialized);
    SubShader* CreateSubShader(const SerializedSubShader& serialized);
    void AddParameters(const SerializedSubProgram& record, SubProgram& sub, dynamic_array<int32_t>& names);
};

void RenumberVertexInputs(const SerializedSubProgram& record, SubProgram& sub)
{
    const int32_t type = record.m_GpuProgramType;
    if ((type < 23 || type > 25) || record.m_Channels.m_Channels.empty())
        return;
    int32_t lowest = kLowestVertexInputTarget;
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
        if (channel.target < lowest)
        {
            WarningStringMsg("Encountered vertex attr %d (expecting minimum to be %d). Assuming old AssetBundle and "
                "renumbering shader input bindings.", channel.target, kLowestVertexInputTarget);
            lowest = channel.target;
        }
    int32_t* bindings = sub.GetInputBindings();
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
    {
        const int32_t slot = channel.target - lowest;
        // The source indexes the binding table: asset data outside it is skipped.
        if (channel.source == -1 || slot < 0 || slot >= SubProgram::kInputBindingCount || channel.source < 0 ||
            channel.source >= SubProgram::kInputBindingCount)
            continue;
        bindings[channel.source] = slot;
    }
}

void Builder::AddParameters(const SerializedSubProgram& record, SubProgram& sub, dynamic_array<int32_t>& names)
{
    GpuProgramParameters& params = sub.GetParameters();
    for (const VectorParameter& p : record.m_VectorParams)
        params.AddVectorParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, -1, -1, &names);
    for (const MatrixParameter& p : record.m_MatrixParams)
        params.AddMatrixParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, -1, -1, 0, &names);
    const GraphicsDeviceType renderer = Renderer();
    const bool checkStereo = renderer == 2 || renderer == 13 || renderer == kGfxRendererMetal;
    for (const ConstantBuffer& cb : record.m_ConstantBuffers)
    {
        int32_t bindIndex = -1;
        for (const BufferBinding& binding : record.m_ConstantBufferBindings)
            if (binding.m_Name == cb.m_Name)
            {
                bindIndex = binding.m_Index;
                break;
            }
        const int32_t size = (cb.m_Size + 15) & ~15;
        const int32_t index = params.AddConstantBuffer(cb.m_Name.c_str(), size, bindIndex);
        GpuProgramParameters::ConstantBufferParam& buffer = params.constantBuffers[size_t(index)];
        if (checkStereo && buffer.kind != kConstantBufferInstancing)
        {
            buffer.kind = kConstantBufferOrdinary;
            for (const StereoBuffer& stereo : kStereoBuffers)
            {
                if (!stereo.checked || cb.m_Name != stereo.name)
                    continue;
                if (cb.m_Size == stereo.size)
                    buffer.kind = kConstantBufferBuiltin;
                else
                    WarningStringObjectMsg(InstanceOf(shader), "Expected size of %s constant buffer is %i, but found "
                        "%i in shader '%s'. Stereo rendering may not work.", stereo.name, stereo.size, cb.m_Size,
                        NameOf(shader).c_str());
            }
        }
        for (const VectorParameter& p : cb.m_VectorParams)
            params.AddVectorParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, index, -1, &names);
        for (const MatrixParameter& p : cb.m_MatrixParams)
            params.AddMatrixParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, index, -1, 0,
                &names);
        for (const StructParameter& s : cb.m_StructParams)
        {
            const int32_t structIndex = params.AddStructParam(index, s.m_Name.c_str(), s.m_Index, s.m_ArraySize,
                s.m_StructSize);
            for (const VectorParameter& p : s.m_VectorMembers)
                params.AddVectorParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, index,
                    structIndex, &names);
            for (const MatrixParameter& p : s.m_MatrixMembers)
                params.AddMatrixParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, index,
                    structIndex, 0, &names);
        }
    }
    for (const TextureParameter& p : record.m_TextureParams)
        params.AddTextureParam(p.m_Name.c_str(), p.m_Index, p.m_SamplerIndex, p.m_MultiSampled, p.m_Dim, &names);
}

SubProgram* Builder::LoadSubProgram(const SerializedSubProgram& record, ShaderPass& pass, int32_t stage)
{
    const int32_t activeTier = caps != nullptr ? int32_t(caps->activeTier) : 2;
    if (!(record.m_ShaderHardwareTier > 2 || record.m_ShaderHardwareTier == activeTier))
        return nullptr;
    const uint32_t deviceCaps = caps != nullptr ? caps->shaderCaps : ~0u;
    if ((uint32_t(record.m_ShaderRequirements) & ~deviceCaps) != 0)
        return nullptr;
    if (record.m_BlobIndex != SerializedSubProgram::kNoBlobIndex)
    {
        if (record.m_GpuProgramType != 0 && CheckGpuProgramUsable(record.m_GpuProgramType) != kGpuProgramUsable)
            return nullptr;
        const uint8_t* data = nullptr;
        size_t length = 0;
        if (shader != nullptr && shader->GetProgramData(record.m_BlobIndex, data, length))
        {
            const uint32_t type = PeekCompiledProgramType(data, data + length);
            if (type == 0 || CheckGpuProgramUsable(int32_t(type)) != kGpuProgramUsable)
                return nullptr;
            size_t codeOffset = 0;
            SerializedSubProgramPtr decoded = ReadCompiledProgramEntry(data, data + length, codeOffset);
            if (decoded != nullptr)
            {
                decoded->m_BlobIndex = SerializedSubProgram::kNoBlobIndex;
                decoded->m_ShaderHardwareTier = SerializedSubProgram::kAnyHardwareTier;
                decoded->m_ShaderRequirements = 0;
                return LoadSubProgram(*decoded, pass, stage);
            }
            WarningStringObjectMsg(InstanceOf(shader), "Failed to load GpuProgram from binary shader data in '%s'.",
                NameOf(shader).c_str());
        }
        else if (Renderer() != kGfxRendererNull)
            WarningStringObjectMsg(InstanceOf(shader), "Failed to find expected binary shader data in '%s'.",
                NameOf(shader).c_str());
    }
    if (CheckGpuProgramUsable(record.m_GpuProgramType) != kGpuProgramUsable)
        return nullptr;
    const core::string shaderName = shader != nullptr ? shader->GetShaderName() : parsed.m_Name;
    SubProgram* sub = KELVO_NEW(SubProgram, kMemShader)(shaderName.c_str(), record.m_GpuProgramType,
        record.m_Code.data(), record.m_Code.size(), &pass.GetOwnerIds(), record.m_KeywordSet);
    RenumberVertexInputs(record, *sub);
    if (sub->GetReportedValue() == -1)
        sub->SetReportedValue(int32_t(record.m_Channels.m_SourceMap));

    dynamic_array<int32_t> names(kMemTempAlloc);
    AddParameters(record, *sub, names);
    GpuProgramParameters& params = sub->GetParameters();
    const int32_t maxTextures = caps != nullptr ? caps->maxTextureUnits : 8;
    if (int32_t(params.textureParams.size()) > maxTextures)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
            "Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
            NameOf(shader).c_str(), int32_t(params.textureParams.size()), maxTextures);
        LogMessageOnce(message, kLogModeWarning, InstanceOf(shader));
        KELVO_DELETE(sub, kMemShader);
        return nullptr;
    }
    for (const BufferBinding& p : record.m_BufferParams)
        params.AddBufferParam(p.m_Name.c_str(), p.m_Index, &names);
    const int32_t maxRandomWrite = caps != nullptr ? caps->maxRandomWriteTargets : 0;
    if (int32_t(params.bufferParams.size()) > maxRandomWrite)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
            "Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
            NameOf(shader).c_str(), int32_t(params.bufferParams.size()), maxRandomWrite);
        LogMessageOnce(message, kLogModeWarning, InstanceOf(shader));
        KELVO_DELETE(sub, kMemShader);
        return nullptr;
    }
    for (const SamplerParameter& p : record.m_Samplers)
        params.AddSampler(p.sampler, p.bindPoint);
    for (const UAVParameter& p : record.m_UAVParams)
        params.AddUAVParam(p.m_Name.c_str(), p.m_Index, p.m_OriginalIndex, &names);
    params.MakeReady();
    std::sort(names.begin(), names.end());
    MergeSortedIds(pass.GetOwnerIds(), names);
    return sub;
}

ShaderProgram* Builder::CreateProgram(const SerializedProgram& serialized, int32_t gpuProgramID, ShaderPass& pass,
    int32_t stage)
{
    ShaderProgram* program = KELVO_NEW(ShaderProgram, kMemShader)(int32_t(serialized.m_SubPrograms.size()), stage);
    program->SetBuilderValue(gpuProgramID);
    for (const SerializedSubProgram& record : serialized.m_SubPrograms)
        if (SubProgram* sub = LoadSubProgram(record, pass, stage))
            program->AddSubProgram(sub);
    program->ComputeUsesShadowKeywords();
    return program;
}

ShaderPass* Builder::CreatePass(const SerializedPass& serialized)
{
    const SerializedShaderState& state = serialized.m_State;
    auto lightMode = state.m_Tags.find(kShaderTagLightMode);
    const int32_t deferred = ShaderTagRegistry::GetPassTypeTagID(kPassDeferred);
    if (caps != nullptr && !caps->deferredShadingUsable && lightMode != state.m_Tags.end() && lightMode->second == deferred)
        return nullptr;
    ShaderPass* pass = KELVO_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
    ShaderRenderStateValues& values = pass->GetStateValues();
    ConvertSerializedRenderState(state, values);
    pass->GetTags() = state.m_Tags;
    if (state.lighting && pass->GetTags().find(kShaderTagLightMode) == pass->GetTags().end())
        pass->GetTags()[kShaderTagLightMode] = kShaderTagVertex;
    pass->usesInstancing = serialized.m_HasInstancingVariant;
    pass->usesProceduralInstancing = serialized.m_HasProceduralInstancingVariant;
    pass->SetName(state.m_Name);
    for (int32_t stage = kProgramStageVertex; stage <= kProgramStageDomain; ++stage)
    {
        if ((serialized.m_ProgramMask & (1u << stage)) == 0)
            continue;
        SerializedPass& mutablePass = const_cast<SerializedPass&>(serialized);
        ShaderProgram* program = CreateProgram(mutablePass.GetProgram(ShaderProgramStage(stage)), state.gpuProgramID,
            *pass, stage);
        pass->SetProgram(stage, program);
        program->Release();
    }
    if (values.stencilRef.propertyID != -1 && uint32_t(values.stencilRef.propertyID) < 0x40000000u)
    {
        dynamic_array<int32_t> id(kMemTempAlloc);
        id.push_back(values.stencilRef.propertyID);
        MergeSortedIds(pass->GetOwnerIds(), id);
    }
    if (pass->GetTagValue(kShaderTagLightMode) == kShaderTagShadowCaster && values.offsetFactor.IsConstant() &&
        values.offsetUnits.IsConstant() && values.offsetFactor.value == 1.0f && values.offsetUnits.value == 1.0f)
    {
        values.offsetFactor.value = 0.0f;
        values.offsetUnits.value = 0.0f;
    }
    pass->ComputeFlags();
    pass->RemoveUnsupportedVariants();
    pass->PrepareState(0, nullptr, GetGlobalShaderState().properties);
    return pass;
}

SubShader* Builder::CreateSubShader(const SerializedSubShader& serialized)
{
    SubShader* subShader = KELVO_NEW(SubShader, kMemShader)();
    for (const SerializedPass& serializedPass : serialized.m_Passes)
    {
        if (serializedPass.m_Type == kSerializedPassNormal)
        {
            if (ShaderPass* pass = CreatePass(serializedPass))
                subShader->AddPass(pass);
        }
        else if (serializedPass.m_Type == kSerializedPassUse)
        {
            const core::string& useName = serializedPass.m_UseName;
            const size_t slash = useName.rfind('/');
            std::vector<ShaderPass*> found;
            if (slash != core::string::npos && slash > 0)
            {
                const core::string shaderName = useName.substr(0, std::min<size_t>(slash, 255));
                Shader* other = FindShaderDependency(shaderName, dependencies, fromList);
                const RuntimeShader* form = other != nullptr ? other->GetParsedShader() : nullptr;
                if (form != nullptr && form != Shader::GetDefaultRuntimeForm() && !form->subShaders.empty())
                    form->subShaders[0]->CollectPassesByName(useName.substr(slash + 1), found);
            }
            if (found.empty())
            {
                KELVO_DELETE(subShader, kMemShader);
                return nullptr;
            }
            for (ShaderPass* pass : found)
                subShader->AddPass(pass);
        }
        else if (serializedPass.m_Type == kSerializedPassGrab)
        {
            ShaderPass* pass = KELVO_NEW(ShaderPass, kMemShader)(kShaderPassGrab);
            pass->SetName(serializedPass.m_Name);
            pass->GetTags() = serializedPass.m_Tags;
            if (!serializedPass.m_TextureName.empty())
                pass->SetGrabTextureName(ShaderPropertyID(serializedPass.m_TextureName.c_str()));
            pass->ComputeFlags();
            subShader->AddPass(pass);
        }
    }
    subShader->GetTags() = serialized.m_Tags;
    subShader->lod = serialized.m_LOD;
    subShader->RebuildLightModeTable();
    return subShader;
}

ShaderPropertySheet* CreateDefaultProperties(const SerializedShader& parsed)
{
    ShaderPropertySheet* sheet = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    sheet->SetFlagByte(1);
    for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
    {
        const int32_t id = ShaderPropertyID(property.m_Name.c_str());
        const Vector4f value(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2],
            property.m_DefValue[3]);
        const bool gammaFlag = (property.m_Flags & kSerializedPropertyFlagGamma) != 0;
        switch (property.m_Type)
        {
            case kSerializedPropertyColor:
            {
                const bool hdr = (property.m_Flags & kSerializedPropertyFlagHDR) != 0;
                sheet->SetVector(id, value, hdr && !gammaFlag ? 0 : ShaderPropertySheet::kSetGamma);
                break;
            }
            case kSerializedPropertyVector:
                sheet->SetVector(id, value, gammaFlag ? ShaderPropertySheet::kSetGamma : 0);
                break;
            case kSerializedPropertyFloat:
            case kSerializedPropertyRange:
                sheet->SetFloat(id, property.m_DefValue[0], gammaFlag ? ShaderPropertySheet::kSetGamma : 0);
                break;
            case kSerializedPropertyTexture:
            {
                ShaderTexturePropertyDefinition definition;
                definition.defaultName = property.m_DefTexture.m_DefaultName.c_str();
                definition.dimension = property.m_DefTexture.m_TexDim;
                sheet->AddTextureProperty(TexturePropertyName(id), &definition);
                break;
            }
            default: break;
        }
    }
    return sheet;
}
}

RuntimeShader* BuildRuntimeShader(const SerializedShader& parsed, dynamic_array<int32_t>& dependencies, bool fromList,
    Shader* shader)
{
    using namespace BuildRuntimeShaderDetail;
    if (!fromList)
        dependencies.clear();
    RuntimeShader* form = KELVO_NEW(RuntimeShader, kMemShader)();
    if (!(parsed.m_FallbackName == parsed.m_Name && !parsed.m_FallbackName.empty()))
        form->fallbackName = parsed.m_FallbackName;
    form->name = parsed.m_Name;
    form->customEditorName = parsed.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : parsed.m_Dependencies)
        form->dependencies.emplace_back(dependency.from, dependency.to);
    form->defaultProperties = CreateDefaultProperties(parsed);

    Builder builder{parsed, dependencies, fromList, shader};
    for (const SerializedSubShader& serialized : parsed.m_SubShaders)
        if (SubShader* subShader = builder.CreateSubShader(serialized))
            form->subShaders.push_back(subShader);
    form->AppendFallback(parsed, dependencies, fromList);
    form->CheckDependencies(dependencies, fromList);
    if (form->subShaders.empty())
    {
        if (!parsed.m_DisableNoSubshadersMessage)
        {
            PrintfConsole("ERROR: Shader ");
            PrintfConsole("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        KELVO_DELETE(form, kMemShader);
        return nullptr;
    }
    return form;
}
