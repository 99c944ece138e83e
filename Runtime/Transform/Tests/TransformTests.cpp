// The Transform component: re-parenting and its refusals, sibling order, setters and
// their change marking, destruction, the stored form and its repairs, path lookups.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace TransformTestsDetail
{
using namespace TransformTestSupport;
using KelvoTesting::GameObjectWorld;

std::vector<std::string> g_Messages;

// Hears the transform messages of its game object.
class TransformListener : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(TransformListener, Kelvo::Component)
public:
    TransformListener(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
    void OnBefore() { g_Messages.push_back(std::string(GetName()) + " before"); }
    void OnParentChanged() { g_Messages.push_back(std::string(GetName()) + " parent"); }
    void OnChildrenChanged()
    {
        g_Messages.push_back(std::string(GetName()) + " children");
        if (onChildrenChanged)
            onChildrenChanged(*this);
    }
    void OnDeactivated(int32_t) override
    {
        if (onDeactivated)
            onDeactivated(*this);
    }
    std::function<void(TransformListener&)> onChildrenChanged;
    std::function<void(TransformListener&)> onDeactivated;
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(TransformListener)
KELVO_IMPLEMENT_CLASS(TransformListener, 900802, "TransformTests", false);

void RegisterListenerHandlers(MessageHandler& handler)
{
    RegisterMessageHandler<&TransformListener::OnBefore>(handler, kOnBeforeTransformParentChanged);
    RegisterMessageHandler<&TransformListener::OnParentChanged>(handler, kOnTransformParentChanged);
    RegisterMessageHandler<&TransformListener::OnChildrenChanged>(handler, kOnTransformChildrenChanged);
}

// Hierarchy-change reports: one system per kind, each recording (transform name, kind).
std::vector<std::string> g_Reports;
template<uint32_t Kind>
void RecordKind(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        g_Reports.push_back(std::string(accesses[i].hierarchy->transforms[accesses[i].index]->GetName()) + " " + std::to_string(Kind));
}

// The world placement by a naive walk up the father chain, in double precision.
struct D3
{
    double x, y, z;
};
D3 Rotate(const Quaternionf& q, const D3& v)
{
    const double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    // v' = q v q*, written out.
    const double tx = 2 * (qy * v.z - qz * v.y);
    const double ty = 2 * (qz * v.x - qx * v.z);
    const double tz = 2 * (qx * v.y - qy * v.x);
    return D3{v.x + qw * tx + (qy * tz - qz * ty), v.y + qw * ty + (qz * tx - qx * tz), v.z + qw * tz + (qx * ty - qy * tx)};
}
D3 ReferenceWorldPosition(const Transform& t, D3 point = D3{0, 0, 0})
{
    D3 p = point;
    for (const Transform* a = &t; a != nullptr; a = a->GetParent())
    {
        const Vector3f s = a->GetLocalScale();
        const Vector3f pos = a->GetLocalPosition();
        const D3 r = Rotate(a->GetLocalRotation(), D3{p.x * s.x, p.y * s.y, p.z * s.z});
        p = D3{pos.x + r.x, pos.y + r.y, pos.z + r.z};
    }
    return p;
}

void ExpectNear(const D3& a, const D3& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class TransformTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Messages.clear();
        g_Reports.clear();
        world = std::make_unique<GameObjectWorld>(&RegisterListenerHandlers);
        TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
        m_Moved = dispatch.RegisterSystemForType("moved", Transform::GetTypeStatic(), kHierarchyChangeAccessMoved, &RecordKind<1>);
        m_Children = dispatch.RegisterSystemForType("children", Transform::GetTypeStatic(), kHierarchyChangeChildren, &RecordKind<2>);
        m_Parent = dispatch.RegisterSystemForType("parent", Transform::GetTypeStatic(), kHierarchyChangeParent, &RecordKind<4>);
    }
    void TearDown() override
    {
        world.reset();
        TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
        dispatch.UnregisterSystem(m_Moved);
        dispatch.UnregisterSystem(m_Children);
        dispatch.UnregisterSystem(m_Parent);
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr, bool listen = false)
    {
        GameObject& g = world->CreateGameObject(name, parent != nullptr ? &T(*parent) : nullptr, true);
        if (listen)
            world->AddComponent<TransformListener>(g);
        return g;
    }
    static Transform& T(GameObject& g) { return GameObjectWorld::TransformOf(g); }

    std::unique_ptr<GameObjectWorld> world;
    int32_t m_Moved = -1;
    int32_t m_Children = -1;
    int32_t m_Parent = -1;
};
}

