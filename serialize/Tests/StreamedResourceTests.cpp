// The path-offset-size record of streamed asset data: its type tree, its binary form in
// both byte orders, reads through an older stored layout, and equality.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "serialize/StreamedResource.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace StreamedResourceTestsDetail
{
dynamic_array<uint8_t> FromBytes(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemSerialization);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    return buffer;
}

void Put(std::vector<uint8_t>& out, uint64_t value, int width, bool bigEndian)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * (bigEndian ? width - 1 - i : i))));
}

// The bytes the record must have: count, characters, padding to 4, offset, size.
std::vector<uint8_t> Expected(const std::string& source, uint64_t offset, uint64_t size, bool bigEndian)
{
    std::vector<uint8_t> out;
    Put(out, source.size(), 4, bigEndian);
    out.insert(out.end(), source.begin(), source.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
    Put(out, offset, 8, bigEndian);
    Put(out, size, 8, bigEndian);
    return out;
}

// An older layout of the same type: a 32-bit offset and no size.
struct ShortStreamedResource
{
    core::string m_Source;
    uint32_t m_Offset = 0;
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};
}

using namespace StreamedResourceTestsDetail;

TEST(StreamedResource, TypeTreeNamesItsThreeFields)
{
    StreamedResource value;
    TypeTree tree;
    BuildTypeTree(value, tree);
    struct Expect
    {
        const char* name;
        const char* type;
        int32_t byteSize; // 0: not checked
    };
    const Expect expected[] = {{"Base", "StreamedResource", 0}, {"m_Source", "string", 0}, {"Array", "Array", 0},
        {"size", "int", 4}, {"data", "char", 1}, {"m_Offset", "UInt64", 8}, {"m_Size", "UInt64", 8}};
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), tree.GetNodeCount());
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        SCOPED_TRACE(i);
        TypeTreeIterator it(&tree, i);
        EXPECT_EQ(std::string(expected[i].name), std::string(it.Name()));
        EXPECT_EQ(std::string(expected[i].type), std::string(it.Type()));
        if (expected[i].byteSize != 0)
        {
            EXPECT_EQ(expected[i].byteSize, it.GetNode().m_ByteSize);
        }
    }
}

TEST(StreamedResource, BinaryFormInBothByteOrders)
{
    const struct
    {
        const char* source;
        uint64_t offset;
        uint64_t size;
    } cases[] = {{"", 0, 0}, {"a", 1, 2}, {"archive:/CAB-1/CAB-1.resource", 0x0102030405060708ull, 0xFFFFFFFF00000001ull},
        {"abcd", 4096, 1ull << 40}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        StreamedResource value;
        value.m_Source = c.source;
        value.m_Offset = c.offset;
        value.m_Size = c.size;
        const dynamic_array<uint8_t> written = WriteToBuffer(value);
        const std::vector<uint8_t> expected = Expected(c.source, c.offset, c.size, false);
        EXPECT_EQ(expected, std::vector<uint8_t>(written.begin(), written.end()));

        StreamedResource read;
        ASSERT_TRUE(ReadFromBuffer(read, written));
        EXPECT_EQ(value, read);
        StreamedResource swapped;
        ASSERT_TRUE(ReadFromBuffer(swapped, FromBytes(Expected(c.source, c.offset, c.size, true)), kSwapEndianess));
        EXPECT_EQ(value, swapped);
    }
}

TEST(StreamedResource, ReadsThroughItsOwnAndAnOlderStoredLayout)
{
    StreamedResource value;
    value.m_Source = "data.resource";
    value.m_Offset = 77;
    value.m_Size = 1234;
    TypeTree tree;
    BuildTypeTree(value, tree);
    StreamedResource read;
    ASSERT_TRUE(SafeReadFromBuffer(read, tree, WriteToBuffer(value)));
    EXPECT_EQ(value, read);

    // Fields the stored layout lacks keep their values; a 32-bit offset is converted.
    ShortStreamedResource old;
    old.m_Source = "old.resource";
    old.m_Offset = 4000000000u;
    TypeTree oldTree;
    BuildTypeTree(old, oldTree);
    StreamedResource converted;
    converted.m_Size = 99;
    ASSERT_TRUE(SafeReadFromBuffer(converted, oldTree, WriteToBuffer(old)));
    EXPECT_STREQ("old.resource", converted.m_Source.c_str());
    EXPECT_EQ(4000000000u, converted.m_Offset);
    EXPECT_EQ(99u, converted.m_Size);
}

TEST(StreamedResource, EqualOnlyWhenAllThreeFieldsAre)
{
    StreamedResource a;
    a.m_Source = "x";
    a.m_Offset = 1;
    a.m_Size = 2;
    StreamedResource b = a;
    EXPECT_TRUE(a == b);
    b.m_Size = 3;
    EXPECT_FALSE(a == b);
    b = a;
    b.m_Offset = 2;
    EXPECT_FALSE(a == b);
    b = a;
    b.m_Source = "y";
    EXPECT_FALSE(a == b);
}
