// Custom render textures on the journal device: the zone arrays and draw commands, zone spaces,
// the second buffer, the dependency sets, the stored form, and the manager's frame rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <set>
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/TextureBlitter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace CustomRenderTextureTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;
using Zone = CustomRenderTexture::UpdateZoneInfo;

// The process manager for the test (made when the class hooks have not made one).
struct ManagerScope
{
    ManagerScope()
    {
        owned = GetCustomRenderTextureManager() == nullptr;
        CreateCustomRenderTextureManager();
    }
    ~ManagerScope()
    {
        if (owned)
            DestroyCustomRenderTextureManager();
    }
    CustomRenderTextureManager& manager() { return *GetCustomRenderTextureManager(); }
    bool owned;
};

CustomRenderTexture* MakeCustom(ObjectHolder& objects, int32_t width, int32_t height, int32_t dimension = 2,
    int32_t depth = 1, const char* name = "Custom")
{
    CustomRenderTexture* texture = objects.Make<CustomRenderTexture>();
    texture->SetName(name);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetDimension(dimension);
    texture->SetVolumeDepth(depth);
    return texture;
}

Zone MakeZone(float x, float y, float size, int32_t pass = -1, bool swap = false)
{
    Zone zone;
    zone.updateZoneCenter = Vector3f(x, y, 0.5f);
    zone.updateZoneSize = Vector3f(size, size, 1.0f);
    zone.passIndex = pass;
    zone.needSwap = swap;
    return zone;
}

std::vector<int32_t> Counts(const CustomRenderTexture& texture)
{
    std::vector<int32_t> counts;
    for (const CustomRenderTexture::UpdateCommand& command : texture.GetUpdateCommands())
        counts.push_back(command.zoneCount);
    return counts;
}

// Records initialisation blits.
struct RecordingBlitter : TextureBlitter
{
    void Blit(ShaderPassContext&, Texture*, RenderTexture*) override {}
    void BlitCubeFace(ShaderPassContext&, Texture*, RenderTexture*, int32_t) override {}
    void BlitWithMaterial(ShaderPassContext&, Texture* source, RenderTexture*, Material* material, int32_t face,
        int32_t slice) override
    {
        blits.push_back({source, material, face, slice});
    }
    struct Call
    {
        Texture* source;
        Material* material;
        int32_t face, slice;
    };
    std::vector<Call> blits;
};

// A material whose shader has one drawable pass (or a grab pass before it).
Material* MakeMaterial(ObjectHolder& objects, const char* name, bool grab = false)
{
    using namespace RuntimeShaderFixture;
    Shader* shader = objects.Make<Shader>();
    std::vector<SerializedPass> passes;
    if (grab)
        passes.push_back(GrabPass());
    passes.push_back(Pass("P"));
    shader->GetOrCreateParsedForm() = ParsedShader(name, {SubShaderOf(passes)});
    shader->OnAfterLoad(kAfterLoadFromFile);
    Material* material = Material::CreateFromShader(shader, 0);
    material->SetName(name);
    return material;
}

Vector4f VectorOf(Material& material, const char* name)
{
    const ShaderPropertySheet& sheet = material.GetProperties();
    const int32_t index = sheet.FindVector(ShaderPropertyID(name));
    return index >= 0 ? sheet.GetVector(index) : Vector4f(-1, -1, -1, -1);
}

std::vector<uint8_t> ZoneFixtureBytes()
{
    const std::string hex =
        KelvoTesting::ReadSourceTreeFile("Runtime/Graphics/Tests/fixtures/CustomRenderTextureZones.txt");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

int DrawCount(const JournalGfxDevice& device)
{
    int count = 0;
    for (const std::string& line : device.Journal())
        count += line.rfind("DrawNullGeometry ", 0) == 0;
    return count;
}
}
using namespace CustomRenderTextureTestsDetail;