using namespace TransformTestsDetail;

// ---------------------------------------------------------------------------------------
// Re-parenting

TEST_F(TransformTests, SetParentToTheCurrentParentIsDoneAndSilent)
{
    GameObject& parent = Make("Parent", nullptr, true);
    GameObject& child = Make("Child", &parent, true);
    g_Messages.clear();
    g_Reports.clear();
    LogRecorder log;
    EXPECT_TRUE(T(child).SetParent(&T(parent), true));
    EXPECT_TRUE(T(parent).SetParent(nullptr, false));
    EXPECT_TRUE(g_Messages.empty());
    EXPECT_TRUE(g_Reports.empty());
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(TransformTests, SetParentUnderItsOwnSubtreeIsRefusedSilently)
{
    GameObject& top = Make("Top", nullptr, true);
    GameObject& middle = Make("Middle", &top, true);
    GameObject& leaf = Make("Leaf", &middle, true);
    g_Messages.clear();
    LogRecorder log;
    EXPECT_FALSE(T(top).SetParent(&T(leaf), true));
    EXPECT_FALSE(T(middle).SetParent(&T(middle), true));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(g_Messages.empty());
    EXPECT_EQ(&T(top), T(middle).GetParent());
    ExpectHierarchyConsistent(*T(top).GetHierarchyNoSync());
}

TEST_F(TransformTests, SetParentRefusesObjectsBeingDestroyedOrActivated)
{
    GameObject& a = Make("A");
    GameObject& b = Make("B", nullptr, true);
    GameObject& c = Make("C", &b);
    LogRecorder log;

    a.SetBeingDestroyed(true);
    EXPECT_FALSE(T(a).SetParent(&T(b), true));
    a.SetBeingDestroyed(false);
    b.SetBeingDestroyed(true);
    EXPECT_FALSE(T(a).SetParent(&T(b), true));
    b.SetBeingDestroyed(false);

    // While B is being deactivated its children may not leave it.
    bool refused = false;
    b.QueryComponent<TransformListener>()->onDeactivated = [&](TransformListener&) { refused = !T(c).SetParent(nullptr, true); };
    b.SetActive(false);
    EXPECT_TRUE(refused);
    EXPECT_EQ(&T(b), T(c).GetParent());

    EXPECT_EQ((std::vector<std::string>{"Cannot set the parent of the GameObject 'A' while it is being destroyed.",
                  "Cannot set the parent of the GameObject 'A' while its new parent 'B' is being destroyed",
                  "Cannot set the parent of the GameObject 'C' while activating or deactivating the parent GameObject 'B'."}),
        log.messages);
}

TEST_F(TransformTests, MovingARootIntoAFullBlockGrowsItToSixteen)
{
    GameObject& target = Make("Target");
    for (const char* name : {"T1", "T2", "T3", "T4"})
        Make(name, &target);
    ASSERT_TRUE(SetHierarchyCapacity(T(target), 5));
    GameObject& mover = Make("Mover");
    Make("M1", &mover);
    Make("M2", &mover);
    g_Reports.clear();
    g_Messages.clear();

    ASSERT_TRUE(T(mover).SetParent(&T(target), true));
    TransformHierarchy* h = T(target).GetHierarchyNoSync();
    EXPECT_EQ(16u, h->capacity);
    EXPECT_EQ(h, T(mover).GetHierarchyNoSync());
    ExpectHierarchyConsistent(*h);
    // Kind 5 for the three moved transforms (the growth itself moved the target's five:
    // kind 1 for those), kind 2 for the new parent.
    std::vector<std::string> expected{"Target 1", "T1 1", "T2 1", "T3 1", "T4 1", "Mover 1", "M1 1", "M2 1", "Mover 4", "M1 4", "M2 4", "Target 2"};
    EXPECT_EQ(expected, g_Reports);
}

TEST_F(TransformTests, MovingWithinOneTreeReportsParentChangedOnly)
{
    GameObject& root = Make("Root");
    GameObject& a = Make("A", &root);
    GameObject& b = Make("B", &root);
    GameObject& leaf = Make("Leaf", &a);
    TransformHierarchy* h = T(root).GetHierarchyNoSync();
    g_Reports.clear();
    ASSERT_TRUE(T(leaf).SetParent(&T(b), true));
    EXPECT_EQ(h, T(leaf).GetHierarchyNoSync());
    EXPECT_EQ((std::vector<std::string>{"Leaf 4", "A 2", "Root 2", "B 2", "Root 2"}), g_Reports);
    ExpectHierarchyConsistent(*h);
    EXPECT_EQ(&T(b), T(leaf).GetParent());
    EXPECT_EQ(0u, T(a).GetChildCount());
}

TEST_F(TransformTests, DetachingMakesABlockOfExactlyTheSubtree)
{
    GameObject& root = Make("Root");
    GameObject& branch = Make("Branch", &root);
    Make("L1", &branch);
    Make("L2", &branch);
    Make("Other", &root);
    ASSERT_TRUE(T(branch).SetParent(nullptr, true));
    TransformHierarchy* h = T(branch).GetHierarchyNoSync();
    ASSERT_NE(T(root).GetHierarchyNoSync(), h);
    EXPECT_EQ(3u, h->capacity);
    EXPECT_EQ(-1, h->firstFree);
    ExpectHierarchyConsistent(*h);
    ExpectHierarchyConsistent(*T(root).GetHierarchyNoSync());
}

TEST_F(TransformTests, WorldPositionStaysKeepsThePlacement)
{
    GameObject& from = Make("From");
    T(from).SetLocalPosition(Vector3f(1, -2, 3));
    T(from).SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, -1.1f, 0.4f), kOrderDefault));
    T(from).SetLocalScale(Vector3f(2, 2, 2));
    GameObject& mover = Make("Mover", &from);
    T(mover).SetLocalPosition(Vector3f(0.5f, 4, -1));
    T(mover).SetLocalRotation(EulerToQuaternion(Vector3f(-0.7f, 0.2f, 1.3f), kOrderDefault));
    GameObject& to = Make("To");
    T(to).SetLocalPosition(Vector3f(-3, 0.25f, 8));
    T(to).SetLocalRotation(EulerToQuaternion(Vector3f(1.0f, 0.5f, -0.2f), kOrderDefault));
    T(to).SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    GameObject& inner = Make("Inner", &to);
    T(inner).SetLocalPosition(Vector3f(2, 2, 2));

    const D3 before = ReferenceWorldPosition(T(mover));
    const D3 corner = ReferenceWorldPosition(T(mover), D3{1, 1, 1});
    ASSERT_TRUE(T(mover).SetParent(&T(inner), true));
    ExpectNear(before, ReferenceWorldPosition(T(mover)), 1e-4);
    // Rotation and scale are kept too: a point off the origin lands where it was.
    ExpectNear(corner, ReferenceWorldPosition(T(mover), D3{1, 1, 1}), 1e-4);
    const Vector3f p = T(mover).GetPosition();
    ExpectNear(before, D3{p.x, p.y, p.z}, 1e-4);

    // Without: the local values stay.
    const Vector3f local = T(mover).GetLocalPosition();
    const Quaternionf rotation = T(mover).GetLocalRotation();
    ASSERT_TRUE(T(mover).SetParent(&T(from), false));
    EXPECT_EQ(local, T(mover).GetLocalPosition());
    EXPECT_EQ(rotation, T(mover).GetLocalRotation());
}

