#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/BillboardAsset.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Tests/LODBillboardTestSupport.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/JobSystem.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeTransfer.h"

// Inside the support namespace: its fixture and helpers need no qualification.
namespace LODBillboardTests
{

uint32_t ParseHex(const std::string& text) { return uint32_t(std::stoul(text, nullptr, 16)); }

float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A LOD group as version 1 stored it: per-LOD fade modes in "LODStruct50" records.
struct StoredLODStruct50
{
    float screenRelativeHeight = 0.5f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.25f;
    dynamic_array<LODRenderer> renderers{kMemTempAlloc};
    static const char* GetTypeString() { return "LODStruct50"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers", kAlignBytesFlag);
    }
};

struct StoredVersion1Group
{
    float size = 3.0f;
    int32_t fadeMode = 0;
    dynamic_array<StoredLODStruct50> lods{kMemTempAlloc};
    static const char* GetTypeString() { return "LODGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(fadeMode, "m_FadeMode");
        transfer.Transfer(lods, "m_LODs", kAlignBytesFlag);
    }
};

class LODGroupTests : public LODWorldTest
{
protected:
    MeshRenderer& MakeRenderer(const char* name) { return world->AddComponent<MeshRenderer>(MakeObject(name)); }

    static void AddRenderer(LODGroup& group, uint32_t lod, Renderer& renderer)
    {
        group.GetLODsForEditing()[lod].renderers.push_back(LODRenderer{PPtr<Renderer>(&renderer)});
    }

    SceneNode& NodeOf(Renderer& renderer) { return GetRendererScene().GetNode(renderer.GetSceneHandle()); }
};

// ---- selection

TEST_F(LODGroupTests, SelectionMatchesTheNumpyTable)
{
    int32_t camera = 1;
    for (const ValueLine& line : ReadValueLines("select"))
    {
        const std::vector<double>& v = line.in;
        SCOPED_TRACE(camera);
        const uint32_t count = uint32_t(v[8]);
        std::vector<float> heights;
        for (uint32_t i = 0; i < count; ++i)
            heights.push_back(float(v[9 + i]));
        LODGroup& group = MakeGroup("group", heights);
        for (uint32_t i = 0; i < count; ++i)
            group.GetLODsForEditing()[i].fadeTransitionWidth = float(v[9 + count + i]);
        group.SetSize(float(v[5]));
        group.SetFadeMode(int32_t(v[6]));
        group.SetAnimateCrossFading(v[7] != 0);
        group.UpdateRecord();
        ASSERT_NE(0u, group.GetGroupIndex());
        manager->SetLODBias(float(v[3]));
        manager->SetMaximumLODLevel(int32_t(v[4]));
        LODParameters parameters;
        parameters.isOrthographic = v[0] != 0;
        parameters.fieldOfView = float(v[1]);
        parameters.orthoSize = float(v[2]);
        const size_t at = 9 + 2 * count;
        parameters.cameraPosition = Vector3f(float(v[at]), float(v[at + 1]), float(v[at + 2]));
        const LODMaskResult result = Select(camera++, parameters);
        const uint32_t index = group.GetGroupIndex();
        ASSERT_LT(index, result.count);
        EXPECT_EQ(std::stoi(line.out[0]), int(result.masks[index]));
        EXPECT_NEAR(std::stod(line.out[1]), result.fades[index], 1e-5);
        const LODSelectionRecord& record = manager->GetRecord(index);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t expected = ParseHex(line.out[2 + i]);
            if (expected != 0 && (expected & 0x80000000u) == 0)
                EXPECT_NEAR(BitsToFloat(expected), BitsToFloat(record.fadeParameters[i]), 1e-6f) << i;
            else
                EXPECT_EQ(expected, record.fadeParameters[i]) << i;
        }
        world->DestroyGameObject(group.GetGameObject());
        manager->SetMaximumLODLevel(0);
    }
}

