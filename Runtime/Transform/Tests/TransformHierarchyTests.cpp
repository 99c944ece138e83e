#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

namespace TransformHierarchyTestsDetail
{
using namespace TransformTestSupport;

struct TransformReferenceNode
{
    int parent;
    float position[3], rotation[4], scale[3];
    float worldPosition[3];
    float worldRotation[9];
    float localToWorld[16];
    float worldToLocal[16];
    float lossyScale[3];
    float inversePoint[3];
    float direction[3];
    float inverseDirection[3];
};

struct TransformReferenceTree
{
    int first;
    int count;
};

#include "Runtime/Transform/Tests/fixtures/TransformHierarchyReference.inc"

Vector3f V(const float* f) { return Vector3f(f[0], f[1], f[2]); }

// |a - b| <= 2e-4 x max(1, |b|): float32 arithmetic through a few levels against a
// double-precision reference.
void ExpectNear(float actual, float expected, const char* what, int node)
{
    const float tolerance = 2e-4f * std::fmax(1.0f, std::fabs(expected));
    EXPECT_NEAR(actual, expected, tolerance) << what << " of node " << node;
}

void ExpectNear(const Vector3f& actual, const float* expected, const char* what, int node)
{
    for (int i = 0; i < 3; ++i)
        ExpectNear(actual[i], expected[i], what, node);
}

class TransformHierarchyTests : public TransformTestBase
{
};

struct RecordedDispatch
{
    std::vector<TransformAccess> accesses;
    int calls = 0;
};
RecordedDispatch g_Recorded;

void RecordDispatch(const TransformAccess* accesses, uint32_t count)
{
    g_Recorded.accesses.insert(g_Recorded.accesses.end(), accesses, accesses + count);
    ++g_Recorded.calls;
}

NodeValues Values(Vector3f p, Quaternionf q = Quaternionf::identity(), Vector3f s = Vector3f::one())
{
    return NodeValues{p, q, s};
}
}

using namespace TransformHierarchyTestsDetail;

// ---------------------------------------------------------------------------------------
// Blocks and chains

TEST_F(TransformHierarchyTests, ATreeOfOneTransformHasOneEntryAndNoFreeEntry)
{
    std::vector<Transform*> tree = MakeTree({-1}, {Values(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(2, 2, 2))});
    TransformHierarchy* h = BuildTransformHierarchy(*tree[0]);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1u, h->capacity);
    EXPECT_EQ(-1, h->firstFree);
    EXPECT_EQ(1, h->deepChildCount[0]);
    EXPECT_EQ(-1, h->parentIndices[0]);
    EXPECT_EQ(-1, h->nextIndices[0]);
    EXPECT_EQ(-1, h->prevIndices[0]);
    EXPECT_EQ(tree[0], h->transforms[0]);
    const TransformAccess access = tree[0]->GetTransformAccess();
    EXPECT_EQ(h, access.hierarchy);
    EXPECT_EQ(0u, access.index);
    EXPECT_EQ(Vector3f(1, 2, 3), h->localTransforms[0].position);
    EXPECT_EQ(kUniformScaleTransform, h->transformTypes[0]);
    EXPECT_EQ(kMemBaseObject.identifier, h->label.identifier);
    ExpectHierarchyConsistent(*h);
    DestroyTree(tree[0]);
}

TEST_F(TransformHierarchyTests, AFreshBlockChainsEveryEntryAsFree)
{
    TransformHierarchy* h = CreateTransformHierarchy(4, kMemTransform);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, h->firstFree);
    EXPECT_EQ(-1, h->changeListIndex);
    EXPECT_EQ(0u, h->combinedChanged);
    EXPECT_EQ(0u, h->combinedInterest);
    EXPECT_TRUE(h->fence.IsEmpty());
    const int32_t next[] = {1, 2, 3, -1};
    const int32_t prev[] = {-1, 0, 1, 2};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(next[i], h->nextIndices[i]);
        EXPECT_EQ(prev[i], h->prevIndices[i]);
    }
    // Every per-entry array is aligned as its element needs.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->localTransforms) % 16);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->changedMasks) % 8);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->transforms) % 8);
    ClaimFirstEntries(*h, 1);
    EXPECT_EQ(2, h->firstFree);
    EXPECT_EQ(-1, h->prevIndices[2]);
    EXPECT_EQ(-1, h->nextIndices[1]);
    EXPECT_EQ(2u, CountFreeEntries(*h));
    DestroyTransformHierarchy(h);
    DestroyTransformHierarchy(nullptr);
}

