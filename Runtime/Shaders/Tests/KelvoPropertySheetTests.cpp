#include <gtest/gtest.h>

#include "Runtime/Shaders/KelvoPropertySheet.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace KelvoPropertySheetTestsDetail
{
int32_t Id(const char* name)
{
    return ShaderPropertyID(name);
}

// A shader's default sheet: a float, a colour, a texture with its scale-and-offset vector
// and one without.
void FillDefaults(ShaderPropertySheet& sheet)
{
    sheet.SetFloat(Id("_SavedGloss"), 0.5f);
    sheet.SetVector(Id("_SavedColor"), Vector4f(1, 0, 0, 1));
    const float scale[2] = {2, 3};
    const float offset[2] = {0.5f, 0.25f};
    sheet.SetTextureByID(Id("_SavedMainTex"), 0, 2);
    sheet.SetTextureScaleOffset(TexturePropertyName(Id("_SavedMainTex")), scale, offset);
    sheet.SetTextureByID(Id("_SavedBumpMap"), 0, 2);
}

TEST(KelvoPropertySheetTests, ShaderDefaultsAreAddedOnceAndNeverOverwrite)
{
    ShaderPropertySheet defaults(kMemTempAlloc);
    FillDefaults(defaults);
    KelvoPropertySheet saved;
    saved.m_Floats[Id("_SavedGloss")] = 0.9f;
    EXPECT_TRUE(saved.AddNewShaderProperties(defaults));
    EXPECT_FALSE(saved.AddNewShaderProperties(defaults)) << "nothing new the second time";

    EXPECT_EQ(0.9f, saved.m_Floats.at(Id("_SavedGloss")));
    ASSERT_EQ(1u, saved.m_Colors.size()) << "the texture's own vector is no colour";
    EXPECT_EQ(1.0f, saved.m_Colors.at(Id("_SavedColor")).r);
    const KelvoTexEnv& mainTex = saved.m_TexEnvs.at(Id("_SavedMainTex"));
    EXPECT_EQ(Vector2f(2, 3), mainTex.m_Scale);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), mainTex.m_Offset);
    EXPECT_TRUE(mainTex.m_Texture.IsNull());
    const KelvoTexEnv& bump = saved.m_TexEnvs.at(Id("_SavedBumpMap"));
    EXPECT_EQ(Vector2f(1, 1), bump.m_Scale);
    EXPECT_EQ(Vector2f(0, 0), bump.m_Offset);
}

TEST(KelvoPropertySheetTests, SavedValuesReachOnlyPropertiesTheSheetHas)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    FillDefaults(sheet);
    KelvoPropertySheet saved;
    saved.m_Floats[Id("_SavedGloss")] = 0.75f;
    saved.m_Floats[Id("_SavedNotInShader")] = 4.0f;
    saved.m_Colors[Id("_SavedColor")] = ColorRGBAf(0, 1, 0, 1);
    saved.m_Colors[Id("_SavedGloss")] = ColorRGBAf(9, 9, 9, 9); // a float in the sheet, not a vector
    KelvoTexEnv texEnv;
    texEnv.m_Scale = Vector2f(4, 5);
    texEnv.m_Offset = Vector2f(0.1f, 0.2f);
    saved.m_TexEnvs[Id("_SavedMainTex")] = texEnv;
    const int32_t before = sheet.GetPropertyCount();
    saved.AssignDefinedPropertiesTo(sheet);

    EXPECT_EQ(before, sheet.GetPropertyCount());
    EXPECT_EQ(-1, sheet.FindFloat(Id("_SavedNotInShader")));
    EXPECT_EQ(0.75f, sheet.GetFloat(sheet.FindFloat(Id("_SavedGloss"))));
    EXPECT_EQ(Vector4f(0, 1, 0, 1), sheet.GetVector(sheet.FindVector(Id("_SavedColor"))));
    EXPECT_EQ(Vector4f(4, 5, 0.1f, 0.2f), sheet.GetVector(sheet.FindVector(Id("_SavedMainTex_ST"))));
    EXPECT_EQ(2, sheet.GetTexture(sheet.FindTexture(Id("_SavedMainTex"))).dimension);
    EXPECT_EQ(4.0f, saved.m_Floats.at(Id("_SavedNotInShader"))) << "it stays saved";
}

TEST(KelvoPropertySheetTests, MissingEntriesAreCopiedFromAnotherMaterial)
{
    KelvoPropertySheet saved, other;
    saved.m_Floats[Id("_CopyA")] = 1.0f;
    other.m_Floats[Id("_CopyA")] = 2.0f;
    other.m_Floats[Id("_CopyB")] = 3.0f;
    other.m_Colors[Id("_CopyC")] = ColorRGBAf(1, 2, 3, 4);
    KelvoTexEnv texEnv;
    texEnv.m_Texture.SetInstanceID(12);
    other.m_TexEnvs[Id("_CopyT")] = texEnv;
    saved.AddMissingFrom(other);
    EXPECT_EQ(1.0f, saved.m_Floats.at(Id("_CopyA")));
    EXPECT_EQ(3.0f, saved.m_Floats.at(Id("_CopyB")));
    EXPECT_EQ(4.0f, saved.m_Colors.at(Id("_CopyC")).a);
    EXPECT_EQ(12, saved.m_TexEnvs.at(Id("_CopyT")).m_Texture.GetInstanceID());
}

TEST(KelvoPropertySheetTests, SortedOutputFollowsNamesNotIds)
{
    // Registered in the opposite order of their names: the ids sort the other way.
    const int32_t z = Id("_SortZzz");
    const int32_t a = Id("_SortAaa");
    ASSERT_LT(z, a);
    KelvoPropertySheet saved;
    saved.m_Floats[z] = 26.0f;
    saved.m_Floats[a] = 1.0f;
    saved.m_Colors[z] = ColorRGBAf();
    saved.m_Colors[a] = ColorRGBAf();
    saved.m_TexEnvs[z] = KelvoTexEnv();
    saved.m_TexEnvs[a] = KelvoTexEnv();
    std::vector<std::pair<int32_t, float>> floats;
    saved.GetSortedFloats(floats);
    ASSERT_EQ(2u, floats.size());
    EXPECT_EQ(a, floats[0].first);
    EXPECT_EQ(1.0f, floats[0].second);
    EXPECT_EQ(z, floats[1].first);
    std::vector<std::pair<int32_t, ColorRGBAf>> colors;
    saved.GetSortedColors(colors);
    EXPECT_EQ(a, colors[0].first);
    std::vector<std::pair<int32_t, KelvoTexEnv>> texEnvs;
    saved.GetSortedTexEnvs(texEnvs);
    EXPECT_EQ(a, texEnvs[0].first);
}
}
