#include "Runtime/GfxDevice/InstancingPacking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace InstancingPackingDetail
{
constexpr uint32_t kMaxComponents = 32;

// A property, or a built-in group written as one block: `members` properties from `first`.
struct Handled
{
    const InstancedProperty* first;
    uint32_t members;
    uint32_t components;

    InstancedBaseType BaseType() const { return first->GetBaseType(); }
    uint8_t Builtin() const { return first->builtinIndex; }
};

enum Dispatch
{
    kDispatchWrite,
    kDispatchMatrixBlock, // the 32 floats of the object-to-world and world-to-object block
    kDispatchUnhandled,
    kDispatchIgnore,
};

const char* NameOf(const Handled& handled)
{
    return FastPropertyName::GetName(handled.first->nameID);
}

bool IsWritableCount(uint32_t components)
{
    switch (components)
    {
        case 1: case 2: case 3: case 4: case 6: case 8: case 12: case 16:
            return true;
        default:
            return false;
    }
}

// copyAll32: the single-array packer copies 32-component values like any other.
Dispatch Classify(const Handled& handled, bool copyAll32)
{
    const uint32_t n = handled.components;
    switch (handled.BaseType())
    {
        case kInstancedFloat:
            if (n == 32)
            {
                if (copyAll32)
                    return kDispatchWrite;
                return handled.Builtin() == kInstancedObjectToWorld && handled.members == 2 ? kDispatchMatrixBlock
                                                                                           : kDispatchUnhandled;
            }
            return IsWritableCount(n) ? kDispatchWrite : kDispatchIgnore;
        case kInstancedHalf:
            if (n == 32)
                return copyAll32 ? kDispatchWrite : kDispatchUnhandled;
            return IsWritableCount(n) ? kDispatchWrite : kDispatchIgnore;
        case kInstancedInt:
            return n >= 1 && n <= 4 ? kDispatchWrite : kDispatchIgnore;
        default:
            return kDispatchIgnore;
    }
}

// Logs the dispatch's message; true when the property may be written.
bool CheckDispatch(Dispatch dispatch, const Handled& handled)
{
    if (dispatch == kDispatchIgnore)
        WarningStringMsg("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.",
            NameOf(handled));
    else if (dispatch == kDispatchUnhandled)
        WarningStringMsg("Instancing: Unhandled property '%s'. Values are undefined.", NameOf(handled));
    return dispatch == kDispatchWrite || dispatch == kDispatchMatrixBlock;
}

// The walk: calls visit(handled) per property or block, in layout order.
template<typename Visit>
void WalkProperties(const InstancingPackProperties& properties, uint32_t noMergeMask, Visit&& visit)
{
    const BuiltinInstancedProperty* table = GetBuiltinInstancedProperties();
    for (uint32_t p = 0; p < properties.count;)
    {
        const InstancedProperty& property = properties.properties[p];
        uint32_t members = 1;
        if (property.builtinIndex < kBuiltinInstancedPropertyCount)
        {
            const uint32_t bit = 1u << property.builtinIndex;
            const uint32_t groupSize = table[property.builtinIndex].groupSize;
            if ((properties.builtinGroupMask & bit) != 0 && (noMergeMask & bit) == 0 && groupSize >= 2
                && p + groupSize <= properties.count)
                members = groupSize;
        }
        uint32_t components = 0;
        for (uint32_t m = 0; m < members; ++m)
            components += properties.properties[p + m].componentCount;
        visit(Handled{&property, members, components});
        p += members;
    }
}

// Writes `components` source floats as instance i of the property (block) converted to its base type.
void WriteInstance(void* const* buffers, const Handled& handled, uint32_t instance, const float* source)
{
    const InstancedProperty& p = *handled.first;
    uint8_t* destination = static_cast<uint8_t*>(buffers[p.bufferIndex]) + p.offset + size_t(instance) * p.stride;
    switch (p.GetBaseType())
    {
        case kInstancedFloat:
            std::memcpy(destination, source, handled.components * sizeof(float));
            break;
        case kInstancedHalf:
            for (uint32_t c = 0; c < handled.components; ++c)
            {
                const uint16_t half = FloatToHalf(source[c]);
                std::memcpy(destination + c * 2, &half, 2);
            }
            break;
        case kInstancedInt:
            for (uint32_t c = 0; c < handled.components; ++c)
            {
                const int32_t value = FloatToInt32Saturated(source[c]);
                std::memcpy(destination + c * 4, &value, 4);
            }
            break;
    }
}

uint32_t ElementFloats(InstancedShape shape)
{
    return shape == kInstancedMatrix ? 16u : shape == kInstancedVector ? 4u : 1u;
}

// Copies the first element of the member's value in the sheet (componentCount floats, zero
// padded); false when the sheet lacks it.
bool ReadSheetValue(const ShaderPropertySheet& sheet, int32_t index, uint32_t element, const InstancedProperty& member,
    float* out)
{
    const InstancedShape shape = member.GetShape();
    const float* values = static_cast<const float*>(sheet.GetValuePointer(index)) + size_t(element) * ElementFloats(shape);
    const uint32_t available = std::min<uint32_t>(ElementFloats(shape), member.componentCount);
    std::memcpy(out, values, available * sizeof(float));
    std::fill(out + available, out + member.componentCount, 0.0f);
    return true;
}

// The shared-sheet value of every member of the block, or the default (zeros; ones for the
// probe occlusion when onesForOcclusion).
void SharedValue(const Handled& handled, const ShaderPropertySheet* shared, bool onesForOcclusion, float* out)
{
    const int32_t occlusionName = GetBuiltinInstancedProperties()[kInstancedProbesOcclusion].propertyNameID;
    for (uint32_t m = 0; m < handled.members; ++m)
    {
        const InstancedProperty& member = handled.first[m];
        int32_t index = -1;
        uint32_t offset = 0;
        if (FindInstancedPropertyValue(member.nameID, member.GetShape(), nullptr, shared, index, offset)
            == kInstancedValueInSecond)
            ReadSheetValue(*shared, index, 0, member, out);
        else
            std::fill(out, out + member.componentCount, onesForOcclusion && member.nameID == occlusionName ? 1.0f : 0.0f);
        out += member.componentCount;
    }
}

void WriteSameForAll(void* const* buffers, const Handled& handled, uint32_t from, uint32_t to, const float* value)
{
    for (uint32_t i = from; i < to; ++i)
        WriteInstance(buffers, handled, i, value);
}

Handled Member(const Handled& handled, uint32_t m)
{
    return Handled{handled.first + m, 1, handled.first[m].componentCount};
}

// ---- render nodes

const InstanceDataSlot& RecordOf(const RenderNodeInstanceData& data, uint32_t absolute)
{
    return data.records[size_t(absolute) * data.slotsPerInstance];
}

const RenderNode& NodeOf(const RenderNodeInstanceData& data, uint32_t absolute)
{
    return data.queue->GetNode(RecordOf(data, absolute).GetNodeIndex());
}

RenderNodeCustomProperties CustomEntryOf(const RenderNode& node, uint32_t subMeshIndex)
{
    if (node.customProperties == nullptr)
        return RenderNodeCustomProperties{nullptr, 0};
    if ((node.flags & RenderNode::kFlagCustomPropertiesPerSubMesh) == 0)
        return node.customProperties[0];
    return node.customProperties[subMeshIndex - node.firstSubMesh];
}

bool IsServedBuiltin(const Handled& handled)
{
    const InstancedBaseType type = handled.BaseType();
    const bool isFloat = type == kInstancedFloat;
    const bool isHalf = type == kInstancedHalf;
    const uint32_t n = handled.components;
    switch (handled.Builtin())
    {
        case kInstancedRenderingLayer:
            return isFloat && n == 1;
        case kInstancedLODFade:
            return isFloat && n == 2;
        case kInstancedSpriteFlip:
            return (isFloat || isHalf) && (n == 2 || (n == 6 && handled.members == 2));
        case kInstancedSpriteColor:
            return (isFloat || isHalf) && n == 4;
        case kInstancedSHAr:
            return (isFloat || isHalf) && (n == 4 || (n == 12 && handled.members == 3));
        case kInstancedSHBr:
            return (isFloat || isHalf) && (n == 4 || (n == 16 && handled.members == 4));
        case kInstancedSHAg: case kInstancedSHAb: case kInstancedSHBg: case kInstancedSHBb: case kInstancedSHC:
        case kInstancedProbesOcclusion:
            return (isFloat || isHalf) && n == 4;
        case kInstancedLightmapST:
            return isFloat && (n == 4 || (n == 8 && handled.members == 2));
        case kInstancedDynamicLightmapST:
            return isFloat && n == 4;
        case kInstancedObjectToWorld:
            return isFloat && (n == 16 || (n == 32 && handled.members == 2));
        case kInstancedWorldToObject:
            return isFloat && n == 16;
        default:
            return false;
    }
}

// The value of one built-in (not a block) for an instance.
void NodeBuiltinValue(uint8_t builtin, const RenderNodeInstanceData& data, uint32_t absolute, float* out)
{
    const RenderNode& node = NodeOf(data, absolute);
    const InstanceDataSlot* record = &RecordOf(data, absolute);
    switch (builtin)
    {
        case kInstancedRenderingLayer:
            out[0] = std::bit_cast<float>(node.renderingLayerMask);
            break;
        case kInstancedLODFade:
        {
            const float fade = std::fabs(node.lodFade);
            out[0] = fade;
            out[1] = std::min(std::floor(fade * 16.0f), 15.0f) / 16.0f;
            break;
        }
        case kInstancedSpriteFlip:
        {
            const SpriteRendererNodeData* sprite = static_cast<const SpriteRendererNodeData*>(node.rendererData);
            out[0] = sprite != nullptr ? 1.0f - 2.0f * sprite->flipX : 1.0f;
            out[1] = sprite != nullptr ? 1.0f - 2.0f * sprite->flipY : 1.0f;
            break;
        }
        case kInstancedSpriteColor:
        {
            const SpriteRendererNodeData* sprite = static_cast<const SpriteRendererNodeData*>(node.rendererData);
            for (int c = 0; c < 4; ++c)
                out[c] = sprite != nullptr ? sprite->color[c] : 1.0f;
            break;
        }
        case kInstancedProbesOcclusion:
            std::memcpy(out, record[data.occlusionSlot].values, 16);
            break;
        case kInstancedLightmapST:
        case kInstancedDynamicLightmapST:
            std::memcpy(out, record[data.lightmapSlot + builtin - kInstancedLightmapST].values, 16);
            break;
        case kInstancedObjectToWorld:
            std::memcpy(out, node.worldMatrix.GetPtr(), 64);
            break;
        case kInstancedWorldToObject:
        {
            Matrix4x4f inverse;
            InvertAffineMatrix(node.worldMatrix, inverse);
            std::memcpy(out, inverse.GetPtr(), 64);
            break;
        }
        default: // the seven harmonics vectors
            std::memcpy(out, record[data.shSlot + builtin - kInstancedSHAr].values, 16);
            break;
    }
}

void PackNodeBuiltin(const Handled& handled, void* const* buffers, uint32_t first, uint32_t count,
    const RenderNodeInstanceData& data)
{
    if (!IsServedBuiltin(handled))
    {
        WarningStringMsg("Instancing: Unhandled property '%s'. Values are undefined.", NameOf(handled));
        return;
    }
    const uint8_t builtin = handled.Builtin();
    if ((builtin == kInstancedSpriteFlip || builtin == kInstancedSpriteColor) && count > 0
        && !CheckSpriteRendererForInstancing(RecordOf(data, first), *data.queue))
        return;
    float value[kMaxComponents];
    for (uint32_t i = 0; i < count; ++i)
    {
        float* out = value;
        for (uint32_t m = 0; m < handled.members; ++m)
        {
            NodeBuiltinValue(uint8_t(builtin + m), data, first + i, out);
            out += handled.first[m].componentCount;
        }
        WriteInstance(buffers, handled, i, value);
    }
}

void PackNodeUserProperty(const Handled& handled, void* const* buffers, uint32_t first, uint32_t count,
    const ShaderPropertySheet* shared, const RenderNodeInstanceData& data)
{
    const InstancedProperty& p = *handled.first;
    float value[kMaxComponents];
    for (uint32_t runStart = 0; runStart < count;)
    {
        const RenderNodeCustomProperties entry =
            CustomEntryOf(NodeOf(data, first + runStart), RecordOf(data, first + runStart).GetSubMeshIndex());
        uint32_t runEnd = runStart + 1;
        while (runEnd < count
            && CustomEntryOf(NodeOf(data, first + runEnd), RecordOf(data, first + runEnd).GetSubMeshIndex()).key
                == entry.key)
            ++runEnd;
        int32_t index = -1;
        uint32_t offset = 0;
        const InstancedValueSource found =
            FindInstancedPropertyValue(p.nameID, p.GetShape(), entry.sheet, shared, index, offset);
        if (found == kInstancedValueInFirst)
        {
            for (uint32_t i = runStart; i < runEnd; ++i)
            {
                const RenderNodeCustomProperties own =
                    CustomEntryOf(NodeOf(data, first + i), RecordOf(data, first + i).GetSubMeshIndex());
                // Equal keys promise equal layouts; a node without a sheet still gets zeros.
                if (own.sheet != nullptr && offset + p.componentCount * 4 <= own.sheet->GetValueSize())
                    std::memcpy(value, own.sheet->GetValueData() + offset, p.componentCount * 4);
                else
                    std::fill(value, value + p.componentCount, 0.0f);
                WriteInstance(buffers, handled, i, value);
            }
        }
        else
        {
            if (found == kInstancedValueInSecond)
                ReadSheetValue(*shared, index, 0, p, value);
            else
                std::fill(value, value + p.componentCount, 0.0f);
            WriteSameForAll(buffers, handled, runStart, runEnd, value);
        }
        runStart = runEnd;
    }
}

// ---- sheets

// Element k of the sheet's array for instances below its length, the shared value for the
// rest; returns the number of instances (from 0) that took the sheet's values.
uint32_t PackFromSheetArray(const Handled& handled, void* const* buffers, uint32_t first, uint32_t count,
    const ShaderPropertySheet* sheet, const ShaderPropertySheet* shared, bool onesForOcclusion)
{
    const InstancedProperty& p = *handled.first;
    int32_t index = -1;
    uint32_t offset = 0;
    const InstancedValueSource found = FindInstancedPropertyValue(p.nameID, p.GetShape(), sheet, shared, index, offset);
    float value[kMaxComponents];
    uint32_t fromSheet = 0;
    if (found == kInstancedValueInFirst)
    {
        const uint32_t length = uint32_t(sheet->GetArraySize(index));
        fromSheet = first < length ? std::min(count, length - first) : 0;
        for (uint32_t i = 0; i < fromSheet; ++i)
        {
            ReadSheetValue(*sheet, index, first + i, p, value);
            WriteInstance(buffers, handled, i, value);
        }
    }
    if (fromSheet < count)
    {
        SharedValue(handled, shared, onesForOcclusion, value);
        WriteSameForAll(buffers, handled, fromSheet, count, value);
    }
    return fromSheet;
}

bool PackExplicitSource(const Handled& handled, void* const* buffers, uint32_t count, const InstancingSource& source)
{
    const uint8_t builtin = handled.Builtin();
    const bool given4 = handled.components == 4;
    const float* value = nullptr;
    if ((source.givenMask & InstancingSource::kGivenSHA) && builtin >= kInstancedSHAr && builtin <= kInstancedSHAb
        && (given4 || (builtin == kInstancedSHAr && handled.components == 12)))
        value = source.shA[builtin - kInstancedSHAr];
    else if ((source.givenMask & InstancingSource::kGivenSHB) && builtin >= kInstancedSHBr && builtin <= kInstancedSHC
        && (given4 || (builtin == kInstancedSHBr && handled.components == 16)))
        value = source.shB[builtin - kInstancedSHBr];
    else if ((source.givenMask & InstancingSource::kGivenOcclusion) && builtin == kInstancedProbesOcclusion && given4)
        value = source.occlusion;
    if (value == nullptr)
        return false;
    WriteSameForAll(buffers, handled, 0, count, value);
    return true;
}

bool PackSheetMatrices(const Handled& handled, void* const* buffers, uint32_t first, uint32_t count,
    const ShaderPropertySheet* sheet)
{
    const uint8_t builtin = handled.Builtin();
    if (handled.BaseType() != kInstancedFloat || (builtin != kInstancedObjectToWorld && builtin != kInstancedWorldToObject))
        return false;
    if (handled.components != 16 && handled.components != 32)
        return false;
    const int32_t arrayName = GetBuiltinInstancedProperties()[kInstancedObjectToWorld].propertyNameID;
    const int32_t index = sheet != nullptr ? sheet->FindMatrix(arrayName) : -1;
    const uint32_t length = index >= 0 ? uint32_t(sheet->GetArraySize(index)) : 0;
    float value[kMaxComponents];
    for (uint32_t i = 0; i < count; ++i)
    {
        std::fill(value, value + handled.components, 0.0f);
        if (first + i < length)
        {
            Matrix4x4f matrix;
            std::memcpy(matrix.GetPtr(), sheet->GetMatrix(index) + size_t(first + i) * 16, 64);
            Matrix4x4f inverse;
            InvertAffineMatrix(matrix, inverse);
            if (handled.components == 32)
            {
                std::memcpy(value, matrix.GetPtr(), 64);
                std::memcpy(value + 16, inverse.GetPtr(), 64);
            }
            else
                std::memcpy(value, builtin == kInstancedObjectToWorld ? matrix.GetPtr() : inverse.GetPtr(), 64);
        }
        WriteInstance(buffers, handled, i, value);
    }
    return true;
}

// kelvo_SHC.w of the instances that took their value from the instance sheet becomes a
// component of that instance's "kelvo_ProbesOcclusion" element.
void ApplyOcclusionChannel(const Handled& handled, void* const* buffers, uint32_t first, uint32_t fromSheet,
    const InstancingSource& source)
{
    const ShaderPropertySheet* sheet = source.instanceValues;
    if (source.occlusionChannel < 0 || source.occlusionChannel > 3 || sheet == nullptr)
        return;
    const int32_t index = sheet->FindVector(GetBuiltinInstancedProperties()[kInstancedProbesOcclusion].propertyNameID);
    if (index < 0)
        return;
    const uint32_t length = uint32_t(sheet->GetArraySize(index));
    const float* occlusion = static_cast<const float*>(sheet->GetValuePointer(index));
    float value[4];
    for (uint32_t i = 0; i < fromSheet && first + i < length; ++i)
    {
        ReadSheetValue(*sheet, sheet->FindVector(handled.first->nameID), first + i, *handled.first, value);
        value[3] = occlusion[size_t(first + i) * 4 + size_t(source.occlusionChannel)];
        WriteInstance(buffers, handled, i, value);
    }
}
}

