#include "Runtime/Shaders/CompiledProgramEntry.h"

#include <cstring>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/CoreString.h"

namespace CompiledProgramEntryDetail
{
// Reads words and texts of an entry; the first read that needs more than remains fails it,
// and every later read fails too.
class EntryCursor
{
public:
    EntryCursor(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_At(begin), m_End(end) {}

    bool Failed() const { return m_Failed; }
    size_t Offset() const { return size_t(m_At - m_Begin); }

    uint32_t Word()
    {
        if (!Has(4))
            return 0;
        const uint32_t word = uint32_t(m_At[0]) | uint32_t(m_At[1]) << 8 | uint32_t(m_At[2]) << 16 | uint32_t(m_At[3]) << 24;
        m_At += 4;
        return word;
    }

    // The padded length must fit, not only the bytes.
    const uint8_t* Bytes(uint32_t length)
    {
        const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
        if (!Has(padded))
            return nullptr;
        const uint8_t* bytes = m_At;
        m_At += padded;
        return bytes;
    }

    core::string Text()
    {
        const uint32_t length = Word();
        const uint8_t* bytes = Bytes(length);
        if (bytes == nullptr)
            return core::string();
        return core::string(reinterpret_cast<const char*>(bytes), length);
    }

private:
    bool Has(uint64_t count)
    {
        if (!m_Failed && count <= uint64_t(m_End - m_At))
            return true;
        m_Failed = true;
        return false;
    }

    const uint8_t* m_Begin;
    const uint8_t* m_At;
    const uint8_t* m_End;
    bool m_Failed = false;
};

// One parameter (name, type, rows, columns, matrix flag, array size, index), filed by the
// sub-program's placement rule.
void ReadParameter(EntryCursor& cursor, SerializedSubProgram& sub, const core::string& prefix)
{
    const core::string name = prefix + cursor.Text();
    const int32_t type = int32_t(cursor.Word());
    const int32_t rows = int32_t(cursor.Word());
    const int32_t columns = int32_t(cursor.Word());
    const uint32_t isMatrix = cursor.Word();
    const int32_t arraySize = int32_t(cursor.Word());
    const int32_t index = int32_t(cursor.Word());
    if (cursor.Failed())
        return;
    if (isMatrix != 0)
        sub.AddMatrixParam(name.c_str(), index, arraySize, type, rows);
    else
        sub.AddVectorParam(name.c_str(), index, arraySize, type, columns);
}

void ReadStructures(EntryCursor& cursor, SerializedSubProgram& sub)
{
    const uint32_t count = cursor.Word();
    for (uint32_t s = 0; s < count && !cursor.Failed(); ++s)
    {
        const core::string name = cursor.Text();
        const int32_t index = int32_t(cursor.Word());
        const int32_t arraySize = int32_t(cursor.Word());
        const int32_t structSize = int32_t(cursor.Word());
        const uint32_t members = cursor.Word();
        if (cursor.Failed())
            return;
        sub.AddStructParam(name.c_str(), index, arraySize, structSize);
        const core::string prefix = name + ".";
        for (uint32_t m = 0; m < members && !cursor.Failed(); ++m)
            ReadParameter(cursor, sub, prefix);
    }
}

void ReadSections(EntryCursor& cursor, SerializedSubProgram& sub, uint32_t version)
{
    const uint32_t count = cursor.Word();
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i)
    {
        const core::string name = cursor.Text();
        const int32_t size = int32_t(cursor.Word());
        if (cursor.Failed())
            return;
        if (i > 0)
            sub.AddConstantBuffer(name.c_str(), size);
        const uint32_t parameters = cursor.Word();
        for (uint32_t p = 0; p < parameters && !cursor.Failed(); ++p)
            ReadParameter(cursor, sub, core::string());
        if (version > kCompiledEntryStructsAfter)
            ReadStructures(cursor, sub);
    }
}

void AddTexture(SerializedSubProgram& sub, const core::string& name, uint32_t version, uint32_t a, uint32_t b, uint32_t x)
{
    if (version > kCompiledEntryTextureSamplerAfter)
        sub.AddTextureParam(name.c_str(), int32_t(a), int32_t(b), (x & 1) != 0, int32_t((x >> 1) & 0x7F));
    else
        sub.AddTextureParam(name.c_str(), int32_t(a), 0, version > kCompiledEntryTextureWordAfter && x != 0, int32_t(b & 0xFF));
}

void ReadResources(EntryCursor& cursor, SerializedSubProgram& sub, uint32_t version)
{
    const uint32_t count = cursor.Word();
    for (uint32_t r = 0; r < count && !cursor.Failed(); ++r)
    {
        const core::string name = cursor.Text();
        const uint32_t kind = cursor.Word();
        const uint32_t a = cursor.Word();
        const uint32_t b = cursor.Word();
        const uint32_t x = kind == kCompiledResourceTexture && version > kCompiledEntryTextureWordAfter ? cursor.Word() : 0;
        if (cursor.Failed())
            return;
        switch (kind)
        {
            case kCompiledResourceTexture:
                AddTexture(sub, name, version, a, b, x);
                break;
            case kCompiledResourceConstantBuffer:
                sub.AddConstantBufferBinding(name.c_str(), int32_t(a));
                break;
            case kCompiledResourceBuffer:
            {
                BufferBinding binding;
                binding.m_Name = name;
                binding.m_Index = int32_t(a);
                sub.m_BufferParams.push_back(std::move(binding));
                break;
            }
            case kCompiledResourceUAV:
                sub.AddUAVParam(name.c_str(), int32_t(a), int32_t(b));
                break;
            case kCompiledResourceSampler:
                sub.AddSamplerParam(b, int32_t(a));
                break;
            default:
                break;
        }
    }
}

void ReadChannels(EntryCursor& cursor, SerializedSubProgram& sub)
{
    const uint32_t sourceMap = cursor.Word();
    const uint32_t count = cursor.Word();
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i)
    {
        const uint32_t source = cursor.Word();
        const uint32_t target = cursor.Word();
        if (cursor.Failed())
            return;
        if (target == 0xFFFFFFFFu)
            continue;
        // Bind refuses (and logs) a source outside the source map's 32 bits, which would
        // shift past it; a source above 2^31 reads as negative and is refused the same way.
        sub.m_Channels.Bind(int32_t(source), int32_t(target), false, nullptr);
    }
    sub.m_Channels.m_SourceMap |= sourceMap;
}

