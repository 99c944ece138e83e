#include "Runtime/Shaders/BatchCompatibility.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PerDrawLayoutCheck.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace BatchCompatibilityDetail
{
const char* const kBuiltinTextureNames[SubProgramBatchRecord::kBuiltinTextureCount] = {"kelvo_DynamicLightmap",
    "kelvo_DynamicDirectionality", "kelvo_Lightmap", "kelvo_LightmapInd", "kelvo_ProbeVolumeSH", "kelvo_SpecCube0",
    "kelvo_SpecCube1"};

int32_t BuiltinTextureSlot(int32_t nameID)
{
    const char* name = FastPropertyName::GetName(nameID);
    for (int32_t i = 0; i < SubProgramBatchRecord::kBuiltinTextureCount; ++i)
        if (std::strcmp(name, kBuiltinTextureNames[i]) == 0)
            return i;
    return -1;
}

bool IsSupportedValueType(int32_t type)
{
    return type == kShaderParamFloat || type == kShaderParamInt || type == kShaderParamUInt;
}

// The state of one sub-shader's walk.
struct SubShaderWalk
{
    Shader& shader;
    ShaderBatchRecord& record;
    const ShaderPropertySheet* defaults;
    const int32_t perMaterialID;
    const int32_t perDrawID;
    PerDrawLayoutCheck builder;
    int32_t error = 0;
    int32_t stage = -1;
    bool overflow = false; // a table was full: the sub-shader stays unanalysed

    bool IsMaterialProperty(int32_t id) const { return defaults != nullptr && defaults->HasProperty(id); }
    bool IsMaterialTexture(int32_t id) const { return defaults != nullptr && defaults->FindTexture(id) >= 0; }

    void Textures(SubProgram& sub, int32_t currentStage);
    void Buffers(SubProgram& sub);
    void PerMaterialBuffer(SubProgram& sub, const GpuProgramParameters::ConstantBufferParam& buffer);
    void InstanceMatrices(const GpuProgramParameters& parameters);
    void LooseValues(const GpuProgramParameters& parameters);
};

void SubShaderWalk::Textures(SubProgram& sub, int32_t currentStage)
{
    SubProgramBatchRecord& batch = sub.GetBatchRecord();
    for (const GpuProgramParameters::TextureParam& texture : sub.GetParameters().textureParams)
    {
        const int32_t slot = BuiltinTextureSlot(texture.nameID);
        if (slot >= 0)
        {
            if (stage < 0)
                stage = currentStage;
            if (stage != currentStage)
                error = kBatchBuiltinTexturesAcrossStages;
            batch.builtinTextures[slot] = (texture.samplerIndex << 16) | (texture.index & 0xFFFF);
            ++batch.builtinTextureCount;
            continue;
        }
        if (!IsMaterialTexture(texture.nameID))
            continue;
        int32_t tableSlot = -1;
        for (int32_t i = 0; i < record.materialTextureCount; ++i)
            if (record.materialTextures[i].propertyID == texture.nameID)
                tableSlot = i;
        if (tableSlot < 0)
        {
            // A full table is never written past: the sub-shader is left unanalysed.
            if (record.materialTextureCount == ShaderBatchRecord::kMaxMaterialTextures)
            {
                overflow = true;
                continue;
            }
            tableSlot = record.materialTextureCount++;
            record.materialTextures[tableSlot] = ShaderBatchRecord::MaterialTexture{texture.nameID, texture.dimension};
        }
        if (batch.textureCount == SubProgramBatchRecord::kMaxTextureEntries)
        {
            overflow = true;
            continue;
        }
        batch.textures[batch.textureCount++] =
            SubProgramBatchRecord::TextureEntry{tableSlot, int16_t(texture.index), int16_t(texture.samplerIndex)};
    }
}

void SubShaderWalk::PerMaterialBuffer(SubProgram& sub, const GpuProgramParameters::ConstantBufferParam& buffer)
{
    if (record.perMaterialBufferSize == -1)
        record.perMaterialBufferSize = buffer.size;
    if (record.perMaterialBufferSize != buffer.size)
    {
        error = kBatchPerMaterialSizesDiffer;
        return;
    }
    SubProgramBatchRecord& batch = sub.GetBatchRecord();
    if (batch.perMaterialBindIndex == -1)
        batch.perMaterialBindIndex = buffer.bindIndex;
    for (const GpuProgramParameters::ValueParam& value : buffer.values)
    {
        const bool known = std::any_of(record.perMaterialLayout.begin(), record.perMaterialLayout.end(),
            [&](const ShaderBatchRecord::LayoutEntry& e) { return e.propertyID == value.nameID; });
        if (known)
            continue;
        if (!IsSupportedValueType(value.type))
        {
            error = kBatchPerMaterialUnsupportedType;
            continue;
        }
        ShaderBatchRecord::LayoutEntry entry;
        entry.propertyID = value.nameID;
        entry.kind = value.arraySize >= 1 ? ShaderBatchRecord::kLayoutArray
            : value.rowCount >= 2         ? ShaderBatchRecord::kLayoutMatrix
                                          : ShaderBatchRecord::kLayoutPlain;
        entry.offset = value.index;
        entry.size = value.arraySize >= 1 ? value.arraySize * value.columnCount * 4 : value.columnCount * value.rowCount;
        entry.isInteger = value.type == kShaderParamInt || value.type == kShaderParamUInt;
        record.perMaterialLayout.push_back(entry);
    }
}

void SubShaderWalk::Buffers(SubProgram& sub)
{
    for (const GpuProgramParameters::ConstantBufferParam& buffer : sub.GetParameters().constantBuffers)
    {
        if (buffer.nameID != perMaterialID)
        {
            for (const GpuProgramParameters::ValueParam& value : buffer.values)
                if (IsMaterialProperty(value.nameID))
                {
                    error = kBatchMaterialOutsidePerMaterial;
                    break;
                }
        }
        else
            PerMaterialBuffer(sub, buffer);
        if (buffer.nameID != perDrawID)
        {
            for (const GpuProgramParameters::ValueParam& value : buffer.values)
                if (IsPerDrawBuiltinName(FastPropertyName::GetName(value.nameID)))
                {
                    error = kBatchBuiltinOutsidePerDraw;
                    break;
                }
            continue;
        }
        builder.SetBufferSize(buffer.size);
        for (const GpuProgramParameters::ValueParam& value : buffer.values)
            builder.AddParameter(value);
        SubProgramBatchRecord& batch = sub.GetBatchRecord();
        if (batch.perDrawBindIndex == -1)
            batch.perDrawBindIndex = buffer.bindIndex;
    }
}

void SubShaderWalk::InstanceMatrices(const GpuProgramParameters& parameters)
{
    const int32_t matrices[2] = {kPerDrawMatrixObjectToWorld, kPerDrawMatrixWorldToObject};
    const char* const names[2] = {"kelvo_ObjectToWorld", "kelvo_WorldToObject"};
    for (int i = 0; i < 2; ++i)
    {
        const GpuProgramParameters::BuiltinMatrixParam& binding = parameters.builtinMatrices[matrices[i]];
        if (binding.index < 0)
            continue;
        const GpuProgramParameters::ConstantBufferParam* owner = nullptr;
        for (const GpuProgramParameters::ConstantBufferParam& buffer : parameters.constantBuffers)
            if ((uint64_t(uint32_t(buffer.size)) << 32 | uint32_t(buffer.nameID)) == binding.constantBufferKey)
                owner = &buffer;
        if (owner == nullptr || owner->nameID != perDrawID)
        {
            error = kBatchBuiltinOutsidePerDraw;
            continue;
        }
        GpuProgramParameters::ValueParam value{ShaderPropertyID(names[i]), binding.index, 0, kShaderParamFloat,
            uint8_t(binding.rowCount), uint8_t(binding.columnCount), GpuProgramParameters::kValueFlagMatrix};
        builder.AddParameter(value);
    }
}

void SubShaderWalk::LooseValues(const GpuProgramParameters& parameters)
{
    for (const GpuProgramParameters::ValueParam& value : parameters.valueParams)
        if (IsMaterialProperty(value.nameID))
            error = kBatchMaterialLoose;
}

void AnalyzeSubShader(Shader& shader, SubShader& subShader, const ShaderPropertySheet* defaults)
{
    SubShaderWalk walk{shader, shader.GetBatchRecord(), defaults, ShaderPropertyID("KelvoPerMaterial"),
        ShaderPropertyID("KelvoPerDraw"), {}};
    subShader.ResetBatchRecord();
    for (ShaderPass* pass : subShader.GetPasses())
        for (int32_t stage = 0; stage < ShaderPass::kStageCount; ++stage)
        {
            ShaderProgram* program = pass->GetProgram(stage);
            if (program == nullptr)
                continue;
            for (int32_t i = 0; i < program->GetSubProgramCount(); ++i)
            {
                SubProgram& sub = *program->GetSubProgram(i);
                sub.GetBatchRecord().Reset();
                walk.Textures(sub, stage);
                walk.Buffers(sub);
                walk.InstanceMatrices(sub.GetParameters());
                walk.LooseValues(sub.GetParameters());
            }
        }
    if (walk.overflow)
        return;
    const int32_t error = walk.error != 0 ? walk.error : walk.builder.GetError();
    if (error != 0)
    {
        if (subShader.batchStatus == kBatchAnalysisIncomplete)
            subShader.batchStatus = error;
        return;
    }
    int32_t offsets[kPerDrawGroupCount];
    if (!walk.builder.ComputeGroupOffsets(offsets))
        return;
    std::copy(std::begin(offsets), std::end(offsets), subShader.perDrawGroupOffsets);
    subShader.perDrawGroupMask = walk.builder.GetGroupMask();
    subShader.perDrawBufferSize = walk.builder.GetBufferSize();
    subShader.batchStatus = kBatchCompatible;
    shader.GetBatchRecord().batchCompatible = true;
}
}

void AnalyzeBatchCompatibility(Shader& shader)
{
    RuntimeShader* form = shader.GetParsedShader();
    if (form == nullptr || !shader.IsSupported())
        return;
    ShaderBatchRecord& record = shader.GetBatchRecord();
    record.Reset();
    for (SubShader* subShader : form->subShaders)
        BatchCompatibilityDetail::AnalyzeSubShader(shader, *subShader, form->defaultProperties);
    std::sort(record.perMaterialLayout.begin(), record.perMaterialLayout.end(),
        [](const ShaderBatchRecord::LayoutEntry& a, const ShaderBatchRecord::LayoutEntry& b) {
            return a.propertyID < b.propertyID;
        });
}