using namespace InstancingPackingDetail;

InstanceDataSlot InstanceDataSlot::Header(uint32_t nodeIndex, uint32_t subMeshIndex)
{
    InstanceDataSlot slot{};
    slot.values[0] = std::bit_cast<float>(nodeIndex);
    slot.values[1] = std::bit_cast<float>(subMeshIndex);
    return slot;
}

uint32_t InstanceDataSlot::GetNodeIndex() const
{
    return std::bit_cast<uint32_t>(values[0]);
}

uint32_t InstanceDataSlot::GetSubMeshIndex() const
{
    return std::bit_cast<uint32_t>(values[1]);
}

// ---- InstancingSource

InstancingSource::InstancingSource(const InstancingSource& other)
{
    *this = other;
}

InstancingSource& InstancingSource::operator=(const InstancingSource& other)
{
    if (this == &other)
        return *this;
    if (other.instanceValues != nullptr)
        const_cast<ShaderPropertySheet*>(other.instanceValues)->Retain();
    if (instanceValues != nullptr)
        const_cast<ShaderPropertySheet*>(instanceValues)->Release();
    noMergeMask = other.noMergeMask;
    instanceValues = other.instanceValues;
    std::memcpy(shA, other.shA, sizeof(shA));
    std::memcpy(shB, other.shB, sizeof(shB));
    std::memcpy(occlusion, other.occlusion, sizeof(occlusion));
    occlusionChannel = other.occlusionChannel;
    givenMask = other.givenMask;
    return *this;
}

