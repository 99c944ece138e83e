// Materials: shared render data, shader changes, keywords, queues, per-renderer instances,
// default materials and the content hash.
#include <gtest/gtest.h>

#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/PlayMode.h"

using MaterialFixture::MaterialTest;
using MaterialFixture::Property;

namespace MaterialTestsDetail
{
float SheetFloat(const SharedMaterialData& data, int32_t id)
{
    const int32_t index = data.properties->FindFloat(id);
    return index >= 0 ? data.properties->GetFloat(index) : -1.0f;
}

// Restores play mode at the end of a test.
struct PlayModeScope
{
    explicit PlayModeScope(bool playing) { SetWorldPlayingForTests(playing); }
    ~PlayModeScope() { SetWorldPlayingForTests(true); }
};
}

using namespace MaterialTestsDetail;

TEST_F(MaterialTest, ANodeKeepsItsRecordWhileTheMaterialChangesACopy)
{
    Shader* shader = MakeShader("Test/Gloss", {Property("_Gloss", kSerializedPropertyFloat, {0.5f})});
    Material* material = MaterialOf(shader);
    const int32_t gloss = ShaderPropertyID("_Gloss");

    SharedMaterialData* held = material->AcquireSharedData();
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(2, held->GetRefCount());
    material->SetFloat(gloss, 0.75f);
    EXPECT_NE(held, material->GetSharedData());
    EXPECT_EQ(0.5f, SheetFloat(*held, gloss));
    EXPECT_EQ(0.75f, SheetFloat(*material->GetSharedData(), gloss));
    // The node's reference is now the only one: releasing it frees the old record.
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();

    SharedMaterialData* again = material->AcquireSharedData();
    SharedMaterialData* copy = SharedMaterialData::CreateCopy(*again);
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_EQ(0.75f, SheetFloat(*copy, gloss));
    copy->Release();
    again->Release();
}

TEST_F(MaterialTest, TryAcquireRefusesARecordWhoseKeywordsJustChanged)
{
    Material* material = MaterialOf(MakeShader("Test/Plain", {}));
    material->EnableKeyword("FOG_LINEAR");
    EXPECT_FALSE(material->IsSharedDataReady());
    EXPECT_EQ(nullptr, material->TryAcquireSharedData());
    material->AcquireSharedData()->Release();
    SharedMaterialData* ready = material->TryAcquireSharedData();
    ASSERT_NE(nullptr, ready);
    EXPECT_TRUE(ready->keywords.IsEnabled(GetKeywordIndex("FOG_LINEAR")));
    ready->Release();
}

// Releasing main-thread resources wrote the built flag into a record render nodes still read.
TEST_F(MaterialTest, ReleasingResourcesLeavesAHeldRecordUntouched)
{
    Material* material = MaterialOf(MakeShader("Test/Plain", {}));
    SharedMaterialData* held = material->AcquireSharedData();
    material->ReleaseMainThreadResources();
    EXPECT_TRUE(held->IsBuilt());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(nullptr, material->GetSharedData());
    held->Release();
}

TEST_F(MaterialTest, DisablingAShaderRefreshesEveryMaterialWithoutTouchingHeldRecords)
{
    Shader* disabled = MakeShader("Test/Disabled", {});
    Material* material = MaterialOf(disabled);
    Material* other = MaterialOf(MakeShader("Test/Kept", {}));
    SharedMaterialData* held = material->AcquireSharedData();
    other->AcquireSharedData()->Release();
    ASSERT_FALSE(held->IsPassStateDirty());

    Shader::ScheduleDisable(disabled);
    Shader::ProcessScheduled();
    EXPECT_FALSE(held->IsPassStateDirty()) << "a record a node holds is never written";
    EXPECT_EQ(1, held->GetRefCount());
    ASSERT_NE(held, material->GetSharedData());
    for (Material* refreshed : {material, other})
        EXPECT_TRUE(refreshed->GetSharedData()->IsPassStateDirty());
    held->Release();
    // The next acquire takes fresh state keys.
    SharedMaterialData* again = material->AcquireSharedData();
    EXPECT_FALSE(again->IsPassStateDirty());
    again->Release();
}

TEST_F(MaterialTest, SettingAShaderResetsQueueAndRenderTypeButKeepsKeywordsAndSavedValues)
{
    Shader* first = MakeShader("Test/First", {Property("_Gloss", kSerializedPropertyFloat, {0.5f}),
                                                 Property("_Color", kSerializedPropertyColor, {1, 1, 1, 1})});
    Shader* second = MakeShader("Test/Second", {Property("_Color", kSerializedPropertyColor, {1, 1, 1, 1})});
    Material* material = MaterialOf(first);
    const int32_t gloss = ShaderPropertyID("_Gloss");
    const int32_t other = ShaderTagRegistry::GetID("OtherTag");
    material->SetCustomRenderQueue(3000);
    material->SetTagValue(kShaderTagRenderType, ShaderTagRegistry::GetID("Opaque"));
    material->SetTagValue(other, ShaderTagRegistry::GetID("Kept"));
    material->EnableKeyword("FOG_LINEAR");
    material->SetFloat(gloss, 0.9f);

    material->SetShader(second);
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(0, material->GetTagValue(kShaderTagRenderType));
    EXPECT_EQ(ShaderTagRegistry::GetID("Kept"), material->GetTagValue(other));
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_LINEAR"));
    EXPECT_STREQ("FOG_LINEAR", material->GetShaderKeywords().c_str());
    EXPECT_FALSE(material->HasProperty(gloss));

    // The value stayed saved and comes back with a shader that declares it.
    material->SetShader(first);
    EXPECT_EQ(0.9f, material->GetFloat(gloss));
}

