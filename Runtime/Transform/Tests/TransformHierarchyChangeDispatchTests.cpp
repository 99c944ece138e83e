#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformAccessArrayTracking.h"

namespace TransformHierarchyChangeDispatchTestsDetail
{
using namespace TransformTestSupport;

class TransformHierarchyChangeDispatchTests : public TransformTestBase
{
};

struct Calls
{
    std::vector<std::vector<uint32_t>> first; // entry indices per call of the first callback
    std::vector<std::vector<uint32_t>> second;
};
Calls g_Calls;

void RecordFirst(const TransformAccess* accesses, uint32_t count)
{
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back(accesses[i].index);
    g_Calls.first.push_back(entries);
}

void RecordSecond(const TransformAccess* accesses, uint32_t count)
{
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back(accesses[i].index);
    g_Calls.second.push_back(entries);
}

void Ignore(const TransformAccess*, uint32_t)
{
}

typedef std::vector<std::vector<uint32_t>> CallList;
}

using namespace TransformHierarchyChangeDispatchTestsDetail;

TEST_F(TransformHierarchyChangeDispatchTests, The32ndSystemIsRefused)
{
    TransformHierarchyChangeDispatch dispatch;
    LogRecorder log;
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(i, dispatch.RegisterSystem("system", kHierarchyChangeParent, &Ignore));
    EXPECT_EQ(0x7FFFFFFFu, dispatch.GetRegisteredSystems());
    EXPECT_EQ(-1, dispatch.RegisterSystem("one too many", kHierarchyChangeParent, &Ignore));
    EXPECT_EQ(1, log.Count("TransformHierarchyChangeDispatch only supports up to 31 systems"));
    EXPECT_EQ(kLogTypeError, log.types.back());
}

TEST_F(TransformHierarchyChangeDispatchTests, FreedSlotsAreReusedLowestFirst)
{
    TransformHierarchyChangeDispatch dispatch;
    int32_t handles[5];
    for (int32_t& h : handles)
        h = dispatch.RegisterSystem("s", kHierarchyChangeChildren, &Ignore);
    int32_t three = handles[3], zero = handles[0];
    dispatch.UnregisterSystem(three);
    dispatch.UnregisterSystem(zero);
    EXPECT_EQ(-1, three);
    EXPECT_EQ(0u, dispatch.GetSystemKinds(3));
    EXPECT_STREQ("", dispatch.GetSystemName(3));
    EXPECT_EQ(0, dispatch.RegisterSystem("a", kHierarchyChangeChildren, &Ignore));
    EXPECT_EQ(3, dispatch.RegisterSystem("b", kHierarchyChangeChildren, &Ignore));
    EXPECT_EQ(5, dispatch.RegisterSystem("c", kHierarchyChangeChildren, &Ignore));
    EXPECT_STREQ("b", dispatch.GetSystemName(3));
}

// A slot with no kinds would look free and be handed out twice: refused.
TEST_F(TransformHierarchyChangeDispatchTests, SystemsWithoutKindsOrCallbackAreRefused)
{
    TransformHierarchyChangeDispatch dispatch;
    LogRecorder log;
    EXPECT_EQ(-1, dispatch.RegisterSystem("nothing", 0, &Ignore));
    EXPECT_EQ(-1, dispatch.RegisterSystem("no callback", kHierarchyChangeParent, nullptr));
    EXPECT_EQ(2u, log.messages.size());
    EXPECT_EQ(0u, dispatch.GetRegisteredSystems());
}