TEST(CustomRenderTexture, WithoutZonesOneZoneCoversTheTexture)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 256, 128, kTexDimension3D, 8);
    texture->RebuildZonesIfDirty();
    ASSERT_EQ(1u, texture->GetZoneCenters().size());
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.0f), texture->GetZoneCenters()[0]);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 0.0f), texture->GetZoneSizesAndRotations()[0]);
    EXPECT_EQ(0u, texture->GetZonePrimitiveIDs()[0]);
    ASSERT_EQ(1u, texture->GetUpdateCommands().size());
    EXPECT_EQ(-1, texture->GetUpdateCommands()[0].passIndex);

    texture->SetUpdateZoneSpace(CustomRenderTexture::kZoneSpacePixel);
    texture->CheckConsistency();
    texture->RebuildZonesIfDirty();
    EXPECT_EQ(Vector4f(128.0f, 64.0f, 4.0f, 0.0f), texture->GetZoneCenters()[0]);
    EXPECT_EQ(Vector4f(256.0f, 128.0f, 8.0f, 0.0f), texture->GetZoneSizesAndRotations()[0]);
}

TEST(CustomRenderTexture, ZonesGroupIntoCommandsOfSixteenByPassAndSwap)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 64, 64);
    texture->SetShaderPass(2);
    const struct
    {
        const char* what;
        std::vector<Zone> zones;
        std::vector<int32_t> counts;
    } cases[] = {
        {"seventeen of one pass", std::vector<Zone>(17, MakeZone(0.5f, 0.5f, 0.1f, 1)), {16, 1}},
        {"-1 and the material's pass share",
            {MakeZone(0.5f, 0.5f, 0.1f, -1), MakeZone(0.5f, 0.5f, 0.1f, 2), MakeZone(0.5f, 0.5f, 0.1f, -1)}, {3}},
        {"another pass starts a command", {MakeZone(0.5f, 0.5f, 0.1f, 1), MakeZone(0.5f, 0.5f, 0.1f, 2)}, {1, 1}},
        {"a swap starts a command", {MakeZone(0.5f, 0.5f, 0.1f, 1), MakeZone(0.5f, 0.5f, 0.1f, 1, true),
            MakeZone(0.5f, 0.5f, 0.1f, 1)}, {1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        texture->SetUpdateZones(c.zones.data(), c.zones.size());
        texture->RebuildZonesIfDirty();
        EXPECT_EQ(c.counts, Counts(*texture));
    }
}

TEST(CustomRenderTexture, WrappedZonesRepeatAcrossTheEdges)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 64, 32);
    texture->SetWrapUpdateZones(true);
    const Zone zone = MakeZone(0.9f, 0.5f, 0.4f);
    texture->SetUpdateZones(&zone, 1);
    texture->RebuildZonesIfDirty();
    ASSERT_EQ(2u, texture->GetZoneCenters().size());
    EXPECT_NEAR(-0.1f, texture->GetZoneCenters()[1].x, 1e-6f);
    EXPECT_EQ(0.5f, texture->GetZoneCenters()[1].y);
    EXPECT_EQ(0u, texture->GetZonePrimitiveIDs()[1]);

    // In texel space the radius is taken from the size in texels: a 2 x 2 zone anywhere gets all
    // eight copies, a whole texture away.
    texture->SetUpdateZoneSpace(CustomRenderTexture::kZoneSpacePixel);
    texture->CheckConsistency();
    const Zone small = MakeZone(32.0f, 16.0f, 2.0f);
    texture->SetUpdateZones(&small, 1);
    texture->RebuildZonesIfDirty();
    ASSERT_EQ(9u, texture->GetZoneCenters().size());
    EXPECT_EQ(Vector4f(-32.0f, 16.0f, 0.5f, 0.0f), texture->GetZoneCenters()[1]);
    EXPECT_EQ(Vector4f(96.0f, 48.0f, 0.5f, 0.0f), texture->GetZoneCenters()[8]);
}

