#include "Runtime/Shaders/Shader.h"

#include <type_traits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/File/Compression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MapTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace ShaderDetail
{
// Shader-compiler platform by renderer kind; kinds past the table have none of their own.
constexpr uint32_t kPlatformByRenderer[] = {
    21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 21, 11, 12, 21, 14, 15, 4, 21, 21, 18, 19, 20};

// "compressedBlob", a vector of UInt8. The binary read takes the same bytes as typeless data
// so that the blob is not zeroed before it is read over.
template<class TransferFunction>
void TransferCompressedBlob(TransferFunction& transfer, dynamic_array<uint8_t>& blob)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        int32_t count = 0;
        transfer.TransferTypeless(&count, "compressedBlob");
        blob.resize_uninitialized(size_t(count));
        transfer.TransferTypelessData(size_t(count), blob.data());
    }
    else
        transfer.Transfer(blob, "compressedBlob");
}

struct DecompressorDeleter
{
    void operator()(IDecompressor* decompressor) const { DestroyDecompressor(decompressor, kMemTempAlloc); }
};
}

uint32_t GetShaderCompilerPlatform(GraphicsDeviceType renderer)
{
    const uint32_t kind = uint32_t(renderer);
    return kind < std::size(ShaderDetail::kPlatformByRenderer) ? ShaderDetail::kPlatformByRenderer[kind] : kShaderPlatformNone;
}

uint32_t FindPlatformIndexInBlob(const dynamic_array<uint32_t>& platforms, GraphicsDeviceType renderer)
{
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t platform = GetShaderCompilerPlatform(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == platform)
            return uint32_t(i);
    }
    ErrorStringMsg("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

uint32_t FindPlatformIndexInBlob(const dynamic_array<uint32_t>& platforms)
{
    const GfxDevice* device = GetGfxDevicePtr();
    return FindPlatformIndexInBlob(platforms, device != nullptr ? device->GetRenderer() : kGfxRendererNull);
}

DecompressPlatformResult DecompressPlatformPrograms(IDecompressor& decompressor, const dynamic_array<uint8_t>& blob,
    dynamic_array<uint8_t>& programData, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0 || uint64_t(offset) + compressedLength > blob.size())
        return kPlatformProgramsNoRow;
    // A length from the file is trusted with memory only as far as the block can decode to.
    if (decompressedLength > GetMaxDecodedSize(kCompressionLz4HC, compressedLength))
    {
        programData.clear_dealloc();
        return kPlatformProgramsFailed;
    }
    programData.resize_uninitialized(decompressedLength);
    size_t sourceSize = compressedLength;
    size_t produced = decompressedLength;
    if (!decompressor.DecompressMemory(blob.data() + offset, sourceSize, programData.data(), produced) ||
        produced != decompressedLength)
    {
        // Undefined bytes must never pass for program code.
        programData.clear_dealloc();
        return kPlatformProgramsFailed;
    }
    return kPlatformProgramsDecompressed;
}

Shader::Shader(MemLabelId label, CreationMode mode) : NamedObject(label, mode)
{
}

Shader::~Shader() = default;

SerializedShader& Shader::GetOrCreateParsedForm()
{
    if (m_ParsedForm == nullptr)
        m_ParsedForm.reset(KELVO_NEW(SerializedShader, kMemShader)());
    return *m_ParsedForm;
}

core::string Shader::GetShaderName() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->m_Name : core::string();
}

void Shader::LoadProgramData(const ShaderProgramRows& rows)
{
    if (rows.platforms.empty())
        return;
    std::unique_ptr<IDecompressor, ShaderDetail::DecompressorDeleter> decompressor(
        CreateDecompressor(kCompressionLz4HC, kMemTempAlloc));
    const uint32_t index = FindPlatformIndexInBlob(rows.platforms);
    if (decompressor == nullptr || index >= rows.offsets.size() || index >= rows.compressedLengths.size() ||
        index >= rows.decompressedLengths.size())
        return;
    const DecompressPlatformResult result = DecompressPlatformPrograms(*decompressor, rows.compressedBlob, m_ProgramData,
        rows.decompressedLengths[index], rows.compressedLengths[index], rows.offsets[index]);
    if (result == kPlatformProgramsFailed)
        ErrorStringObjectMsg(GetInstanceID(), "Shader '%s': the programs of shader compiler platform %u could not be decompressed.",
            GetShaderName().c_str(), rows.platforms[index]);
}

template<class TransferFunction>
void Shader::TransferFields(TransferFunction& transfer, ShaderProgramRows& rows)
{
    Super::Transfer(transfer);
    // The parsed form and the rows hold no references.
    if constexpr (!TransferFunction::IsRemapping())
    {
        SerializedShader empty;
        SerializedShader& form = TransferFunction::IsReading() ? GetOrCreateParsedForm() : m_ParsedForm != nullptr ? *m_ParsedForm : empty;
        transfer.Transfer(form, "m_ParsedForm");
        transfer.Transfer(rows.platforms, "platforms");
        transfer.Transfer(rows.offsets, "offsets");
        transfer.Transfer(rows.compressedLengths, "compressedLengths");
        transfer.Transfer(rows.decompressedLengths, "decompressedLengths");
        ShaderDetail::TransferCompressedBlob(transfer, rows.compressedBlob);
        if constexpr (TransferFunction::IsReading())
            LoadProgramData(rows);
    }
    transfer.Transfer(m_Dependencies, "m_Dependencies");

    TransferOrderedMap(transfer, m_NonModifiableTextures, "m_NonModifiableTextures");
    transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    // The rows live only while the shader is transferred; a write stores them empty.
    ShaderProgramRows rows;
    TransferFields(transfer, rows);
}

void Shader::WriteWithProgramRows(BinaryWriteTransfer& transfer, ShaderProgramRows& rows)
{
    TransferFields(transfer, rows);
}

KELVO_IMPLEMENT_ENGINE_CLASS(Shader, kClassIDShader, "Core");
