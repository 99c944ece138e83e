#include <gtest/gtest.h>

#include <math.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Graphics/SkinnedMeshRendererManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace SkinnedMeshRendererManagerTestsDetail
{
using KelvoTesting::GameObjectWorld;

// The skinned renderer as the manager sees it; its main-thread update counts its calls.
class RendererDouble final : public ISkinnedMeshRenderer
{
public:
    explicit RendererDouble(Transform& transform) : transform(transform) {}

    int32_t GetSkinnedSlot() const override { return slot; }
    void SetSkinnedSlot(int32_t s) override { slot = s; }
    const dynamic_array<PPtr<Transform>>& GetBones() const override { return bones; }
    Transform* GetRootBoneTransform() const override { return rootBone; }
    Transform& GetRendererTransform() const override { return transform; }
    bool GetUpdateWhenOffscreen() const override { return updateWhenOffscreen; }
    bool GetSkinnedMotionVectors() const override { return motionVectors; }
    AABB GetLocalAABB() const override { return localAABB; }
    bool IsExcludedFromPreparation() const override { return false; }
    bool HasMesh() const override { return hasMesh; }
    bool HasCloth() const override { return hasCloth; }
    int32_t GetBindposeCount() const override { return bindposeCount; }
    int32_t GetMeshBonesPerVertex() const override { return meshBonesPerVertex; }
    int32_t GetBonesPerVertexInUse() const override { return bonesInUse; }
    const MinMaxAABB* GetBoneBounds(int32_t count) const override
    {
        return boneBounds.size() == static_cast<size_t>(count) && count > 0 ? boneBounds.data() : nullptr;
    }
    SkinnedTransformInfo& GetTransformInfo() override { return info; }
    int32_t GetBoundsNodeIndex() const override { return boundsNode; }
    void SwapSkinnedVertexBuffers() override { ++swaps; }
    void UpdateTransformInfo() override
    {
        ++mainThreadUpdates;
        info.worldMatrix = transform.GetLocalToWorldMatrix();
        info.worldAABB = TransformAABB(localAABB, info.worldMatrix);
    }
    void UpdateCloth() override { ++clothUpdates; }

    void SetBones(const std::vector<Transform*>& list)
    {
        bones.clear();
        for (Transform* t : list)
            bones.push_back(PPtr<Transform>(t));
    }

    Transform& transform;
    int32_t slot = -1;
    dynamic_array<PPtr<Transform>> bones;
    Transform* rootBone = nullptr;
    bool updateWhenOffscreen = false;
    bool motionVectors = false;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    bool hasMesh = true;
    bool hasCloth = false;
    int32_t bindposeCount = 0;
    int32_t meshBonesPerVertex = 4;
    int32_t bonesInUse = 4;
    std::vector<MinMaxAABB> boneBounds;
    SkinnedTransformInfo info;
    int32_t boundsNode = -1;
    int swaps = 0;
    int mainThreadUpdates = 0;
    int clothUpdates = 0;
};

class SkinnedMeshRendererManagerTests : public ::testing::Test, public ISkinnedRendererModule
{
protected:
    void SetUp() override
    {
        world = std::make_unique<GameObjectWorld>();
        SetSkinnedRendererModule(this);
        manager = std::make_unique<SkinnedMeshRendererManager>();
        SetSkinnedMeshRendererManagerInstance(manager.get());
        typeSystem = GetTransformChangeDispatch().RegisterSystem("SkinnedMeshRenderer", 15);
        manager->SetRendererTypeSystems(1ull << typeSystem);
    }
    void TearDown() override
    {
        SetSkinnedMeshRendererManagerInstance(nullptr);
        manager.reset();
        renderers.clear();
        SetSkinnedRendererModule(nullptr);
        GetTransformChangeDispatch().UnregisterSystem(typeSystem);
        world.reset();
    }

    // ---- the module
    ISkinnedMeshRenderer* FindSkinnedRenderer(Transform& transform) const override
    {
        auto found = byTransform.find(&transform);
        return found != byTransform.end() ? found->second : nullptr;
    }
    bool GetLegacyClampBlendShapeWeights() const override { return legacyClamp; }
    int32_t GetFrameCount() const override { return frame; }
    void WriteSceneBounds(int32_t node, const AABB& bounds) override { sceneBounds[static_cast<size_t>(node)] = bounds; }
    bool RequestAnimatorSkinMatrices(ISkinnedMeshRenderer&, Matrix4x4f* out, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            out[i].SetTranslate(Vector3f(static_cast<float>(i), 0, 0));
        return true;
    }
    void SkinRenderers(ISkinnedMeshRenderer* const* list, int32_t count, bool) override
    {
        skinned.assign(list, list + count);
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        return world->CreateGameObject(name, parent != nullptr ? &T(*parent) : nullptr, true);
    }
    static Transform& T(GameObject& g) { return GameObjectWorld::TransformOf(g); }

    RendererDouble& MakeRenderer(GameObject& owner)
    {
        renderers.push_back(std::make_unique<RendererDouble>(T(owner)));
        RendererDouble& r = *renderers.back();
        byTransform[&T(owner)] = &r;
        Transform& t = T(owner);
        const TransformAccess access = t.GetTransformAccess();
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, static_cast<int32_t>(access.index), typeSystem, true);
        return r;
    }

    // The renderer update pass for the skinned type, in its order.
    void RunUpdate()
    {
        ++frame;
        manager->BeforeUpdate();
        SkinnedMeshRendererManager::JobData* data = manager->CreateJobData(kMemTempJobAlloc);
        GetTransformChangeDispatch().CollectChanges(1ull << typeSystem, &SkinnedMeshRendererManager::UpdateChangedBatch, data);
        manager->FinishUpdate(data, kMemTempJobAlloc);
    }

    std::unique_ptr<GameObjectWorld> world;
    std::unique_ptr<SkinnedMeshRendererManager> manager;
    std::vector<std::unique_ptr<RendererDouble>> renderers;
    std::map<Transform*, ISkinnedMeshRenderer*> byTransform;
    int32_t typeSystem = -1;
    bool legacyClamp = false;
    int32_t frame = 0;
    std::vector<AABB> sceneBounds = std::vector<AABB>(64);
    std::vector<ISkinnedMeshRenderer*> skinned;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

// The reference union: every corner of every non-empty box through its bone's world matrix.
MinMaxAABB ReferenceBoneBounds(const std::vector<Transform*>& bones, const std::vector<MinMaxAABB>& boxes)
{
    MinMaxAABB out;
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (boxes[i].IsEmpty())
            continue;
        const Matrix4x4f m = bones[i]->GetLocalToWorldMatrix();
        for (int k = 0; k < 8; ++k)
        {
            const Vector3f corner((k & 1) ? boxes[i].m_Max.x : boxes[i].m_Min.x, (k & 2) ? boxes[i].m_Max.y : boxes[i].m_Min.y,
                (k & 4) ? boxes[i].m_Max.z : boxes[i].m_Min.z);
            out.Encapsulate(m.MultiplyPoint3(corner));
        }
    }
    return out;
}
}