TEST(CustomRenderTexture, ConsistencyConvertsTheZoneSpaceAndClampsThePeriod)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 256, 128, kTexDimension3D, 4);
    const Zone zone = MakeZone(0.5f, 0.5f, 0.25f);
    texture->SetUpdateZones(&zone, 1);
    texture->SetUpdateZoneSpace(CustomRenderTexture::kZoneSpacePixel);
    texture->SetUpdatePeriod(-3.0f);
    texture->CheckConsistency();
    EXPECT_EQ(Vector3f(128.0f, 64.0f, 2.0f), texture->GetUpdateZones()[0].updateZoneCenter);
    EXPECT_EQ(Vector3f(64.0f, 32.0f, 4.0f), texture->GetUpdateZones()[0].updateZoneSize);
    EXPECT_EQ(CustomRenderTexture::kZoneSpacePixel, texture->GetCurrentUpdateZoneSpace());
    EXPECT_EQ(0.0f, texture->GetUpdatePeriod());
    texture->SetUpdateZoneSpace(CustomRenderTexture::kZoneSpaceNormalized);
    texture->CheckConsistency();
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), texture->GetUpdateZones()[0].updateZoneCenter);
}

TEST(CustomRenderTexture, InputsAndUsersStayMirroredAndCollectionStopsOnCycles)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* a = MakeCustom(objects, 8, 8);
    CustomRenderTexture* b = MakeCustom(objects, 8, 8);
    CustomRenderTexture* c = MakeCustom(objects, 8, 8);
    const int32_t ia = a->GetInstanceID(), ib = b->GetInstanceID(), ic = c->GetInstanceID();
    // c reads b, b reads a, a reads c: a cycle; c also reads itself through its material.
    a->SetInitializationTexture(c);
    b->SetInitializationTexture(a);
    c->SetInitializationTexture(b);
    for (CustomRenderTexture* t : {a, b, c})
        t->RefreshMaterialsAndDependencies();
    EXPECT_EQ(std::set<int32_t>{ic}, a->GetInputs());
    EXPECT_EQ(std::set<int32_t>{ib}, a->GetUsers());
    EXPECT_EQ(std::set<int32_t>({ia, ib}), c->CollectAllInputs());
    EXPECT_EQ(std::set<int32_t>({ib, ic}), a->CollectAllInputs());

    c->SetInitializationTexture(c); // its own texture: no edge
    c->RefreshMaterialsAndDependencies();
    EXPECT_TRUE(c->GetInputs().empty());
    EXPECT_TRUE(b->GetUsers().empty());
    EXPECT_EQ(std::set<int32_t>{ia}, b->GetInputs());
    EXPECT_EQ(std::set<int32_t>{ib}, a->GetUsers());

    // Clearing the users forgets the edges on both sides.
    a->ClearUsers();
    EXPECT_TRUE(b->GetInputs().empty());
    EXPECT_TRUE(a->GetUsers().empty());
}

TEST(CustomRenderTexture, AMaterialSamplingACustomTextureMakesAnEdgeButNotToItself)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* a = MakeCustom(objects, 8, 8);
    CustomRenderTexture* b = MakeCustom(objects, 8, 8);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    Material* material = MakeMaterial(objects, "Test/Reads");
    material->SetTexture(ShaderPropertyID("_Other"), a);
    material->SetTexture(ShaderPropertyID("_Self"), b);
    b->SetMaterial(material);
    b->RefreshMaterialsAndDependencies();
    EXPECT_EQ(std::set<int32_t>{a->GetInstanceID()}, b->GetInputs());
    EXPECT_EQ(std::set<int32_t>{b->GetInstanceID()}, a->GetUsers());
    Object::DestroyAndFree(material);
}