InstancingSource::~InstancingSource()
{
    if (instanceValues != nullptr)
        const_cast<ShaderPropertySheet*>(instanceValues)->Release();
}

void InstancingSource::InitDefault()
{
    if (instanceValues != nullptr)
        const_cast<ShaderPropertySheet*>(instanceValues)->Release();
    instanceValues = nullptr;
    noMergeMask = kDefaultNoMergeMask;
    givenMask = 0;
    occlusionChannel = 0;
}

void InstancingSource::Init(const ShaderPropertySheet* sheet, const Vector4f* sha, const Vector4f* shb,
    const Vector4f* givenOcclusion, int32_t channel)
{
    InitDefault();
    if (sheet != nullptr)
        const_cast<ShaderPropertySheet*>(sheet)->Retain();
    instanceValues = sheet;
    if (sha != nullptr)
    {
        std::memcpy(shA, sha, sizeof(shA));
        givenMask |= kGivenSHA;
    }
    else
        noMergeMask |= 1u << kInstancedSHAr;
    if (shb != nullptr)
    {
        std::memcpy(shB, shb, sizeof(shB));
        givenMask |= kGivenSHB;
    }
    else
        noMergeMask |= 1u << kInstancedSHBr;
    if (givenOcclusion != nullptr)
    {
        std::memcpy(occlusion, givenOcclusion, sizeof(occlusion));
        givenMask |= kGivenOcclusion;
        occlusionChannel = -1;
    }
    else
    {
        std::fill(occlusion, occlusion + 4, 0.0f);
        occlusionChannel = channel;
    }
}