TEST_F(TransformHierarchyTests, ZeroCapacityIsRefused)
{
    LogRecorder log;
    EXPECT_EQ(nullptr, CreateTransformHierarchy(0, kMemTransform));
    EXPECT_EQ(1, log.Count("A transform hierarchy cannot have 0 entries."));
}

// Moving a subtree inside one block with the chain operations keeps every invariant.
TEST_F(TransformHierarchyTests, ChainOperationsMoveASubtreeWithinOneBlock)
{
    // 0 (1 (2, 3), 4 (5))
    std::vector<Transform*> t = MakeTree({-1, 0, 1, 1, 0, 4});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    ASSERT_NE(nullptr, h);
    ExpectHierarchyConsistent(*h);
    const int32_t expectedOrder[] = {0, 1, 2, 3, 4, 5};
    for (int i = 0, e = 0; i < 6; ++i, e = h->nextIndices[e])
        EXPECT_EQ(expectedOrder[i], e);

    // Move 1 (with 2 and 3) under 5.
    const int32_t first = 1;
    const int32_t n = h->deepChildCount[first];
    const int32_t last = GetLastEntryOfSubtree(*h, first);
    EXPECT_EQ(3, last);
    const int32_t insertAfter = t[5]->GetLastSubtreeEntry();
    UnlinkRange(*h, first, last);
    AddToDeepChildCounts(*h, 0, -n);
    t[0]->GetChildrenInternal().erase(t[0]->GetChildrenInternal().begin());
    t[5]->GetChildrenInternal().push_back(t[1]);
    t[1]->SetFatherInternal(t[5]);
    InsertRangeAfter(*h, insertAfter, first, last);
    AddToDeepChildCounts(*h, 5, n);
    RebindRange(*h, first);
    ExpectHierarchyConsistent(*h);
    EXPECT_EQ(5, h->parentIndices[1]);
    EXPECT_EQ(6, h->deepChildCount[0]);
    EXPECT_EQ(5, h->deepChildCount[4]);

    // Detach 4's subtree (4, 5, 1, 2, 3) and free it: only the root stays.
    const int32_t runLast = GetLastEntryOfSubtree(*h, 4);
    UnlinkRange(*h, 4, runLast);
    AddToDeepChildCounts(*h, 0, -h->deepChildCount[4]);
    FreeRange(*h, 4, runLast);
    EXPECT_EQ(1, h->deepChildCount[0]);
    EXPECT_EQ(5u, CountFreeEntries(*h));
    EXPECT_EQ(-1, h->nextIndices[0]);
    for (int i = 1; i < 6; ++i)
        t[i]->SetTransformAccessInternal(nullptr, 0);
    t[0]->GetChildrenInternal().clear();
    ExpectHierarchyConsistent(*h);
    // The detached transforms leave their links too: a released transform with a father
    // takes itself out of that father's child list.
    for (int i = 1; i < 6; ++i)
    {
        t[i]->GetChildrenInternal().clear();
        t[i]->SetFatherInternal(nullptr);
    }
    DestroyTree(t[0]);
    for (int i = 1; i < 6; ++i)
        Object::DestroyAndFree(t[i]);
}

