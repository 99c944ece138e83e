#include <gtest/gtest.h>
#include <string>
#include "Runtime/Utilities/FormatComposite.h"

TEST(FormatComposite, PlaceholdersAlignmentAndBraces)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"{0}.{1} {2}", "Worker.3 Job"},
        {"{{0}}", "{0}"},
        {"{5}", "{5}"},
        {"{0,5}", "Worker"},
        {"{1,5}|", "    3|"},
        {"{1,-5}|", "3    |"},
        {"a}b", "a}b"},
        {"{0", "{0"},
        {"{x}", "{x}"},
        {"{1:X4}", "0003"},
        {"{1,6:D3}", "   003"},
        {"{01}", "3"},
        {"{1a}", "{1a}"},
        {"{}", "{}"},
        {"{kind}-{job}", "Job-{job}"},
        {"{kin}", "{kin}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const core::string text = FormatComposite(c.format, {FormatArg("Worker"), FormatArg(3), NamedFormatArg("kind", FormatArg("Job"))});
        EXPECT_STREQ(c.expected, text.c_str());
    }
}

TEST(FormatComposite, AlignmentPadsFortyTwo)
{
    EXPECT_STREQ("   42", FormatComposite("{0,5}", {FormatArg(42)}).c_str());
    EXPECT_STREQ("42   ", FormatComposite("{0,-5}", {FormatArg(42)}).c_str());
    // A huge alignment is capped rather than allocating gigabytes of spaces.
    EXPECT_EQ(size_t(1) << 20, FormatComposite("{0,99999999999}", {FormatArg(1)}).size());
}

TEST(FormatComposite, AppendKeepsWhatWasThere)
{
    core::string out("job ");
    const FormatArgument args[] = {FormatArg(7)};
    AppendComposite(out, "#{0}", FormatArguments{1, 0, args});
    EXPECT_STREQ("job #7", out.c_str());
}

TEST(FormatInteger, FormsByTheSpecifier)
{
    struct Case
    {
        const char* specifier;
        int32_t value;
        const char* expected;
    };
    const Case cases[] = {
        {"X4", 255, "00FF"},
        {"x", 5, "05"},
        {"X", 291, "0123"},
        {"x", 0, "00"},
        {"D5", -42, "-00042"},
        {"d", 0, "0"},
        {"E2", 12345, "1.23E+004"},
        {"E2", 12355, "1.24E+004"},
        {"e0", 7, "7e+000"},
        {"E", 12345, "1.234500E+004"},
        {"E1", 999, "1.0E+003"},
        {"F2", 12, "12.00"},
        {"F", -12, "-12"},
        {"", 2147483647, "2147483647"},
        {"G", -7, "-7"},
        {"G2", 12345, "1.23E+04"},
        {"g2", 100, "100"},
        {"g2", 101, "1.01e+02"},
        // The smallest value: its magnitude is taken unsigned instead of negated.
        {"", -2147483647 - 1, "-2147483648"},
        {"X", -2147483647 - 1, "-80000000"},
        {"D12", -2147483647 - 1, "-002147483648"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.specifier) + " " + std::to_string(c.value));
        core::string out;
        FormatInteger(out, c.specifier, c.value);
        EXPECT_STREQ(c.expected, out.c_str());
    }
    // Precision is capped: a padding of a billion digits would exhaust memory.
    core::string out;
    FormatInteger(out, "D1000000000", 1);
    EXPECT_EQ(99u, out.size());
}

TEST(FormatInteger, DecimalsOfTheLowWord)
{
    core::string out;
    AppendDecimal(out, -5);
    out.push_back(' ');
    AppendDecimal(out, 0x1FFFFFFFFLL);
    out.push_back(' ');
    AppendUnsignedDecimal(out, 0x1FFFFFFFFULL);
    EXPECT_STREQ("-5 -1 4294967295", out.c_str());
}
