#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/RefCountedString.h"

namespace RefCountedStringTestsDetail
{
// Offsets of the file format, checked against the block byte for byte.
struct BlockEntry
{
    uint32_t offset;
    const char* text;
};
const BlockEntry kEntries[] = {
    {0, "AABB"}, {49, "Array"}, {55, "Base"}, {106, "data"}, {222, "int"}, {427, "m_Name"}, {536, "Object"},
    {633, "PPtr<Object>"}, {795, "size"}, {840, "string"}, {894, "TypelessData"}, {1015, "m_ScriptingClassIdentifier"},
    {1121, "m_PrefabInstance"}, {1138, "m_PrefabAsset"},
};
}

TEST(RefCountedString, BuiltinBlockHoldsTheFileFormatOffsets)
{
    using namespace RefCountedStringTestsDetail;
    EXPECT_EQ(1153u, sizeof(BuiltinStringBuffer));
    EXPECT_EQ('\0', BuiltinStringBuffer[kBuiltinEmptyStringOffset]);
    EXPECT_EQ('\0', BuiltinStringBuffer[kBuiltinEmptyStringOffset - 1]);
    for (const BlockEntry& e : kEntries)
    {
        SCOPED_TRACE(e.text);
        EXPECT_STREQ(e.text, BuiltinStringBuffer + e.offset);
        if (e.offset > 0)
        {
            EXPECT_EQ('\0', BuiltinStringBuffer[e.offset - 1]);
        }
    }
    // 107 texts, each with its terminator, fill 1152 bytes.
    size_t texts = 0;
    for (size_t offset = 0; offset < kBuiltinEmptyStringOffset; offset += std::strlen(BuiltinStringBuffer + offset) + 1)
        ++texts;
    EXPECT_EQ(107u, texts);
}

TEST(RefCountedString, CommonStringTableFindsBlockCopies)
{
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(nullptr, table);
    const std::string copy = "AABB";
    EXPECT_EQ(BuiltinStringBuffer, table->Find(copy.c_str()));
    EXPECT_EQ(BuiltinStringBuffer + 427, table->Find(std::string("m_Name").c_str()));
    EXPECT_EQ(nullptr, table->Find("m_name"));
    EXPECT_EQ(nullptr, table->Find("NotACommonName"));
    EXPECT_EQ(nullptr, table->Find(nullptr));
    // A pointer into the block is its own answer.
    EXPECT_EQ(BuiltinStringBuffer + 795, table->Find(BuiltinStringBuffer + 795));
    // Length-limited lookups: a prefix of a common text is not that text.
    EXPECT_EQ(nullptr, table->Find("m_Nam", 5));
    EXPECT_EQ(BuiltinStringBuffer + 427, table->Find("m_NameXYZ", 6));
    EXPECT_EQ(BuiltinStringBuffer + 427, FindBuiltinString(copy.substr(0, 0).append("m_Name").c_str()));
}

TEST(RefCountedString, CommonNameAllocatesNothingAndReleaseChangesNothing)
{
    RefCountedString name;
    name.SetCString(std::string("m_Name").c_str(), kMemString);
    EXPECT_TRUE(name.IsBuiltin());
    EXPECT_EQ(BuiltinStringBuffer + 427, name.GetData());
    EXPECT_EQ(0, name.GetReferenceCount());
    name.Release();
    EXPECT_EQ(nullptr, name.GetData());
    EXPECT_STREQ("", name.c_str());
    EXPECT_STREQ("m_Name", BuiltinStringBuffer + 427);
}

TEST(RefCountedString, OtherTextsAreCountedAndFreedOnce)
{
    RefCountedString a;
    a.SetCString("m_name", kMemString);
    EXPECT_FALSE(a.IsBuiltin());
    EXPECT_STREQ("m_name", a.c_str());
    EXPECT_EQ(1, a.GetReferenceCount());
    EXPECT_EQ(kMemString, a.GetMemoryLabel());
    // The counted copy is 16-byte aligned: its header sits 8 bytes before the characters.
    EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(a.GetData()) - 8) % 16);

    RefCountedString b;
    b.Assign(a);
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(2, a.GetReferenceCount());
    RefCountedString c(b);
    EXPECT_EQ(3, a.GetReferenceCount());
    c.Release();
    b.Release();
    EXPECT_EQ(1, a.GetReferenceCount());
    EXPECT_STREQ("m_name", a.c_str());
    a.Release(); // frees: AddressSanitizer reports a second free or a leak
}

TEST(RefCountedString, ClearedStringReadsEmptyAndFreesNothing)
{
    RefCountedString s;
    s.SetCString("temporary name", kMemString);
    s.Clear();
    EXPECT_STREQ("", s.c_str());
    EXPECT_EQ(BuiltinStringBuffer + kBuiltinEmptyStringOffset, s.GetData());
    s.Release();
    RefCountedString fresh;
    EXPECT_EQ(BuiltinStringBuffer + kBuiltinEmptyStringOffset, fresh.GetData());
    fresh.SetCString("", kMemString);
    EXPECT_EQ(BuiltinStringBuffer + kBuiltinEmptyStringOffset, fresh.GetData());
}

TEST(RefCountedString, SettingFromItsOwnCharactersKeepsTheText)
{
    RefCountedString s;
    s.SetCString("self referencing text", kMemString);
    s.SetCString(s.c_str() + 5, kMemString);
    EXPECT_STREQ("referencing text", s.c_str());
    s.Assign(s);
    EXPECT_STREQ("referencing text", s.c_str());
    EXPECT_EQ(1, s.GetReferenceCount());
}

TEST(RefCountedString, SharedAcrossThreadsIsFreedExactlyOnce)
{
    RefCountedString source;
    source.SetCString("shared between threads", kMemString);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&source] {
            for (int i = 0; i < 2000; ++i)
            {
                RefCountedString copy(source);
                EXPECT_STREQ("shared between threads", copy.c_str());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, source.GetReferenceCount());
}