TEST_F(LODGroupTests, AnAnimatedCrossFadeMovesByTheDeltaTimeOverTheDuration)
{
    LODGroup& group = MakeGroup("group", {0.5f, 0.2f});
    group.SetFadeMode(kLODFadeCrossFade);
    group.SetAnimateCrossFading(true);
    group.UpdateRecord();
    EXPECT_EQ(LODGroupManager::kFadeAnimated, manager->GetRecord(1).fadeParameters[0]);
    EXPECT_EQ(LODGroupManager::kFadeAnimatedBothWays, manager->GetRecord(1).fadeParameters[1]);
    LODParameters far;
    far.cameraPosition = Vector3f(0, 0, -3); // relative 3.46: LOD 1
    LODParameters near;
    near.cameraPosition = Vector3f(0, 0, -1); // relative 1.15: LOD 0
    LODMaskResult result = Select(7, far, 0.1f);
    EXPECT_EQ(2, result.masks[1]);
    struct Step
    {
        int mask;
        float fade;
    };
    const Step toNear[] = {{3, 0.0f}, {3, 0.2f}, {3, 0.4f}, {3, 0.6f}, {3, 0.8f}, {1, 0.0f}, {1, 0.0f}};
    for (const Step& step : toNear)
    {
        result = Select(7, near, 0.1f);
        EXPECT_EQ(step.mask, result.masks[1]);
        EXPECT_NEAR(step.fade, result.fades[1], 1e-5f);
    }
    // Back to LOD 1: it has the both-ways marker, so the fade runs from 1 down (in float steps of
    // 0.2 it is 3e-8 after five, so the switch comes one refresh later).
    const Step toFar[] = {{3, 1.0f}, {3, 0.8f}, {3, 0.6f}, {3, 0.4f}, {3, 0.2f}, {3, 0.0f}, {2, 0.0f}};
    for (const Step& step : toFar)
    {
        result = Select(7, far, 0.1f);
        EXPECT_EQ(step.mask, result.masks[1]);
        EXPECT_NEAR(step.fade, result.fades[1], 1e-5f);
    }
}

TEST_F(LODGroupTests, TheLastAnimatedLODFadesToAndFromCulled)
{
    LODGroup& group = MakeGroup("group", {0.5f});
    group.SetFadeMode(kLODFadeCrossFade);
    group.SetAnimateCrossFading(true);
    group.UpdateRecord();
    LODParameters near;
    near.cameraPosition = Vector3f(0, 0, -1);
    LODParameters culled;
    culled.cameraPosition = Vector3f(0, 0, -10);
    EXPECT_EQ(1, Select(3, near, 0.25f).masks[1]);
    const float outFades[] = {1.0f, 0.5f, 0.0f};
    const int outMasks[] = {3, 3, 2};
    for (int i = 0; i < 3; ++i)
    {
        const LODMaskResult result = Select(3, culled, 0.25f);
        EXPECT_EQ(outMasks[i], result.masks[1]) << i;
        EXPECT_NEAR(outFades[i], result.fades[1], 1e-6f) << i;
    }
    const float inFades[] = {0.0f, 0.5f, 0.0f};
    const int inMasks[] = {3, 3, 1};
    for (int i = 0; i < 3; ++i)
    {
        const LODMaskResult result = Select(3, near, 0.25f);
        EXPECT_EQ(inMasks[i], result.masks[1]) << i;
        EXPECT_NEAR(inFades[i], result.fades[1], 1e-6f) << i;
    }
    // Without time passing there is no animation: straight to culled.
    EXPECT_EQ(2, Select(3, culled, 0.0f).masks[1]);
}

TEST_F(LODGroupTests, CameraDataIsRefreshedOncePerMillisecondPurgedWhenStaleAndRemovedByCamera)
{
    LODGroup& group = MakeGroup("group", {0.6f, 0.3f, 0.1f});
    LODParameters near;
    near.cameraPosition = Vector3f(0, 0, -1);
    LODParameters far;
    far.cameraPosition = Vector3f(0, 0, -2);
    const uint32_t index = group.GetGroupIndex();
    EXPECT_EQ(1, Select(1, near).masks[index]);
    clock.now += 0.0005;
    EXPECT_EQ(1, manager->CalculateLODMasks(1, far, 0.0f).masks[index]) << "computed already this frame";
    clock.now += 0.001;
    EXPECT_EQ(2, manager->CalculateLODMasks(1, far, 0.0f).masks[index]);

    Select(2, near);
    ASSERT_EQ(2u, manager->GetCameraDataCount());
    clock.now += 0.4;
    Select(2, near); // camera 2 stays fresh
    clock.now += 0.2;
    manager->PurgeCameraLODData();
    ASSERT_EQ(1u, manager->GetCameraDataCount());
    manager->RemoveCameraLODData(2);
    EXPECT_EQ(0u, manager->GetCameraDataCount());
}

