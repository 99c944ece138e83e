#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <tuple>
#include <vector>
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

namespace TransformChangeDispatchTestsDetail
{
using namespace TransformTestSupport;

class TransformChangeDispatchTests : public TransformTestBase
{
protected:
    // Systems registered on the engine's dispatch for the test; unregistered afterwards.
    int32_t Register(const char* name, uint32_t kinds)
    {
        const int32_t system = GetTransformChangeDispatch().RegisterSystem(name, kinds);
        EXPECT_NE(-1, system);
        m_Systems.push_back(system);
        return system;
    }
    void TearDown() override
    {
        for (int32_t& system : m_Systems)
            GetTransformChangeDispatch().UnregisterSystem(system);
        TransformTestBase::TearDown();
    }

private:
    std::vector<int32_t> m_Systems;
};

// A transform whose class is RectTransform, as far as the type tests go.
class TestRectTransform : public Transform
{
public:
    TestRectTransform(MemLabelId label, CreationMode mode) : Transform(label, mode) {}
    const RTTI& GetTypeDescriptor() const override { return GetEngineClassType(kClassIDRectTransform); }

protected:
    ~TestRectTransform() override = default;
};

// The fake game objects' component lists.
std::map<const Transform*, std::vector<const RTTI*>> g_Components;

void FakeComponentTypes(const Transform& transform, dynamic_array<const RTTI*>& out)
{
    auto it = g_Components.find(&transform);
    if (it == g_Components.end())
        return;
    for (const RTTI* type : it->second)
        out.push_back(type);
}

struct Collected
{
    int ordinal; // which hierarchy, in creation order
    uint32_t index;
    uint64_t mask;
    bool operator<(const Collected& o) const { return std::tie(ordinal, index, mask) < std::tie(o.ordinal, o.index, o.mask); }
    bool operator==(const Collected& o) const { return ordinal == o.ordinal && index == o.index && mask == o.mask; }
};

// Many trees with random interest and changes for three systems, the same for one seed.
struct Scenario
{
    std::vector<std::vector<Transform*>> trees;
    std::vector<TransformHierarchy*> blocks;

    Scenario(uint32_t seed, int32_t a, int32_t b, int32_t c)
    {
        std::mt19937 random(seed);
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        for (int k = 0; k < 60; ++k)
        {
            const int size = 1 + static_cast<int>(random() % 40);
            std::vector<int> parents{-1};
            for (int i = 1; i < size; ++i)
                parents.push_back(static_cast<int>(random() % static_cast<uint32_t>(i)));
            // Parents must come first in depth-first order: a random parent below i does.
            std::vector<Transform*> tree = MakeTree(parents);
            TransformHierarchy* h = BuildTransformHierarchy(*tree[0]);
            for (int e = 0; e < size; ++e)
            {
                const uint32_t r = random();
                dispatch.SetSystemInterested(*h, e, a, (r & 1) != 0);
                dispatch.SetSystemInterested(*h, e, b, (r & 2) != 0);
                dispatch.SetSystemInterested(*h, e, c, (r & 4) != 0);
            }
            for (int marks = 0; marks < 3; ++marks)
            {
                const int e = static_cast<int>(random() % static_cast<uint32_t>(size));
                const uint64_t systems = (random() & 1 ? Bit(a) : 0) | (random() & 1 ? Bit(b) : 0) | (random() & 1 ? Bit(c) : 0);
                MarkTransformChanges(*h, e, systems, systems);
            }
            dispatch.QueueHierarchy(*h);
            trees.push_back(tree);
            blocks.push_back(h);
        }
    }
    ~Scenario()
    {
        for (std::vector<Transform*>& tree : trees)
            DestroyTree(tree[0]);
    }

    int Ordinal(const TransformHierarchy* h) const
    {
        return static_cast<int>(std::find(blocks.begin(), blocks.end(), h) - blocks.begin());
    }

    std::vector<Collected> Collect(uint64_t systems)
    {
        dynamic_array<TransformAccess> accesses(kMemTempAlloc);
        dynamic_array<uint64_t> masks(kMemTempAlloc);
        const size_t n = GetTransformChangeDispatch().GetChangedTransforms(systems, accesses, masks);
        EXPECT_EQ(n, accesses.size());
        std::vector<Collected> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(Collected{Ordinal(accesses[i].hierarchy), accesses[i].index, masks[i]});
        std::sort(out.begin(), out.end());
        return out;
    }