// A subtree of 3 moved into a full block of 5: the block grows to 2 x (3 + 5) = 16, every
// transform of the tree is reported as moved, and the copied run keeps its masks.
TEST_F(TransformHierarchyTests, MovingThreeEntriesIntoAFullBlockOfFiveGrowsItToSixteen)
{
    TransformHierarchyChangeDispatch& hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    int32_t moved = hierarchyDispatch.RegisterSystem("TestMoved", kHierarchyChangeAccessMoved, &RecordDispatch);
    ASSERT_NE(-1, moved);
    g_Recorded = RecordedDispatch();

    std::vector<Transform*> target = MakeTree({-1, 0, 1, 0, 3},
        {Values(Vector3f(1, 0, 0)), Values(Vector3f(0, 1, 0)), Values(Vector3f(0, 0, 1)), Values(Vector3f(2, 0, 0)), Values(Vector3f(0, 2, 0))});
    std::vector<Transform*> moving = MakeTree({-1, 0, 1}, {Values(Vector3f(5, 0, 0)), Values(Vector3f(0, 5, 0)), Values(Vector3f(0, 0, 5))});
    TransformHierarchy* old = BuildTransformHierarchy(*target[0]);
    TransformHierarchy* source = BuildTransformHierarchy(*moving[0]);
    ASSERT_NE(nullptr, old);
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(5u, old->capacity);
    EXPECT_EQ(-1, old->firstFree);
    for (int e = 0; e < 5; ++e)
        hierarchyDispatch.SetSystemInterested(*old, e, moved, true);
    GetTransformChangeDispatch().SetSystemInterested(*source, 2, 5, true);
    source->changedMasks[2] |= Bit(5);
    source->combinedChanged |= Bit(5);

    ASSERT_TRUE(EnsureHierarchyCapacity(*target[2], 3));
    TransformHierarchy* h = target[0]->GetTransformAccess().hierarchy;
    EXPECT_NE(old, h);
    EXPECT_EQ(16u, h->capacity);
    ExpectHierarchyConsistent(*h);
    EXPECT_EQ(Vector3f(1, 1, 1), target[2]->GetPosition());
    ASSERT_EQ(5u, g_Recorded.accesses.size());
    EXPECT_EQ(1, g_Recorded.calls);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((TransformAccess{h, static_cast<uint32_t>(i)}), g_Recorded.accesses[i]);

    // Link the moving tree under target[2]: copy, insert after the parent's last entry,
    // count, rebind; the old block of the moving tree goes.
    const int32_t insertAfter = target[2]->GetLastSubtreeEntry();
    const TransformEntryRange run = CopyRange(*source, 0, *h, GetTransformChangeDispatch().GetTypeSystems(), 0, 0, false);
    ASSERT_NE(-1, run.first);
    EXPECT_EQ(5, run.first);
    EXPECT_EQ(7, run.last);
    InsertRangeAfter(*h, insertAfter, run.first, run.last);
    AddToDeepChildCounts(*h, static_cast<int32_t>(target[2]->GetTransformAccessNoSync().index), 3);
    LinkChild(target[2], moving[0]);
    RebindRange(*h, run.first);
    DestroyTransformHierarchy(source);
    ExpectHierarchyConsistent(*h);
    EXPECT_EQ(8, h->deepChildCount[0]);
    EXPECT_EQ(8u, CountFreeEntries(*h));
    EXPECT_EQ(Vector3f(6, 6, 6), moving[2]->GetPosition());
    EXPECT_NE(0u, h->changedMasks[7] & Bit(5)) << "the copied entry keeps its unread change";
    EXPECT_NE(0u, h->combinedChanged & Bit(5));

    hierarchyDispatch.UnregisterSystem(moved);
    GetTransformChangeDispatch().SetSystemInterested(*h, 7, 5, false);
    DestroyTree(target[0]);
}

TEST_F(TransformHierarchyTests, CapacityChangesAreRefusedBelowTheUsedEntries)
{
    std::vector<Transform*> t = MakeTree({-1, 0, 0});
    BuildTransformHierarchy(*t[0]);
    LogRecorder log;
    EXPECT_FALSE(SetHierarchyCapacity(*t[1], 2));
    EXPECT_EQ(1, log.Count("A transform hierarchy of 3 entries cannot shrink to 2."));
    EXPECT_TRUE(SetHierarchyCapacity(*t[1], 3)) << "the same capacity is nothing to do";
    EXPECT_TRUE(EnsureHierarchyCapacity(*t[1], 0));
    EXPECT_EQ(3u, t[0]->GetTransformAccess().hierarchy->capacity);
    DestroyTree(t[0]);
}

// CopyRange's masks: plain copies keep interest and changes; fresh copies (clones) keep
// only the interest of keepMask and add extraChanged where they are interested.
TEST_F(TransformHierarchyTests, CopyRangeMasks)
{
    struct Case
    {
        bool fresh;
        uint64_t keepMask, extraChanged;
        uint32_t keepHierarchy;
        uint64_t interest, changed;
        uint32_t hierarchyInterest;
    };
    const uint64_t sourceInterest = 0b1111;
    const uint64_t sourceChanged = 0b0101;
    const uint32_t sourceHierarchy = 0b110;
    const Case cases[] = {
        {false, 0, 0, 0, 0b1111, 0b0101, 0b110},
        {false, 0, 0b1000, 0, 0b1111, 0b1101, 0b110},
        {false, 0, 0b110000, 0, 0b1111, 0b0101, 0b110}, // extra bits without interest stay out
        {true, 0b0011, 0, 0b010, 0b0011, 0b0001, 0b010},
        {true, 0b0011, 0b0010, 0b000, 0b0011, 0b0011, 0b000},
        {true, 0, 0b1111, ~0u, 0, 0, 0b110},
    };
    for (const Case& c : cases)
    {
        TransformHierarchy* source = CreateTransformHierarchy(2, kMemTransform);
        TransformHierarchy* destination = CreateTransformHierarchy(3, kMemTransform);
        ClaimFirstEntries(*source, 1);
        source->deepChildCount[0] = 2;
        source->deepChildCount[1] = 1;
        source->parentIndices[1] = 0;
        for (int e = 0; e < 2; ++e)
        {
            source->interestMasks[e] = sourceInterest;
            source->changedMasks[e] = sourceChanged;
            source->hierarchyInterest[e] = sourceHierarchy;
        }
        SetLocalTRS(*source, 1, Vector3f(1, 2, 3), Quaternionf(0, 1, 0, 0), Vector3f(-1, 1, 1));
        const TransformEntryRange run = CopyRange(*source, 1, *destination, c.keepMask, c.extraChanged, c.keepHierarchy, c.fresh);
        EXPECT_EQ(0, run.first);
        EXPECT_EQ(0, run.last);
        EXPECT_EQ(1, destination->firstFree);
        EXPECT_EQ(-1, destination->prevIndices[1]);
        EXPECT_EQ(-1, destination->nextIndices[0]);
        EXPECT_EQ(c.interest, destination->interestMasks[0]);
        EXPECT_EQ(c.changed, destination->changedMasks[0]);
        EXPECT_EQ(c.hierarchyInterest, destination->hierarchyInterest[0]);
        EXPECT_EQ(c.interest, destination->combinedInterest);
        EXPECT_EQ(c.changed, destination->combinedChanged);
        EXPECT_EQ(Vector3f(1, 2, 3), destination->localTransforms[0].position);
        EXPECT_EQ(kNonUniformScaleTransform | kOddNegativeScaleTransform, destination->transformTypes[0]);
        EXPECT_EQ(1, destination->deepChildCount[0]);
        DestroyTransformHierarchy(source);
        DestroyTransformHierarchy(destination);
    }
}

