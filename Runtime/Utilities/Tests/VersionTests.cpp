// Version texts: accepted forms, the faults and their messages, the fields kept after a
// fault, comparison and this build's own version.

#include <gtest/gtest.h>
#include <string>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/KelvoVersion.h"

using FileTestSupport::LogRecorder;

TEST(Version, ParseVersionCases)
{
    struct Case
    {
        const char* text;
        KelvoVersion expected;
        const char* error; // the logged message, or null
    };
    const Case cases[] = {
        {"3.1.4f2", {3, 1, 4, 2, 2}, nullptr},
        {"5.6", {5, 6, 0, 2, 0}, nullptr},
        {"1.2.3x7", {1, 2, 3, 4, 0}, nullptr},
        {"2017.4.10a3", {2017, 4, 10, 0, 3}, nullptr},
        {"1.0.0B5", {1, 0, 0, 1, 5}, nullptr},
        {"1.0.0p12-extra", {1, 0, 0, 3, 12}, nullptr},
        {"4.0.0f", {4, 0, 0, 2, 0}, nullptr},
        {"7", {7, 0, 0, 2, 0}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        {"1.2.3q", {1, 2, 3, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"1..2", {1, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got ."},
        {"v1", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5a1", {5, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got a"},
        {"1.2.3f?", {1, 2, 3, 2, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got ?"},
        {"99999999999.1", {INT32_MAX, 1, 0, 2, 0}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogRecorder recorder;
        KelvoVersion v = ParseVersion(c.text);
        EXPECT_EQ(v.major, c.expected.major);
        EXPECT_EQ(v.minor, c.expected.minor);
        EXPECT_EQ(v.revision, c.expected.revision);
        EXPECT_EQ(v.releaseType, c.expected.releaseType);
        EXPECT_EQ(v.incremental, c.expected.incremental);
        std::vector<FileTestSupport::LoggedMessage> messages = recorder.Messages();
        if (c.error == nullptr)
            EXPECT_TRUE(messages.empty());
        else
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.error);
            EXPECT_EQ(messages[0].type, kLogTypeError);
        }
    }
    LogRecorder quiet;
    EXPECT_EQ(ParseVersion(static_cast<const char*>(nullptr)), ParseVersion(""));
}

TEST(Version, ComparisonIsFieldByField)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"5.6.1f1", "5.6.1p1", true},
        {"7.4.0f1", "8.1.0a1", true},
        {"8.1.0a1", "7.4.0f1", false},
        {"1.0.0a9", "1.0.0b1", true},
        {"1.0.0f2", "1.0.0f10", true},
        {"1.0.0x", "1.0.0p9", false},
        {"2.0", "2.0.0f0", false},
        {"1.9.9", "1.10", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsVersionLess(ParseVersion(c.a), ParseVersion(c.b)), c.less) << c.a << " < " << c.b;
    }
    EXPECT_TRUE(ParseVersion("2.0") == ParseVersion("2.0.0f0"));
}

TEST(Version, TheBuildsOwnVersionParses)
{
    LogRecorder recorder;
    const KelvoVersion& own = GetKelvoVersion();
    EXPECT_EQ(own, ParseVersion(kKelvoVersionString));
    EXPECT_TRUE(IsVersionLess(ParseVersion("0.9"), own));
    EXPECT_TRUE(recorder.Messages().empty());
}