using namespace SkinnedMeshRendererManagerTestsDetail;

// ---- slots

TEST_F(SkinnedMeshRendererManagerTests, SlotsAreTakenInvalidAndFreedToMinusOne)
{
    GameObject& g = Make("skin");
    RendererDouble& r = MakeRenderer(g);
    manager->AddRenderer(r);
    ASSERT_LE(0, r.slot);
    EXPECT_FALSE(manager->IsValid(r));
    EXPECT_EQ(1u, manager->GetInvalidCount());
    manager->RemoveRenderer(r);
    EXPECT_EQ(-1, r.slot);
    EXPECT_EQ(0u, manager->GetInvalidCount());
}

TEST_F(SkinnedMeshRendererManagerTests, NeedsUpdateHoldsExactlyRootBoneVisibleOrOffscreenSlots)
{
    GameObject& g = Make("skin");
    GameObject& bone = Make("bone", &g);
    RendererDouble& r = MakeRenderer(g);
    manager->AddRenderer(r);
    const uint32_t slot = static_cast<uint32_t>(r.slot);
    struct Case
    {
        const char* step;
        bool rootBone, visible, offscreen;
        bool expected;
    } cases[] = {
        {"nothing", false, false, false, false},
        {"visible", false, true, false, true},
        {"visible and offscreen", false, true, true, true},
        {"offscreen", false, false, true, true},
        {"root bone only", true, false, false, true},
        {"nothing again", false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        r.rootBone = c.rootBone ? &T(bone) : nullptr;
        manager->InvalidateRenderer(r); // a root bone change invalidates
        manager->SetVisible(r, c.visible);
        r.updateWhenOffscreen = c.offscreen;
        manager->RefreshRenderer(r);
        EXPECT_EQ(c.expected, manager->IsInNeedsUpdateSet(slot));
        EXPECT_EQ(c.expected ? 1u : 0u, manager->GetNeedsUpdateCount());
    }
}

// ---- preparation

TEST_F(SkinnedMeshRendererManagerTests, PreparationOrdersNodesParentsFirstAndKeysOnTheLowestCommonAncestor)
{
    GameObject& top = Make("top");
    GameObject& skin = Make("skin", &top);
    GameObject& hips = Make("hips", &top);
    GameObject& spine = Make("spine", &hips);
    GameObject& head = Make("head", &spine);
    GameObject& leg = Make("leg", &hips);
    RendererDouble& r = MakeRenderer(skin);
    r.rootBone = &T(spine);
    r.SetBones({&T(head), nullptr, &T(leg), &T(spine)});
    manager->AddRenderer(r);
    RunUpdate();
    ASSERT_TRUE(manager->IsValid(r));
    const SkinnedBoneHierarchy& d = *manager->GetDescription(r);
    EXPECT_EQ(hips.GetInstanceID(), d.rootKey);
    EXPECT_EQ(4u, d.boneCount);
    // Virtual root, top, hips, spine, head, leg.
    ASSERT_EQ(6u, d.nodeCount);
    for (uint32_t i = 1; i < d.nodeCount; ++i)
        EXPECT_LT(d.nodeParents[i], i) << "node " << i;
    EXPECT_EQ(0u, d.nodeParents[1]);
    EXPECT_EQ(0u, d.boneNodes[1]); // the missing bone
    EXPECT_EQ(T(head).GetTransformAccessNoSync().index, d.nodeEntries[d.boneNodes[0]]);
    EXPECT_EQ(T(spine).GetTransformAccessNoSync().index, d.nodeEntries[d.boneNodes[3]]);
    EXPECT_TRUE(d.anyBoneResolved);
    EXPECT_TRUE(d.unscaledRoot);
    EXPECT_TRUE(d.multiBoneWeights);
    EXPECT_EQ(T(spine).GetTransformAccessNoSync().index, d.rootBoneIndex);
}

TEST_F(SkinnedMeshRendererManagerTests, BonesElsewhereKeepTheSlotInvalidAndOnTheMainThreadPath)
{
    GameObject& skin = Make("skin");
    GameObject& own = Make("own", &skin);
    GameObject& other = Make("other tree");
    struct Case
    {
        const char* name;
        Transform* bone;
        Transform* rootBone;
    } cases[] = {
        {"bone in another tree", &T(other), nullptr},
        {"root bone in another tree", &T(own), &T(other)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderers.clear();
        byTransform.clear();
        RendererDouble& r = MakeRenderer(skin);
        r.SetBones({c.bone});
        r.rootBone = c.rootBone;
        manager->AddRenderer(r);
        manager->SetVisible(r, true);
        RunUpdate();
        EXPECT_FALSE(manager->IsValid(r));
        EXPECT_EQ(1, r.mainThreadUpdates);
        RunUpdate(); // retried, still invalid; pending but invalid goes the main-thread way
        EXPECT_FALSE(manager->IsValid(r));
        EXPECT_EQ(2, r.mainThreadUpdates);
        manager->RemoveRenderer(r);
    }
}

// ---- bounds

TEST_F(SkinnedMeshRendererManagerTests, VisibleRendererGetsNewBoundsWhenOnlyItsBonesMove)
{
    GameObject& skin = Make("skin");
    GameObject& bone = Make("bone", &skin);
    GameObject& tip = Make("tip", &bone);
    RendererDouble& r = MakeRenderer(skin);
    r.updateWhenOffscreen = true;
    r.boundsNode = 3;
    r.SetBones({&T(bone), &T(tip)});
    r.boneBounds = {MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0.5f, 2, 0.5f))};
    manager->AddRenderer(r);
    manager->SetVisible(r, true);
    RunUpdate();
    ASSERT_TRUE(manager->IsValid(r));

    T(tip).SetLocalPosition(Vector3f(5, 0, 0));
    T(bone).SetLocalRotation(Quaternionf(0, 0, 0.38268343f, 0.9238795f));
    RunUpdate();
    const MinMaxAABB expected = ReferenceBoneBounds({&T(bone), &T(tip)}, r.boneBounds);
    ExpectNear(expected.GetCenter(), r.info.worldAABB.m_Center, 1e-4f);
    ExpectNear(expected.GetExtent(), r.info.worldAABB.m_Extent, 1e-4f);
    EXPECT_EQ(r.info.worldAABB, sceneBounds[3]);
    EXPECT_EQ(0, r.mainThreadUpdates);
}