// ---- lookups

InstancedValueSource FindInstancedPropertyValue(int32_t nameID, InstancedShape shape, const ShaderPropertySheet* first,
    const ShaderPropertySheet* second, int32_t& index, uint32_t& valueOffset)
{
    const ShaderPropertyKind kind = ShaderPropertyKind(shape);
    if (first != nullptr && (index = first->Find(kind, nameID)) >= 0)
    {
        valueOffset = first->GetValueOffset(index);
        return kInstancedValueInFirst;
    }
    if (second != nullptr && (index = second->Find(kind, nameID)) >= 0)
    {
        valueOffset = second->GetValueOffset(index);
        return kInstancedValueInSecond;
    }
    index = -1;
    valueOffset = 0;
    return kInstancedValueNowhere;
}

bool CheckSpriteRendererForInstancing(const InstanceDataSlot& record, const RenderNodeQueue& queue)
{
    const RenderNode& node = queue.GetNode(record.GetNodeIndex());
    if (node.rendererType == RenderNode::kRendererSprite)
        return true;
    WarningStringObjectMsg(node.instanceID,
        "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.");
    return false;
}

// ---- the packers

void PackRenderNodeInstances(const InstancingPackProperties& properties, void* const* buffers, uint32_t first,
    uint32_t count, const ShaderPropertySheet* shared, const RenderNodeInstanceData& data)
{
    WalkProperties(properties, data.noMergeMask, [&](const Handled& handled) {
        if (!CheckDispatch(Classify(handled, false), handled))
            return;
        if (handled.Builtin() == kInstancedUserProperty)
            PackNodeUserProperty(handled, buffers, first, count, shared, data);
        else
            PackNodeBuiltin(handled, buffers, first, count, data);
    });
}

