#include <gtest/gtest.h>

#include <dlfcn.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Utilities/CRC32.h"

namespace CRCTestsDetail
{
// zlib's crc32, looked up at run time so the test binary needs no link change. zlib is a
// dependency of the engine and always installed; failing to find it fails the test.
typedef unsigned long (*ZlibCrc32)(unsigned long crc, const unsigned char* buffer, unsigned int length);

ZlibCrc32 FindZlibCrc32()
{
    static void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<ZlibCrc32>(dlsym(library, "crc32")) : nullptr;
}

uint32_t ConstantTableCRC(const void* data, size_t length)
{
    return CRC32End(CRC32Update(CRC32Begin(), data, length));
}

uint32_t RuntimeTableCRC(const void* data, size_t length)
{
    uint32_t crc = CRC32Begin();
    UpdateCRC32(crc, data, static_cast<const uint8_t*>(data) + length);
    return CRC32End(crc);
}

TEST(CRC32, PublishedVectorsWithBothTablesAndZlib)
{
    BuildCRC32Table();
    const ZlibCrc32 zlibCrc32 = FindZlibCrc32();
    ASSERT_NE(nullptr, zlibCrc32) << "zlib's crc32 not found";

    // Expected values as printed by python3's zlib.crc32.
    struct Case { const char* text; uint32_t expected; };
    const Case cases[] = {
        {"", 0x00000000u}, {"a", 0xE8B7BE43u}, {"abc", 0x352441C2u}, {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u}, {"\xC3\xA9", 0x0E048D3Eu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const size_t length = std::strlen(c.text);
        EXPECT_EQ(c.expected, ConstantTableCRC(c.text, length));
        EXPECT_EQ(c.expected, RuntimeTableCRC(c.text, length));
        EXPECT_EQ(c.expected, static_cast<uint32_t>(zlibCrc32(0, reinterpret_cast<const unsigned char*>(c.text), static_cast<unsigned>(length))));
        EXPECT_EQ(c.expected, ComputeCRC32(c.text, length));
    }
}

TEST(CRC32, TablesAgreeWithZlibOnEveryByteAndOnRandomData)
{
    BuildCRC32Table();
    const ZlibCrc32 zlibCrc32 = FindZlibCrc32();
    ASSERT_NE(nullptr, zlibCrc32);

    // One byte at a time reaches every table entry.
    for (int value = 0; value < 256; ++value)
    {
        const unsigned char byte = static_cast<unsigned char>(value);
        const uint32_t reference = static_cast<uint32_t>(zlibCrc32(0, &byte, 1));
        ASSERT_EQ(reference, ConstantTableCRC(&byte, 1)) << value;
        ASSERT_EQ(reference, RuntimeTableCRC(&byte, 1)) << value;
    }

    std::mt19937 random(12345);
    std::vector<unsigned char> data(10007);
    for (unsigned char& b : data)
        b = static_cast<unsigned char>(random());
    const uint32_t reference = static_cast<uint32_t>(zlibCrc32(0, data.data(), static_cast<unsigned>(data.size())));
    EXPECT_EQ(reference, ConstantTableCRC(data.data(), data.size()));
    EXPECT_EQ(reference, RuntimeTableCRC(data.data(), data.size()));

    // Updating piecewise gives the one-shot value.
    uint32_t constantCrc = CRC32Begin();
    uint32_t runtimeCrc = CRC32Begin();
    for (size_t offset = 0; offset < data.size(); offset += 1000)
    {
        const size_t length = std::min<size_t>(1000, data.size() - offset);
        constantCrc = CRC32Update(constantCrc, data.data() + offset, length);
        UpdateCRC32(runtimeCrc, data.data() + offset, data.data() + offset + length);
    }
    EXPECT_EQ(reference, CRC32End(constantCrc));
    EXPECT_EQ(reference, CRC32End(runtimeCrc));
}

TEST(CRC32, EmptyRangeLeavesTheValue)
{
    const char text[] = "x";
    uint32_t crc = 0x12345678u;
    UpdateCRC32(crc, text, text);
    EXPECT_EQ(0x12345678u, crc);
    const UTF16Char wide[] = {'x'};
    UpdateCRC32Wide(crc, wide, wide);
    EXPECT_EQ(0x12345678u, crc);
    EXPECT_EQ(0x12345678u, CRC32Update(0x12345678u, text, 0));
}

TEST(CRC32, WideTextUsesTheLowBytes)
{
    const UTF16Char abc[] = {'a', 'b', 'c'};
    uint32_t wide = CRC32Begin();
    UpdateCRC32Wide(wide, abc, abc + 3);
    uint32_t narrow = CRC32Begin();
    UpdateCRC32(narrow, "abc", "abc" + 3);
    EXPECT_EQ(narrow, wide);
    EXPECT_EQ(0x352441C2u, CRC32End(wide));

    // The high byte is ignored.
    const UTF16Char shifted[] = {0x0161, 0x0262, 0xFF63};
    uint32_t high = CRC32Begin();
    UpdateCRC32Wide(high, shifted, shifted + 3);
    EXPECT_EQ(wide, high);
}

TEST(CRC32, ScriptStrings)
{
    EXPECT_EQ(0u, ComputeScriptStringCRC32(nullptr, 0));

    struct Case { std::vector<UTF16Char> units; uint32_t expected; };
    const Case cases[] = {
        {{}, 0x00000000u},
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xCBF43926u},
        {{0x00E9}, 0x0E048D3Eu},                                       // over the UTF-8 bytes C3 A9
        {{'h', 0x00E9, 'l', 'l', 'o', ' ', 'w', 0x00F6, 'r', 'l', 'd'}, 0x151D5FB9u},
        {{0xD83D, 0xDE00}, 0x054DB544u},                               // U+1F600 as F0 9F 98 80
    };
    for (const Case& c : cases)
    {
        const UTF16Char empty = 0;
        const UTF16Char* units = c.units.empty() ? &empty : c.units.data();
        EXPECT_EQ(c.expected, ComputeScriptStringCRC32(units, c.units.size()));
    }
}
}