TEST_F(TransformTests, ReparentingSendsItsMessagesInOrder)
{
    GameObject& oldParent = Make("Old", nullptr, true);
    GameObject& newParent = Make("New", nullptr, true);
    GameObject& mover = Make("Mover", &oldParent, true);
    Make("Rider", &mover, true);
    g_Messages.clear();
    ASSERT_TRUE(T(mover).SetParent(&T(newParent), true));
    EXPECT_EQ((std::vector<std::string>{"Mover before", "Rider before", "Mover parent", "Rider parent", "Old children", "New children"}), g_Messages);
}

// ---------------------------------------------------------------------------------------
// Sibling order and children

TEST_F(TransformTests, SiblingIndexMovesWithinTheParent)
{
    GameObject& parent = Make("Parent", nullptr, true);
    GameObject& a = Make("A", &parent);
    GameObject& b = Make("B", &parent);
    GameObject& c = Make("C", &parent);
    Make("BChild", &b);
    auto order = [&] {
        std::string s;
        for (size_t i = 0; i < T(parent).GetChildCount(); ++i)
            s += T(parent).GetChild(i)->GetName();
        return s;
    };
    g_Messages.clear();
    T(b).SetSiblingIndex(1);
    EXPECT_TRUE(g_Messages.empty()) << "already there";
    T(a).SetSiblingIndex(-1);
    EXPECT_EQ("BCA", order());
    EXPECT_EQ((std::vector<std::string>{"Parent children"}), g_Messages);
    T(a).SetAsFirstSibling();
    EXPECT_EQ("ABC", order());
    T(b).SetAsLastSibling();
    EXPECT_EQ("ACB", order());
    T(c).SetSiblingIndex(100);
    EXPECT_EQ("ABC", order());
    EXPECT_EQ(2, T(c).GetSiblingIndex());
    ExpectHierarchyConsistent(*T(parent).GetHierarchyNoSync());
    T(parent).SetSiblingIndex(3); // a root: nothing
    EXPECT_EQ(0, T(parent).GetSiblingIndex());
}