TEST_F(SkinnedMeshRendererManagerTests, InvisibleRendererWithoutRootBoneUpdatesOnlyWhenItsOwnTransformMoves)
{
    GameObject& skin = Make("skin");
    GameObject& bone = Make("bone", &skin);
    RendererDouble& r = MakeRenderer(skin);
    r.SetBones({&T(bone)});
    manager->AddRenderer(r);
    RunUpdate();
    const int32_t stamp = r.info.frameStamp;
    T(bone).SetLocalPosition(Vector3f(3, 0, 0));
    RunUpdate();
    EXPECT_EQ(stamp, r.info.frameStamp);
    T(skin).SetLocalPosition(Vector3f(0, 2, 0));
    RunUpdate();
    EXPECT_EQ(frame, r.info.frameStamp);
    ExpectNear(Vector3f(0, 2, 0), r.info.worldAABB.m_Center, 1e-6f);
    ExpectNear(Vector3f(1, 1, 1), r.info.worldAABB.m_Extent, 1e-6f);
}

TEST_F(SkinnedMeshRendererManagerTests, EmptyBoneBoxesAreIgnoredAndNoBoxFallsBackToTheLocalBounds)
{
    GameObject& skin = Make("skin");
    GameObject& a = Make("a", &skin);
    GameObject& b = Make("b", &skin);
    T(a).SetLocalPosition(Vector3f(10, 0, 0));
    T(b).SetLocalPosition(Vector3f(-10, 0, 0));
    const MinMaxAABB empty;
    struct Case
    {
        const char* name;
        std::vector<MinMaxAABB> boxes;
        Vector3f center, extent;
    } cases[] = {
        {"one empty", {MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), empty}, Vector3f(10, 0, 0), Vector3f(1, 1, 1)},
        // Before: the inverted union turned the bounds into NaN.
        {"all empty", {empty, empty}, Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderers.clear();
        byTransform.clear();
        RendererDouble& r = MakeRenderer(skin);
        r.updateWhenOffscreen = true;
        r.SetBones({&T(a), &T(b)});
        r.boneBounds = c.boxes;
        manager->AddRenderer(r);
        RunUpdate();
        RunUpdate();
        ASSERT_TRUE(manager->IsValid(r));
        ExpectNear(c.center, r.info.worldAABB.m_Center, 1e-5f);
        ExpectNear(c.extent, r.info.worldAABB.m_Extent, 1e-5f);
        EXPECT_TRUE(r.info.localAABB.IsFinite());
        manager->RemoveRenderer(r);
    }
}