bool ReadKeywordsAndCode(EntryCursor& cursor, SerializedSubProgram& sub, size_t& codeOffset)
{
    sub.m_KeywordSet.Clear();
    const uint32_t keywords = cursor.Word();
    for (uint32_t k = 0; k < keywords && !cursor.Failed(); ++k)
    {
        const core::string name = cursor.Text();
        if (!cursor.Failed())
            sub.m_KeywordSet.Enable(GetKeywordIndex(name.c_str()));
    }
    const uint32_t codeLength = cursor.Word();
    const size_t offset = cursor.Offset();
    const uint8_t* code = cursor.Bytes(codeLength);
    if (code == nullptr)
        return false;
    sub.m_Code.assign(code, code + codeLength);
    codeOffset = offset;
    return true;
}
}

SerializedSubProgramPtr ReadCompiledProgramEntry(const uint8_t* begin, const uint8_t* end, size_t& codeOffset)
{
    using namespace CompiledProgramEntryDetail;
    SerializedSubProgramPtr sub(KELVO_NEW(SerializedSubProgram, kMemShader)());
    EntryCursor cursor(begin, end);
    const uint32_t version = cursor.Word();
    if (cursor.Failed() || version < kCompiledEntryFirstVersion)
        return nullptr;
    sub->m_GpuProgramType = int32_t(cursor.Word());
    for (int32_t unused = 0; unused < 4; ++unused)
        cursor.Word();
    if (!ReadKeywordsAndCode(cursor, *sub, codeOffset))
        return nullptr;
    ReadChannels(cursor, *sub);
    ReadSections(cursor, *sub, version);
    ReadResources(cursor, *sub, version);
    if (cursor.Failed())
        return nullptr;
    return sub;
}

uint32_t PeekCompiledProgramType(const uint8_t* begin, const uint8_t* end)
{
    CompiledProgramEntryDetail::EntryCursor cursor(begin, end);
    const uint32_t version = cursor.Word();
    const uint32_t type = cursor.Word();
    if (cursor.Failed() || version < kCompiledEntryFirstVersion)
        return 0;
    return type;
}

bool FindProgramDataEntry(const dynamic_array<uint8_t>& programData, uint32_t index, const uint8_t*& entry, size_t& length)
{
    CompiledProgramEntryDetail::EntryCursor table(programData.data(), programData.data() + programData.size());
    const uint32_t count = table.Word();
    if (table.Failed() || index >= count)
        return false;
    // The whole table must fit, not only the row asked for.
    if (4 + 8 * uint64_t(count) > programData.size())
        return false;
    const uint8_t* row = programData.data() + 4 + 8 * size_t(index);
    CompiledProgramEntryDetail::EntryCursor rowCursor(row, row + 8);
    const uint64_t offset = rowCursor.Word();
    const uint64_t size = rowCursor.Word();
    if (offset + size > programData.size())
        return false;
    entry = programData.data() + offset;
    length = size_t(size);
    return true;
}