TEST_F(TransformTests, ChildOutOfBoundsIsReported)
{
    GameObject& parent = Make("Parent");
    GameObject& child = Make("Child", &parent);
    LogRecorder log;
    EXPECT_EQ(&T(child), T(parent).GetChildChecked(0));
    EXPECT_EQ(nullptr, T(parent).GetChildChecked(1));
    EXPECT_EQ(nullptr, T(parent).GetChildChecked(-1));
    EXPECT_EQ((std::vector<std::string>{"Transform child out of bounds", "Transform child out of bounds"}), log.messages);
    EXPECT_EQ(1, T(child).GetDepth());
    EXPECT_EQ(T(parent).GetChildCount(), T(parent).FindChildSlot(T(parent)));
}

// ---------------------------------------------------------------------------------------
// Setters

TEST_F(TransformTests, SettersMarkOnlyRealChanges)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t all = dispatch.RegisterSystemForType("all", Transform::GetTypeStatic(), 0x1FF);
    GameObject& parent = Make("Parent");
    GameObject& child = Make("Child", &parent);
    dispatch.AnyChanged(Bit(all));
    Transform& t = T(parent);
    t.SetLocalPosition(t.GetLocalPosition());
    t.SetLocalRotation(t.GetLocalRotation());
    t.SetLocalScale(t.GetLocalScale());
    t.SetPosition(t.GetPosition());
    EXPECT_FALSE(t.SetPositionAndRotation(t.GetPosition(), t.GetRotation()));
    EXPECT_FALSE(dispatch.AnyChanged(Bit(all)));

    // A real change marks the own entry and the descendants.
    t.SetLocalScale(Vector3f(1, 2, 1));
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    EXPECT_EQ(2u, dispatch.GetChangedTransforms(Bit(all), changed));
    EXPECT_EQ(kNonUniformScaleTransform, T(child).GetTransformType());
    // A zero rotation becomes the identity.
    t.SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf::identity(), t.GetLocalRotation());
    dispatch.UnregisterSystem(all);
}