TEST(CustomRenderTexture, AResizedDoubleBufferedTextureGetsANewSecondBuffer)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 32, 32, kTexDimension2D, 1, "Ripples");
    texture->SetDoubleBuffered(true);
    texture->PrepareForUpdate(0.0f);
    RenderTexture* first = texture->GetSecondBuffer();
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("Ripples_2", first->GetName());
    EXPECT_EQ(61u, first->GetHideFlags());
    EXPECT_EQ(32, first->GetWidth());
    EXPECT_EQ(first, texture->GetUpdateTarget());
    const int32_t firstID = first->GetInstanceID();
    texture->PrepareForUpdate(0.0f);
    EXPECT_EQ(first, texture->GetSecondBuffer());

    texture->Release();
    texture->SetWidth(64);
    texture->PrepareForUpdate(0.0f);
    ASSERT_NE(nullptr, texture->GetSecondBuffer());
    EXPECT_NE(firstID, texture->GetSecondBuffer()->GetInstanceID());
    EXPECT_EQ(nullptr, Object::IDToPointer(firstID));
    EXPECT_EQ(64, texture->GetSecondBuffer()->GetWidth());
    EXPECT_TRUE(texture->CopySecondBufferToTexture());

    texture->SetDoubleBuffered(false);
    texture->PrepareForUpdate(0.0f);
    EXPECT_EQ(nullptr, texture->GetSecondBuffer());
    EXPECT_EQ(texture, texture->GetUpdateTarget());
}

TEST(CustomRenderTexture, StoredZonesAre36BytesEachFollowedByThePeriod)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 8, 8);
    const Zone zones[3] = {MakeZone(0.1f, 0.2f, 0.3f, 4, true), MakeZone(0.5f, 0.5f, 0.5f), MakeZone(1, 2, 3, 7)};
    texture->SetUpdateZones(zones, 3);
    texture->SetUpdatePeriod(2.5f);
    texture->SetWrapUpdateZones(true);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*texture);

    // The zone count, three 36-byte zones and the period, as Python's struct module packs them
    // (tools/fixtures/custom_render_texture_zones.py).
    const std::vector<uint8_t> expected = ZoneFixtureBytes();
    ASSERT_EQ(4u + 3u * 36u + 4u, expected.size());
    EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()));

    CustomRenderTexture* copy = MakeCustom(objects, 8, 8);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    ASSERT_EQ(3u, copy->GetUpdateZones().size());
    EXPECT_EQ(Vector3f(0.1f, 0.2f, 0.5f), copy->GetUpdateZones()[0].updateZoneCenter);
    EXPECT_EQ(4, copy->GetUpdateZones()[0].passIndex);
    EXPECT_TRUE(copy->GetUpdateZones()[0].needSwap);
    EXPECT_EQ(7, copy->GetUpdateZones()[2].passIndex);
    EXPECT_TRUE(copy->GetWrapUpdateZones());
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));

    texture->SetUpdateZones(zones, 0);
    CustomRenderTexture* empty = MakeCustom(objects, 8, 8);
    ASSERT_TRUE(ReadObjectFromBuffer(*empty, SettingsTests::WrittenBytes(*texture), kNoTransferFlags));
    EXPECT_TRUE(empty->GetUpdateZones().empty());
}

TEST(CustomRenderTexture, TheTypeTreeDescribesOneZoneAndMissingFieldsKeepTheirValues)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 8, 8);
    TypeTree tree;
    GenerateTypeTree(*texture, tree, kNoTransferFlags);
    const TypeTreeIterator element = tree.Root().FindByPath("m_UpdateZones.Array.data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("UpdateZoneInfo", element.Type());
    EXPECT_STREQ("Vector3f", element.FindByPath("updateZoneCenter").Type());
    EXPECT_STREQ("bool", element.FindByPath("needSwap").Type());
    EXPECT_STREQ("PPtr<Material>", tree.Root().FindByPath("m_InitMaterial").Type());
    EXPECT_STREQ("ColorRGBA", tree.Root().FindByPath("m_InitColor").Type());

    // Data of a plain render texture has none of the custom fields: they keep their values.
    RenderTexture* plain = objects.Make<RenderTexture>();
    plain->SetWidth(8);
    TypeTree plainTree;
    GenerateTypeTree(*plain, plainTree, kNoTransferFlags);
    CustomRenderTexture* read = MakeCustom(objects, 4, 4);
    read->SetUpdatePeriod(1.5f);
    ASSERT_TRUE(SafeReadObjectFromBuffer(*read, plainTree, SettingsTests::WrittenBytes(*plain)));
    EXPECT_FALSE(read->GetWrapUpdateZones());
    EXPECT_EQ(1.5f, read->GetUpdatePeriod());
    EXPECT_EQ(8, read->GetWidth());
}