TEST_F(TransformHierarchyTests, CopyRangeRefusesADestinationWithoutRoom)
{
    std::vector<Transform*> t = MakeTree({-1, 0, 0});
    TransformHierarchy* source = BuildTransformHierarchy(*t[0]);
    TransformHierarchy* destination = CreateTransformHierarchy(2, kMemTransform);
    LogRecorder log;
    const TransformEntryRange run = CopyRange(*source, 0, *destination, ~0ull, 0, ~0u, false);
    EXPECT_EQ(-1, run.first);
    EXPECT_EQ(1, log.Count("Cannot copy 3 transform entries into a hierarchy with fewer free entries."));
    EXPECT_EQ(0, destination->firstFree);
    EXPECT_EQ(2u, CountFreeEntries(*destination));
    DestroyTransformHierarchy(destination);
    DestroyTree(t[0]);
}

// A cloned run: parent indices written from the index map, then RebindClonedRange gives
// the new transforms their fathers and children in the source's order.
TEST_F(TransformHierarchyTests, RebindClonedRangeMirrorsTheSourceTree)
{
    std::vector<Transform*> source = MakeTree({-1, 0, 1, 0}, {Values(Vector3f(1, 0, 0)), Values(Vector3f(0, 1, 0)), Values(Vector3f(0, 0, 1)), Values(Vector3f(0, 3, 0))});
    TransformHierarchy* sourceBlock = BuildTransformHierarchy(*source[0]);
    TransformHierarchy* h = CreateTransformHierarchy(4, kMemTransform);
    const TransformEntryRange run = CopyIntoFresh(*sourceBlock, 0, *h, ~0ull, 0, ~0u, true);
    ASSERT_EQ(0, run.first);
    ASSERT_EQ(3, run.last);
    EXPECT_EQ(-1, h->firstFree);
    std::vector<Transform*> sourceByEntry(4);
    std::vector<int32_t> indexMap(4);
    std::vector<Transform*> clones;
    for (int32_t e = 0; e < 4; ++e)
    {
        Transform* original = h->transforms[e]; // still names the source
        sourceByEntry[e] = original;
        indexMap[original->GetTransformAccessNoSync().index] = e;
        clones.push_back(NewTransform());
        h->transforms[e] = clones.back();
    }
    for (int32_t e = 0; e < 4; ++e)
    {
        const Transform* father = sourceByEntry[e]->GetParent();
        h->parentIndices[e] = father != nullptr ? indexMap[father->GetTransformAccessNoSync().index] : -1;
    }
    RebindClonedRange(*h, sourceByEntry.data(), indexMap.data(), 0);
    ExpectHierarchyConsistent(*h);
    for (int e = 0; e < 4; ++e)
    {
        Transform* clone = clones[e];
        EXPECT_EQ(sourceByEntry[e]->GetChildCount(), clone->GetChildCount());
        EXPECT_EQ(sourceByEntry[e]->GetPosition(), clone->GetPosition());
    }
    EXPECT_EQ(clones[0], clones[1]->GetParent());
    EXPECT_EQ(clones[1], clones[2]->GetParent());
    EXPECT_EQ(clones[3], clones[0]->GetChild(1));
    DestroyTree(clones[0]);
    DestroyTree(source[0]);
}

