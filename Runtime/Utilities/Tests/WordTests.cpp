#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/Word.h"

namespace WordTestsDetail
{
core::string Forward(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string Forward(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormat(format, args);
    va_end(args);
    return result;
}

TEST(Format, FormatsIntoAStringLabelledString)
{
    const core::string s = Format("%s=%d (%.2f) %x", "count", 42, 1.5, 255u);
    EXPECT_STREQ("count=42 (1.50) ff", s.c_str());
    EXPECT_EQ(18u, s.size());
    EXPECT_EQ(kMemString, s.get_memory_label());
    EXPECT_TRUE(Format("%s", "").empty());
}

TEST(Format, LongOutputIsNotCut)
{
    // Past the on-stack buffer the text is formatted a second time into the string.
    const std::string part(700, 'q');
    for (size_t n : {511u, 512u, 513u, 700u})
    {
        const core::string s = Format("[%.*s]", static_cast<int>(n), part.c_str());
        ASSERT_EQ(n + 2, s.size());
        EXPECT_EQ('[', s.c_str()[0]);
        EXPECT_EQ(']', s.c_str()[n + 1]);
        EXPECT_EQ('\0', s.c_str()[n + 2]);
        EXPECT_EQ(std::string(n, 'q'), std::string(s.c_str() + 1, n));
    }
}

TEST(Format, VFormatTakesAnArgumentList)
{
    EXPECT_STREQ("a-1-b", Forward("%s-%d-%c", "a", 1, 'b').c_str());
    const std::string big(2000, 'x');
    EXPECT_EQ(2003u, Forward("%s%d", big.c_str(), 123).size());
}
}
