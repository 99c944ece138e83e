// The value stream of GpuProgramParameters: its two writers and the readers of two blocks.

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace GpuProgramValueStreamDetail
{
typedef GpuProgramParameters::ValueParam ValueParam;
constexpr uint32_t kBlockEnd = 0xFFFF;
constexpr uint32_t kBufferBlockEnd = 0xFFFFFFFFu;
constexpr uint32_t kOneOfOne = 0x10001; // available count 1, slot count 1
constexpr int32_t kElementBytes[3] = {4, 16, 64};
constexpr ShaderPropertyKind kSheetKinds[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};

int GroupOf(size_t i, int32_t scalars, int32_t vectors)
{
    return int32_t(i) < scalars ? 0 : int32_t(i) < scalars + vectors ? 1 : 2;
}

// Writes into the bytes reserved for the stream and never past them: a write that does not
// fit stops the writer for good.
class BoundedWriter
{
public:
    BoundedWriter(uint8_t* begin, size_t capacity) : m_Begin(begin), m_Capacity(capacity) {}

    // Room for `bytes` more, or null (and the writer stops) when they do not fit.
    uint8_t* Take(size_t bytes)
    {
        if (m_Stopped || m_Size + bytes > m_Capacity)
        {
            m_Stopped = true;
            return nullptr;
        }
        uint8_t* p = m_Begin + m_Size;
        m_Size += bytes;
        return p;
    }
    void Word(uint32_t value)
    {
        if (uint8_t* p = Take(4))
            std::memcpy(p, &value, 4);
    }
    size_t Size() const { return m_Size; }
    bool Stopped() const { return m_Stopped; }
    uint8_t* At(size_t position) { return m_Begin + position; }

private:
    uint8_t* m_Begin;
    size_t m_Capacity;
    size_t m_Size = 0;
    bool m_Stopped = false;
};

void AppendWord(dynamic_array<uint8_t>& stream, uint32_t value)
{
    const size_t at = stream.size();
    stream.resize_uninitialized(at + 4);
    std::memcpy(stream.data() + at, &value, 4);
}

void AppendBytes(dynamic_array<uint8_t>& stream, const void* bytes, size_t count)
{
    if (count == 0)
        return;
    const size_t at = stream.size();
    stream.resize_uninitialized(at + count);
    std::memcpy(stream.data() + at, bytes, count);
}

void AppendValueBlock(dynamic_array<uint8_t>& stream, const dynamic_array<ValueParam>& values, int32_t scalars,
    int32_t vectors, const ShaderPropertySheet& sheet)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        const int group = GroupOf(i, scalars, vectors);
        const int32_t index = sheet.Find(kSheetKinds[group], values[i].nameID);
        if (index < 0)
            continue;
        const int32_t count = std::min(sheet.GetArraySize(index), std::max(values[i].arraySize, 1));
        AppendWord(stream, uint32_t(count) << 16 | uint32_t(i));
        AppendBytes(stream, sheet.GetValuePointer(index), size_t(kElementBytes[group]) * size_t(count));
    }
    AppendWord(stream, kBlockEnd);
}

GfxTextureParam MakeTextureParam(const ShaderTextureSlot& value, const GpuProgramParameters::TextureParam& param)
{
    return GfxTextureParam{param.index, param.samplerIndex, param.multisampled, value.textureID};
}

struct PatchContext
{
    const ShaderPropertySheet* local;
    const ShaderPropertySheet* global;
    const BuiltinShaderParamValues* builtins;
    uint64_t streamBase;
    ValuePatchList* patches;
};

ShaderPropertyLookup LookUpValue(const PatchContext& context, int group, int32_t nameID)
{
    switch (group)
    {
        case 0: return LookupFloat(context.local, context.global, nameID, context.builtins);
        case 1: return LookupVector(context.local, context.global, nameID, context.builtins);
        default: return LookupMatrix(context.local, context.global, nameID, context.builtins);
    }
}

void AddPatch(const PatchContext& context, int kind, size_t position, int32_t nameID, int32_t sourceIndex,
    int32_t word3, int32_t word4, uint32_t counts)
{
    if (context.patches == nullptr)
        return;
    context.patches->patches[kind].push_back(
        ValuePatch{context.streamBase + position, nameID, sourceIndex, word3, word4, counts, 0});
}

