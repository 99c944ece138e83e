#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"

namespace ShaderKeywordsTestsDetail
{
// Each test starts from a registry holding only the built-ins, and leaves one behind.
class ShaderKeywordsTests : public testing::Test
{
protected:
    void SetUp() override { Restart(); }
    void TearDown() override { Restart(); }
    static void Restart()
    {
        ShaderKeywordRegistry::Cleanup();
        ShaderKeywordRegistry::Initialize();
        ClearLogMessagesOnce();
    }
};

TEST_F(ShaderKeywordsTests, BuiltinsHaveTheirFixedIndicesAndNewNamesFollow)
{
    const struct
    {
        const char* name;
        int32_t index;
        ShaderKeywordType type;
    } cases[] = {
        {"SPOT", 0, kKeywordTypeBuiltin},
        {"LIGHTMAP_ON", 11, kKeywordTypeBuiltinMode},
        {"FOG_EXP", 18, kKeywordTypeBuiltinMode},
        {"FOG_EXP2", 19, kKeywordTypeBuiltinMode},
        {"KELVO_HDR_ON", 23, kKeywordTypeBuiltin},
        {"EDITOR_VISUALIZATION", 32, kKeywordTypeBuiltin},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.index, GetKeywordIndex(c.name));
        EXPECT_EQ(c.type, ShaderKeywordRegistry::GetType(c.name));
        EXPECT_STREQ(c.name, ShaderKeywordRegistry::GetName(c.index));
    }
    EXPECT_EQ(33, GetKeywordIndex("MY_FIRST_KEYWORD"));
    EXPECT_EQ(33, GetKeywordIndex("MY_FIRST_KEYWORD"));
    EXPECT_EQ(34, ShaderKeywordRegistry::GetKeywordCount()) << "a second lookup adds nothing";
    EXPECT_EQ(kKeywordTypeUser, ShaderKeywordRegistry::GetType("MY_FIRST_KEYWORD"));
    EXPECT_STREQ("", ShaderKeywordRegistry::GetName(34));
    EXPECT_STREQ("", ShaderKeywordRegistry::GetName(-1));
}

TEST_F(ShaderKeywordsTests, OnlyAModuleRegistrationRaisesAUserKeyword)
{
    const int32_t index = GetKeywordIndex("_MASKMAP");
    EXPECT_EQ(kKeywordTypeUser, ShaderKeywordRegistry::GetType("_MASKMAP"));
    EXPECT_EQ(index, ShaderKeywordRegistry::Create("_MASKMAP", kKeywordTypeModule));
    EXPECT_EQ(kKeywordTypeModule, ShaderKeywordRegistry::GetType("_MASKMAP"));
    EXPECT_EQ(index, GetKeywordIndex("_MASKMAP"));
    EXPECT_EQ(kKeywordTypeModule, ShaderKeywordRegistry::GetType("_MASKMAP")) << "a later lookup keeps type 6";

    ShaderKeywordRegistry::Create("_NORMALMAP", kKeywordTypeModule);
    ShaderKeywordRegistry::Create("_NORMALMAP", kKeywordTypeUser);
    EXPECT_EQ(kKeywordTypeModule, ShaderKeywordRegistry::GetType("_NORMALMAP"));
    ShaderKeywordRegistry::Create("SPOT", kKeywordTypeModule);
    EXPECT_EQ(kKeywordTypeBuiltin, ShaderKeywordRegistry::GetType("SPOT")) << "built-ins never change type";
}

TEST_F(ShaderKeywordsTests, ThreadsAddingDifferentNamesGetDifferentIndices)
{
    constexpr int kThreads = 4;
    constexpr int kNamesPerThread = 40;
    std::vector<std::vector<int32_t>> indices(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &indices] {
            for (int i = 0; i < kNamesPerThread; ++i)
            {
                const std::string name = "KW_" + std::to_string(t) + "_" + std::to_string(i);
                indices[size_t(t)].push_back(GetKeywordIndex(name.c_str()));
                GetKeywordIndex("SHARED_BY_ALL"); // a name every thread adds at once
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<bool> seen(ShaderKeywordRegistry::kMaxKeywords, false);
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kNamesPerThread; ++i)
        {
            const int32_t index = indices[size_t(t)][size_t(i)];
            ASSERT_GE(index, 33);
            ASSERT_LT(index, ShaderKeywordRegistry::kMaxKeywords);
            EXPECT_FALSE(seen[size_t(index)]) << index;
            seen[size_t(index)] = true;
            EXPECT_EQ("KW_" + std::to_string(t) + "_" + std::to_string(i), ShaderKeywordRegistry::GetName(index));
        }
    }
    EXPECT_EQ(33 + kThreads * kNamesPerThread + 1, ShaderKeywordRegistry::GetKeywordCount());
}