TEST_F(SkinnedMeshRendererManagerTests, LocalBoundsGoBackIntoTheRootBoneFrameEvenForZeroScale)
{
    GameObject& skin = Make("skin");
    GameObject& root = Make("root", &skin);
    GameObject& bone = Make("bone", &root);
    T(root).SetLocalPosition(Vector3f(1, 2, 3));
    T(root).SetLocalRotation(Quaternionf(0, 0.38268343f, 0, 0.9238795f));
    T(bone).SetLocalPosition(Vector3f(0, 4, 0));
    RendererDouble& r = MakeRenderer(skin);
    r.updateWhenOffscreen = true;
    r.rootBone = &T(root);
    r.SetBones({&T(bone)});
    r.boneBounds = {MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1))};
    manager->AddRenderer(r);
    RunUpdate();
    RunUpdate();
    ASSERT_TRUE(manager->IsValid(r));
    // The bone box sits 4 above the root, in the root's own frame.
    ExpectNear(Vector3f(0, 4, 0), r.info.localAABB.m_Center, 1e-3f);

    T(root).SetLocalScale(Vector3f(0, 1, 1)); // singular: the pseudo-inverse is used
    RunUpdate();
    EXPECT_TRUE(r.info.localAABB.IsFinite());
    EXPECT_TRUE(r.info.worldAABB.IsFinite());
}

