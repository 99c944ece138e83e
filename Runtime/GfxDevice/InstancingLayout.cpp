#include "Runtime/GfxDevice/InstancingLayout.h"

#include <algorithm>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace InstancingLayoutDetail
{
uint32_t g_SupportFlags = 0;
uint32_t g_BufferSizeLimit = 0;
uint32_t g_DeviceMaxInstances = kNoInstancingLimit;

constexpr uint32_t kMaxBufferSizeLimit = 65536;
// Member types of the shader parameters that carry per-instance values.
constexpr int32_t kMemberTypeHalf = 3;

struct BuiltinRow
{
    const char* property;
    const char* array;
    uint8_t components;
    uint8_t group;
    const char* type;
};
const BuiltinRow kBuiltinRows[kBuiltinInstancedPropertyCount] = {
    {"kelvo_RenderingLayer", "kelvo_RenderingLayerArray", 1, 0, "float"},
    {"kelvo_LODFade", "kelvo_LODFadeArray", 2, 0, "float2"},
    {"kelvo_SpriteFlipArray", "kelvo_SpriteFlipArray", 2, 2, "float2"},
    {"kelvo_SpriteRendererColorArray", "kelvo_SpriteRendererColorArray", 4, 0, "float4"},
    {"kelvo_SHAr", "kelvo_SHArArray", 4, 3, "float4"},
    {"kelvo_SHAg", "kelvo_SHAgArray", 4, 0, "float4"},
    {"kelvo_SHAb", "kelvo_SHAbArray", 4, 0, "float4"},
    {"kelvo_SHBr", "kelvo_SHBrArray", 4, 4, "float4"},
    {"kelvo_SHBg", "kelvo_SHBgArray", 4, 0, "float4"},
    {"kelvo_SHBb", "kelvo_SHBbArray", 4, 0, "float4"},
    {"kelvo_SHC", "kelvo_SHCArray", 4, 0, "float4"},
    {"kelvo_ProbesOcclusion", "kelvo_ProbesOcclusionArray", 4, 0, "float4"},
    {"kelvo_LightmapST", "kelvo_LightmapSTArray", 4, 2, "float4"},
    {"kelvo_DynamicLightmapST", "kelvo_DynamicLightmapSTArray", 4, 0, "float4"},
    {"kelvo_ObjectToWorldArray", "kelvo_ObjectToWorldArray", 16, 2, "float4x4"},
    {"kelvo_WorldToObjectArray", "kelvo_WorldToObjectArray", 16, 0, "float4x4"},
};

struct BuiltinTable
{
    BuiltinInstancedProperty rows[kBuiltinInstancedPropertyCount];
    int32_t baseInstanceID;

    BuiltinTable()
    {
        for (int i = 0; i < kBuiltinInstancedPropertyCount; ++i)
        {
            const BuiltinRow& row = kBuiltinRows[i];
            rows[i] = BuiltinInstancedProperty{ShaderPropertyID(row.property), ShaderPropertyID(row.array),
                row.components, row.group, row.type};
        }
        baseInstanceID = ShaderPropertyID("kelvo_BaseInstanceID");
    }
};

const BuiltinTable& GetTable()
{
    static const BuiltinTable table;
    return table;
}

bool AllowsRuntimeArraySize(GraphicsDeviceType renderer)
{
    switch (int32_t(renderer))
    {
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
        case kGfxRendererMetal:
        case 2: case 13: case 14: case 18: case 21: case 22: case 23: return true;
        default: return false;
    }
}

void RegisterWithCapsReady()
{
    GetGlobalCallbacks().graphicsCapsReady.Register(&InitInstancingSupport);
}

void UnregisterFromCapsReady()
{
    GetGlobalCallbacks().graphicsCapsReady.Unregister(&InitInstancingSupport);
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(InstancingSupport, [](void*) { RegisterWithCapsReady(); },
    [](void*) { UnregisterFromCapsReady(); }, 0);

uint32_t PropertyEnd(const InstancedProperty& property)
{
    return uint32_t(property.offset) + property.GetByteSize();
}
}

// ---- support flags

void InitInstancingSupportFor(const GraphicsCaps* caps, GraphicsDeviceType renderer)
{
    using namespace InstancingLayoutDetail;
    g_SupportFlags = 0;
    g_BufferSizeLimit = 0;
    g_DeviceMaxInstances = kNoInstancingLimit;
    if (caps == nullptr || !caps->hasInstancing)
        return;
    g_SupportFlags = kInstancingSupported;
    g_BufferSizeLimit = std::min<uint32_t>(uint32_t(std::max(caps->maxConstantBufferSize, 0)), kMaxBufferSizeLimit);
    if (g_BufferSizeLimit == 0 || !AllowsRuntimeArraySize(renderer))
        return;
    g_SupportFlags |= kInstancingRuntimeArraySize;
    if (renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
    {
        g_SupportFlags |= kInstancingRoundedArraySize;
        // A device that reports no limit keeps none.
        if (caps->maxInstancesPerDraw > 0)
            g_DeviceMaxInstances = uint32_t(caps->maxInstancesPerDraw);
    }
    if (renderer == kGfxRendererMetal || int32_t(renderer) == 21 || int32_t(renderer) == 22)
        g_SupportFlags |= kInstancingExactBufferSize;
}

void InitInstancingSupport()
{
    GfxDevice* device = GetGfxDevicePtr();
    InitInstancingSupportFor(GetGraphicsCaps(), device != nullptr ? device->GetRenderer() : kGfxRendererNull);
}

uint32_t GetInstancingSupportFlags()
{
    return InstancingLayoutDetail::g_SupportFlags;
}

uint32_t GetInstancingBufferSizeLimit()
{
    return InstancingLayoutDetail::g_BufferSizeLimit;
}

uint32_t GetDeviceMaxInstanceCount()
{
    return InstancingLayoutDetail::g_DeviceMaxInstances;
}

bool IsInstancingSupported()
{
    return (GetInstancingSupportFlags() & kInstancingSupported) != 0;
}

bool UsesRoundedInstancingArrays()
{
    const uint32_t both = kInstancingRuntimeArraySize | kInstancingRoundedArraySize;
    return (GetInstancingSupportFlags() & both) == both;
}

void SetInstancingKeyword(ShaderKeywordSet& keywords, int32_t mode)
{
    keywords.Disable(kKeywordInstancingOn);
    keywords.Disable(kKeywordProceduralInstancingOn);
    if (mode == kInstancingKeywordOn)
        keywords.Enable(kKeywordInstancingOn);
    else if (mode == kInstancingKeywordProcedural)
        keywords.Enable(kKeywordProceduralInstancingOn);
}

const BuiltinInstancedProperty* GetBuiltinInstancedProperties()
{
    return InstancingLayoutDetail::GetTable().rows;
}

int32_t GetBaseInstanceIDName()
{
    return InstancingLayoutDetail::GetTable().baseInstanceID;
}

// ---- the layout

InstancingLayout::InstancingLayout()
    : usage(kMemTempAlloc), bufferKeys(kMemTempAlloc), lastPropertyOfBuffer(kMemTempAlloc), properties(kMemTempAlloc)
{
}

void InstancingLayout::Reset()
{
    runtimeArraySize = (GetInstancingSupportFlags() & kInstancingRuntimeArraySize) != 0;
    maxInstances = kNoInstancingLimit;
    builtinMask = 0;
    builtinGroupMask = 0;
    sharedProperties = nullptr;
    usage.resize_uninitialized(0);
    bufferKeys.clear_dealloc();
    lastPropertyOfBuffer.clear_dealloc();
    properties.clear_dealloc();
}

void InstancingLayout::BuildForPass(const GpuShaderStageProgram stages[kShaderStageCount])
{
    const GpuProgramParameters* sets[kShaderStageCount];
    int32_t count = 0;
    for (int32_t i = 0; i < kShaderStageCount; ++i)
        if (stages[i].parameters != nullptr)
            sets[count++] = stages[i].parameters;
    Build(sets, count);
}

void InstancingLayout::Build(const GpuProgramParameters* const* parameters, int32_t count)
{
    Reset();
    for (int32_t p = 0; p < count; ++p)
        for (size_t b = 0; b < parameters[p]->constantBuffers.size(); ++b)
            if (parameters[p]->constantBuffers[b].kind == kConstantBufferInstancing)
                AddBuffer(*parameters[p], b);
    if (maxInstances == kNoInstancingLimit)
        return;
    if (builtinMask != 0)
        FindBuiltinGroups();
    FindLastProperties();
    if (runtimeArraySize)
        SizeRuntimeArrays();
    for (int32_t p = 0; p < count; ++p)
        AddPerDrawUsages(*parameters[p]);
    std::stable_sort(usage.begin(), usage.end(),
        [](const Usage& a, const Usage& b) { return a.first < b.first; });
    Usage* end = std::unique(usage.begin(), usage.end(),
        [](const Usage& a, const Usage& b) { return a.first == b.first; });
    usage.resize_uninitialized(size_t(end - usage.begin()));
}

void InstancingLayout::AddBuffer(const GpuProgramParameters& parameters, size_t bufferIndex)
{
    const GpuProgramParameters::ConstantBufferParam& buffer = parameters.constantBuffers[bufferIndex];
    if (!buffer.values.empty())
    {
        WarningStringMsg("Instancing: CB '%s' has non-struct arrays. Ignoring.", FastPropertyName::GetName(buffer.nameID));
        return;
    }
    if (buffer.structs.empty())
        return;
    if (runtimeArraySize && !(buffer.structs.size() == 1 && buffer.structs[0].arraySize == 2))
        runtimeArraySize = false;
    const uint64_t key = uint32_t(buffer.nameID) | uint64_t(uint32_t(buffer.size)) << 32;
    size_t index = 0;
    while (index < bufferKeys.size() && bufferKeys[index] != key)
        ++index;
    if (index == bufferKeys.size())
        bufferKeys.push_back(key);
    for (const GpuProgramParameters::StructParam& element : buffer.structs)
    {
        if (element.arraySize < 1)
        {
            WarningStringMsg("Instancing: Ignore non-array property '%s' declared in CB '%s'.",
                FastPropertyName::GetName(element.nameID), FastPropertyName::GetName(buffer.nameID));
            continue;
        }
        maxInstances = std::min(maxInstances, uint32_t(element.arraySize));
        for (const GpuProgramParameters::StructMember& member : element.members)
        {
            const InstancedProperty* stored = AddProperty(member.nameID, uint8_t(index), member.type, member.rowCount,
                member.columnCount, uint32_t(element.structSize), uint32_t(element.index + member.index));
            if (stored == nullptr)
                continue;
            if (stored->builtinIndex < kBuiltinInstancedPropertyCount)
                builtinMask |= 1u << stored->builtinIndex;
            else
                usage.push_back(Usage(stored->nameID, stored->GetShape()));
        }
    }
}

const InstancedProperty* InstancingLayout::AddProperty(int32_t nameID, uint8_t bufferIndex, int32_t memberType,
    int32_t rowCount, int32_t columnCount, uint32_t stride, uint32_t offset)
{
    uint8_t baseType;
    if (memberType == kShaderParamFloat)
        baseType = kInstancedFloat;
    else if (memberType == kShaderParamInt || memberType == kShaderParamUInt)
        baseType = kInstancedInt;
    else if (memberType == InstancingLayoutDetail::kMemberTypeHalf)
        baseType = kInstancedHalf;
    else
        return nullptr;
    // Places past 16 bits cannot be stored; no buffer is that large.
    if (offset > 0xFFFF || stride > 0xFFFF || rowCount < 1 || columnCount < 1 || rowCount * columnCount > 16)
        return nullptr;
    size_t at = 0;
    while (at < properties.size() && (properties[at].bufferIndex < bufferIndex
        || (properties[at].bufferIndex == bufferIndex && properties[at].offset < offset)))
        ++at;
    if (at < properties.size() && properties[at].bufferIndex == bufferIndex && properties[at].offset == offset)
        return nullptr;
    InstancedProperty property{};
    property.nameID = nameID;
    property.builtinIndex = kInstancedUserProperty;
    const BuiltinInstancedProperty* builtins = GetBuiltinInstancedProperties();
    for (uint8_t row = 0; row < kBuiltinInstancedPropertyCount; ++row)
        if (builtins[row].arrayNameID == nameID)
        {
            property.nameID = builtins[row].propertyNameID;
            property.builtinIndex = row;
            break;
        }
    const uint8_t shape = rowCount >= 2 ? kInstancedMatrix : columnCount == 1 ? kInstancedScalar : kInstancedVector;
    property.bufferIndex = bufferIndex;
    property.typeFlags = uint8_t(baseType | shape << 4);
    property.componentCount = uint8_t(rowCount * columnCount);
    property.offset = uint16_t(offset);
    property.stride = uint16_t(stride != 0 ? stride : property.GetByteSize());
    properties.insert(properties.begin() + at, property);
    return &properties[at];
}

void InstancingLayout::FindBuiltinGroups()
{
    const BuiltinInstancedProperty* builtins = GetBuiltinInstancedProperties();
    const size_t count = properties.size();
    for (size_t i = 0; i < count;)
    {
        const InstancedProperty& leader = properties[i];
        const uint32_t group = leader.builtinIndex < kBuiltinInstancedPropertyCount
            ? builtins[leader.builtinIndex].groupSize : 0;
        bool complete = group >= 1 && i + group <= count;
        for (uint32_t j = 1; complete && j < group; ++j)
        {
            const InstancedProperty& previous = properties[i + j - 1];
            const InstancedProperty& member = properties[i + j];
            complete = member.builtinIndex == leader.builtinIndex + j && member.bufferIndex == leader.bufferIndex
                && member.stride == leader.stride && member.GetBaseType() == leader.GetBaseType()
                && member.offset == InstancingLayoutDetail::PropertyEnd(previous);
        }
        if (complete)
        {
            builtinGroupMask |= 1u << leader.builtinIndex;
            i += group;
        }
        else
            ++i;
    }
}

void InstancingLayout::FindLastProperties()
{
    lastPropertyOfBuffer.resize_initialized(bufferKeys.size(), 0);
    for (size_t i = 0; i < properties.size(); ++i)
    {
        const InstancedProperty& property = properties[i];
        uint32_t& last = lastPropertyOfBuffer[property.bufferIndex];
        if (i > 0 && properties[i - 1].bufferIndex == property.bufferIndex
            && InstancingLayoutDetail::PropertyEnd(properties[last]) >= InstancingLayoutDetail::PropertyEnd(property))
            continue;
        last = uint32_t(i);
    }
}

void InstancingLayout::SizeRuntimeArrays()
{
    const uint32_t limit = GetInstancingBufferSizeLimit();
    uint32_t fitting = GetDeviceMaxInstanceCount();
    for (size_t b = 0; b < bufferKeys.size(); ++b)
    {
        const InstancedProperty& last = properties[lastPropertyOfBuffer[b]];
        // A last value past the limit would wrap the division; no instance fits then.
        const uint32_t perBuffer = InstancingLayoutDetail::PropertyEnd(last) > limit ? 0
            : (limit - last.offset) / last.stride;
        fitting = std::min(fitting, perBuffer);
    }
    // Zero instances per batch would never finish a draw: such a pass is drawn plainly.
    maxInstances = fitting == 0 ? kNoInstancingLimit : fitting;
}

void InstancingLayout::AddPerDrawUsages(const GpuProgramParameters& parameters)
{
    for (const GpuProgramParameters::ValueParam& value : parameters.valueParams)
        usage.push_back(Usage(value.nameID, kInstancingUsagePerDraw));
    for (const GpuProgramParameters::ConstantBufferParam& buffer : parameters.constantBuffers)
        if (buffer.kind != kConstantBufferInstancing)
            for (const GpuProgramParameters::ValueParam& value : buffer.values)
                usage.push_back(Usage(value.nameID, kInstancingUsagePerDraw));
}

const InstancingLayout::Usage* InstancingLayout::FindUsage(int32_t nameID) const
{
    const Usage* found = std::lower_bound(usage.begin(), usage.end(), nameID,
        [](const Usage& entry, int32_t id) { return entry.first < id; });
    return found != usage.end() && found->first == nameID ? found : nullptr;
}

bool InstancingLayout::CanInstanceWith(const ShaderPropertySheet& sheet) const
{
    if (sheet.GetSectionBegin(kShaderPropTexture) != sheet.GetSectionEnd(kShaderPropBuffer))
        return false;
    for (int32_t kind = kShaderPropFloat; kind <= kShaderPropMatrix; ++kind)
        for (int32_t i = sheet.GetSectionBegin(ShaderPropertyKind(kind)); i < sheet.GetSectionEnd(ShaderPropertyKind(kind)); ++i)
        {
            if (sheet.GetArraySize(i) != 1)
                return false;
            const Usage* found = FindUsage(sheet.GetNameID(i));
            if (found != nullptr && found->second != kind)
                return false;
        }
    return true;
}

uint32_t InstancingLayout::GetInstanceDataLayout(uint32_t slotCount, uint32_t* slotsPerInstance, uint32_t* shSlot,
    uint32_t* occlusionSlot, uint32_t* lightmapSlot) const
{
    constexpr uint32_t kSHBits = 0x7Fu << kInstancedSHAr;
    constexpr uint32_t kLightmapBits = (1u << kInstancedLightmapST) | (1u << kInstancedDynamicLightmapST);
    uint32_t slots = 1, sh = 0, occlusion = 0, lightmap = 0;
    if (builtinMask & kSHBits)
    {
        sh = 1;
        slots = 8;
    }
    if (builtinMask & (1u << kInstancedProbesOcclusion))
        occlusion = slots++;
    if (builtinMask & kLightmapBits)
    {
        lightmap = slots;
        slots += 2;
    }
    if (slotsPerInstance != nullptr)
        *slotsPerInstance = slots;
    if (shSlot != nullptr)
        *shSlot = sh;
    if (occlusionSlot != nullptr)
        *occlusionSlot = occlusion;
    if (lightmapSlot != nullptr)
        *lightmapSlot = lightmap;
    return slotCount / slots;
}