TEST_F(LODGroupTests, CalculateLODFadeMatchesTheNumpyTable)
{
    for (const ValueLine& line : ReadValueLines("lodfade"))
    {
        SCOPED_TRACE(std::to_string(line.in[0]) + " " + std::to_string(line.in[1]) + " " + std::to_string(line.in[2]));
        EXPECT_NEAR(std::stod(line.out[0]), CalculateLODFade(uint8_t(line.in[0]), uint8_t(line.in[1]), float(line.in[2])), 1e-7);
    }
}

// ---- groups and renderers

TEST_F(LODGroupTests, RegistrationClaimsRenderersInTheirSceneEntries)
{
    MeshRenderer& both = MakeRenderer("both");
    MeshRenderer& second = MakeRenderer("second");
    ASSERT_TRUE(both.IsInScene());
    int32_t groupIndex = 0;
    uint8_t mask = 0xFF;
    both.GetLODInfo(groupIndex, mask);
    EXPECT_EQ(-1, groupIndex);
    EXPECT_EQ(0, mask);
    NodeOf(both).flags |= SceneNode::kHasWillRenderObject; // one of the top four bits
    NodeOf(both).lodDataIndex = 5;

    LODGroup& first = MakeGroup("first", {0.6f, 0.3f});
    LODGroup& filler = MakeGroup("filler", {0.5f});
    world->DestroyGameObject(first.GetGameObject()); // filler now sits in record 1
    ASSERT_EQ(1u, filler.GetGroupIndex());
    LODGroup& group = MakeGroup("group", {0.6f, 0.3f});
    ASSERT_EQ(2u, group.GetGroupIndex());
    AddRenderer(group, 0, both);
    AddRenderer(group, 1, both);
    AddRenderer(group, 1, second);
    group.UpdateRecord();
    EXPECT_EQ(&group, both.GetLODGroup());
    EXPECT_EQ(2u, group.GetClaimedRendererCount());
    EXPECT_EQ(2u, NodeOf(both).flags & SceneNode::kLODGroupMask);
    EXPECT_NE(0u, NodeOf(both).flags & SceneNode::kHasWillRenderObject);
    EXPECT_EQ(0, NodeOf(both).lodDataIndex);
    EXPECT_EQ(3, NodeOf(both).lodMask);
    EXPECT_EQ(2, NodeOf(second).lodMask);
    both.GetLODInfo(groupIndex, mask);
    EXPECT_EQ(2, groupIndex);
    EXPECT_EQ(3, mask);

    LogCapture log;
    LODGroup& other = MakeGroup("other", {0.4f});
    AddRenderer(other, 0, second);
    other.UpdateRecord();
    EXPECT_TRUE(log.Contains("Renderer 'second' is registered with more than one LODGroup ('other' and 'group')."));
    EXPECT_EQ(&group, second.GetLODGroup());
    EXPECT_EQ(2, NodeOf(second).lodMask);
    EXPECT_EQ(0u, other.GetClaimedRendererCount());

    group.SetEnabled(false);
    EXPECT_EQ(0u, group.GetGroupIndex());
    EXPECT_EQ(nullptr, both.GetLODGroup());
    EXPECT_EQ(0u, NodeOf(both).flags & SceneNode::kLODGroupMask);
    EXPECT_EQ(0, NodeOf(both).lodMask);
    group.SetEnabled(true);
    EXPECT_NE(0u, group.GetGroupIndex());
    group.GetGameObject().SetActive(false);
    EXPECT_EQ(0u, group.GetGroupIndex());
    group.OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(0u, group.GetGroupIndex()) << "an inactive object's group stays unregistered";
    group.GetGameObject().SetActive(true);
    group.OnAfterLoad(kAfterLoadFromFile);
    EXPECT_NE(0u, group.GetGroupIndex());
}

