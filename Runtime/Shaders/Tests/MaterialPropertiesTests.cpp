// Material properties: the built sheet against the saved maps, the setters and getters and
// their missing-property messages.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

using MaterialFixture::MaterialTest;
using MaterialFixture::Property;

namespace MaterialPropertiesTestsDetail
{
// A stored material holding only its name and shader reference.
struct StoredShaderReference
{
    core::string m_Name;
    PPtr<Shader> m_Shader;

    static const char* GetTypeString() { return "Material"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

std::vector<SerializedProperty> ColourGlossTexture()
{
    return {Property("_Color", kSerializedPropertyColor, {1, 1, 1, 1}, 0x10),
        Property("_Gloss", kSerializedPropertyFloat, {0.5f}), Property("_MainTex", kSerializedPropertyTexture)};
}
}

using namespace MaterialPropertiesTestsDetail;

TEST_F(MaterialTest, AnUndeclaredFloatLivesUntilTheNextBuildThenItsGetterComplains)
{
    Material* material = MaterialOf(MakeShader("Test/Props", ColourGlossTexture()));
    const int32_t undeclared = ShaderPropertyID("_Undeclared");
    material->SetFloat(undeclared, 3.0f);
    EXPECT_EQ(3.0f, material->GetFloat(undeclared));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(undeclared));

    material->BuildProperties();
    LogCapture log;
    EXPECT_EQ(0.0f, material->GetFloat(undeclared));
    EXPECT_EQ(1, log.CountContaining("Material doesn't have a float or range property '_Undeclared'"));
    EXPECT_EQ(0.0f, material->GetColor(undeclared).r);
    EXPECT_EQ(1, log.CountContaining("Material doesn't have a color property '_Undeclared'"));
}

TEST_F(MaterialTest, DeclaredTexturesReadSilentlyWithDefaultPlacementAndKeepTheirScale)
{
    Material* material = MaterialOf(MakeShader("Test/Props", ColourGlossTexture()));
    const int32_t mainTex = ShaderPropertyID("_MainTex");
    LogCapture log;
    EXPECT_EQ(nullptr, material->GetTexture(mainTex));
    const Vector4f placement = material->GetTextureScaleAndOffset(mainTex);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), placement);
    EXPECT_TRUE(log.Messages().empty());

    material->SetTextureScale(mainTex, Vector2f(2, 3));
    material->SetTextureOffset(mainTex, Vector2f(0.5f, 0.25f));
    EXPECT_EQ(Vector4f(2, 3, 0.5f, 0.25f), material->GetTextureScaleAndOffset(mainTex));
    const KelvoTexEnv& saved = material->GetSavedProperties().m_TexEnvs.at(mainTex);
    EXPECT_EQ(Vector2f(2, 3), saved.m_Scale);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), saved.m_Offset);

    EXPECT_EQ(Vector4f(1, 1, 0, 0), material->GetTextureScaleAndOffset(ShaderPropertyID("_NoSuchTex")));
    EXPECT_EQ(1, log.CountContaining("Material doesn't have a texture property '_NoSuchTex'"));
}

TEST_F(MaterialTest, AShadersFixedTextureWinsAtEveryBuild)
{
    Shader* shader = MakeShader("Test/Props", ColourGlossTexture());
    Texture2D* fixed = objects.Make<Texture2D>();
    Texture2D* other = objects.Make<Texture2D>();
    shader->GetNonModifiableTextures()["_MainTex"] = PPtr<Texture>(fixed);
    Material* material = MaterialOf(shader);
    const int32_t mainTex = ShaderPropertyID("_MainTex");
    EXPECT_EQ(fixed, material->GetTexture(mainTex));
    material->SetTexture(mainTex, other);
    EXPECT_EQ(other, material->GetTexture(mainTex));
    material->BuildProperties();
    EXPECT_EQ(fixed, material->GetTexture(mainTex));
}

TEST_F(MaterialTest, AFirstColourBeforeBuildingGoesToTheSheetWhileTheSavedMapTakesTheDefault)
{
    Shader* shader = MakeShader("Test/Props", ColourGlossTexture());
    Material* material = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
    StoredShaderReference stored;
    stored.m_Shader = shader;
    ASSERT_TRUE(SafeReadObjectFromValue(stored, *material));
    material->InvalidateProperties();
    const int32_t color = ShaderPropertyID("_Color");
    ASSERT_EQ(0u, material->GetSavedProperties().m_Colors.count(color));

    material->SetColor(color, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), material->GetColor(color));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), material->GetSavedProperties().m_Colors.at(color));
    material->SetColor(color, ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), material->GetSavedProperties().m_Colors.at(color));
}

TEST_F(MaterialTest, AMaterialWithoutShaderAnswersSilently)
{
    Material* material = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
    LogCapture log;
    EXPECT_EQ(0.0f, material->GetFloat(ShaderPropertyID("_Gloss")));
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), material->GetColor(ShaderPropertyID("_Color")));
    EXPECT_EQ(nullptr, material->GetTexture(ShaderPropertyID("_MainTex")));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(ErrorShader(), material->GetShader());
}
