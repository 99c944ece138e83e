#pragma once
// The serialized form of one compiled program variant: its code's inputs (vertex channel
// bindings, keywords, parameters in constant buffers and structures, textures, buffers,
// random-write resources, samplers). Built from shader assets or from the parameter tables of
// a program blob through the append operations below, which file each parameter under the
// most recently added constant buffer (and structure): announce a buffer before its
// parameters and a structure before its members.
//
// Every parameter record starts with its name and m_NameIndex, its index in the pass name
// table (-1 until the pass assigns it). The field names are the serialized names, and the
// parameter records are stored in member order (SerializedShaderTransfer.h holds the Transfer
// bodies):
// "int" 4 bytes, "SInt8"/"bool" 1 byte, "UInt16" 2 bytes, every vector followed by 4-byte
// alignment; fields noted "serialized as 8 bits" are ints in memory and "SInt8" when stored.
// The name texts, the keyword set and the code are derived or filled later, never stored.

#include <cstdint>
#include <vector>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderErrors;

// The Transfer bodies of the records below are in SerializedShaderTransfer.h (they need the
// serialization layer); each record declares its own.
#define KELVO_SHADER_RECORD_TRANSFER(TypeName)                  \
    static const char* GetTypeString() { return TypeName; }     \
    template<class TransferFunction>                            \
    void Transfer(TransferFunction& transfer)

struct VectorParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0; // serialized as 8 bits
    int8_t m_Dim = 0;

    KELVO_SHADER_RECORD_TRANSFER("VectorParameter");
};

struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0; // serialized as 8 bits
    int8_t m_RowCount = 0;

    KELVO_SHADER_RECORD_TRANSFER("MatrixParameter");
};

struct TextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_SamplerIndex = -1;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0; // texture dimension, serialized as 8 bits

    KELVO_SHADER_RECORD_TRANSFER("TextureParameter");
};

struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;

    KELVO_SHADER_RECORD_TRANSFER("BufferBinding");
};

struct UAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_OriginalIndex = -1;

    KELVO_SHADER_RECORD_TRANSFER("UAVParameter");
};

struct StructParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    std::vector<VectorParameter> m_VectorMembers;
    std::vector<MatrixParameter> m_MatrixMembers;

    KELVO_SHADER_RECORD_TRANSFER("StructParameter");
};

struct ConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<StructParameter> m_StructParams;
    int32_t m_Size = 0;

    // Matrices before vectors here, unlike a sub-program and a structure.
    KELVO_SHADER_RECORD_TRANSFER("ConstantBuffer");
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = -1;

    KELVO_SHADER_RECORD_TRANSFER("SamplerParameter");
};

struct ShaderBindChannel
{
    int32_t source = -1; // serialized as 8 bits
    int32_t target = -1; // serialized as 8 bits

    KELVO_SHADER_RECORD_TRANSFER("ShaderBindChannel");
};

// The default texture of a shader property: its name and dimension (2 2D, 3 3D, 4 cube,
// 5 2D array, 6 cube array; 1 when the stored property has none).
struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 1;

    KELVO_SHADER_RECORD_TRANSFER("SerializedTextureProperty");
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
    uint32_t m_SourceMap = 0; // stored as "int"

    // "m_Channels" with one more alignment after its own, then "m_SourceMap".
    KELVO_SHADER_RECORD_TRANSFER("ParserBindChannels");
};

struct SerializedSubProgram
{
    // No entry of the shader's program data.
    static constexpr uint32_t kNoBlobIndex = 0xFFFFFFFFu;
    // Tiers 0, 1 and 2 name one graphics tier; this and above suit every tier.
    static constexpr int32_t kAnyHardwareTier = 3;
    static constexpr int32_t kTransferVersion = 2;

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

    // Type version 2, stored as "m_BlobIndex", "m_Channels", "m_KeywordIndices", the tier and
    // program type (aligned after both), the vector, matrix, texture and buffer parameters,
    // the constant buffers and their bindings, the random-write resources, the samplers and
    // "m_ShaderRequirements". A record with a program-data entry takes its code, keywords,
    // channels and parameters from the entry (CompiledProgramEntry.h) instead.
    uint32_t m_BlobIndex = kNoBlobIndex; // entry number in the shader's program data
    ParserBindChannels m_Channels;
    ShaderKeywordSet m_KeywordSet; // derived from m_KeywordIndices
    std::vector<uint16_t> m_KeywordIndices;
    int32_t m_ShaderHardwareTier = kAnyHardwareTier; // serialized as 8 bits
    int32_t m_GpuProgramType = 0; // serialized as 8 bits, then aligned
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<UAVParameter> m_UAVParams;
    std::vector<BufferBinding> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;
    std::vector<SamplerParameter> m_Samplers;
    int32_t m_ShaderRequirements = 0; // device feature bits the variant needs
    // The compiled code, when taken from a program-data entry (never stored here).
    dynamic_array<uint8_t> m_Code{kMemShader};

    KELVO_SHADER_RECORD_TRANSFER("SerializedSubProgram");

    // The structure of the last constant buffer named by the text before the first '.', and
    // the member name after it; null when there is none.
    StructParameter* FindStructFor(const char* name, const char*& memberName);
};
