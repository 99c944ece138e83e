#include <gtest/gtest.h>

#include "Runtime/Shaders/GpuProgramTextHelpers.h"

namespace GpuProgramTextHelpersTestsDetail
{
TEST(GpuProgramTextHelpersTests, StructMemberNamesSplitOrExplainWhyNot)
{
    const struct
    {
        const char* name;
        bool isStruct;
        const char* structName;
        const char* memberName;
        int32_t index;
        const char* error;
    } cases[] = {
        {"a[2].b", true, "a", "b", 2, ""},
        {"a[0].b", true, "a", "b", 0, ""},
        {"lights[12].color", true, "lights", "color", 12, ""},
        {"fooArray.bar", true, "fooArray", "bar", 0, ""},
        {"a[x].b", true, "", "", -7, "array index of struct parameter 'a[x].b' cannot be recognized"},
        {"a[1].b[2].c", true, "", "", -7, "struct parameter 'a[1].b[2].c' has nested arrays"},
        {"plain", false, "", "", -7, ""},
        {"a.b", false, "", "", -7, ""},
        {"c[0]", false, "", "", -7, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        core::string structName, memberName, error;
        int32_t index = -7;
        EXPECT_EQ(c.isStruct, ParseStructParameterName(c.name, structName, memberName, index, error));
        EXPECT_STREQ(c.structName, structName.c_str());
        EXPECT_STREQ(c.memberName, memberName.c_str());
        EXPECT_EQ(c.index, index);
        EXPECT_STREQ(c.error, error.c_str());
    }
}

TEST(GpuProgramTextHelpersTests, ArrayNamesEndInZeroIndexOrHaveSeveralElements)
{
    bool zero = false;
    EXPECT_TRUE(IsArrayParameterName("c[0]", 4, 1, zero));
    EXPECT_TRUE(zero);
    EXPECT_FALSE(IsArrayParameterName("abc", 3, 1, zero));
    EXPECT_FALSE(zero);
    EXPECT_TRUE(IsArrayParameterName("abc", 3, 2, zero));
    EXPECT_FALSE(IsArrayParameterName("[0]", 3, 1, zero)) << "too short";
    EXPECT_FALSE(zero);
}

TEST(GpuProgramTextHelpersTests, IfdefSectionsAreTakenWithNestingAndTheRestRemains)
{
    const struct
    {
        const char* what;
        const char* source;
        const char* section;
        const char* remainder;
    } cases[] = {
        {"no section", "void main(){}\n", "", "void main(){}\n"},
        {"one section", "top\n#ifdef VERTEX\nvs\n#endif\nbottom\n", "\nvs\n", "top\nbottom\n"},
        {"a longer define is not taken", "#ifdef VERTEXX\nx\n#endif\n", "", "#ifdef VERTEXX\nx\n#endif\n"},
        {"nested #if", "#ifdef VERTEX\na\n#if B\nb\n#endif\nc\n#endif\nrest", "\na\n#if B\nb\n#endif\nc\n", "rest"},
        {"two sections", "A#ifdef VERTEX 1#endif B#ifdef VERTEX 2#endif C", " 1 2", "ABC"},
        {"unterminated", "pre\n#ifdef VERTEX\nno end\n", "", "pre\n#ifdef VERTEX\nno end\n"},
        {"taken then unterminated", "#ifdef VERTEX\n1\n#endif\nmid\n#ifdef VERTEX\nopen", "\n1\n",
            "mid\n#ifdef VERTEX\nopen"},
        {"section at the very end", "x#ifdef VERTEX\nv\n#endif", "\nv\n", "x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        core::string remainder("stale");
        const core::string section = ExtractIfdefSection("VERTEX", core::string(c.source), &remainder);
        EXPECT_STREQ(c.section, section.c_str());
        EXPECT_STREQ(c.remainder, remainder.c_str());
        EXPECT_STREQ(c.section, ExtractIfdefSection("VERTEX", core::string(c.source), nullptr).c_str());
    }
}
}