TEST_F(TransformHierarchyChangeDispatchTests, DispatchReachesInterestedEntriesOfMatchingSystems)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    int32_t parentSystem = dispatch.RegisterSystem("parent", kHierarchyChangeParent, &RecordFirst);
    int32_t bothSystem = dispatch.RegisterSystem("children and destroyed", kHierarchyChangeChildren | kHierarchyChangeDestroyed, &RecordSecond);
    // 0 (1 (2, 3), 4)
    std::vector<Transform*> t = MakeTree({-1, 0, 1, 1, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    for (int e : {1, 3, 4})
        dispatch.SetSystemInterested(*h, e, parentSystem, true);
    for (int e : {0, 2, 3})
        dispatch.SetSystemInterested(*h, e, bothSystem, true);
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 3, parentSystem));
    EXPECT_FALSE(dispatch.IsSystemInterested(*h, 2, parentSystem));

    struct Case
    {
        const char* what;
        int form; // 0 subtree, 1 self and ancestors, 2 single
        int32_t index;
        uint32_t kinds;
        CallList first, second;
    };
    const Case cases[] = {
        {"subtree of 1, parent kind", 0, 1, kHierarchyChangeParent, {{1, 3}}, {}},
        {"subtree of 1, both kinds", 0, 1, kHierarchyChangeParent | kHierarchyChangeChildren, {{1, 3}}, {{2, 3}}},
        {"whole tree", 0, 0, kHierarchyChangeParent | kHierarchyChangeChildren, {{1, 3, 4}}, {{0, 2, 3}}},
        {"no system for the kind", 0, 0, kHierarchyChangeAccessMoved, {}, {}},
        {"nobody interested below 2", 0, 2, kHierarchyChangeParent, {}, {}},
        {"ancestors of 3, nearest first", 1, 3, kHierarchyChangeParent | kHierarchyChangeChildren, {{3, 1}}, {{3, 0}}},
        {"ancestors of 4", 1, 4, kHierarchyChangeDestroyed, {}, {{0}}},
        {"ancestors of nothing", 1, -1, kHierarchyChangeParent, {}, {}},
        {"single 2", 2, 2, kHierarchyChangeParent | kHierarchyChangeChildren, {}, {{2}}},
        {"single 4", 2, 4, kHierarchyChangeParent, {{4}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_Calls = Calls();
        if (c.form == 0)
            dispatch.DispatchSubtree(*h, c.index, c.kinds);
        else if (c.form == 1)
            dispatch.DispatchSelfAndAncestors(*h, c.index, c.kinds);
        else
            dispatch.DispatchSingle(*h, c.index, c.kinds);
        EXPECT_EQ(c.first, g_Calls.first);
        EXPECT_EQ(c.second, g_Calls.second);
    }
    // Interest withdrawn: no more calls for that entry.
    dispatch.SetSystemInterested(*h, 4, parentSystem, false);
    g_Calls = Calls();
    dispatch.DispatchSingle(*h, 4, kHierarchyChangeParent);
    EXPECT_TRUE(g_Calls.first.empty());
    dispatch.UnregisterSystem(parentSystem);
    dispatch.UnregisterSystem(bothSystem);
    DestroyTree(t[0]);
}

// Gathers past the stack buffers (124 entries or levels) come from the temporary allocator.
TEST_F(TransformHierarchyChangeDispatchTests, LargeSubtreesAndDeepChainsAreDeliveredWhole)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    int32_t system = dispatch.RegisterSystem("all", kHierarchyChangeParent, &RecordFirst);
    const int count = 300;
    std::vector<int> chain;
    for (int i = 0; i < count; ++i)
        chain.push_back(i - 1);
    std::vector<Transform*> t = MakeTree(chain);
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    for (int e = 0; e < count; ++e)
        dispatch.SetSystemInterested(*h, e, system, true);
    g_Calls = Calls();
    dispatch.DispatchSubtree(*h, 0, kHierarchyChangeParent);
    dispatch.DispatchSelfAndAncestors(*h, count - 1, kHierarchyChangeParent);
    ASSERT_EQ(2u, g_Calls.first.size());
    ASSERT_EQ(static_cast<size_t>(count), g_Calls.first[0].size());
    ASSERT_EQ(static_cast<size_t>(count), g_Calls.first[1].size());
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(static_cast<uint32_t>(i), g_Calls.first[0][i]);
        EXPECT_EQ(static_cast<uint32_t>(count - 1 - i), g_Calls.first[1][i]);
    }
    dispatch.UnregisterSystem(system);
    DestroyTree(t[0]);
}

TEST_F(TransformHierarchyChangeDispatchTests, TypeSystemsFollowTheOwnersType)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    int32_t system = dispatch.RegisterSystemForType("transforms", Transform::GetTypeStatic(), kHierarchyChangeParent, &RecordFirst);
    ASSERT_NE(-1, system);
    EXPECT_NE(0u, dispatch.GetTypeSystems() & (1u << system));
    EXPECT_NE(0u, dispatch.GetTypeInterest(GetEngineClassType(kClassIDRectTransform).runtimeTypeIndex) & (1u << system));
    std::vector<Transform*> t = MakeTree({-1, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 0, system)) << "built entries take their type's systems";
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 1, system));
    // Recomputing keeps explicit (non-type) bits and the type bits.
    int32_t explicitSystem = dispatch.RegisterSystem("explicit", kHierarchyChangeParent, &Ignore);
    dispatch.SetSystemInterested(*h, 1, explicitSystem, true);
    dispatch.RecomputeInterest(*h, 1);
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 1, system));
    EXPECT_TRUE(dispatch.IsSystemInterested(*h, 1, explicitSystem));
    const int32_t bit = system;
    dispatch.UnregisterSystem(system);
    EXPECT_EQ(0u, dispatch.GetTypeInterest(Transform::GetTypeStatic().runtimeTypeIndex) & (1u << bit));
    EXPECT_EQ(0u, dispatch.GetTypeSystems() & (1u << bit));
    dispatch.UnregisterSystem(explicitSystem);
    DestroyTree(t[0]);
}