void WriteValueBlock(BoundedWriter& writer, const PatchContext& context, const dynamic_array<ValueParam>& values,
    int32_t scalars, int32_t vectors)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        const int group = GroupOf(i, scalars, vectors);
        const ValueParam& param = values[i];
        const int32_t slots = std::max(param.arraySize, 1);
        const ShaderPropertyLookup found = LookUpValue(context, group, param.nameID);
        const int32_t copied = std::min(slots, found.count);
        const size_t elementBytes = size_t(kElementBytes[group]);
        writer.Word(uint32_t(slots) << 16 | uint32_t(i));
        const size_t position = writer.Size();
        uint8_t* elements = writer.Take(elementBytes * size_t(slots));
        if (elements == nullptr)
            return;
        std::memcpy(elements, found.value, elementBytes * size_t(copied));
        std::memset(elements + elementBytes * size_t(copied), 0, elementBytes * size_t(slots - copied));
        if (found.source != kShaderPropertySourceLocal && context.patches != nullptr)
        {
            AddPatch(context, group, position, param.nameID, found.index, 0, 0,
                (uint32_t(found.count) & 0xFFFF) | uint32_t(slots) << 16);
            context.patches->totals[group] += uint64_t(slots);
        }
    }
    writer.Word(kBlockEnd);
}

void WriteTextureBlock(BoundedWriter& writer, const PatchContext& context, const GpuProgramParameters& parameters,
    bool& missingTexture)
{
    writer.Word(uint32_t(parameters.textureParams.size()));
    for (const GpuProgramParameters::TextureParam& param : parameters.textureParams)
    {
        const ShaderPropertyLookup found = LookupTexture(context.local, context.global, param.nameID,
            param.dimension, kShaderDefaultTextureOfDimension, context.builtins);
        const size_t position = writer.Size();
        uint8_t* record = writer.Take(sizeof(GfxTextureParam));
        if (record == nullptr)
            return;
        const GfxTextureParam texture = MakeTextureParam(*static_cast<const ShaderTextureSlot*>(found.value), param);
        std::memcpy(record, &texture, sizeof(texture));
        if (found.source == kShaderPropertySourceDefault)
        {
            missingTexture = true;
            continue;
        }
        if (found.source == kShaderPropertySourceLocal || context.patches == nullptr)
            continue;
        const int32_t nameID = found.source == kShaderPropertySourceBuiltin
            ? int32_t(uint32_t(found.index) | kBuiltinTextureFlag)
            : param.nameID;
        AddPatch(context, ValuePatchList::kTextures, position, nameID, found.index, param.index,
            param.samplerIndex, kOneOfOne);
        context.patches->totals[ValuePatchList::kTextures] += 1;
    }
}

void WriteBufferBlock(BoundedWriter& writer, const PatchContext& context, const GpuProgramParameters& parameters)
{
    for (size_t i = 0; i < parameters.bufferParams.size(); ++i)
    {
        const GpuProgramParameters::BufferParam& param = parameters.bufferParams[i];
        const ShaderPropertyLookup found = LookupBuffer(context.local, context.global, param.nameID);
        writer.Word(uint32_t(i));
        const size_t position = writer.Size();
        writer.Word(*static_cast<const uint32_t*>(found.value));
        if (writer.Stopped())
            return;
        if (found.source != kShaderPropertySourceLocal && context.patches != nullptr)
        {
            AddPatch(context, ValuePatchList::kBuffers, position, param.nameID, found.index, 0, 0, kOneOfOne);
            context.patches->totals[ValuePatchList::kBuffers] += 1;
        }
    }
    writer.Word(kBufferBlockEnd);
}
}