TEST(CustomRenderTextureManager, OnDemandRequestsRunAsOftenAsAskedInTheNextFrame)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ManagerScope scope;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 8, 8);
    texture->SetUpdateMode(CustomRenderTexture::kModeOnDemand);
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    ASSERT_TRUE(scope.manager().IsRegistered(texture));
    scope.manager().Update(false, 1, 0.016f);
    EXPECT_EQ(0, texture->GetUpdateCount());
    texture->RequestUpdate(3);
    scope.manager().Update(false, 2, 0.016f);
    EXPECT_EQ(3, texture->GetUpdateCount());
    // Twice in one frame works once unless forced.
    texture->RequestUpdate(1);
    scope.manager().Update(false, 2, 0.016f);
    EXPECT_EQ(3, texture->GetUpdateCount());
    scope.manager().Update(true, 2, 0.016f);
    EXPECT_EQ(4, texture->GetUpdateCount());
}

TEST(CustomRenderTextureManager, ARealtimePeriodOfHalfASecondAt60FramesIsEvery30Frames)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ManagerScope scope;
    ObjectHolder objects;
    CustomRenderTexture* texture = MakeCustom(objects, 8, 8);
    texture->SetUpdateMode(CustomRenderTexture::kModeRealtime);
    texture->SetUpdatePeriod(0.5f);
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    std::vector<int32_t> updateFrames;
    for (int32_t frame = 1; frame <= 181; ++frame)
    {
        const int32_t before = texture->GetUpdateCount();
        scope.manager().Update(false, frame, 1.0f / 60.0f);
        if (texture->GetUpdateCount() != before)
            updateFrames.push_back(frame);
    }
    ASSERT_GE(updateFrames.size(), 5u);
    for (size_t i = 1; i < updateFrames.size(); ++i)
    {
        const int32_t gap = updateFrames[i] - updateFrames[i - 1];
        EXPECT_TRUE(gap == 30 || gap == 31) << gap;
    }
}

TEST(CustomRenderTextureManager, DependentTexturesUpdateAfterTheirInputs)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ManagerScope scope;
    ObjectHolder objects;
    CustomRenderTexture* a = MakeCustom(objects, 8, 8);
    CustomRenderTexture* b = MakeCustom(objects, 8, 8);
    CustomRenderTexture* c = MakeCustom(objects, 8, 8);
    c->SetInitializationTexture(b); // c reads b reads a
    b->SetInitializationTexture(a);
    std::vector<CustomRenderTexture*> list = {c, b, a, c};
    for (CustomRenderTexture* t : {a, b, c})
        t->RefreshMaterialsAndDependencies();
    CustomRenderTextureManager::SortByDependencies(list);
    EXPECT_EQ((std::vector<CustomRenderTexture*>{a, b, c, c}), list);
    // A cycle sorts without looping and keeps every entry.
    a->SetInitializationTexture(c);
    a->RefreshMaterialsAndDependencies();
    CustomRenderTextureManager::SortByDependencies(list);
    EXPECT_EQ(4u, list.size());
}