// A transform whose subtree already had a block keeps its entry when the tree around it is
// built; the old block, whose owners all moved, goes.
TEST_F(TransformHierarchyTests, BuildingKeepsTheEntriesOfTransformsThatHadABlock)
{
    std::vector<Transform*> sub = MakeTree({-1, 0}, {Values(Vector3f(1, 0, 0)), Values(Vector3f(0, 1, 0))});
    TransformHierarchy* old = BuildTransformHierarchy(*sub[0]);
    SetLocalTRS(*old, 1, Vector3f(0, 7, 0), Quaternionf::identity(), Vector3f(3, 3, 3));
    old->interestMasks[1] |= Bit(9);
    old->changedMasks[1] |= Bit(9);
    old->hierarchyInterest[1] = 0b100;

    Transform* root = NewTransform();
    root->SetSerializedLocalValues(Vector3f(10, 0, 0), Quaternionf::identity(), Vector3f::one());
    LinkChild(root, sub[0]);
    TransformHierarchy* h = BuildTransformHierarchy(*root);
    ASSERT_NE(nullptr, h);
    ExpectHierarchyConsistent(*h);
    EXPECT_EQ(3u, h->capacity);
    EXPECT_EQ(Vector3f(0, 7, 0), h->localTransforms[2].position);
    EXPECT_EQ(kUniformScaleTransform, h->transformTypes[2]);
    EXPECT_NE(0u, h->changedMasks[2] & Bit(9));
    EXPECT_EQ(0b100u, h->hierarchyInterest[2]);
    EXPECT_EQ(Vector3f(11, 7, 0), sub[1]->GetPosition());
    // The new root came from its serialized values: the has-changed system is its interest.
    const uint64_t hasChanged = GetTransformChangeDispatch().GetHasChangedSystems();
    EXPECT_NE(0u, hasChanged);
    EXPECT_EQ(hasChanged, h->changedMasks[0] & hasChanged);
    EXPECT_EQ(hasChanged, h->interestMasks[0] & hasChanged);
    DestroyTree(root);
}

TEST_F(TransformHierarchyTests, ReleasingABlockWritesTheValuesBackIntoTheTransforms)
{
    std::vector<Transform*> t = MakeTree({-1, 0});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    SetLocalTRS(*h, 1, Vector3f(4, 5, 6), Quaternionf(0, 0, 1, 0), Vector3f(1, 2, 3));
    ReleaseTransformHierarchy(h);
    for (Transform* x : t)
        EXPECT_EQ(nullptr, x->GetHierarchyNoSync());
    EXPECT_EQ(Vector3f(4, 5, 6), t[1]->GetSerializedLocalPosition());
    EXPECT_EQ(Quaternionf(0, 0, 1, 0), t[1]->GetSerializedLocalRotation());
    EXPECT_EQ(Vector3f(1, 2, 3), t[1]->GetSerializedLocalScale());
    // Without a block the serialized values answer the queries, as for a root.
    EXPECT_EQ(Vector3f(4, 5, 6), t[1]->GetPosition());
    EXPECT_EQ(Vector3f(1, 2, 3), t[1]->GetLossyScale());
    ReleaseTransformHierarchy(nullptr);
    DestroyTree(t[0]);
}

// Destroying the root transform reports every entry as destroyed and leaves no transform
// pointing at the freed block.
TEST_F(TransformHierarchyTests, ReleasingTheRootReportsEveryEntryAsDestroyed)
{
    TransformHierarchyChangeDispatch& hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    int32_t destroyed = hierarchyDispatch.RegisterSystem("TestDestroyed", kHierarchyChangeDestroyed, &RecordDispatch);
    g_Recorded = RecordedDispatch();
    std::vector<Transform*> t = MakeTree({-1, 0, 0, 2});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    for (int e = 0; e < 4; ++e)
        hierarchyDispatch.SetSystemInterested(*h, e, destroyed, e != 1);
    Object::DestroyAndFree(t[0]);
    ASSERT_EQ(3u, g_Recorded.accesses.size());
    EXPECT_EQ(0u, g_Recorded.accesses[0].index);
    EXPECT_EQ(2u, g_Recorded.accesses[1].index);
    EXPECT_EQ(3u, g_Recorded.accesses[2].index);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(nullptr, t[i]->GetHierarchyNoSync());
    hierarchyDispatch.UnregisterSystem(destroyed);
    for (int i = 1; i < 4; ++i)
        Object::DestroyAndFree(t[i]);
}

// ---------------------------------------------------------------------------------------
// Scale classification