    // The listed hierarchies in list order, as ordinals.
    std::vector<int> Listed() const
    {
        std::vector<int> out;
        const TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        for (size_t i = 0; i < dispatch.GetChangedHierarchyCount(); ++i)
        {
            const int ordinal = Ordinal(dispatch.GetChangedHierarchy(i));
            if (ordinal < static_cast<int>(blocks.size()))
                out.push_back(ordinal);
            EXPECT_EQ(static_cast<int32_t>(i), dispatch.GetChangedHierarchy(i)->changeListIndex);
        }
        return out;
    }
};

struct BatchLog
{
    std::mutex lock;
    std::vector<int> sizes;
    std::vector<uint32_t> indices;
};

void LogBatch(void* userData, int, const TransformAccess* accesses, const uint64_t*, int count)
{
    BatchLog& log = *static_cast<BatchLog*>(userData);
    std::lock_guard<std::mutex> guard(log.lock);
    log.sizes.push_back(count);
    for (int i = 0; i < count; ++i)
        log.indices.push_back(accesses[i].index);
}
}

using namespace TransformChangeDispatchTestsDetail;

// ---------------------------------------------------------------------------------------
// Registration

TEST_F(TransformChangeDispatchTests, The65thSystemIsRefused)
{
    TransformChangeDispatch dispatch;
    LogRecorder log;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(i, dispatch.RegisterSystem("system", 1));
    EXPECT_EQ(~uint64_t(0), dispatch.GetRegisteredSystems());
    EXPECT_EQ(-1, dispatch.RegisterSystem("one too many", 1));
    EXPECT_EQ(1, log.Count("Only up to 64 systems are supported in TransformChangeDispatch"));
    EXPECT_EQ(kLogTypeError, log.types.back());
    EXPECT_EQ(~uint64_t(0), dispatch.GetRegisteredSystems());
}

TEST_F(TransformChangeDispatchTests, FreedBitsAreReusedLowestFirst)
{
    TransformChangeDispatch dispatch;
    int32_t handles[6];
    for (int i = 0; i < 6; ++i)
        handles[i] = dispatch.RegisterSystem("s", 1u << (i % 9));
    int32_t freed4 = handles[4], freed1 = handles[1];
    dispatch.UnregisterSystem(freed4);
    dispatch.UnregisterSystem(freed1);
    EXPECT_EQ(-1, freed4);
    EXPECT_EQ(-1, freed1);
    EXPECT_EQ(0u, dispatch.GetSystemsForKinds(1u << 1) & Bit(1));
    EXPECT_EQ(0u, dispatch.GetSystemsForKinds(1u << 4) & Bit(4));
    EXPECT_STREQ("", dispatch.GetSystemName(1));
    const int32_t expected[] = {1, 4, 6, 7};
    for (int32_t e : expected)
        EXPECT_EQ(e, dispatch.RegisterSystem("again", 2));
    int32_t none = -1;
    dispatch.UnregisterSystem(none); // nothing
    EXPECT_EQ(-1, none);
}

TEST_F(TransformChangeDispatchTests, KindMasksSelectSystems)
{
    TransformChangeDispatch dispatch;
    const int32_t renderer = dispatch.RegisterSystem("MeshRenderer", 15);
    const int32_t position = dispatch.RegisterSystem("gBodyChangeHandleT", 1);
    const int32_t sibling = dispatch.RegisterSystem("gSiblingHierarchyChangeSystem", 32);
    const int32_t trs = dispatch.RegisterSystem("gTransformGlobalTRSChangeSystem", 7);
    EXPECT_EQ(Bit(renderer) | Bit(position) | Bit(trs), dispatch.GetSystemsForKinds(KindBit(0)));
    EXPECT_EQ(Bit(renderer), dispatch.GetSystemsForKinds(KindBit(3)));
    EXPECT_EQ(Bit(sibling), dispatch.GetSystemsForKinds(KindBit(5)));
    EXPECT_EQ(0u, dispatch.GetSystemsForKinds(KindBit(8)));
    EXPECT_STREQ("gSiblingHierarchyChangeSystem", dispatch.GetSystemName(sibling));
}