TEST(CustomRenderTextureManager, CubeFaceMaskAndVolumeZonesChooseWhatIsDrawn)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ManagerScope scope;
    ObjectHolder objects;
    Material* material = MakeMaterial(objects, "Test/Update");
    CustomRenderTexture* cube = MakeCustom(objects, 8, 8, kTexDimensionCube);
    cube->SetMaterial(material);
    cube->SetCubemapFaceMask(0x3);
    cube->SetUpdateMode(CustomRenderTexture::kModeOnDemand);
    cube->OnAfterLoad(kAfterLoadCreatedByCode);
    scope.manager().Update(false, 1, 0.0f);
    device.ClearJournal();
    cube->RequestUpdate(1);
    scope.manager().Update(false, 2, 0.0f);
    EXPECT_EQ(2, DrawCount(device));
    EXPECT_EQ(1.0f, VectorOf(*material, "_CustomRenderTextureInfo").w); // faces 0 and 1

    // Zones past a volume's slices are clamped to the volume.
    CustomRenderTexture* volume = MakeCustom(objects, 8, 8, kTexDimension3D, 4);
    const struct
    {
        float centerZ, sizeZ;
        int32_t first, end;
    } cases[] = {{0.5f, 0.5f, 1, 3}, {0.5f, 4.0f, 0, 4}, {-2.0f, 1.0f, 0, 0}, {1.5f, 0.5f, 4, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.centerZ);
        Zone zone = MakeZone(0.5f, 0.5f, 1.0f);
        zone.updateZoneCenter.z = c.centerZ;
        zone.updateZoneSize.z = c.sizeZ;
        volume->SetUpdateZones(&zone, 1);
        int32_t first = -1, end = -1;
        CustomRenderTextureManager::GetUpdateSliceRange(*volume, first, end);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.end, end);
    }
    Object::DestroyAndFree(material);
}

TEST(CustomRenderTextureManager, InitialisationClearsBlitsTheTextureOrDrawsTheMaterial)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ManagerScope scope;
    ObjectHolder objects;
    RecordingBlitter blitter;
    BlitterScope installed(&blitter);
    Texture2D* picture = MakeNumbered(objects, 8, 8, false);
    Material* initMaterial = MakeMaterial(objects, "Test/Init");
    CustomRenderTexture* cleared = MakeCustom(objects, 8, 8);
    CustomRenderTexture* copied = MakeCustom(objects, 8, 8);
    CustomRenderTexture* drawn = MakeCustom(objects, 16, 8);
    copied->SetInitializationTexture(picture);
    copied->SetInitColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    drawn->SetInitSource(CustomRenderTexture::kInitFromMaterial);
    drawn->SetInitializationMaterial(initMaterial);
    for (CustomRenderTexture* t : {cleared, copied, drawn})
    {
        t->SetInitializationMode(CustomRenderTexture::kModeOnLoad);
        t->SetUpdateMode(CustomRenderTexture::kModeOnDemand);
        t->OnAfterLoad(kAfterLoadCreatedByCode);
    }
    scope.manager().Update(false, 1, 0.0f);
    EXPECT_EQ(1, device.Count("Clear 1"));
    ASSERT_EQ(2u, blitter.blits.size());
    EXPECT_EQ(picture, blitter.blits[0].source);
    EXPECT_EQ(scope.manager().GetCopyMaterial(), blitter.blits[0].material);
    if (Material* copy = scope.manager().GetCopyMaterial())
    {
        EXPECT_EQ(picture, copy->GetTexture(ShaderPropertyID("_MainTex")));
        EXPECT_EQ(0.25f, copy->GetColor(ShaderPropertyID("_Color")).g);
    }
    EXPECT_EQ(initMaterial, blitter.blits[1].material);
    EXPECT_EQ(Vector4f(16, 8, 1, 0), VectorOf(*initMaterial, "_CustomRenderTextureInfo"));
    // OnLoad initialises once.
    scope.manager().Update(false, 2, 0.0f);
    EXPECT_EQ(2u, blitter.blits.size());
    Object::DestroyAndFree(initMaterial);
}

TEST(CustomRenderTextureManager, AGrabPassMaterialIsRefusedWithItsMessage)
{
    RenderTextureTests::JournalTargets targets;
    [[maybe_unused]] JournalGfxDevice& device = targets.device;
    ManagerScope scope;
    ObjectHolder objects;
    Material* material = MakeMaterial(objects, "Grabbing", true);
    CustomRenderTexture* texture = MakeCustom(objects, 8, 8, kTexDimension2D, 1, "Water");
    texture->SetMaterial(material);
    LogCapture log;
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    EXPECT_EQ(1, log.CountContaining("Material Grabbing used in Custom Render Texture Water uses Grab Pass which is "
                                     "not allowed with Custom Render Texture. Texture will not be rendered."));
    EXPECT_FALSE(scope.manager().IsRegistered(texture));
    Object::DestroyAndFree(material);
}