TEST_F(MaterialTest, KeywordsChangeOnlyWhenTheirBitChangesAndReadSorted)
{
    Material* material = MaterialOf(MakeShader("Test/Plain", {}));
    material->EnableKeyword("FOG_LINEAR");
    material->AcquireSharedData()->Release();
    ASSERT_TRUE(material->IsSharedDataReady());
    material->EnableKeyword("FOG_LINEAR");
    EXPECT_TRUE(material->IsSharedDataReady());
    material->EnableKeyword("FOG_EXP");
    EXPECT_FALSE(material->IsSharedDataReady());
    EXPECT_STREQ("FOG_EXP FOG_LINEAR", material->GetShaderKeywords().c_str());

    material->SetShaderKeywords({core::string("B_KEY"), core::string("A_KEY")});
    EXPECT_STREQ("A_KEY B_KEY", material->GetShaderKeywords().c_str());
    EXPECT_FALSE(material->IsKeywordEnabled("FOG_EXP"));
    material->DisableKeyword("A_KEY");
    EXPECT_STREQ("B_KEY", material->GetShaderKeywords().c_str());
}

TEST_F(MaterialTest, RendererMaterialIsInstantiatedOnceAndWarnsOnlyOutsidePlayMode)
{
    Material* shared = MaterialOf(MakeShader("Test/Plain", {}));
    shared->SetName("Paint");
    Object* renderer = objects.Make<Shader>();
    const char* warning = "Instantiating material due to calling renderer.material during edit mode.";
    struct Case
    {
        bool playing;
        int expectedWarnings;
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.playing ? "playing" : "edit mode");
        PlayModeScope mode(c.playing);
        LogCapture log;
        Material* instance = Keep(Material::GetInstantiatedMaterial(shared, *renderer, false));
        ASSERT_NE(nullptr, instance);
        EXPECT_NE(shared, instance);
        EXPECT_STREQ("Paint (Instance)", instance->GetName());
        EXPECT_EQ(renderer->GetInstanceID(), instance->GetOwnerRendererID());
        EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *renderer, false));
        EXPECT_EQ(c.expectedWarnings, log.CountContaining(warning));
        EXPECT_EQ(instance->GetInstanceID(), instance->GetSharedData()->ownerInstanceID);
    }
}

TEST_F(MaterialTest, ActualQueueTakesZeroAsAnOverrideAndMinusOneAsTheShaders)
{
    Material* material = MaterialOf(MakeShader("Test/Plain", {}));
    const int32_t shaderQueue = material->GetShader()->GetParsedShader()->renderQueue;
    const struct
    {
        int32_t custom, expected;
    } cases[] = {{0, 0}, {-1, shaderQueue}, {2500, 2500}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.custom);
        material->SetCustomRenderQueue(c.custom);
        EXPECT_EQ(c.expected, material->GetActualRenderQueue());
    }
}

TEST_F(MaterialTest, ContentHashMatchesZlibOverTheSavedFields)
{
    Material* material = Keep(Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject));
    ASSERT_NE(nullptr, material);
    // The inputs of tools/fixtures/make_material_records.py: raw ids, keyword bits 3 and 135.
    KelvoPropertySheet& saved = material->GetSavedProperties();
    saved = KelvoPropertySheet();
    ShaderKeywordSet keywords;
    keywords.words[0] = 1u << 3;
    keywords.words[2] = 1u << 7;
    material->SetKeywordSet(ShaderKeywordSet());
    const uint32_t empty = material->ComputeCRC();
    material->SetKeywordSet(keywords);
    saved.m_TexEnvs[7] = KelvoTexEnv();
    saved.m_Floats[3] = 0.5f;
    saved.m_Floats[1] = 2.0f;
    saved.m_Colors[5] = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    const uint32_t base = material->ComputeCRC();
    material->SetMatrix(ShaderPropertyID("_AnyMatrix"), Matrix4x4f());
    EXPECT_EQ(base, material->ComputeCRC());
    saved.m_TexEnvs[7].m_Scale.x = 2.0f;
    EXPECT_EQ(MaterialFixture::RecordHash("crc_empty"), empty);
    EXPECT_EQ(MaterialFixture::RecordHash("crc_base"), base);
    EXPECT_EQ(MaterialFixture::RecordHash("crc_scaled"), material->ComputeCRC());
}

TEST_F(MaterialTest, ThePlaceholderIsMadeWhenGraphicsAreInitialised)
{
    Material::InitializeClass();
    GetGlobalCallbacks().graphicsInitialized.Invoke();
    Material* placeholder = Keep(Material::GetPlaceholderMaterial());
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(Material::kDefaultMaterialHideFlags, placeholder->GetHideFlags());
    EXPECT_TRUE(placeholder->GetSavedProperties().m_Floats.empty());
}

TEST_F(MaterialTest, TheDefaultMaterialFallsBackToTheErrorShaderWithoutAMapper)
{
    KelvoTesting::ScopedManager<ScriptMapper> noMapper(kManagerScriptMapper);
    StoreManagerInContext(kManagerScriptMapper, nullptr);
    Material* material = Keep(Material::GetDefaultMaterial());
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(ErrorShader(), material->GetShader());
    EXPECT_EQ(Material::kDefaultMaterialHideFlags, material->GetHideFlags());
    EXPECT_EQ(material, Material::GetDefaultMaterial());
    EXPECT_EQ(material, Material::GetDefaultRendererMaterial());
}