TEST_F(SkinnedMeshRendererManagerTests, StoredMatrixAndTypeFollowUnscaledRootAndBoneWeights)
{
    GameObject& skin = Make("skin");
    GameObject& root = Make("root", &skin);
    T(root).SetLocalScale(Vector3f(2, 2, 2));
    T(root).SetLocalPosition(Vector3f(1, 0, 0));
    struct Case
    {
        const char* name;
        int32_t meshBones;
        int32_t bonesInUse;
        bool scaledMatrix;
        int32_t type;
    } cases[] = {
        {"skinned mesh: rotation and position only", 4, 4, false, kNonUniformScaleTransform},
        {"unskinned mesh, one weight: the full matrix", 0, 1, true, kUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderers.clear();
        byTransform.clear();
        RendererDouble& r = MakeRenderer(skin);
        r.rootBone = &T(root);
        r.SetBones({&T(root)});
        r.meshBonesPerVertex = c.meshBones;
        r.bonesInUse = c.bonesInUse;
        manager->AddRenderer(r);
        RunUpdate();
        RunUpdate();
        ASSERT_TRUE(manager->IsValid(r));
        EXPECT_EQ(c.type, r.info.transformType);
        ExpectMatrixNear(c.scaledMatrix ? T(root).GetLocalToWorldMatrix() : T(root).GetLocalToWorldMatrixNoScale(), r.info.worldMatrix, 1e-5f);
        manager->RemoveRenderer(r);
    }
}

// ---- transform information stamps

TEST_F(SkinnedMeshRendererManagerTests, MarkTransformInfoUpdatedSavesThePreviousMatrixOncePerFrame)
{
    GameObject& skin = Make("skin");
    RendererDouble& r = MakeRenderer(skin);
    Matrix4x4f saved, current;
    saved.SetTranslate(Vector3f(1, 0, 0));
    current.SetTranslate(Vector3f(2, 0, 0));
    r.info.worldMatrix = current;
    SkinnedMeshRendererManager::MarkTransformInfoUpdated(r, 5, saved);
    EXPECT_EQ(current.GetPosition(), r.info.previousWorldMatrix.GetPosition()); // never updated before
    EXPECT_EQ(5, r.info.frameStamp);
    EXPECT_EQ(0, r.swaps);
    r.motionVectors = true;
    SkinnedMeshRendererManager::MarkTransformInfoUpdated(r, 5, current);
    EXPECT_EQ(0, r.swaps); // same frame: nothing
    SkinnedMeshRendererManager::MarkTransformInfoUpdated(r, 6, saved);
    EXPECT_EQ(saved.GetPosition(), r.info.previousWorldMatrix.GetPosition());
    EXPECT_EQ(1, r.swaps);
}

// ---- invalidation

TEST_F(SkinnedMeshRendererManagerTests, ReparentingTheCommonAncestorInvalidatesEveryRendererKeyedOnIt)
{
    GameObject& scene = Make("scene");
    GameObject& character = Make("character", &scene);
    GameObject& hips = Make("hips", &character);
    GameObject& bone = Make("bone", &hips);
    GameObject& body = Make("body", &character);
    GameObject& cloak = Make("cloak", &character);
    GameObject& elsewhere = Make("elsewhere", &scene);
    RendererDouble& first = MakeRenderer(body);
    RendererDouble& second = MakeRenderer(cloak);
    first.SetBones({&T(hips), &T(bone)});
    second.SetBones({&T(bone), &T(hips)});
    first.rootBone = &T(hips);
    second.rootBone = &T(hips);
    manager->AddRenderer(first);
    manager->AddRenderer(second);
    RunUpdate();
    ASSERT_TRUE(manager->IsValid(first));
    ASSERT_TRUE(manager->IsValid(second));

    T(hips).SetParent(&T(elsewhere), true);
    EXPECT_FALSE(manager->IsValid(first));
    EXPECT_FALSE(manager->IsValid(second));
    T(hips).SetParent(&T(character), true);
    RunUpdate();
    EXPECT_TRUE(manager->IsValid(first));
    EXPECT_TRUE(manager->IsValid(second));
}

TEST_F(SkinnedMeshRendererManagerTests, TheRootKeepsItsInterestUntilTheLastRendererSharingItLeaves)
{
    GameObject& character = Make("character");
    GameObject& hips = Make("hips", &character);
    GameObject& body = Make("body", &character);
    GameObject& cloak = Make("cloak", &character);
    RendererDouble& first = MakeRenderer(body);
    RendererDouble& second = MakeRenderer(cloak);
    first.SetBones({&T(hips)});
    second.SetBones({&T(hips)});
    manager->AddRenderer(first);
    manager->AddRenderer(second);
    RunUpdate();
    ASSERT_TRUE(manager->IsValid(first) && manager->IsValid(second));
    // Without a root bone the search starts at the renderer: the character holds both.
    EXPECT_EQ(character.GetInstanceID(), manager->GetDescription(first)->rootKey);
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    const TransformAccess root = T(character).GetTransformAccess();
    EXPECT_TRUE(dispatch.IsSystemInterested(*root.hierarchy, root.index, SkinnedMeshRendererManager::GetRootSystem()));
    manager->RemoveRenderer(first);
    EXPECT_TRUE(dispatch.IsSystemInterested(*root.hierarchy, root.index, SkinnedMeshRendererManager::GetRootSystem()));
    manager->RemoveRenderer(second);
    EXPECT_FALSE(dispatch.IsSystemInterested(*root.hierarchy, root.index, SkinnedMeshRendererManager::GetRootSystem()));
    const TransformAccess own = T(cloak).GetTransformAccess();
    EXPECT_FALSE(dispatch.IsSystemInterested(*own.hierarchy, own.index, SkinnedMeshRendererManager::GetRendererSystem()));
}

// ---- matrices

TEST_F(SkinnedMeshRendererManagerTests, BoneAndSkinMatricesMatchTheTransformsPreparedOrNot)
{
    GameObject& skin = Make("skin");
    GameObject& a = Make("a", &skin);
    GameObject& b = Make("b", &a);
    T(a).SetLocalPosition(Vector3f(1, 2, 3));
    T(a).SetLocalRotation(Quaternionf(0.1f, 0.2f, 0.3f, 0.9273618f));
    T(b).SetLocalScale(Vector3f(2, 1, 0.5f));
    T(b).SetLocalPosition(Vector3f(0, 1, 0));
    RendererDouble& r = MakeRenderer(skin);
    r.SetBones({&T(a), nullptr, &T(b)});
    Matrix4x4f root, bind[3];
    root.SetTranslate(Vector3f(0, 0, -1));
    bind[0].SetScale(Vector3f(1, 2, 3));
    bind[2].SetTranslate(Vector3f(4, 0, 0));
    for (bool prepared : {false, true})
    {
        SCOPED_TRACE(prepared ? "prepared" : "unregistered");
        if (prepared)
        {
            manager->AddRenderer(r);
            RunUpdate();
            ASSERT_TRUE(manager->IsValid(r));
        }
        Matrix4x4f bones[3];
        ASSERT_TRUE(manager->CalculateBoneMatrices(r, bones, 3));
        ExpectMatrixNear(T(a).GetLocalToWorldMatrix(), bones[0], 1e-5f);
        ExpectMatrixNear(Matrix4x4f(), bones[1], 0.0f);
        ExpectMatrixNear(T(b).GetLocalToWorldMatrix(), bones[2], 1e-5f);

        Matrix4x4f skinMatrices[3];
        ASSERT_TRUE(manager->CalculateSkinMatrices(r, root, bind, skinMatrices, 3));
        for (int i = 0; i < 3; ++i)
        {
            Matrix4x4f rootBone, expected;
            MultiplyMatrices4x4(root, bones[i], rootBone);
            MultiplyMatrices4x4(rootBone, bind[i], expected);
            ExpectMatrixNear(expected, skinMatrices[i], 1e-4f);
        }
        Matrix4x4f tooMany[4];
        EXPECT_FALSE(manager->CalculateBoneMatrices(r, tooMany, 4));
        EXPECT_FALSE(manager->CalculateSkinMatrices(r, root, bind, tooMany, 4));
    }
}

TEST_F(SkinnedMeshRendererManagerTests, AnimatorDrivenMatricesComeFromTheModuleIntoAlignedMemoryOnly)
{
    GameObject& skin = Make("skin");
    RendererDouble& r = MakeRenderer(skin);
    r.bindposeCount = 2; // no bone transforms: animator driven
    manager->AddRenderer(r);
    alignas(16) char storage[sizeof(Matrix4x4f) * 2 + 16];
    Matrix4x4f* aligned = reinterpret_cast<Matrix4x4f*>(storage);
    {
        LogCapture log;
        ASSERT_TRUE(manager->CalculateBoneMatrices(r, aligned, 2));
        EXPECT_EQ(1.0f, aligned[1].GetPosition().x);
        EXPECT_TRUE(log.Messages().empty());
    }
    LogCapture log;
    EXPECT_FALSE(manager->CalculateBoneMatrices(r, reinterpret_cast<Matrix4x4f*>(storage + 4), 2));
    EXPECT_EQ(std::vector<std::string>{"Skin matrices must be 16-byte aligned"}, log.Messages());
}

// ---- jobs

TEST_F(SkinnedMeshRendererManagerTests, WorkerCountsGiveIdenticalResultsInWholeHierarchyBatches)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<std::vector<Transform*>> boneSets;
    for (int tree = 0; tree < 20; ++tree)
    {
        GameObject& skin = Make("skin");
        std::vector<Transform*> bones;
        GameObject* parent = &skin;
        for (int i = 0; i < 6; ++i)
        {
            GameObject& bone = Make("bone", i % 3 == 0 ? &skin : parent);
            T(bone).SetLocalPosition(Vector3f(value(random), value(random), value(random)));
            bones.push_back(&T(bone));
            parent = &bone;
        }
        RendererDouble& r = MakeRenderer(skin);
        r.updateWhenOffscreen = true;
        r.SetBones(bones);
        r.boneBounds.assign(6, MinMaxAABB(Vector3f(-0.1f, -0.1f, -0.1f), Vector3f(0.1f, 0.1f, 0.1f)));
        manager->AddRenderer(r);
        boneSets.push_back(bones);
    }
    std::vector<std::vector<AABB>> results;
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        const int previous = SetJobQueueWorkerCount(workers);
        for (size_t t = 0; t < boneSets.size(); ++t)
            boneSets[t][2]->SetLocalPosition(Vector3f(0, 0, 0));
        RunUpdate();
        for (size_t t = 0; t < boneSets.size(); ++t)
            boneSets[t][2]->SetLocalPosition(Vector3f(static_cast<float>(t), 0.5f, 0));
        RunUpdate();
        EXPECT_GE(SkinnedMeshRendererManager::kMaxJobRows, manager->GetLastBatchCount());
        EXPECT_LT(0, manager->GetLastBatchCount());
        std::vector<AABB> bounds;
        for (auto& r : renderers)
        {
            bounds.push_back(r->info.worldAABB);
            EXPECT_EQ(0, r->mainThreadUpdates);
        }
        results.push_back(bounds);
        SetJobQueueWorkerCount(previous);
    }
    ASSERT_EQ(2u, results.size());
    for (size_t i = 0; i < results[0].size(); ++i)
        EXPECT_EQ(results[0][i], results[1][i]) << "renderer " << i;
    // And they are the boxes through the bones' world matrices.
    const MinMaxAABB expected = ReferenceBoneBounds(boneSets[3], renderers[3]->boneBounds);
    ExpectNear(expected.GetCenter(), results[1][3].m_Center, 1e-4f);
    ExpectNear(expected.GetExtent(), results[1][3].m_Extent, 1e-4f);
}