// A system registered for a type covers the type and its non-abstract subclasses; an
// entry's interest follows its own type and its game object's other components.
TEST_F(TransformChangeDispatchTests, TypeSystemsFollowTheComponents)
{
    Transform::SetComponentTypesProvider(&FakeComponentTypes);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const RTTI& renderer = GetEngineClassType(kClassIDRenderer);
    const RTTI& meshRenderer = GetEngineClassType(kClassIDMeshRenderer);
    const RTTI& rectTransform = GetEngineClassType(kClassIDRectTransform);
    int32_t rendering = dispatch.RegisterSystemForType("MeshRenderer", renderer, 15);
    int32_t rects = dispatch.RegisterSystemForType("RectSystem", rectTransform, 1);
    int32_t transforms = dispatch.RegisterSystemForType("AllTransforms", Transform::GetTypeStatic(), 1);
    ASSERT_NE(-1, rendering);
    EXPECT_NE(0u, dispatch.GetTypeInterest(meshRenderer.runtimeTypeIndex) & Bit(rendering));
    EXPECT_EQ(0u, dispatch.GetTypeInterest(renderer.runtimeTypeIndex) & Bit(rendering)) << "abstract classes are skipped";
    EXPECT_NE(0u, dispatch.GetTypeInterest(rectTransform.runtimeTypeIndex) & Bit(transforms));
    EXPECT_NE(0u, dispatch.GetTypeSystems() & Bit(rendering));

    // Entry 0: a mesh renderer; entry 1: a rect transform's game object; entry 2 lists a
    // RectTransform among its components, which does not count (transform-derived).
    std::vector<Transform*> t = MakeTree({-1, 0, 0});
    TestRectTransform* rect = KELVO_NEW(TestRectTransform, kMemBaseObject)(kMemBaseObject, kCreationModeDefault);
    Object::AssignNewInstanceID(rect);
    rect->ResetToDefaults();
    LinkChild(t[0], rect);
    g_Components[t[0]] = {&Transform::GetTypeStatic(), &meshRenderer};
    g_Components[t[2]] = {&Transform::GetTypeStatic(), &rectTransform};
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    const int32_t rectEntry = static_cast<int32_t>(rect->GetTransformAccessNoSync().index);
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 0, rendering));
    EXPECT_FALSE(dispatch.IsSystemInterested(*h, 1, rendering));
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, rectEntry, rects));
    EXPECT_FALSE(dispatch.IsSystemInterested(*h, 2, rects));
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(dispatch.IsSystemInterested(*h, e, transforms)) << "entry " << e;

    // The renderer goes: its bit leaves the interest and the pending change.
    MarkTransformChanges(*h, 0, Bit(rendering), 0);
    EXPECT_NE(0u, h->changedMasks[0] & Bit(rendering));
    g_Components[t[0]] = {&Transform::GetTypeStatic()};
    dispatch.OnComponentRemoved(*h, 0, meshRenderer);
    EXPECT_FALSE(dispatch.IsSystemInterested(*h, 0, rendering));
    EXPECT_EQ(0u, h->changedMasks[0] & Bit(rendering));
    // ... and comes back.
    dispatch.OnComponentAdded(*h, 0, meshRenderer);
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 0, rendering));
    // A component type nobody registered changes nothing.
    const uint64_t before = h->interestMasks[1];
    dispatch.OnComponentAdded(*h, 1, GetEngineClassType(kClassIDCamera));
    dispatch.OnComponentRemoved(*h, 1, GetEngineClassType(kClassIDCamera));
    EXPECT_EQ(before, h->interestMasks[1]);

    // Unregistering removes the bit from every type.
    const int32_t renderingBit = rendering;
    dispatch.UnregisterSystem(rendering);
    EXPECT_EQ(0u, dispatch.GetTypeInterest(meshRenderer.runtimeTypeIndex) & Bit(renderingBit));
    EXPECT_EQ(0u, dispatch.GetTypeSystems() & Bit(renderingBit));
    dispatch.UnregisterSystem(rects);
    dispatch.UnregisterSystem(transforms);
    g_Components.clear();
    DestroyTree(t[0]);
}

// ---------------------------------------------------------------------------------------
// Marking

