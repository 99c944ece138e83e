// The stored form of materials against tools/fixtures/make_material_records.py (Python struct).
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "serialize/MapTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"

using MaterialFixture::MaterialTest;
using MaterialFixture::Property;

namespace MaterialTransferTestsDetail
{
// A version-2 saved map key.
struct OldPropertyName
{
    core::string name;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};

OldPropertyName OldKey(const char* text)
{
    OldPropertyName key;
    key.name = text;
    return key;
}

// A stored material of some version: its name, keywords and a saved sheet of floats and
// colours keyed by Key ("string" from version 3, a "FastPropertyName" record before).
template<class Key>
struct StoredMaterial
{
    int32_t materialVersion = 6;
    int32_t sheetVersion = 3;
    core::string m_Name;
    core::string m_ShaderKeywords;
    dynamic_array<std::pair<Key, float>> floats{kMemTempAlloc};
    dynamic_array<std::pair<Key, ColorRGBAf>> colors{kMemTempAlloc};

    struct Sheet
    {
        StoredMaterial& owner;
        static const char* GetTypeString() { return "KelvoPropertySheet"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(owner.sheetVersion);
            MapTransfer<std::pair<Key, float>> f{owner.floats};
            transfer.Transfer(f, "m_Floats");
            MapTransfer<std::pair<Key, ColorRGBAf>> c{owner.colors};
            transfer.Transfer(c, "m_Colors");
        }
    };

    static const char* GetTypeString() { return "Material"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(materialVersion);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        Sheet sheet{*this};
        transfer.Transfer(sheet, "m_SavedProperties");
    }
};

// The version of the first node of that type and name; -1 when none.
int32_t NodeVersion(const TypeTree& tree, const char* type, const char* name)
{
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        if (std::string(it.Type()) == type && std::string(it.Name()) == name)
            return it.GetNode().m_Version;
    }
    return -1;
}
}

using namespace MaterialTransferTestsDetail;

TEST_F(MaterialTest, TheGeneratorsMaterialReadsAndIsWrittenBackByteForByte)
{
    // Ids in the other order than the names: the writer must sort by name.
    const int32_t metallic = ShaderPropertyID("Metallic");
    const int32_t gloss = ShaderPropertyID("Gloss");
    ASSERT_LT(metallic, gloss);
    Material* material = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
    const dynamic_array<uint8_t> stored = MaterialFixture::RecordBytes("material_full");
    ASSERT_TRUE(ReadObjectFromBuffer(*material, stored, kNoTransferFlags));
    material->OnAfterLoad(kAfterLoadFromFile);

    EXPECT_STREQ("Painted", material->GetName());
    EXPECT_STREQ("FOG_EXP FOG_LINEAR", material->GetShaderKeywords().c_str());
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_EXP"));
    EXPECT_EQ(4u, material->GetLightmapFlags());
    EXPECT_TRUE(material->GetEnableInstancingVariants());
    EXPECT_EQ(2450, material->GetCustomRenderQueue());
    EXPECT_EQ(ShaderTagRegistry::GetID("Opaque"), material->GetTagValue(kShaderTagRenderType));
    ASSERT_EQ(1u, material->GetDisabledPasses()->size());
    EXPECT_EQ(ShaderTagRegistry::GetID("SHADOWCASTER"), (*material->GetDisabledPasses())[0]);
    const KelvoPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(0.25f, saved.m_Floats.at(gloss));
    EXPECT_EQ(0.5f, saved.m_Floats.at(metallic));
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), saved.m_Colors.at(ShaderPropertyID("_Color")));
    EXPECT_EQ(Vector2f(2, 3), saved.m_TexEnvs.at(ShaderPropertyID("_MainTex")).m_Scale);

    SettingsTests::ExpectSameBytes(stored, SettingsTests::WrittenBytes(*material));
}

TEST_F(MaterialTest, AMaterialWithoutShaderWritesANullReferenceAndNoProperties)
{
    Material* material = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
    material->SetName("Bare");
    SettingsTests::ExpectSameBytes(MaterialFixture::RecordBytes("material_no_shader"), SettingsTests::WrittenBytes(*material));
}

TEST_F(MaterialTest, AnUnbuiltMaterialWritesEveryDeclaredProperty)
{
    Material* material = MaterialOf(MakeShader("Test/Gloss", {Property("_Gloss", kSerializedPropertyFloat, {0.5f})}));
    material->GetSavedProperties() = KelvoPropertySheet();
    material->InvalidateProperties();
    SettingsTests::WrittenBytes(*material);
    EXPECT_EQ(1u, material->GetSavedProperties().m_Floats.count(ShaderPropertyID("_Gloss")));
}

TEST_F(MaterialTest, OldMaterialsThroughTheirTreeKeepTheirKeywordsOut)
{
    struct Case
    {
        int32_t version;
        const char* expected;
    } cases[] = {{3, ""}, {4, "FOG_EXP"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        Material* material = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
        StoredMaterial<core::string> stored;
        stored.materialVersion = c.version;
        stored.m_Name = "Old";
        stored.m_ShaderKeywords = "FOG_EXP";
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *material));
        EXPECT_STREQ("Old", material->GetName());
        EXPECT_STREQ(c.expected, material->GetShaderKeywords().c_str());
    }
}

TEST_F(MaterialTest, VersionTwoSheetsKeyedByRecordsReadLikeStringKeys)
{
    StoredMaterial<OldPropertyName> old;
    old.sheetVersion = 2;
    old.floats.push_back({OldKey("_Gloss"), 0.25f});
    old.floats.push_back({OldKey("_Gloss"), 0.75f}); // a duplicate keeps the first
    old.colors.push_back({OldKey("_Color"), ColorRGBAf(0, 1, 0, 1)});
    StoredMaterial<core::string> current;
    current.floats.push_back({core::string("_Gloss"), 0.25f});
    current.colors.push_back({core::string("_Color"), ColorRGBAf(0, 1, 0, 1)});

    Material* fromOld = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
    Material* fromCurrent = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
    ASSERT_TRUE(SafeReadObjectFromValue(old, *fromOld));
    ASSERT_TRUE(SafeReadObjectFromValue(current, *fromCurrent));
    EXPECT_EQ(fromCurrent->GetSavedProperties().m_Floats, fromOld->GetSavedProperties().m_Floats);
    EXPECT_EQ(fromCurrent->GetSavedProperties().m_Colors, fromOld->GetSavedProperties().m_Colors);
    EXPECT_EQ(0.25f, fromOld->GetSavedProperties().m_Floats.at(ShaderPropertyID("_Gloss")));
}

TEST_F(MaterialTest, TypeTreeCarriesTheVersionsAndRemapVisitsShaderThenTextures)
{
    Shader* shader = MakeShader("Test/Tex", {Property("_MainTex", kSerializedPropertyTexture)});
    Material* material = MaterialOf(shader);
    TypeTree tree(kMemTypeTree);
    TypeTreeTransfer transfer(tree, kNoTransferFlags, material, int32_t(sizeof(Material)));
    material->TransferTypeTree(transfer);
    EXPECT_EQ(6, NodeVersion(tree, "Material", "Base"));
    EXPECT_EQ(3, NodeVersion(tree, "KelvoPropertySheet", "m_SavedProperties"));
    EXPECT_NE(-1, NodeVersion(tree, "KelvoTexEnv", "second"));
    const std::vector<int32_t> visits = SettingsTests::RemapVisits(*material);
    ASSERT_EQ(2u, visits.size());
    EXPECT_EQ(shader->GetInstanceID(), visits[0]);
    EXPECT_EQ(0, visits[1]);
}