TEST_F(LODGroupTests, RemovingAGroupMovesTheLastRecordWithItsRenderersAndCameraEntries)
{
    LODGroup& a = MakeGroup("a", {0.6f});
    LODGroup& b = MakeGroup("b", {0.6f, 0.3f});
    LODGroup& c = MakeGroup("c", {0.6f, 0.3f, 0.1f});
    MeshRenderer& renderer = MakeRenderer("r");
    AddRenderer(c, 2, renderer);
    c.UpdateRecord();
    ASSERT_EQ(3u, c.GetGroupIndex());
    LODParameters parameters;
    parameters.cameraPosition = Vector3f(0, 0, -5); // relative 5.8: c shows LOD 2, the others are culled
    const LODMaskResult before = Select(4, parameters);
    ASSERT_EQ(4u, before.count);
    EXPECT_EQ(4, before.masks[3]);
    world->DestroyGameObject(a.GetGameObject());
    EXPECT_EQ(1u, c.GetGroupIndex());
    EXPECT_EQ(2u, b.GetGroupIndex());
    EXPECT_EQ(3u, manager->GetRecordCount());
    EXPECT_EQ(&c, manager->GetRecord(1).group);
    EXPECT_EQ(1u, NodeOf(renderer).flags & SceneNode::kLODGroupMask);
    clock.now += 0.0001; // within the frame: the arrays as they were moved
    const LODMaskResult after = manager->CalculateLODMasks(4, parameters, 0.0f);
    ASSERT_EQ(3u, after.count);
    EXPECT_EQ(4, after.masks[1]);
}

TEST_F(LODGroupTests, ACrossFadeOnTheEighthLODWithRenderersIsRefusedWithAWarning)
{
    std::vector<float> heights;
    for (int i = 0; i < 8; ++i)
        heights.push_back(0.8f / float(i + 1));
    LODGroup& group = MakeGroup("eight", heights);
    for (LOD& lod : group.GetLODsForEditing())
        lod.fadeTransitionWidth = 0.2f;
    group.SetFadeMode(kLODFadeCrossFade);
    group.UpdateRecord();
    EXPECT_EQ(0u, manager->GetRecord(group.GetGroupIndex()).fadeParameters[7]);
    {
        LogCapture log;
        group.UpdateRecord();
        EXPECT_FALSE(log.Contains("Cross-fading")) << "LOD 7 lists no renderer";
    }
    MeshRenderer& renderer = MakeRenderer("last");
    AddRenderer(group, 7, renderer);
    LogCapture log;
    group.UpdateRecord();
    EXPECT_TRUE(log.Contains("Cross-fading from LOD7 to Culled is disabled."));
    EXPECT_NE(0u, manager->GetRecord(group.GetGroupIndex()).fadeParameters[6]);
}

TEST_F(LODGroupTests, MoreThanEightLODsNeverFillPastTheRecord)
{
    // Registration used to fill one distance and fade parameter per LOD into 8-entry arrays.
    std::vector<float> heights;
    for (int i = 0; i < 11; ++i)
        heights.push_back(0.9f / float(i + 1));
    LODGroup& group = MakeGroup("eleven", heights);
    const LODSelectionRecord& record = manager->GetRecord(group.GetGroupIndex());
    EXPECT_EQ(8u, record.lodCount);
    EXPECT_FLOAT_EQ(8.0f / 0.9f, record.distances[7]);
    group.CheckConsistency();
    EXPECT_EQ(8u, group.GetLODCount());
}

TEST_F(LODGroupTests, AFullManagerRefusesANewGroupWithAWarning)
{
    MeshRenderer& renderer = MakeRenderer("r");
    manager->SetMaxRecordCountForTests(manager->GetRecordCount());
    LogCapture log;
    GameObject& gameObject = MakeObject("refused");
    LODGroup& group = world->AddComponent<LODGroup>(gameObject);
    group.GetLODsForEditing().resize_initialized(1);
    group.GetLODsForEditing()[0].screenRelativeHeight = 0.5f;
    AddRenderer(group, 0, renderer);
    group.OnAfterLoad(kAfterLoadFromFile);
    EXPECT_TRUE(log.Contains("Reaching maximum allowed number of LODGroups. Skipping."));
    EXPECT_EQ(0u, group.GetGroupIndex());
    EXPECT_EQ(nullptr, renderer.GetLODGroup());
}

// ---- transforms and bounds