TEST_F(TransformHierarchyTests, TransformTypeOfOneScale)
{
    struct Case
    {
        Vector3f scale;
        int32_t flags;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0},
        {Vector3f(2, 2, 2), 1},
        {Vector3f(1, 1, 1.00005f), 0},
        {Vector3f(1.00005f, 1.00005f, 1.00005f), 0},
        {Vector3f(0.5f, 0.50005f, 0.5f), 1},
        {Vector3f(1, 2, 1), 2},
        {Vector3f(1, 1, 1.0002f), 2},
        {Vector3f(-1, 1, 1), 6},
        {Vector3f(-1, -1, -1), 6},
        {Vector3f(-1, -1, 1), 2}, // even parity, not uniform
        {Vector3f(-0.0f, 1, 1), 6}, // -0 counts as negative
        {Vector3f(-0.0f, -0.0f, 0), 1}, // even parity, uniform, far from 1
        {Vector3f(0, 0, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, ComputeTransformType(c.scale)) << c.scale.x << ", " << c.scale.y << ", " << c.scale.z;
}

// Combined flags: an ancestor ORs in its 1 and 2 and flips the parity bit 4; 1 is cleared
// when 2 is set.
TEST_F(TransformHierarchyTests, TransformTypeCombinesTheAncestors)
{
    struct Case
    {
        Vector3f parentScale, childScale;
        int32_t combined;
    };
    const Case cases[] = {
        {Vector3f(-1, 1, 1), Vector3f(2, 2, 2), 6}, // child 1 under parent 6
        {Vector3f(-1, 1, 1), Vector3f(1, 1, -1), 2}, // two odd mirrors cancel
        {Vector3f(2, 2, 2), Vector3f(1, 1, 1), 1},
        {Vector3f(2, 2, 2), Vector3f(3, 3, 3), 1},
        {Vector3f(1, 2, 1), Vector3f(3, 3, 3), 2},
        {Vector3f(1, 1, 1), Vector3f(-1, 1, 1), 6},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0},
    };
    for (const Case& c : cases)
    {
        std::vector<Transform*> t = MakeTree({-1, 0}, {Values(Vector3f(), Quaternionf::identity(), c.parentScale), Values(Vector3f(), Quaternionf::identity(), c.childScale)});
        BuildTransformHierarchy(*t[0]);
        EXPECT_EQ(c.combined, t[1]->GetTransformType());
        DestroyTree(t[0]);
    }
}

// ---------------------------------------------------------------------------------------
// World-space queries: exact cases

// A zero (or below 1e-9) parent scale component flattens that component to 0 instead of
// producing infinities.
TEST_F(TransformHierarchyTests, InverseTransformPointGivesZeroForAZeroParentScale)
{
    struct Case
    {
        Vector3f parentScale;
        Vector3f expected;
    };
    const Case cases[] = {
        {Vector3f(2, 0, 1), Vector3f(2, 0, 6)},
        {Vector3f(2, 1e-10f, -1e-10f), Vector3f(2, 0, 0)},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
        {Vector3f(0.5f, 1e-9f, 4), Vector3f(8, 5e9f, 1.5f)}, // 1e-9 itself is not below the limit
    };
    for (const Case& c : cases)
    {
        std::vector<Transform*> t = MakeTree({-1, 0}, {Values(Vector3f(1, 2, 3), Quaternionf::identity(), c.parentScale), Values(Vector3f())});
        BuildTransformHierarchy(*t[0]);
        const Vector3f p = t[1]->InverseTransformPoint(Vector3f(5, 7, 9));
        EXPECT_EQ(c.expected.x, p.x);
        EXPECT_FLOAT_EQ(c.expected.y, p.y);
        EXPECT_EQ(c.expected.z, p.z);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        DestroyTree(t[0]);
    }
}

// Under a parent with scale (-1, 1, 1): the child's rotation is seen through the mirror
// (y and z of the quaternion negated) and its directions' x is negated.
TEST_F(TransformHierarchyTests, ANegativeParentScaleMirrorsRotationAndDirection)
{
    const Quaternionf q(0.1f, 0.2f, 0.3f, 0.927362f);
    std::vector<Transform*> t = MakeTree({-1, 0}, {Values(Vector3f(), Quaternionf::identity(), Vector3f(-1, 1, 1)), Values(Vector3f(), q)});
    BuildTransformHierarchy(*t[0]);
    EXPECT_EQ(Quaternionf(q.x, -q.y, -q.z, q.w), t[1]->GetRotation());

    std::vector<Transform*> u = MakeTree({-1, 0}, {Values(Vector3f(), Quaternionf::identity(), Vector3f(-1, 1, 1)), Values(Vector3f())});
    BuildTransformHierarchy(*u[0]);
    EXPECT_EQ(Vector3f(-1, 2, 3), u[1]->TransformDirection(Vector3f(1, 2, 3)));
    EXPECT_EQ(Vector3f(-1, 2, 3), u[1]->InverseTransformDirection(Vector3f(1, 2, 3)));
    EXPECT_EQ(Vector3f(-1, 2, 3), u[1]->TransformVector(Vector3f(1, 2, 3)));
    DestroyTree(t[0]);
    DestroyTree(u[0]);
}