TEST_F(TransformTests, EulerAnglesMatchTheRotationOrders)
{
    GameObject& g = Make("Turned");
    const Vector3f degrees(30, -75, 140);
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        SCOPED_TRACE(order);
        T(g).SetLocalEulerAngles(degrees, static_cast<RotationOrder>(order));
        const Quaternionf expected = EulerToQuaternion(Vector3f(degrees.x * 0.017453292f, degrees.y * 0.017453292f, degrees.z * 0.017453292f),
            static_cast<RotationOrder>(order));
        const Quaternionf got = T(g).GetLocalRotation();
        // Same rotation (q and -q are equal rotations).
        EXPECT_NEAR(1.0, std::fabs(Dot(expected, got)), 1e-5);
        const Vector3f back = T(g).GetLocalEulerAngles(static_cast<RotationOrder>(order));
        const Quaternionf again = EulerToQuaternion(Vector3f(back.x * 0.017453292f, back.y * 0.017453292f, back.z * 0.017453292f),
            static_cast<RotationOrder>(order));
        EXPECT_NEAR(1.0, std::fabs(Dot(again, got)), 1e-3);
    }
}

TEST_F(TransformTests, LookAtTurnsTheForwardAxis)
{
    GameObject& g = Make("Looker");
    T(g).SetPosition(Vector3f(1, 1, 1));
    T(g).LookAt(Vector3f(1, 1, 5), Vector3f(0, 1, 0));
    const Vector3f forward = T(g).TransformDirection(Vector3f(0, 0, 1));
    EXPECT_NEAR(1.0f, forward.z, 1e-5f);
    T(g).LookAt(Vector3f(4, 1, 1), Vector3f(0, 1, 0));
    EXPECT_NEAR(1.0f, T(g).TransformDirection(Vector3f(0, 0, 1)).x, 1e-5f);
    T(g).MoveLocalPointTo(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    const Vector3f landed = T(g).TransformPoint(Vector3f(0, 0, 1));
    EXPECT_NEAR(0.0f, Magnitude(landed), 1e-5f);
}

// ---------------------------------------------------------------------------------------
// Destruction

TEST_F(TransformTests, ReleasingATransformInsideATreeLeavesTheRestOfTheTree)
{
    GameObject& root = Make("Root");
    GameObject& branch = Make("Branch", &root);
    Make("Leaf", &branch);
    GameObject& other = Make("Other", &root);
    TransformHierarchy* h = T(root).GetHierarchyNoSync();
    // The transform goes on its own, without the destruction service's detaching.
    Transform& branchTransform = T(branch);
    branch.EraseComponentAt(0);
    Object::DestroyAndFree(&branchTransform);
    EXPECT_EQ(h, T(root).GetHierarchyNoSync());
    EXPECT_EQ(h, T(other).GetHierarchyNoSync());
    EXPECT_EQ(1u, T(root).GetChildCount());
    ExpectHierarchyConsistent(*h);
    EXPECT_EQ(2u, CountUsedEntries(*h));
}

TEST_F(TransformTests, DestroyingAGameObjectTakesItsSubtreeOutOfTheTree)
{
    GameObject& root = Make("Root", nullptr, true);
    GameObject& branch = Make("Branch", &root);
    GameObject& leaf = Make("Leaf", &branch);
    const int32_t leafID = leaf.GetInstanceID();
    g_Messages.clear();
    world->DestroyGameObject(branch);
    EXPECT_EQ(nullptr, Object::IDToPointer(leafID));
    EXPECT_EQ(0u, T(root).GetChildCount());
    EXPECT_EQ((std::vector<std::string>{"Root children"}), g_Messages);
    ExpectHierarchyConsistent(*T(root).GetHierarchyNoSync());
}

// ---------------------------------------------------------------------------------------
// Stored form and repairs

TEST_F(TransformTests, StreamHoldsValuesChildrenAndFather)
{
    GameObject& parent = Make("Parent");
    GameObject& child = Make("Child", &parent);
    T(child).SetLocalPosition(Vector3f(1, 2, 3));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(T(child), bytes, kNoTransferFlags));
    // game object (12) + rotation (16) + position (12) + scale (12) + no children (4) + father (12).
    EXPECT_EQ(68u, bytes.size());
    float values[10];
    memcpy(values, bytes.data() + 12, sizeof(values));
    EXPECT_EQ(1.0f, values[3]) << "rotation w";
    EXPECT_EQ(1.0f, values[4]);
    EXPECT_EQ(3.0f, values[6]);
    int32_t fatherID;
    memcpy(&fatherID, bytes.data() + 56, 4);
    EXPECT_EQ(T(parent).GetInstanceID(), fatherID);

    // Without the hierarchy references: values only, and reading leaves the links alone.
    dynamic_array<uint8_t> flat(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(T(parent), flat, kSkipHierarchyReferences));
    EXPECT_EQ(40u, flat.size());
    ASSERT_TRUE(ReadObjectFromBuffer(T(parent), flat, kSkipHierarchyReferences));
    EXPECT_EQ(1u, T(parent).GetChildCount());
    EXPECT_EQ(&T(parent), T(child).GetParent());

    // Reading pushes the values into the entry.
    Transform& other = T(Make("Other"));
    ASSERT_TRUE(ReadObjectFromBuffer(other, flat, kSkipHierarchyReferences));
    EXPECT_EQ(T(parent).GetLocalPosition(), other.GetLocalPosition());

    TypeTree tree;
    GenerateTypeTree(T(child), tree, kNoTransferFlags);
    struct Field
    {
        const char* path;
        const char* type;
        uint32_t meta;
    };
    for (const Field& f : {Field{"m_LocalRotation", "Quaternionf", 0x200000u}, Field{"m_LocalPosition", "Vector3f", 0x200000u},
             Field{"m_LocalScale", "Vector3f", 0x200000u}, Field{"m_Children", "vector", 0x41u}, Field{"m_Father", "PPtr<Transform>", 1u},
             Field{"m_LocalRotation.w", "float", 0x200000u}, Field{"m_Father.m_PathID", "SInt64", 1u}})
    {
        SCOPED_TRACE(f.path);
        TypeTreeIterator node = tree.Root().FindByPath(f.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(f.type, node.Type());
        EXPECT_EQ(f.meta, node.GetNode().m_MetaFlag & f.meta);
    }
    EXPECT_STREQ("Transform", tree.Root().Type());

    // Read back through the stored tree into another transform: values and links.
    GameObject& copyObject = Make("Copy");
    Transform& copy = T(copyObject);
    ASSERT_TRUE(SafeReadObjectFromBuffer(copy, tree, bytes, kNoTransferFlags));
    EXPECT_EQ(Vector3f(1, 2, 3), copy.GetLocalPosition());
    EXPECT_EQ(&T(parent), copy.GetParent());
    EXPECT_EQ(&child, copy.GetGameObjectPtr());
    // Put the copy's links back: only the stream was of interest.
    copy.SetFatherInternal(nullptr);
    copy.SetGameObjectInternal(&copyObject);
}

TEST_F(TransformTests, LoadedValuesAndLinksAreRepaired)
{
    struct RotationCase
    {
        Quaternionf stored;
        Quaternionf repaired;
    };
    const float nan = std::nanf("");
    for (const RotationCase& c : {RotationCase{Quaternionf(0, 0, 0, 0), Quaternionf::identity()},
             RotationCase{Quaternionf(0, 0, 0, 2), Quaternionf::identity()},
             RotationCase{Quaternionf(0, 0, 0, 1.000005f), Quaternionf(0, 0, 0, 1.000005f)},
             RotationCase{Quaternionf(nan, 0, 0, 1), Quaternionf::identity()}})
    {
        Transform* t = NewTransform();
        t->SetSerializedLocalValues(Vector3f(INFINITY, 1, 2), c.stored, Vector3f(1, nan, 1));
        t->CheckConsistency();
        EXPECT_EQ(c.repaired, t->GetSerializedLocalRotation());
        EXPECT_EQ(Vector3f(0, 1, 2), t->GetSerializedLocalPosition());
        EXPECT_EQ(Vector3f(1, 0, 1), t->GetSerializedLocalScale());
        Object::DestroyAndFree(t);
    }

    // Links as a damaged file may leave them.
    Transform* parent = NewTransform();
    Transform* child = NewTransform();
    Transform* stranger = NewTransform();
    Transform* orphan = NewTransform();
    child->SetFatherInternal(parent);
    orphan->SetFatherInternal(parent);
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(nullptr);
    parent->GetChildrenInternal().push_back(stranger);
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(child);
    LogRecorder log;
    parent->CheckConsistency();
    orphan->CheckConsistency();
    // In list order: the first entry's repeats go first.
    EXPECT_EQ((std::vector<std::string>{"CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                  "CheckConsistency: Transform child can't be loaded", "CheckConsistency: Transform child has another parent"}),
        log.messages);
    ASSERT_EQ(2u, parent->GetChildCount());
    EXPECT_EQ(child, parent->GetChild(0));
    EXPECT_EQ(orphan, parent->GetChild(1)) << "a father that does not list its child gets it";
    for (Transform* t : {orphan, child, stranger, parent})
        Object::DestroyAndFree(t);
}

// ---------------------------------------------------------------------------------------
// Paths

TEST_F(TransformTests, PathsLeadBothWays)
{
    GameObject& root = Make("Root");
    GameObject& t = Make("T", &root);
    GameObject& a = Make("a", &t);
    GameObject& b = Make("b", &t);
    GameObject& deep = Make("deep", &b);
    GameObject& sleeper = Make("sleeper", &t);
    sleeper.SetActive(false);

    struct Case
    {
        Transform* from;
        const char* path;
        bool activeOnly;
        Transform* expected;
    };
    const Case cases[] = {
        {&T(t), "a/../b", false, &T(b)},
        {&T(t), "a/..", false, &T(t)},
        {&T(t), "..", false, &T(root)},
        {&T(t), "b/deep", false, &T(deep)},
        {&T(t), "b/deep/..", false, &T(b)},
        {&T(t), "", false, &T(t)},
        {&T(t), "c", false, nullptr},
        {&T(t), "sleeper", false, &T(sleeper)},
        {&T(t), "sleeper", true, nullptr},
        {&T(t), "/Root/T/b", false, &T(b)},
        {&T(deep), "/Root", false, &T(root)},
        {&T(t), "/Roo/T", false, nullptr},
        {&T(t), "/", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, FindRelativeTransformWithPath(*c.from, c.path, c.activeOnly));
    }

    EXPECT_EQ("", std::string(T(deep).GetTransformPath(&T(deep)).c_str()));
    EXPECT_EQ("T/b/deep", std::string(T(deep).GetTransformPath(&T(root)).c_str()));
    EXPECT_EQ("deep", std::string(T(deep).GetTransformPath(&T(b)).c_str()));
    EXPECT_EQ("Root/T/b/deep", std::string(T(deep).GetTransformPath(nullptr).c_str()));
    EXPECT_EQ("Root/T/b/deep", std::string(T(deep).GetTransformPath(&T(a)).c_str())) << "not an ancestor: up to the root";
}

TEST_F(TransformTests, DeepPathSearchesEndAtTheNestingLimit)
{
    // 2100 levels of "..": the search gives up instead of exhausting the stack.
    GameObject& g = Make("Alone");
    std::string path;
    for (int i = 0; i < 2100; ++i)
        path += "x/";
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(T(g), path.c_str(), false));
    GameObject& parent = Make("P");
    GameObject& child = Make("C", &parent);
    std::string up = "..";
    for (int i = 0; i < 2100; ++i)
        up += "/C/..";
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(T(child), up.c_str(), false));
    EXPECT_EQ(&T(parent), FindRelativeTransformWithPath(T(child), "../C/..", false));
}