void PrepareValues(const GpuProgramParameters& parameters, const ShaderPropertySheet* sheet,
    dynamic_array<uint8_t>& stream)
{
    using namespace GpuProgramValueStreamDetail;
    const ShaderPropertySheet empty(kMemTempAlloc);
    const ShaderPropertySheet& source = sheet != nullptr ? *sheet : empty;
    AppendValueBlock(stream, parameters.valueParams, parameters.scalarCount, parameters.vectorCount, source);
    for (const GpuProgramParameters::ConstantBufferParam& buffer : parameters.constantBuffers)
    {
        if (buffer.kind == kConstantBufferBuiltin)
            AppendWord(stream, kBlockEnd);
        else
            AppendValueBlock(stream, buffer.values, buffer.scalarCount, buffer.vectorCount, source);
    }
    const size_t countAt = stream.size();
    AppendWord(stream, 0);
    uint32_t textureCount = 0;
    for (const GpuProgramParameters::TextureParam& param : parameters.textureParams)
    {
        const int32_t index = source.FindTexture(param.nameID);
        if (index < 0)
            continue;
        const ShaderTextureValue& value = source.GetTexture(index);
        if (param.dimension != 1 && param.dimension != value.dimension)
            continue;
        const GfxTextureParam texture = MakeTextureParam(value, param);
        AppendBytes(stream, &texture, sizeof(texture));
        ++textureCount;
    }
    std::memcpy(stream.data() + countAt, &textureCount, 4);
    for (size_t i = 0; i < parameters.bufferParams.size(); ++i)
    {
        const int32_t index = source.FindBuffer(parameters.bufferParams[i].nameID);
        if (index < 0)
            continue;
        AppendWord(stream, uint32_t(i));
        AppendWord(stream, source.GetBuffer(index));
    }
    AppendWord(stream, kBufferBlockEnd);
    AppendWord(stream, 0);
}

bool PrepareValuesWithPatches(const GpuProgramParameters& parameters, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global, dynamic_array<uint8_t>& stream, uint64_t streamBase, ValuePatchList* patches,
    bool& missingTexture)
{
    using namespace GpuProgramValueStreamDetail;
    const size_t start = stream.size();
    stream.resize_uninitialized(start + size_t(std::max(parameters.valuesSize, 0)));
    BoundedWriter writer(stream.data() + start, size_t(std::max(parameters.valuesSize, 0)));
    const GfxDevice* device = GetGfxDevicePtr();
    const PatchContext context{local, global, device != nullptr ? &device->GetBuiltinParamValues() : nullptr,
        streamBase + start, patches};

    WriteValueBlock(writer, context, parameters.valueParams, parameters.scalarCount, parameters.vectorCount);
    for (const GpuProgramParameters::ConstantBufferParam& buffer : parameters.constantBuffers)
    {
        if (buffer.kind != kConstantBufferOrdinary)
            writer.Word(kBlockEnd);
        else
            WriteValueBlock(writer, context, buffer.values, buffer.scalarCount, buffer.vectorCount);
    }
    WriteTextureBlock(writer, context, parameters, missingTexture);
    WriteBufferBlock(writer, context, parameters);
    writer.Word(uint32_t(parameters.samplers.size()));
    uint8_t* samplers = writer.Take(sizeof(SamplerParam) * parameters.samplers.size());
    if (samplers != nullptr && !parameters.samplers.empty())
        std::memcpy(samplers, parameters.samplers.data(), sizeof(SamplerParam) * parameters.samplers.size());

    // A parameter set changed after MakeReady needs more than was reserved.
    KELVO_ASSERT(!writer.Stopped());
    stream.resize_uninitialized(start + writer.Size());
    return !writer.Stopped();
}

namespace GpuProgramValueStreamDetail
{
// A count word and that many records: hands them to `apply` when there are any and returns
// the position after them.
template<typename Record, typename Apply>
const uint8_t* ReadCountedBlock(const uint8_t* position, Apply&& apply)
{
    uint32_t count;
    std::memcpy(&count, position, 4);
    position += 4;
    if (count != 0)
        apply(int32_t(count), reinterpret_cast<const Record*>(position));
    return position + sizeof(Record) * count;
}
}

const uint8_t* ReadTextureBlock(const uint8_t* position, GfxDevice& device, int32_t shaderStage)
{
    return GpuProgramValueStreamDetail::ReadCountedBlock<GfxTextureParam>(position,
        [&](int32_t count, const GfxTextureParam* records) { device.SetTextures(shaderStage, count, records); });
}

const uint8_t* ReadSamplerBlock(const uint8_t* position, GfxDevice& device, int32_t shaderStage)
{
    return GpuProgramValueStreamDetail::ReadCountedBlock<SamplerParam>(position,
        [&](int32_t count, const SamplerParam* records) { device.SetSamplerBindings(shaderStage, count, records); });
}
