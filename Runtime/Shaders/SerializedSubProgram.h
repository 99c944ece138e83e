#pragma once
// The serialized form of one compiled program variant: its code's inputs (vertex channel
// bindings, keywords, parameters in constant buffers and structures, textures, buffers,
// random-write resources, samplers). Built from shader assets or from the parameter tables of
// a program blob through the append operations below, which file each parameter under the
// most recently added constant buffer (and structure): announce a buffer before its
// parameters and a structure before its members.
//
// Every parameter record starts with its name and m_NameIndex, its index in the pass name
// table (-1 until the pass assigns it). The field names are the serialized names.

#include <cstdint>
#include <vector>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderErrors;

struct VectorParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0; // serialized as 8 bits
    int8_t m_Dim = 0;
};

struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0; // serialized as 8 bits
    int8_t m_RowCount = 0;
};

struct TextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0; // serialized as 8 bits
};

struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
};

struct UAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;
};

struct StructParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    std::vector<VectorParameter> m_VectorMembers;
    std::vector<MatrixParameter> m_MatrixMembers;
};

struct ConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<StructParameter> m_StructParams;
    int32_t m_Size = 0;
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

struct ShaderBindChannel
{
    int32_t source; // serialized as 8 bits
    int32_t target; // serialized as 8 bits
};

// The default texture of a shader property.
struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 1;
};

// True when the binding is one a vertex program can have; otherwise adds "Invalid channel
// binding (%d to %d)" with source and target to the errors and answers false.
bool IsValidChannelBinding(int32_t source, int32_t target, ShaderErrors& errors);

class ParserBindChannels
{
public:
    static constexpr int32_t kMaxSourceChannel = 31; // m_SourceMap has one bit per source

    // Binds source to target (-1: the source is read but bound nowhere): one entry per target,
    // a later binding of a target replacing its source; the source's bit of m_SourceMap is set.
    // With `validate`, a binding IsValidChannelBinding refuses changes nothing. A source
    // outside 0..31 is always refused with the channel-binding error (in `errors` when given,
    // else logged).
    void Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors);
    // Bit s for every entry whose target is not -1.
    uint32_t ComputeSourceMap() const;

    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    uint32_t m_SourceMap = 0;
};

struct SerializedSubProgram
{
    SerializedSubProgram();

    // ---- append operations (the name is copied)
    void AddConstantBuffer(const char* name, int32_t size);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    // Ignored without a constant buffer.
    void AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multiSampled, int32_t dim);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddSamplerParam(uint32_t sampler, int32_t bindPoint);

    ParserBindChannels m_Channels;
    ShaderKeywordSet m_KeywordSet;
    std::vector<uint16_t> m_KeywordIndices;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<UAVParameter> m_UAVParams;
    std::vector<BufferBinding> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;
    std::vector<SamplerParameter> m_Samplers;

    // The structure of the last constant buffer named by the text before the first '.', and
    // the member name after it; null when there is none.
    StructParameter* FindStructFor(const char* name, const char*& memberName);
};
