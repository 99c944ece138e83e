#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PerDrawLayoutCheck.h"

namespace
{
GpuProgramParameters::ValueParam Param(const char* name, int32_t offset, uint8_t rows, uint8_t columns = 4,
    int32_t type = kShaderParamFloat)
{
    return GpuProgramParameters::ValueParam{ShaderPropertyID(name), offset, 0, type, rows, columns, 0};
}

TEST(PerDrawLayoutCheckTests, GroupSizesAndNames)
{
    const int32_t sizes[kPerDrawGroupCount] = {176, 32, 112, 112, 16, 144, 16, 16, 48};
    int32_t total = 0;
    for (int32_t g = 0; g < kPerDrawGroupCount; ++g)
    {
        EXPECT_EQ(sizes[g], GetPerDrawGroupSize(g)) << g;
        total += GetPerDrawGroupSize(g);
    }
    EXPECT_EQ(672, total);
    EXPECT_EQ(-1, GetPerDrawGroupSize(9));
    EXPECT_TRUE(IsPerDrawBuiltinName("kelvo_SHC"));
    EXPECT_TRUE(IsPerDrawBuiltinName("kelvo_4LightIndices1"));
    EXPECT_FALSE(IsPerDrawBuiltinName("kelvo_shc"));
    EXPECT_FALSE(IsPerDrawBuiltinName("_Color"));

    PerDrawLayout layout;
    layout.groupMask = 5;
    layout.offsets[9] = 3;
    ResetPerDrawLayout(layout);
    EXPECT_EQ(0u, layout.groupMask);
    for (int32_t offset : layout.offsets)
        EXPECT_EQ(-1, offset);
}

TEST(PerDrawLayoutCheckTests, LayoutCases)
{
    struct Case
    {
        const char* label;
        std::vector<int32_t> bufferSizes;
        std::vector<GpuProgramParameters::ValueParam> params;
        int32_t error;
        const char* errorName;
        bool consistent;
        int32_t group0Offset;
        uint32_t mask;
    };
    const Case cases[] = {
        {"object matrices at 0 and 64", {672}, {Param("kelvo_ObjectToWorld", 0, 4), Param("kelvo_WorldToObject", 64, 4)},
            0, "", true, 0, 1},
        {"object matrices at 16 and 80", {672},
            {Param("kelvo_ObjectToWorld", 16, 4), Param("kelvo_WorldToObject", 80, 4)}, 0, "", true, 16, 1},
        {"second matrix alone at 0", {672}, {Param("kelvo_WorldToObject", 0, 4)}, 0, "", false, -1, 1},
        {"built-in float4 at 8", {672}, {Param("kelvo_SHAr", 8, 1)}, 4, "kelvo_SHAr", true, -1, 0},
        {"built-in declared int", {672}, {Param("kelvo_SHAr", 0, 1, 4, kShaderParamInt)}, 2, "kelvo_SHAr", true, -1, 0},
        {"two buffer sizes", {672, 656}, {}, 7, "", true, -1, 0},
        {"type 3 anywhere", {672}, {Param("_Anything", 0, 1, 4, 3)}, 12, "_Anything", true, -1, 0},
        {"matrix declared as one row", {672}, {Param("kelvo_ObjectToWorld", 0, 1)}, 3, "kelvo_ObjectToWorld", true, -1, 0},
        {"two columns", {672}, {Param("kelvo_SHAr", 0, 1, 2)}, 3, "kelvo_SHAr", true, -1, 0},
        {"past the buffer end", {64}, {Param("kelvo_SHAr", 64, 1)}, 5, "kelvo_SHAr", true, -1, 0},
        {"one register for two entries", {672}, {Param("kelvo_SHAr", 0, 1), Param("kelvo_SHAg", 0, 1)}, 6, "kelvo_SHAg",
            true, -1, 4},
        {"not a built-in: unchecked", {672}, {Param("_Color", 8, 1, 2, kShaderParamInt)}, 0, "", true, -1, 0},
        {"three-column built-in is fine", {672}, {Param("kelvo_SHC", 96, 1, 3)}, 0, "", true, -1, 4},
        {"registers past 63 are not recorded", {1100}, {Param("kelvo_ObjectToWorld", 960, 4)}, 0, "", true, -1, 0},
        {"first error wins", {672}, {Param("kelvo_SHAr", 8, 1), Param("kelvo_SHAg", 0, 1, 4, kShaderParamInt)}, 4,
            "kelvo_SHAr", true, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PerDrawLayoutCheck check;
        for (int32_t size : c.bufferSizes)
            check.SetBufferSize(size);
        for (const auto& p : c.params)
            check.AddParameter(p);
        EXPECT_EQ(c.error, check.GetError());
        EXPECT_STREQ(c.errorName, check.GetErrorName().c_str());
        EXPECT_EQ(c.mask, check.GetGroupMask());
        int32_t offsets[kPerDrawGroupCount];
        EXPECT_EQ(c.consistent, check.ComputeGroupOffsets(offsets));
        if (c.consistent)
            EXPECT_EQ(c.group0Offset, offsets[0]);
    }
}

TEST(PerDrawLayoutCheckTests, ResetFreesEverySlotAndTheFirstSizeIsKept)
{
    PerDrawLayoutCheck check;
    check.SetBufferSize(672);
    check.AddParameter(Param("kelvo_SHAr", 8, 1));
    check.Reset();
    EXPECT_EQ(0, check.GetError());
    EXPECT_EQ(0, check.GetBufferSize());
    for (int32_t i = 0; i < PerDrawLayoutCheck::kSlotCount; ++i)
        EXPECT_EQ(-1, check.GetSlot(i).parameter);
    check.SetBufferSize(672);
    check.SetBufferSize(672);
    EXPECT_EQ(0, check.GetError());
    check.AddParameter(Param("kelvo_SHAr", 0, 1));
    check.AddParameter(Param("kelvo_SHAr", 0, 1)); // the same again is fine
    EXPECT_EQ(0, check.GetError());
    EXPECT_EQ(2, check.GetSlot(0).group);
    EXPECT_EQ(0, check.GetSlot(0).offset);
}
}
