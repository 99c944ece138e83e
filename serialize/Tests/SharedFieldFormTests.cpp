#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "serialize/Tests/TransferTestSupport.h"

// The stream forms every class shares: Hash128 values, pairs (the entries of maps) and
// shared names.
namespace SharedFieldFormTestsDetail
{
Hash128 CountingHash()
{
    Hash128 hash;
    for (uint8_t i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    return hash;
}

struct NamedEntries
{
    dynamic_array<std::pair<int32_t, RefCountedString>> names{kMemTempAlloc};
    static const char* GetTypeString() { return "NamedEntries"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(names, "names", "map");
    }
};

TEST(SharedFieldFormTests, Hash128IsSixteenUnalignedBytes)
{
    Hash128 hash = CountingHash();
    TypeTree tree;
    BuildTypeTree(hash, tree);
    ASSERT_EQ(17u, tree.GetNodeCount());
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Hash128", root.Type());
    EXPECT_EQ(16, root.GetNode().m_ByteSize);
    size_t i = 0;
    for (TypeTreeIterator byte = root.Children(); byte; byte = byte.Next(), ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ("bytes[" + std::to_string(i) + "]", byte.Name());
        EXPECT_STREQ("UInt8", byte.Type());
        EXPECT_EQ(1, byte.GetNode().m_ByteSize);
        EXPECT_EQ(0u, byte.GetNode().m_MetaFlag & kAlignBytesFlag);
    }
    EXPECT_EQ(16u, i);
    EXPECT_EQ(0u, root.GetNode().m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag));

    const dynamic_array<uint8_t> bytes = WriteToBuffer(hash);
    ASSERT_EQ(16u, bytes.size());
    EXPECT_EQ(0, std::memcmp(hash.hashData.bytes, bytes.data(), 16));
}

TEST(SharedFieldFormTests, Hash128BytesAreNeverSwapped)
{
    Hash128 hash = CountingHash();
    const dynamic_array<uint8_t> bytes = WriteToBuffer(hash);
    TypeTree tree;
    BuildTypeTree(hash, tree);
    for (TransferFlags flags : {kNoTransferFlags, kSwapEndianess})
    {
        SCOPED_TRACE(flags);
        Hash128 fast;
        ASSERT_TRUE(ReadFromBuffer(fast, bytes, flags));
        EXPECT_EQ(hash, fast);
        Hash128 safe;
        ASSERT_TRUE(SafeReadFromBuffer(safe, tree, bytes, flags));
        EXPECT_EQ(hash, safe);
    }
}

TEST(SharedFieldFormTests, MapsOfSharedNamesRoundTrip)
{
    NamedEntries written;
    const char* texts[] = {"first name", "", "a name longer than the inline buffer of a string"};
    for (int32_t i = 0; i < 3; ++i)
    {
        RefCountedString name;
        name.SetCString(texts[i], kMemTempAlloc);
        written.names.push_back(std::make_pair(10 - i, name));
    }
    const dynamic_array<uint8_t> bytes = WriteToBuffer(written);

    TypeTree tree;
    BuildTypeTree(written, tree);
    const TypeTreeIterator entry = tree.Root().FindByPath("names.Array.data");
    ASSERT_TRUE(entry);
    EXPECT_STREQ("pair", entry.Type());
    EXPECT_STREQ("map", tree.Root().Children().Type());
    EXPECT_STREQ("string", entry.FindByPath("second").Type());

    NamedEntries fast;
    ASSERT_TRUE(ReadFromBuffer(fast, bytes));
    NamedEntries safe;
    ASSERT_TRUE(SafeReadFromBuffer(safe, tree, bytes));
    for (NamedEntries* read : {&fast, &safe})
    {
        ASSERT_EQ(3u, read->names.size());
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(static_cast<int32_t>(10 - i), read->names[i].first);
            EXPECT_STREQ(texts[i], read->names[i].second.c_str());
        }
        // Names read from a stream are counted copies under label String.
        EXPECT_EQ(kMemString, read->names[2].second.GetMemoryLabel());
    }
}

TEST(SharedFieldFormTests, DamagedNameLeavesTheSharedNameAsItWas)
{
    // A name whose length runs past the stream must not become a text of the bytes there.
    RefCountedString name;
    name.SetCString("kept", kMemString);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const int32_t length = 1000;
    bytes.resize(8);
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, "abcd", 4);
    EXPECT_FALSE(ReadFromBuffer(name, bytes));
    EXPECT_STREQ("kept", name.c_str());
}
}