// ---------------------------------------------------------------------------------------
// Transform access array tracking

TEST_F(TransformHierarchyChangeDispatchTests, AccessArraysFollowMovedAndDestroyedTransforms)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    ASSERT_NE(-1, GetTransformAccessArrayChangeSystem());
    ASSERT_NE(-1, GetTransformAccessArrayDestroySystem());
    EXPECT_STREQ("kTransformAccessArrayChangeHandle", dispatch.GetSystemName(GetTransformAccessArrayChangeSystem()));
    EXPECT_EQ(static_cast<uint32_t>(kHierarchyChangeAccessMoved), dispatch.GetSystemKinds(GetTransformAccessArrayChangeSystem()));
    EXPECT_STREQ("kTransformAccessArrayDestroyHandle", dispatch.GetSystemName(GetTransformAccessArrayDestroySystem()));
    EXPECT_EQ(static_cast<uint32_t>(kHierarchyChangeDestroyed), dispatch.GetSystemKinds(GetTransformAccessArrayDestroySystem()));

    std::vector<Transform*> t = MakeTree({-1, 0, 1});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    TransformAccess slots[3] = {};
    bool changedA = false, changedB = false;
    ASSERT_TRUE(RegisterTransformAccessArrayPlace(*t[2], TransformAccessArrayPlace{&slots[0], &changedA}));
    ASSERT_TRUE(RegisterTransformAccessArrayPlace(*t[2], TransformAccessArrayPlace{&slots[1], &changedB}));
    ASSERT_TRUE(RegisterTransformAccessArrayPlace(*t[1], TransformAccessArrayPlace{&slots[2], &changedB}));
    EXPECT_EQ((TransformAccess{h, 2}), slots[0]);
    EXPECT_EQ(2, CountTransformAccessArrayPlaces(t[2]->GetInstanceID()));

    // The block is replaced: every registered slot gets the new pair.
    ASSERT_TRUE(SetHierarchyCapacity(*t[0], 8));
    TransformHierarchy* grown = t[0]->GetTransformAccess().hierarchy;
    EXPECT_TRUE(changedA);
    EXPECT_TRUE(changedB);
    EXPECT_EQ((TransformAccess{grown, 2}), slots[0]);
    EXPECT_EQ((TransformAccess{grown, 2}), slots[1]);
    EXPECT_EQ((TransformAccess{grown, 1}), slots[2]);

    // A slot unregistered no longer follows.
    EXPECT_EQ(1, UnregisterTransformAccessArrayPlace(t[2]->GetInstanceID(), &slots[1]));
    EXPECT_EQ(0, UnregisterTransformAccessArrayPlace(t[2]->GetInstanceID(), &slots[1]));
    changedA = changedB = false;
    slots[1] = TransformAccess{nullptr, 77};

    // The tree is destroyed: slots are emptied, flagged and forgotten.
    const int32_t id1 = t[1]->GetInstanceID();
    const int32_t id2 = t[2]->GetInstanceID();
    DestroyTree(t[0]);
    EXPECT_TRUE(changedA);
    EXPECT_TRUE(changedB);
    EXPECT_EQ((TransformAccess{nullptr, 0}), slots[0]);
    EXPECT_EQ((TransformAccess{nullptr, 77}), slots[1]);
    EXPECT_EQ((TransformAccess{nullptr, 0}), slots[2]);
    EXPECT_EQ(0, CountTransformAccessArrayPlaces(id1));
    EXPECT_EQ(0, CountTransformAccessArrayPlaces(id2));
}

TEST_F(TransformHierarchyChangeDispatchTests, AccessArraysOnlyTrackTransformsInAHierarchy)
{
    Transform* loose = NewTransform();
    TransformAccess slot = {};
    bool changed = false;
    LogRecorder log;
    EXPECT_FALSE(RegisterTransformAccessArrayPlace(*loose, TransformAccessArrayPlace{&slot, &changed}));
    EXPECT_EQ(1u, log.messages.size());
    EXPECT_EQ(0, CountTransformAccessArrayPlaces(loose->GetInstanceID()));
    Object::DestroyAndFree(loose);
}