TEST_F(ShaderKeywordsTests, AFullRegistryAnswersTheLastIndexAndLogsOncePerName)
{
    for (int i = ShaderKeywordRegistry::GetKeywordCount(); i < ShaderKeywordRegistry::kMaxKeywords; ++i)
        GetKeywordIndex(("FILL_" + std::to_string(i)).c_str());
    ASSERT_EQ(256, ShaderKeywordRegistry::GetKeywordCount());
    LogCapture log;
    EXPECT_EQ(255, GetKeywordIndex("ONE_TOO_MANY"));
    EXPECT_EQ(255, GetKeywordIndex("ONE_TOO_MANY"));
    EXPECT_EQ(255, GetKeywordIndex("ANOTHER_TOO_MANY"));
    EXPECT_EQ(256, ShaderKeywordRegistry::GetKeywordCount()) << "nothing is added";
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(2u, messages.size());
    const std::string expected = "Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be "
                                 "ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
                                 "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE DIRLIGHTMAP_COMBINED";
    EXPECT_EQ(expected, messages[0].substr(0, expected.size())) << "registry names follow in byte order";
    EXPECT_NE(std::string::npos, messages[1].find("keyword ANOTHER_TOO_MANY will be ignored."));
    EXPECT_EQ(std::vector<LogType>({kLogTypeError, kLogTypeError}), log.Types());
    EXPECT_EQ(255, ShaderKeywordRegistry::Create("ONE_TOO_MANY", kKeywordTypeModule));
}

TEST_F(ShaderKeywordsTests, KeywordTextIsReadWithAnySpacingAndWrittenSorted)
{
    ShaderKeywordSet set;
    set.Enable(100);
    ShaderKeywordSet::FromString("  SPOT   FOG_EXP ", set);
    ShaderKeywordSet expected;
    expected.Enable(0);
    expected.Enable(18);
    EXPECT_EQ(expected, set) << "the set is cleared first";
    core::string text("old text");
    ShaderKeywordSet::ToString(set, text);
    EXPECT_STREQ("FOG_EXP SPOT", text.c_str());

    ShaderKeywordSet::ToString(ShaderKeywordSet(), text);
    EXPECT_STREQ("", text.c_str());

    // A text past the stack buffer takes the heap path.
    std::string longText(2500, ' ');
    longText.replace(1990, 10, "LONG_ONE  ");
    ShaderKeywordSet::FromString(core::string(longText.c_str()), set);
    EXPECT_TRUE(set.IsEnabled(GetKeywordIndex("LONG_ONE")));
}

TEST_F(ShaderKeywordsTests, AnIndexWithoutKeywordGivesAnEmptyNameTheTextDoesNotShow)
{
    ShaderKeywordSet set;
    set.Enable(200);
    set.Enable(1);
    std::vector<core::string> names;
    ShaderKeywordSet::GetNames(set, names);
    ASSERT_EQ(2u, names.size());
    EXPECT_STREQ("", names[0].c_str());
    EXPECT_STREQ("DIRECTIONAL", names[1].c_str());
    core::string text;
    ShaderKeywordSet::ToString(set, text);
    EXPECT_STREQ("DIRECTIONAL", text.c_str());
}

TEST_F(ShaderKeywordsTests, JoinSortedKeywordNamesSortsACopyInByteOrder)
{
    const std::vector<core::string> names = {core::string("b"), core::string("B"), core::string("a")};
    core::string text;
    JoinSortedKeywordNames(names, text);
    EXPECT_STREQ("B a b", text.c_str());
    ASSERT_EQ(3u, names.size());
    EXPECT_STREQ("b", names[0].c_str());
    EXPECT_STREQ("B", names[1].c_str());
    EXPECT_STREQ("a", names[2].c_str());
    JoinKeywordNames(names, text);
    EXPECT_STREQ("b B a", text.c_str());
}

TEST(ShaderKeywordSetTests, BitsSpreadOverTheFourWords)
{
    ShaderKeywordSet set;
    for (int32_t index : {0, 63, 64, 200, 255})
        set.Enable(index);
    EXPECT_EQ(0x8000000000000001ull, set.words[0]);
    EXPECT_EQ(1ull, set.words[1]);
    EXPECT_EQ(0ull, set.words[2]);
    EXPECT_EQ(0x8000000000000100ull, set.words[3]);
    set.Disable(63);
    EXPECT_FALSE(set.IsEnabled(63));
    EXPECT_TRUE(set.IsEnabled(64));
    ShaderKeywordSet other;
    other.Enable(255);
    EXPECT_TRUE(set.Intersects(other));
    other.Clear();
    other.Enable(5);
    EXPECT_FALSE(set.Intersects(other));
}
}