// Which kinds a world-value write marks on the entry and below it.
TEST_F(TransformChangeDispatchTests, WorldValueWritesMarkTheirKinds)
{
    const int32_t k0 = Register("position", KindBit(0));
    const int32_t k1 = Register("rotation", KindBit(1));
    const int32_t k2 = Register("scale", KindBit(2));
    const int32_t k4 = Register("parent", KindBit(4));
    const int32_t k7 = Register("local", KindBit(7));
    struct Case
    {
        const char* what;
        Vector3f position;
        Quaternionf rotation;
        float scale;
        uint64_t self, below;
    };
    const Quaternionf halfTurn(0, 0, 1, 0); // an exact rotation matrix: the scale stays 1
    const Case cases[] = {
        {"nothing", Vector3f(), Quaternionf::identity(), 1, 0, 0},
        {"position", Vector3f(1, 0, 0), Quaternionf::identity(), 1, Bit(k7) | Bit(k0), Bit(k0)},
        {"rotation", Vector3f(), halfTurn, 1, Bit(k7) | Bit(k1), Bit(k0) | Bit(k1)},
        {"scale", Vector3f(), Quaternionf::identity(), 2, Bit(k7) | Bit(k2), Bit(k0) | Bit(k1) | Bit(k2)},
        {"all", Vector3f(0, 1, 0), halfTurn, 3, Bit(k7) | Bit(k0) | Bit(k1) | Bit(k2), Bit(k0) | Bit(k1) | Bit(k2)},
    };
    const uint64_t mine = Bit(k0) | Bit(k1) | Bit(k2) | Bit(k4) | Bit(k7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Transform*> t = MakeTree({-1, 0, 0});
        TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
        for (int e = 0; e < 3; ++e)
            for (int32_t s : {k0, k1, k2, k4, k7})
                GetTransformChangeDispatch().SetSystemInterested(*h, e, s, true);
        EXPECT_EQ(-1, h->changeListIndex) << "only has-changed bits: not listed";
        Matrix3x3f scale;
        scale(0, 0) = scale(1, 1) = scale(2, 2) = c.scale;
        SetWorldTRSInHierarchy(*h, 0, c.position, c.rotation, scale);
        EXPECT_EQ(c.self, h->changedMasks[0] & mine);
        EXPECT_EQ(c.below, h->changedMasks[1] & mine);
        EXPECT_EQ(c.below, h->changedMasks[2] & mine);
        EXPECT_EQ(c.self != 0, h->changeListIndex >= 0) << "listed only when something changed";
        DestroyTree(t[0]);
    }
}

