#include "Runtime/Utilities/CRC32.h"

#include <atomic>
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace CRC32Detail
{
struct Table
{
    uint32_t entries[256];
};

// The reflected table computed LSB-first by the compiler.
constexpr Table MakeConstantTable()
{
    Table table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        table.entries[i] = c;
    }
    return table;
}

constexpr Table kConstantTable = MakeConstantTable();
static_assert(kConstantTable.entries[1] == 0x77073096u, "reflected CRC-32 table");

uint32_t g_RuntimeTable[256];
std::atomic<bool> g_RuntimeTableBuilt{false};

uint32_t Reflect(uint32_t value, int bits)
{
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i)
    {
        if (value & (1u << i))
            result |= 1u << (bits - 1 - i);
    }
    return result;
}

const uint32_t* ActiveRuntimeTable()
{
    return g_RuntimeTableBuilt.load(std::memory_order_acquire) ? g_RuntimeTable : kConstantTable.entries;
}

void InitializeCRC32Table(void*)
{
    BuildCRC32Table();
}
}

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const uint32_t* table = CRC32Detail::kConstantTable.entries;
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
    return crc;
}

void BuildCRC32Table()
{
    if (CRC32Detail::g_RuntimeTableBuilt.load(std::memory_order_acquire))
        return;
    // Each entry: the CRC of one byte computed MSB-first with the unreflected polynomial,
    // then bit-reversed and stored at the bit-reversed byte index. That yields the same
    // reflected table as the constant one, from an independent derivation.
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t crc = 0;
        uint32_t data = i << 24;
        for (int bit = 0; bit < 8; ++bit)
        {
            const bool differs = ((crc ^ data) & 0x80000000u) != 0;
            crc <<= 1;
            data <<= 1;
            if (differs)
                crc ^= 0x04C11DB7u;
        }
        CRC32Detail::g_RuntimeTable[CRC32Detail::Reflect(i, 8)] = CRC32Detail::Reflect(crc, 32);
    }
    CRC32Detail::g_RuntimeTableBuilt.store(true, std::memory_order_release);
}

void UpdateCRC32(uint32_t& crc, const void* begin, const void* end)
{
    const uint32_t* table = CRC32Detail::ActiveRuntimeTable();
    uint32_t value = crc;
    for (const uint8_t* p = static_cast<const uint8_t*>(begin); p != static_cast<const uint8_t*>(end); ++p)
        value = (value >> 8) ^ table[(value ^ *p) & 0xFF];
    crc = value;
}

void UpdateCRC32Wide(uint32_t& crc, const UTF16Char* begin, const UTF16Char* end)
{
    const uint32_t* table = CRC32Detail::ActiveRuntimeTable();
    uint32_t value = crc;
    for (const UTF16Char* p = begin; p != end; ++p)
        value = (value >> 8) ^ table[(value ^ *p) & 0xFF];
    crc = value;
}

uint32_t ComputeScriptStringCRC32(const UTF16Char* characters, size_t length)
{
    if (characters == nullptr)
        return 0;
    uint32_t crc = CRC32Begin();
    if (IsAsciiUtf16(characters, length))
    {
        UpdateCRC32Wide(crc, characters, characters + length);
    }
    else
    {
        const core::string utf8 = UTF16ToUTF8String(characters, length);
        UpdateCRC32(crc, utf8.c_str(), utf8.c_str() + utf8.size());
    }
    return CRC32End(crc);
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(CRC32Table, CRC32Detail::InitializeCRC32Table, nullptr, -1);