void PackSheetInstances(const InstancingPackProperties& properties, void* const* buffers, uint32_t first,
    uint32_t count, const ShaderPropertySheet* shared, const InstancingSource& source)
{
    const int32_t shcName = GetBuiltinInstancedProperties()[kInstancedSHC].propertyNameID;
    WalkProperties(properties, source.noMergeMask, [&](const Handled& handled) {
        if (!CheckDispatch(Classify(handled, false), handled))
            return;
        if (handled.BaseType() != kInstancedInt && PackExplicitSource(handled, buffers, count, source))
            return;
        if (PackSheetMatrices(handled, buffers, first, count, source.instanceValues))
            return;
        // The general rule takes each member of a block by its own name.
        for (uint32_t m = 0; m < handled.members; ++m)
        {
            const Handled member = Member(handled, m);
            const uint32_t fromSheet =
                PackFromSheetArray(member, buffers, first, count, source.instanceValues, shared, true);
            if (member.first->nameID == shcName && member.components == 4 && member.BaseType() != kInstancedInt)
                ApplyOcclusionChannel(member, buffers, first, fromSheet, source);
        }
    });
}

void PackSingleArrayInstances(const InstancingPackProperties& properties, void* const* buffers, uint32_t first,
    uint32_t count, const ShaderPropertySheet* shared, const SingleInstanceArray& array)
{
    WalkProperties(properties, array.noMergeMask, [&](const Handled& handled) {
        if (handled.first->nameID != array.nameID)
            return;
        if (handled.first->GetShape() != array.shape)
        {
            WarningStringMsg("Instancing: Property '%s' type mismatched. Values are undefined.", NameOf(handled));
            return;
        }
        if (!CheckDispatch(Classify(handled, true), handled) || handled.BaseType() == kInstancedInt)
            return;
        const uint32_t elementFloats = ElementFloats(array.shape);
        const float* elements = static_cast<const float*>(array.data);
        const uint32_t fromArray = first < array.elementCount ? std::min(count, array.elementCount - first) : 0;
        float value[kMaxComponents] = {};
        const uint32_t copied = std::min(elementFloats, handled.components);
        for (uint32_t i = 0; i < fromArray; ++i)
        {
            std::memcpy(value, elements + size_t(first + i) * elementFloats, copied * sizeof(float));
            WriteInstance(buffers, handled, i, value);
        }
        if (fromArray < count)
        {
            SharedValue(handled, shared, false, value);
            WriteSameForAll(buffers, handled, fromArray, count, value);
        }
    });
}