// Depth beyond the walks' inline buffers: integer translations stay exact.
TEST_F(TransformHierarchyTests, DeepTreesWalkEveryLevel)
{
    const int depth = 200;
    std::vector<int> parents;
    std::vector<NodeValues> values;
    for (int i = 0; i < depth; ++i)
    {
        parents.push_back(i - 1);
        values.push_back(Values(Vector3f(1, 2, 0)));
    }
    std::vector<Transform*> t = MakeTree(parents, values);
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    ASSERT_NE(nullptr, h);
    Transform* leaf = t.back();
    EXPECT_EQ(Vector3f(200, 400, 0), leaf->GetPosition());
    EXPECT_EQ(Vector3f(-200, -400, 5), leaf->InverseTransformPoint(Vector3f(0, 0, 5)));
    Quaternionf q = Quaternionf::identity();
    InverseTransformRotationInHierarchy(*h, depth - 1, q);
    EXPECT_EQ(Quaternionf::identity(), q);
    EXPECT_EQ(depth, static_cast<int>(CountUsedEntries(*h)));
    DestroyTree(t[0]);
}

// ---------------------------------------------------------------------------------------
// World-space queries against the independent reference

TEST_F(TransformHierarchyTests, RandomTreesMatchTheReference)
{
    const Vector3f point = V(kReferencePoint);
    const Vector3f direction = V(kReferenceDirection);
    for (const TransformReferenceTree& tree : kReferenceTrees)
    {
        std::vector<int> parents;
        std::vector<NodeValues> values;
        for (int i = 0; i < tree.count; ++i)
        {
            const TransformReferenceNode& n = kReferenceNodes[tree.first + i];
            parents.push_back(n.parent);
            values.push_back(NodeValues{V(n.position), Quaternionf(n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]), V(n.scale)});
        }
        std::vector<Transform*> t = MakeTree(parents, values);
        TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
        ASSERT_NE(nullptr, h);
        ExpectHierarchyConsistent(*h);
        for (int i = 0; i < tree.count; ++i)
        {
            const TransformReferenceNode& n = kReferenceNodes[tree.first + i];
            const int node = tree.first + i;
            EXPECT_EQ(static_cast<uint32_t>(i), t[i]->GetTransformAccessNoSync().index) << "pre-order entry";
            ExpectNear(t[i]->GetPosition(), n.worldPosition, "world position", node);
            Matrix3x3f rotation;
            TransformRotationMatrix(t[i]->GetRotation(), rotation);
            for (int k = 0; k < 9; ++k)
                ExpectNear(rotation[k], n.worldRotation[k], "world rotation", node);
            Vector3f p;
            Quaternionf q;
            t[i]->GetPositionAndRotation(p, q);
            EXPECT_EQ(t[i]->GetPosition(), p);
            EXPECT_EQ(t[i]->GetRotation(), q);
            const Matrix4x4f localToWorld = t[i]->GetLocalToWorldMatrix();
            const Matrix4x4f worldToLocal = t[i]->GetWorldToLocalMatrix();
            for (int k = 0; k < 16; ++k)
            {
                ExpectNear(localToWorld[k], n.localToWorld[k], "local-to-world", node);
                ExpectNear(worldToLocal[k], n.worldToLocal[k], "world-to-local", node);
            }
            ExpectNear(t[i]->GetLossyScale(), n.lossyScale, "lossy scale", node);
            ExpectNear(t[i]->InverseTransformPoint(point), n.inversePoint, "inverse point", node);
            ExpectNear(t[i]->TransformPoint(V(n.inversePoint)), kReferencePoint, "point round trip", node);
            ExpectNear(t[i]->TransformDirection(direction), n.direction, "direction", node);
            ExpectNear(t[i]->InverseTransformDirection(direction), n.inverseDirection, "inverse direction", node);

            // The rigid forms: world position and rotation with unit scale.
            const Matrix4x4f rigid = t[i]->GetLocalToWorldMatrixNoScale();
            const Matrix4x4f rigidInverse = t[i]->GetWorldToLocalMatrixNoScale();
            Matrix4x4f product;
            MultiplyMatrices3x4(rigid, rigidInverse, product);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(product[k], (k % 5 == 0) ? 1.0f : 0.0f, 1e-4f * std::fmax(1.0f, std::fabs(n.worldPosition[k % 3]))) << "rigid inverse of node " << node;
            for (int k = 0; k < 3; ++k)
                ExpectNear(rigid[12 + k], n.worldPosition[k], "rigid translation", node);

            // Setting the node's own world values back changes nothing measurable.
            Matrix3x3f rotationScale = t[i]->GetWorldRotationAndScale();
            Vector3f before = t[i]->GetLocalScale();
            SetWorldTRSInHierarchy(*h, i, t[i]->GetPosition(), t[i]->GetRotation(), rotationScale);
            const Vector3f after = t[i]->GetLocalScale();
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(after[k], before[k], 2e-4f * std::fmax(1.0f, std::fabs(before[k]))) << "scale round trip of node " << node;
            ExpectNear(t[i]->GetPosition(), n.worldPosition, "world position after SetWorldTRS", node);
        }
        DestroyTree(t[0]);
    }
}