// Marking honours interest: a transform nobody is interested in is never reported.
TEST_F(TransformChangeDispatchTests, TransformsWithoutInterestAreNeverReported)
{
    const int32_t a = Register("A", KindBit(0));
    std::vector<Transform*> t = MakeTree({-1, 0, 1, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dispatch.SetSystemInterested(*h, 0, a, true);
    dispatch.SetSystemInterested(*h, 2, a, true);
    dispatch.SetSystemInterested(*h, 3, a, true);
    for (int round = 0; round < 3; ++round)
    {
        MarkTransformChanges(*h, 0, Bit(a), Bit(a));
        MarkTransformChanges(*h, 1, ~uint64_t(0), ~uint64_t(0));
        dispatch.QueueHierarchy(*h);
    }
    // Interest withdrawn after the change: the change goes with it.
    dispatch.SetSystemInterested(*h, 3, a, false);
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    ASSERT_EQ(2u, dispatch.GetChangedTransforms(Bit(a), accesses, masks));
    EXPECT_EQ((TransformAccess{h, 0}), accesses[0]);
    EXPECT_EQ((TransformAccess{h, 2}), accesses[1]);
    EXPECT_EQ(Bit(a), masks[0]);
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(Bit(a), accesses));
    DestroyTree(t[0]);
}

// ---------------------------------------------------------------------------------------
// Collection

TEST_F(TransformChangeDispatchTests, CollectingOneSystemLeavesTheOthersChanges)
{
    ScopedWorkerCount inline_(0);
    const int32_t a = Register("A", KindBit(0));
    const int32_t b = Register("B", KindBit(0));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<Transform*> t = MakeTree({-1, 0, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    for (int e = 0; e < 3; ++e)
    {
        dispatch.SetSystemInterested(*h, e, a, true);
        dispatch.SetSystemInterested(*h, e, b, e != 1);
    }
    MarkTransformChanges(*h, 0, Bit(a) | Bit(b), Bit(a) | Bit(b));
    dispatch.QueueHierarchy(*h);
    EXPECT_EQ(3u, dispatch.CountChangedUpperBound(Bit(a)));
    EXPECT_NE(0u, dispatch.GetPendingSystems() & Bit(a));

    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    ASSERT_EQ(3u, dispatch.GetChangedTransforms(Bit(a), accesses, masks));
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i, accesses[i].index) << "chain order";
        EXPECT_EQ(Bit(a), masks[i]) << "only the collected system's bits";
    }
    EXPECT_EQ(0u, dispatch.GetPendingSystems() & Bit(a));
    EXPECT_GE(h->changeListIndex, 0) << "B's changes keep the hierarchy listed";
    EXPECT_EQ(Bit(b), h->changedMasks[0] & (Bit(a) | Bit(b)));
    EXPECT_EQ(0u, h->changedMasks[1] & (Bit(a) | Bit(b)));
    EXPECT_EQ(Bit(b), h->changedMasks[2] & (Bit(a) | Bit(b)));
    EXPECT_EQ(0u, dispatch.CountChangedUpperBound(Bit(a)));

    ASSERT_EQ(2u, dispatch.GetChangedTransforms(Bit(b), accesses, masks));
    EXPECT_EQ(0u, accesses[0].index);
    EXPECT_EQ(2u, accesses[1].index);
    EXPECT_EQ(-1, h->changeListIndex) << "nothing left: the hierarchy leaves the list";
    EXPECT_EQ(0u, h->combinedChanged & (Bit(a) | Bit(b) | dispatch.GetHasChangedSystems()));
    // The has-changed bits stay in the entries; only the combined mask drops them.
    EXPECT_NE(0u, h->changedMasks[0] & dispatch.GetHasChangedSystems());
    DestroyTree(t[0]);
}

TEST_F(TransformChangeDispatchTests, AnyChangedAnswersOnceAndClears)
{
    const int32_t a = Register("A", KindBit(0));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<Transform*> t = MakeTree({-1, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    dispatch.SetSystemInterested(*h, 1, a, true);
    EXPECT_FALSE(dispatch.AnyChanged(Bit(a)));
    MarkTransformChanges(*h, 0, 0, Bit(a));
    dispatch.QueueHierarchy(*h);
    EXPECT_TRUE(dispatch.AnyChanged(Bit(a)));
    EXPECT_FALSE(dispatch.AnyChanged(Bit(a)));
    DestroyTree(t[0]);
}

// Changes for the has-changed system alone never list a hierarchy.
TEST_F(TransformChangeDispatchTests, HasChangedBitsAloneDoNotListAHierarchy)
{
    const int32_t a = Register("A", KindBit(0));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<Transform*> t = MakeTree({-1, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    const uint64_t hasChanged = dispatch.GetHasChangedSystems();
    EXPECT_EQ(hasChanged, h->combinedChanged);
    dispatch.QueueHierarchy(*h);
    EXPECT_EQ(-1, h->changeListIndex);
    EXPECT_NE(0u, dispatch.GetPendingSystems() & hasChanged);
    dispatch.SetSystemInterested(*h, 1, a, true);
    MarkTransformChanges(*h, 1, Bit(a), 0);
    t[1]->QueueChanges();
    EXPECT_GE(h->changeListIndex, 0);
    DestroyTree(t[0]);
}

TEST_F(TransformChangeDispatchTests, ADestroyedHierarchyLeavesTheListAndTheLastTakesItsPlace)
{
    const int32_t a = Register("A", KindBit(0));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const size_t listedBefore = dispatch.GetChangedHierarchyCount();
    std::vector<Transform*> roots;
    std::vector<TransformHierarchy*> blocks;
    for (int i = 0; i < 3; ++i)
    {
        roots.push_back(MakeTree({-1})[0]);
        blocks.push_back(BuildTransformHierarchy(*roots.back()));
        dispatch.SetSystemInterested(*blocks.back(), 0, a, true);
        MarkTransformChanges(*blocks.back(), 0, Bit(a), 0);
        dispatch.QueueHierarchy(*blocks.back());
        dispatch.QueueHierarchy(*blocks.back()); // a second queueing does not list twice
    }
    ASSERT_EQ(listedBefore + 3, dispatch.GetChangedHierarchyCount());
    const int32_t firstPosition = blocks[0]->changeListIndex;
    DestroyTree(roots[0]);
    EXPECT_EQ(listedBefore + 2, dispatch.GetChangedHierarchyCount());
    EXPECT_EQ(firstPosition, blocks[2]->changeListIndex);
    EXPECT_EQ(blocks[2], dispatch.GetChangedHierarchy(static_cast<size_t>(firstPosition)));
    DestroyTree(roots[1]);
    DestroyTree(roots[2]);
    EXPECT_EQ(listedBefore, dispatch.GetChangedHierarchyCount());
}

// Batches hold at most 32 transforms; a large tree's changes arrive complete.
TEST_F(TransformChangeDispatchTests, CollectionHandsOverBatchesOf32)
{
    ScopedWorkerCount inline_(0);
    const int32_t a = Register("A", KindBit(0));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<int> parents{-1};
    for (int i = 1; i < 70; ++i)
        parents.push_back(0);
    std::vector<Transform*> t = MakeTree(parents);
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    for (int e = 0; e < 70; ++e)
        dispatch.SetSystemInterested(*h, e, a, true);
    MarkTransformChanges(*h, 0, Bit(a), Bit(a));
    dispatch.QueueHierarchy(*h);
    BatchLog log;
    dispatch.CollectChanges(Bit(a), &LogBatch, &log);
    EXPECT_EQ((std::vector<int>{32, 32, 6}), log.sizes);
    ASSERT_EQ(70u, log.indices.size());
    for (uint32_t i = 0; i < 70; ++i)
        EXPECT_EQ(i, log.indices[i]);
    DestroyTree(t[0]);
}

// Collection in jobs gives what one thread gives: the same transforms with the same bits,
// and the same hierarchies left in the list in the same order.
TEST_F(TransformChangeDispatchTests, CollectionInJobsMatchesOneThread)
{
    const int32_t a = Register("A", KindBit(0));
    const int32_t b = Register("B", KindBit(1));
    const int32_t c = Register("C", KindBit(2));
    std::vector<Collected> expectedA, expectedAB;
    std::vector<int> expectedListed;
    {
        ScopedWorkerCount inline_(0);
        Scenario scenario(7u, a, b, c);
        expectedA = scenario.Collect(Bit(a));
        expectedAB = scenario.Collect(Bit(a) | Bit(b));
        expectedListed = scenario.Listed();
    }
    EXPECT_FALSE(expectedA.empty());
    EXPECT_FALSE(expectedAB.empty());
    EXPECT_FALSE(expectedListed.empty()) << "C's changes keep some hierarchies listed";
    for (int workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        ScopedWorkerCount parallel(workers);
        Scenario scenario(7u, a, b, c);
        EXPECT_EQ(expectedA, scenario.Collect(Bit(a)));
        EXPECT_EQ(expectedAB, scenario.Collect(Bit(a) | Bit(b)));
        EXPECT_EQ(expectedListed, scenario.Listed());
    }
}

// A hierarchy whose fence holds a job is scanned only after that job.
namespace TransformChangeDispatchTestsDetail
{
struct MarkJob
{
    TransformHierarchy* hierarchy;
    uint64_t systems;
};

void MarkAll(void* userData)
{
    MarkJob& job = *static_cast<MarkJob*>(userData);
    MarkTransformChanges(*job.hierarchy, 0, job.systems, job.systems);
}
}

TEST_F(TransformChangeDispatchTests, CollectionWaitsForTheHierarchysJob)
{
    ScopedWorkerCount parallel(2);
    const int32_t a = Register("A", KindBit(0));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<Transform*> t = MakeTree({-1, 0, 0, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    for (int e = 0; e < 4; ++e)
        dispatch.SetSystemInterested(*h, e, a, true);
    // Listed through an earlier change on entry 0; the job marks the rest.
    MarkTransformChanges(*h, 0, Bit(a), 0);
    dispatch.QueueHierarchy(*h);
    MarkJob job{h, Bit(a)};
    ScheduleJob(h->fence, &MarkAll, &job);
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    EXPECT_EQ(4u, dispatch.GetChangedTransforms(Bit(a), accesses));
    EXPECT_TRUE(h->fence.IsEmpty());
    DestroyTree(t[0]);
}

// After a re-parent inside one hierarchy its entries no longer follow storage order: changes
// still come out in hierarchy order, and every one of them once.
TEST_F(TransformChangeDispatchTests, CollectionFollowsTheHierarchyOrderAfterAReparent)
{
    ScopedWorkerCount inline_(0);
    const int32_t a = Register("A", KindBit(0));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<Transform*> t = MakeTree({-1, 0, 1, 0, 3});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    ASSERT_TRUE(t[2]->SetParent(t[4]));
    ASSERT_EQ(h, t[2]->GetTransformAccess().hierarchy);
    std::vector<uint32_t> chain;
    for (int32_t e = 0; e != -1 && chain.size() < 5; e = h->nextIndices[e])
        chain.push_back(static_cast<uint32_t>(e));
    ASSERT_EQ(5u, chain.size());
    ASSERT_NE((std::vector<uint32_t>{0, 1, 2, 3, 4}), chain) << "the re-parent must break storage order";
    for (int e = 0; e < 5; ++e)
        dispatch.SetSystemInterested(*h, e, a, true);
    MarkTransformChanges(*h, 0, Bit(a), Bit(a));
    dispatch.QueueHierarchy(*h);
    BatchLog log;
    dispatch.CollectChanges(Bit(a), &LogBatch, &log);
    EXPECT_EQ(chain, log.indices);
    DestroyTree(t[0]);
}

// ---------------------------------------------------------------------------------------
// Helpers for per-hierarchy work

TEST_F(TransformChangeDispatchTests, SplitSortedIntoBatchesKeepsAHierarchyInOneBatch)
{
    TransformHierarchy* A = reinterpret_cast<TransformHierarchy*>(uintptr_t(0x10));
    TransformHierarchy* B = reinterpret_cast<TransformHierarchy*>(uintptr_t(0x20));
    TransformHierarchy* C = reinterpret_cast<TransformHierarchy*>(uintptr_t(0x30));
    TransformHierarchy* D = reinterpret_cast<TransformHierarchy*>(uintptr_t(0x40));
    TransformHierarchy* E = reinterpret_cast<TransformHierarchy*>(uintptr_t(0x50));
    struct Case
    {
        std::vector<TransformHierarchy*> pointers;
        int batchCount;
        std::vector<std::pair<int64_t, int64_t>> batches; // start, length
    };
    const Case cases[] = {
        {{nullptr, nullptr, A, A, B, C, C, C, D}, 3, {{2, 3}, {5, 3}, {8, 1}}},
        {{A, A, A, A, B}, 2, {{0, 4}, {4, 1}}},
        {{A, A, A, A}, 4, {{0, 4}}},
        {{nullptr, nullptr}, 3, {}},
        {{}, 3, {}},
        {{A, B, C}, 0, {{0, 3}}},
        {{A, B, C, D, E}, 2, {{0, 3}, {3, 2}}},
        {{A, B, C, D, E}, 8, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (const Case& c : cases)
    {
        BlockRange batches[16];
        const int n = SplitSortedIntoBatches(c.pointers.data(), static_cast<int>(c.pointers.size()), c.batchCount, batches);
        ASSERT_EQ(c.batches.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(c.batches[i].first, batches[i].startIndex);
            EXPECT_EQ(c.batches[i].second, batches[i].rangeSize);
            EXPECT_EQ(n, batches[i].rangesTotal);
        }
    }
}

TEST_F(TransformChangeDispatchTests, CollectHierarchyFencesSkipsEmptyAndRepeatedFences)
{
    TransformHierarchy* blocks[5];
    for (TransformHierarchy*& h : blocks)
        h = CreateTransformHierarchy(1, kMemTransform);
    // Fences of groups that are never waited for: the collection clears them all.
    JobGroup* g1 = reinterpret_cast<JobGroup*>(uintptr_t(0x100));
    JobGroup* g2 = reinterpret_cast<JobGroup*>(uintptr_t(0x200));
    blocks[0]->fence = JobFence(g1, 1);
    blocks[1]->fence = JobFence(g1, 1);
    blocks[2]->fence = JobFence();
    blocks[3]->fence = JobFence(g2, 5);
    blocks[4]->fence = JobFence(g1, 1);
    JobFence fences[5];
    const int n = CollectHierarchyFences(blocks, 5, fences);
    ASSERT_EQ(3, n);
    EXPECT_EQ(JobFence(g1, 1), fences[0]);
    EXPECT_EQ(JobFence(g2, 5), fences[1]);
    EXPECT_EQ(JobFence(g1, 1), fences[2]);
    for (TransformHierarchy* h : blocks)
    {
        EXPECT_TRUE(h->fence.IsEmpty());
        DestroyTransformHierarchy(h);
    }
}