// Fault pinned: the main-thread list had room for the invalid slots only, but jobs also
// append renderers that are not registered at all.
TEST_F(SkinnedMeshRendererManagerTests, UnregisteredRenderersReportedByJobsAllFitTheMainThreadList)
{
    for (int i = 0; i < 40; ++i)
    {
        GameObject& g = Make("unregistered");
        MakeRenderer(g);
        T(g).SetLocalPosition(Vector3f(1, 0, 0));
    }
    GameObject& plain = Make("no renderer");
    const TransformAccess access = T(plain).GetTransformAccess();
    GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, typeSystem, true);
    T(plain).SetLocalPosition(Vector3f(2, 0, 0));
    RunUpdate();
    for (auto& r : renderers)
        EXPECT_EQ(1, r->mainThreadUpdates);
}

// ---- skinning lists

TEST_F(SkinnedMeshRendererManagerTests, CollectRenderersToSkinListsSlotsInOrderByClothAndSetsTheWeightRange)
{
    GameObject& g = Make("owner");
    RendererDouble& plain = MakeRenderer(Make("plain"));
    RendererDouble& cloth = MakeRenderer(Make("cloth"));
    RendererDouble& hidden = MakeRenderer(g);
    RendererDouble& offscreen = MakeRenderer(Make("offscreen"));
    cloth.hasCloth = true;
    offscreen.updateWhenOffscreen = true;
    for (RendererDouble* r : {&plain, &cloth, &hidden, &offscreen})
        manager->AddRenderer(*r);
    manager->SetVisible(plain, true);
    manager->SetVisible(cloth, true);

    legacyClamp = true;
    dynamic_array<ISkinnedMeshRenderer*> out;
    manager->CollectRenderersToSkin(true, &out);
    EXPECT_EQ((std::vector<ISkinnedMeshRenderer*>{&plain, &offscreen}), skinned);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(0.0f, manager->GetBlendShapeWeightRange()[0]);
    EXPECT_EQ(1.0f, manager->GetBlendShapeWeightRange()[1]);

    legacyClamp = false;
    manager->CollectRenderersToSkin(false, nullptr);
    EXPECT_EQ(std::vector<ISkinnedMeshRenderer*>{&cloth}, skinned);
    EXPECT_EQ(-INFINITY, manager->GetBlendShapeWeightRange()[0]);
    EXPECT_EQ(INFINITY, manager->GetBlendShapeWeightRange()[1]);

    dynamic_array<ISkinnedMeshRenderer*> clothList;
    manager->CollectClothRenderers(clothList);
    ASSERT_EQ(1u, clothList.size());
    EXPECT_EQ(1, cloth.clothUpdates);
}

