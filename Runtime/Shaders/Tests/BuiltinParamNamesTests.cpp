#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace BuiltinParamNamesTestsDetail
{
TEST(BuiltinParamNamesTests, NamesAliasesAndArraysResolveToTheirTables)
{
    typedef bool (*FindFunc)(const char*, int32_t*);
    const struct
    {
        const char* name;
        FindFunc find;
        int32_t index;
        int32_t arrayLength; // 0: not a vector or matrix table
    } cases[] = {
        {"kelvo_LightColor", &FindBuiltinVector, 0, 8},
        {"kelvo_LightColor3", &FindBuiltinVector, 3, 1},
        {"glstate_light2_position", &FindBuiltinVector, 10, 1},
        {"_ShadowOffsets", &FindBuiltinVector, 48, 4},
        {"kelvo_CameraWorldClipPlanes", &FindBuiltinVector, 90, 6},
        {"kelvo_HalfStereoSeparation", &FindBuiltinVector, 120, 1},
        {"_World2Shadow2", &FindBuiltinMatrix, 8, 1},
        {"kelvo_World2Shadow2", &FindBuiltinMatrix, 8, 1},
        {"kelvo_WorldToShadow", &FindBuiltinMatrix, 6, 4},
        {"glstate_matrix_projection", &FindBuiltinMatrix, 0, 1},
        {"_LightMatrix0", &FindBuiltinMatrix, 15, 1},
        {"glstate_matrix_projection", &FindPerDrawMatrix, 4, 0},
        {"_Object2World", &FindPerDrawMatrix, 0, 0},
        {"kelvo_MatrixVP", &FindPerDrawMatrix, 5, 0},
        {"white", &FindBuiltinTexture, 0, 0},
        {"kelvo_ProbeVolumeSH", &FindBuiltinTexture, 24, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t index = -1;
        ASSERT_TRUE(c.find(c.name, &index));
        EXPECT_EQ(c.index, index);
        EXPECT_TRUE(c.find(c.name, nullptr));
        if (c.arrayLength != 0 && c.find == &FindBuiltinVector)
        {
            EXPECT_EQ(c.arrayLength, GetBuiltinVectorArrayLength(index));
        }
        if (c.arrayLength != 0 && c.find == &FindBuiltinMatrix)
        {
            EXPECT_EQ(c.arrayLength, GetBuiltinMatrixArrayLength(index));
        }
    }
}

TEST(BuiltinParamNamesTests, LookupsAreCaseSensitiveAndExact)
{
    int32_t index = 77;
    EXPECT_FALSE(FindBuiltinTexture("White", &index));
    EXPECT_EQ(77, index) << "a miss stores nothing";
    EXPECT_FALSE(FindBuiltinVector("kelvo_LightColor8", &index));
    EXPECT_FALSE(FindBuiltinVector("kelvo_LightColo", &index));
    EXPECT_FALSE(FindBuiltinMatrix("", &index));
    EXPECT_FALSE(FindPerDrawMatrix("kelvo_WorldToCamera", &index));
}

TEST(BuiltinParamNamesTests, NamesOfIndicesAndOutOfRangeIndices)
{
    EXPECT_STREQ("kelvo_ObjectToWorld", GetPerDrawMatrixName(0));
    EXPECT_STREQ("kelvo_MatrixVP", GetPerDrawMatrixName(5));
    EXPECT_STREQ("kelvo_LightColor0", GetBuiltinVectorName(0));
    EXPECT_STREQ("kelvo_SHAr", GetBuiltinVectorName(68));
    EXPECT_STREQ("kelvo_HalfStereoSeparation", GetBuiltinVectorName(120));
    EXPECT_STREQ("kelvo_MatrixPreviousMI", GetBuiltinMatrixName(20));
    EXPECT_STREQ("kelvo_ProbeVolumeSH", GetBuiltinTextureName(24));
    EXPECT_STREQ("<noninit>", GetBuiltinVectorName(121));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixName(-1));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureName(25));
    EXPECT_STREQ("<noninit>", GetPerDrawMatrixName(6));
}

TEST(BuiltinParamNamesTests, EveryPrimaryNameLooksUpToItsOwnIndex)
{
    for (int32_t i = 0; i < BuiltinParamNames::kVectorCount; ++i)
    {
        int32_t index = -1;
        ASSERT_TRUE(FindBuiltinVector(GetBuiltinVectorName(i), &index)) << i;
        EXPECT_EQ(i, index);
    }
    for (int32_t i = 0; i < BuiltinParamNames::kMatrixCount; ++i)
    {
        int32_t index = -1;
        ASSERT_TRUE(FindBuiltinMatrix(GetBuiltinMatrixName(i), &index)) << i;
        EXPECT_EQ(i, index);
    }
    for (int32_t i = 0; i < BuiltinParamNames::kTextureCount; ++i)
    {
        int32_t index = -1;
        ASSERT_TRUE(FindBuiltinTexture(GetBuiltinTextureName(i), &index)) << i;
        EXPECT_EQ(i, index);
    }
}

TEST(FastPropertyNameTests, BuiltinsGetFlaggedIdsAndOtherNamesTableIds)
{
    EXPECT_EQ(int32_t(0x40000000 | 3), ShaderPropertyID("kelvo_LightColor3"));
    EXPECT_EQ(int32_t(0x80000000u | 8), ShaderPropertyID("_World2Shadow2"));
    EXPECT_EQ(int32_t(0x80000000u | 0), ShaderPropertyID("glstate_matrix_projection"));
    EXPECT_EQ(int32_t(0xC0000000u | 1), ShaderPropertyID("black"));
    const int32_t a = ShaderPropertyID("_FastNameTestA");
    const int32_t b = ShaderPropertyID("_FastNameTestB");
    EXPECT_GE(a, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, ShaderPropertyID("_FastNameTestA"));
    EXPECT_STREQ("_FastNameTestA", FastPropertyName::GetName(a));
    EXPECT_STREQ("kelvo_LightColor3", FastPropertyName(ShaderPropertyID("kelvo_LightColor3")).GetName());
    EXPECT_STREQ("kelvo_LightColor0", FastPropertyName::GetName(ShaderPropertyID("kelvo_LightColor")))
        << "an alias gives the primary name back";
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(-1));
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(0x3FFFFFFF));
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(int32_t(0x40000000 | 500)));
    EXPECT_TRUE(FastPropertyName(ShaderPropertyID("white")).IsBuiltinTexture());
    EXPECT_FALSE(FastPropertyName(a).IsBuiltin());
    EXPECT_FALSE(FastPropertyName().IsBuiltin());
}
}