TEST_F(LODGroupTests, MovingAndScalingTheGroupUpdateItsRecord)
{
    LODGroup& group = MakeGroup("group", {0.5f, 0.25f});
    group.SetLocalReferencePoint(Vector3f(1, 0, 0));
    group.UpdateRecord();
    const uint32_t index = group.GetGroupIndex();
    Transform& transform = TransformOf(group.GetGameObject());
    manager->UpdateTransforms();
    for (int workers : {0, 3})
    {
        SCOPED_TRACE(workers);
        const int previous = SetJobQueueWorkerCount(workers);
        transform.SetLocalPosition(Vector3f(2.0f + float(workers), 3, 4));
        manager->UpdateTransforms();
        SetJobQueueWorkerCount(previous);
        const Vector3f point = manager->GetRecord(index).worldReferencePoint;
        EXPECT_FLOAT_EQ(3.0f + float(workers), point.x);
        EXPECT_FLOAT_EQ(3.0f, point.y);
        EXPECT_FLOAT_EQ(4.0f, point.z);
        EXPECT_FLOAT_EQ(2.0f, manager->GetRecord(index).distances[0]);
    }
    transform.SetLocalScale(Vector3f(1, -3, 2));
    manager->UpdateTransforms();
    const LODSelectionRecord& record = manager->GetRecord(index);
    EXPECT_FLOAT_EQ(3.0f, record.worldSize);
    EXPECT_FLOAT_EQ(6.0f, record.distances[0]);
    EXPECT_FLOAT_EQ(12.0f, record.cullDistance);
    EXPECT_FLOAT_EQ(5.0f + 1.0f, record.worldReferencePoint.x);
}

TEST_F(LODGroupTests, LocalBoundsMatchNumpysEightCornerTransform)
{
    const std::vector<ValueLine> lines = ReadValueLines("bounds");
    ASSERT_EQ(2u, lines.size());
    // Case 1: a billboard's box (width 2, height 4, bottom 1); case 2: a mesh's box.
    for (size_t c = 0; c < lines.size(); ++c)
    {
        SCOPED_TRACE(c);
        const std::vector<double>& v = lines[c].in;
        auto vec = [&v](size_t at) { return Vector3f(float(v[at]), float(v[at + 1]), float(v[at + 2])); };
        auto quat = [&v](size_t at) { return Quaternionf(float(v[at]), float(v[at + 1]), float(v[at + 2]), float(v[at + 3])); };
        LODGroup& group = MakeGroup("group", {0.5f, 0.2f});
        Transform& groupTransform = TransformOf(group.GetGameObject());
        groupTransform.SetPosition(vec(0));
        groupTransform.SetRotation(quat(3));
        groupTransform.SetLocalScale(vec(7));
        GameObject& rendererObject = MakeObject("renderer");
        Transform& rendererTransform = TransformOf(rendererObject);
        rendererTransform.SetPosition(vec(10));
        rendererTransform.SetRotation(quat(13));
        rendererTransform.SetLocalScale(vec(17));
        const Vector3f centre = vec(20), extent = vec(23);
        Renderer* renderer;
        if (c == 0)
        {
            BillboardAsset* asset = objects.Make<BillboardAsset>();
            BillboardData& data = asset->GetDataForEditing();
            data.width = 2 * extent.x;
            data.height = 2 * extent.y;
            data.bottom = centre.y - extent.y;
            BillboardRenderer& billboard = world->AddComponent<BillboardRenderer>(rendererObject);
            billboard.SetBillboard(asset->GetInstanceID());
            renderer = &billboard;
        }
        else
        {
            Mesh* mesh = objects.Make<Mesh>();
            const Vector3f low = centre - extent, high = centre + extent;
            const float positions[9] = {low.x, low.y, low.z, high.x, high.y, high.z, high.x, high.y, high.z};
            mesh->SetVertices(positions, 3);
            mesh->SetSubMeshCount(1, false);
            const uint32_t indices[3] = {0, 1, 2};
            ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
            world->AddComponent<MeshFilter>(rendererObject).SetSharedMesh(mesh->GetInstanceID());
            renderer = &world->AddComponent<MeshRenderer>(rendererObject);
        }
        // A renderer with neither a mesh nor a billboard comes first: it adds nothing (it used
        // to add the box of the renderer examined before it).
        MeshRenderer& empty = MakeRenderer("empty");
        AddRenderer(group, 0, empty);
        AddRenderer(group, 1, *renderer);
        MinMaxAABB bounds;
        group.CalculateLocalBounds(bounds);
        ASSERT_FALSE(bounds.IsEmpty());
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(std::stod(lines[c].out[size_t(axis)]), bounds.m_Min[axis], 2e-4) << axis;
            EXPECT_NEAR(std::stod(lines[c].out[size_t(3 + axis)]), bounds.m_Max[axis], 2e-4) << axis;
        }
    }
}