TEST_F(SkinnedMeshRendererManagerTests, TheRendererTypeTableRunsTheSkinnedTypeThroughItsOwnSystem)
{
    // The renderer as the table sees it.
    struct TableMember final : IRendererTypeMember
    {
        explicit TableMember(Transform& t) : transform(t) {}
        int32_t GetRendererTypeIndex() const override { return kRendererSkinnedMesh; }
        Transform& GetRendererTransform() const override { return transform; }
        int32_t GetRendererSceneHandle() const override { return 0; }
        Transform& transform;
    };
    RendererTypeCallbacks table(GetTransformChangeDispatch());
    ASSERT_TRUE(manager->RegisterRendererType(table));
    EXPECT_EQ(1ull << table.GetSystem(kRendererSkinnedMesh), manager->GetRendererTypeSystems());
    {
        LogCapture log;
        EXPECT_FALSE(manager->RegisterRendererType(table));
        EXPECT_EQ(std::vector<std::string>{"Renderer type SkinnedMeshRenderer is already registered"}, log.Messages());
    }

    GameObject& skin = Make("skin");
    GameObject& bone = Make("bone", &skin);
    RendererDouble& r = MakeRenderer(skin);
    r.SetBones({&T(bone)});
    manager->AddRenderer(r);
    TableMember member(T(skin));
    table.AddRenderer(member);

    T(skin).SetLocalPosition(Vector3f(0, 2, 0));
    ++frame;
    manager->BeforeUpdate();
    table.ProcessAllChanges(nullptr);
    EXPECT_EQ(frame, r.info.frameStamp);
    ExpectNear(Vector3f(0, 2, 0), r.info.worldAABB.m_Center, 1e-6f);

    T(skin).SetLocalPosition(Vector3f(0, 5, 0));
    ++frame;
    EXPECT_FALSE(table.IsUpToDate(member));
    table.UpdateSingleRenderer(member, nullptr);
    EXPECT_EQ(frame, r.info.frameStamp);
    ExpectNear(Vector3f(0, 5, 0), r.info.worldAABB.m_Center, 1e-6f);
}