// World values taken from one tree and set on an entry of another (as cloning with kept
// placement does) give the same world position, rotation and lossy scale there.
TEST_F(TransformHierarchyTests, SetWorldTRSMovesWorldPlacementAcrossTrees)
{
    const TransformReferenceTree& tree = kReferenceTrees[5];
    std::vector<int> parents;
    std::vector<NodeValues> values;
    for (int i = 0; i < tree.count; ++i)
    {
        const TransformReferenceNode& n = kReferenceNodes[tree.first + i];
        parents.push_back(n.parent);
        values.push_back(NodeValues{V(n.position), Quaternionf(n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]), V(n.scale)});
    }
    std::vector<Transform*> source = MakeTree(parents, values);
    BuildTransformHierarchy(*source[0]);
    Transform* s = source.back();

    // A parent with a uniform positive scale keeps the source's rotation-scale exactly
    // representable as a rotation times a diagonal.
    std::vector<Transform*> target = MakeTree({-1, 0}, {Values(Vector3f(3, -1, 2), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2)), Values(Vector3f())});
    TransformHierarchy* h = BuildTransformHierarchy(*target[0]);
    const Matrix3x3f rotationScale = s->GetWorldRotationAndScale();
    SetWorldTRSInHierarchy(*h, 1, s->GetPosition(), s->GetRotation(), rotationScale);
    const Vector3f p = target[1]->GetPosition();
    const Vector3f sp = s->GetPosition();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], sp[k], 1e-4f * std::fmax(1.0f, std::fabs(sp[k])));
    const Quaternionf q = target[1]->GetRotation();
    const Quaternionf sq = s->GetRotation();
    EXPECT_NEAR(1.0f, std::fabs(Dot(q, sq)), 1e-5f);
    const Vector3f lossy = target[1]->GetLossyScale();
    const Matrix3x3f sourceLossy = s->GetWorldRotationAndScale();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(lossy[k], sourceLossy(k, k), 2e-4f);
    DestroyTree(source[0]);
    DestroyTree(target[0]);
}

// ---------------------------------------------------------------------------------------
// Jobs

namespace TransformHierarchyTestsDetail
{
struct MoveJob
{
    TransformHierarchy* hierarchy;
    float offset;
};

void MoveEntries(void* userData)
{
    MoveJob& job = *static_cast<MoveJob*>(userData);
    for (int32_t e = 0; e < job.hierarchy->deepChildCount[0]; ++e)
        job.hierarchy->localTransforms[e].position.x += job.offset;
}
}

// A job writes entries while the hierarchy's fence holds it; every main-thread query
// waits for it first.
TEST_F(TransformHierarchyTests, QueriesWaitForTheJobThatHoldsTheFence)
{
    ScopedWorkerCount workers(2);
    std::vector<Transform*> t = MakeTree({-1, 0, 1});
    TransformHierarchy* h = BuildTransformHierarchy(*t[0]);
    MoveJob job{h, 1.5f};
    for (int round = 0; round < 20; ++round)
    {
        ScheduleJob(h->fence, &MoveEntries, &job);
        EXPECT_EQ(1.5f * 3 * (round + 1), t[2]->GetPosition().x);
        EXPECT_TRUE(h->fence.IsEmpty());
    }
    ScheduleJob(h->fence, &MoveEntries, &job);
    EXPECT_EQ(h, t[1]->GetTransformAccess().hierarchy);
    EXPECT_TRUE(h->fence.IsEmpty());
    DestroyTree(t[0]);
}