// ---- stored form

TEST_F(LODGroupTests, TheStoredFormRoundTripsInBinaryAndTypeTreeForm)
{
    MeshRenderer& renderer = MakeRenderer("r");
    LODGroup& source = MakeGroup("source", {0.7f, 0.2f});
    source.SetLocalReferencePoint(Vector3f(1, 2, 3));
    source.SetSize(4.5f);
    source.SetFadeMode(kLODFadeBandFade);
    source.SetAnimateCrossFading(true);
    source.SetLastLODIsBillboard(true);
    source.GetLODsForEditing()[1].fadeTransitionWidth = 0.3f;
    AddRenderer(source, 1, renderer);

    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferFlags);
    std::vector<std::string> fields;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        if (it.GetNode().m_Level == 1)
            fields.push_back(std::string(it.Name()) + " " + it.Type());
    }
    const std::vector<std::string> expected = {"m_GameObject PPtr<GameObject>", "m_LocalReferencePoint Vector3f",
        "m_Size float", "m_FadeMode int", "m_AnimateCrossFading bool", "m_LastLODIsBillboard bool", "m_LODs vector",
        "m_Enabled bool"};
    EXPECT_EQ(expected, fields);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);

    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(source, kOmitGameObjectLink);
    TypeTree withoutLink;
    GenerateTypeTree(source, withoutLink, kOmitGameObjectLink);
    for (int form = 0; form < 2; ++form)
    {
        SCOPED_TRACE(form == 0 ? "binary" : "type tree");
        LODGroup& copy = MakeGroup("copy", {}, false);
        copy.SetEnabled(false);
        ASSERT_TRUE(form == 0 ? ReadObjectFromBuffer(copy, bytes, kOmitGameObjectLink)
                              : SafeReadObjectFromBuffer(copy, withoutLink, bytes, kOmitGameObjectLink));
        EXPECT_TRUE(copy.GetEnabled());
        EXPECT_EQ(Vector3f(1, 2, 3), copy.GetLocalReferencePoint());
        EXPECT_EQ(4.5f, copy.GetSize());
        EXPECT_EQ(int32_t(kLODFadeBandFade), copy.GetFadeMode());
        EXPECT_TRUE(copy.GetAnimateCrossFading());
        EXPECT_TRUE(copy.GetLastLODIsBillboard());
        ASSERT_EQ(2u, copy.GetLODCount());
        EXPECT_EQ(0.3f, copy.GetFadeTransitionWidth(1));
        ASSERT_EQ(1u, copy.GetRendererEntryCount(1));
        EXPECT_EQ(renderer.GetInstanceID(), copy.GetLODs()[1].renderers[0].renderer.GetInstanceID());
        SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(copy, kOmitGameObjectLink));
    }
}

TEST_F(LODGroupTests, VersionOneRecordsConvertTheirFadeModes)
{
    struct Case
    {
        int32_t storedMode;
        int32_t expected;
    };
    const Case cases[] = {{1, kLODFadeBandFade}, {2, kLODFadeCrossFade}, {0, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.storedMode);
        LODGroup& group = MakeGroup("old", {}, false);
        StoredVersion1Group stored;
        stored.fadeMode = 7; // what the group reads when the first record's mode says nothing
        stored.lods.resize_initialized(2);
        stored.lods[0].fadeMode = c.storedMode;
        stored.lods[1].screenRelativeHeight = 0.125f;
        stored.lods[1].renderers.push_back(LODRenderer{PPtr<Renderer>(1234)});
        ASSERT_TRUE(SafeReadObjectFromValue(stored, group));
        EXPECT_EQ(c.expected, group.GetFadeMode());
        EXPECT_EQ(3.0f, group.GetSize());
        ASSERT_EQ(2u, group.GetLODCount());
        EXPECT_EQ(0.25f, group.GetFadeTransitionWidth(0));
        EXPECT_EQ(0.125f, group.GetScreenRelativeHeight(1));
        ASSERT_EQ(1u, group.GetRendererEntryCount(1));
        EXPECT_EQ(1234, group.GetLODs()[1].renderers[0].renderer.GetInstanceID());
    }
}
}
