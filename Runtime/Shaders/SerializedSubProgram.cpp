#include "Runtime/Shaders/SerializedSubProgram.h"

#include <cstring>
#include <type_traits>
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Utilities/Word.h"

namespace SerializedSubProgramDetail
{
bool InRange(int32_t value, int32_t first, int32_t last)
{
    return value >= first && value <= last;
}

bool IsAcceptedBinding(int32_t source, int32_t target)
{
    return (source == 0 && target == 0) || target == -1 || InRange(target, 13, 28) ||
        (source == target && InRange(source, 1, 3)) || (InRange(source, 4, 11) && InRange(target, 4, 12));
}

core::string BindingError(int32_t source, int32_t target)
{
    return Format("Invalid channel binding (%d to %d)", source, target);
}
}

bool IsValidChannelBinding(int32_t source, int32_t target, ShaderErrors& errors)
{
    if (SerializedSubProgramDetail::IsAcceptedBinding(source, target))
        return true;
    errors.AddError(SerializedSubProgramDetail::BindingError(source, target));
    return false;
}

void ParserBindChannels::Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors)
{
    // Sources come from shader data; only 0..31 have a bit in the source map.
    if (source < 0 || source > kMaxSourceChannel)
    {
        const core::string message = SerializedSubProgramDetail::BindingError(source, target);
        if (errors != nullptr)
            errors->AddError(message);
        else
            ErrorString(message.c_str());
        return;
    }
    KELVO_ASSERT(!validate || errors != nullptr);
    if (validate && !IsValidChannelBinding(source, target, *errors))
        return;
    if (target != -1)
    {
        ShaderBindChannel* existing = nullptr;
        for (ShaderBindChannel& channel : m_Channels)
        {
            if (channel.target == target)
                existing = &channel;
        }
        if (existing != nullptr)
            existing->source = source;
        else
            m_Channels.push_back(ShaderBindChannel{source, target});
    }
    m_SourceMap |= uint32_t(1) << source;
}

uint32_t ParserBindChannels::ComputeSourceMap() const
{
    uint32_t map = 0;
    for (const ShaderBindChannel& channel : m_Channels)
    {
        if (channel.target != -1)
            map |= uint32_t(1) << channel.source;
    }
    return map;
}

SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer buffer;
    buffer.m_Name = name;
    buffer.m_Size = size;
    m_ConstantBuffers.push_back(std::move(buffer));
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    BufferBinding binding;
    binding.m_Name = name;
    binding.m_Index = index;
    m_ConstantBufferBindings.push_back(std::move(binding));
}

StructParameter* SerializedSubProgram::FindStructFor(const char* name, const char*& memberName)
{
    const char* dot = std::strchr(name, '.');
    if (m_ConstantBuffers.empty() || dot == nullptr)
        return nullptr;
    const size_t prefixLength = size_t(dot - name);
    for (StructParameter& structure : m_ConstantBuffers.back().m_StructParams)
    {
        if (structure.m_Name.size() == prefixLength && std::memcmp(structure.m_Name.c_str(), name, prefixLength) == 0)
        {
            memberName = dot + 1;
            return &structure;
        }
    }
    return nullptr;
}

namespace SerializedSubProgramDetail
{
// Files a vector or matrix by the placement rule: into the named struct of the last buffer
// (under the member name), else the last buffer, else the sub-program's own list.
template<typename Param>
void Place(SerializedSubProgram& sub, const char* name, Param&& param,
    std::vector<std::decay_t<Param>> StructParameter::*members, std::vector<std::decay_t<Param>> ConstantBuffer::*inBuffer,
    std::vector<std::decay_t<Param>>& own)
{
    const char* memberName = nullptr;
    if (StructParameter* structure = sub.FindStructFor(name, memberName))
    {
        param.m_Name = memberName;
        (structure->*members).push_back(std::move(param));
        return;
    }
    param.m_Name = name;
    (sub.m_ConstantBuffers.empty() ? own : sub.m_ConstantBuffers.back().*inBuffer).push_back(std::move(param));
}
}

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    VectorParameter param;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_Dim = int8_t(dim);
    SerializedSubProgramDetail::Place(*this, name, std::move(param), &StructParameter::m_VectorMembers,
        &ConstantBuffer::m_VectorParams, m_VectorParams);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
    int32_t rowCount)
{
    MatrixParameter param;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = int8_t(rowCount);
    SerializedSubProgramDetail::Place(*this, name, std::move(param), &StructParameter::m_MatrixMembers,
        &ConstantBuffer::m_MatrixParams, m_MatrixParams);
}

void SerializedSubProgram::AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize)
{
    if (m_ConstantBuffers.empty())
        return;
    StructParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_StructSize = structSize;
    m_ConstantBuffers.back().m_StructParams.push_back(std::move(param));
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multiSampled,
    int32_t dim)
{
    TextureParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_MultiSampled = multiSampled;
    param.m_Dim = dim;
    m_TextureParams.push_back(std::move(param));
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    UAVParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
    m_UAVParams.push_back(std::move(param));
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int32_t bindPoint)
{
    m_Samplers.push_back(SamplerParameter{sampler, bindPoint});
}
