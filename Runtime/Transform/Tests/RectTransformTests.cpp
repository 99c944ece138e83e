// RectTransform: layout inside the parent's rectangle, the setters' change test, folding of
// plain position writes, re-parenting, taking a Transform's place, lifecycle messages, the
// stored form, the animation binding and sizing from a sprite.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTree.h"

namespace RectTransformTestsDetail
{
using KelvoTesting::GameObjectWorld;
using UI::RectTransform;

std::vector<std::string> g_Messages;

// Hears the rect messages of its game object.
class RectListener : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(RectListener, Kelvo::Component)
public:
    RectListener(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
    void OnDimensionsChange()
    {
        g_Messages.push_back(std::string(GetName()) + " dimensions");
        if (onDimensionsChange)
            onDimensionsChange(*this);
    }
    void OnRemoved() { g_Messages.push_back(std::string(GetName()) + " removed"); }
    std::function<void(RectListener&)> onDimensionsChange;
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(RectListener)
KELVO_IMPLEMENT_CLASS(RectListener, 900803, "RectTransformTests", false);

// Stands for the 2D module's sprite renderer: the type tests see a SpriteRenderer.
class FakeSpriteRenderer : public Kelvo::Component
{
public:
    FakeSpriteRenderer(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
    const RTTI& GetTypeDescriptor() const override { return GetEngineClassType(kClassIDSpriteRenderer); }
    bool hasSprite = false;

protected:
    ~FakeSpriteRenderer() override = default;
};

// The 2D module's answer for the fake renderer: a 64 x 32 pixel sprite at 32 per unit.
class FakeSpriteSizing : public SpriteSizingSource
{
public:
    bool GetSpriteSizing(Kelvo::Component& renderer, SpriteSizing& out) const override
    {
        if (!static_cast<FakeSpriteRenderer&>(renderer).hasSprite)
            return false;
        out.rectSize = Vector2f(64.0f, 32.0f);
        out.pixelsPerUnit = 32.0f;
        out.boundsMin = Vector2f(-1.0f, -0.5f);
        return true;
    }
};

// Counts how often the script method is asked for; there is no script to call.
class CountingScriptBridge : public RectTransformScriptBridge
{
public:
    ScriptingMethodPtr GetSendReapplyDrivenPropertiesMethod() const override
    {
        ++calls;
        return nullptr;
    }
    mutable int calls = 0;
};

// For its lifetime: the counting bridge installed and `manager` standing for the scripting
// manager (null: none).
class CountedScriptCalls
{
public:
    explicit CountedScriptCalls(Object* manager)
        : m_PreviousBridge(SetRectTransformScriptBridge(&bridge))
        , m_PreviousManager(GetManagerFromContext(kManagerScriptingManager))
    {
        StoreManagerInContext(kManagerScriptingManager, manager);
    }
    ~CountedScriptCalls()
    {
        StoreManagerInContext(kManagerScriptingManager, m_PreviousManager);
        SetRectTransformScriptBridge(&m_PreviousBridge);
    }
    CountedScriptCalls(const CountedScriptCalls&) = delete;
    CountedScriptCalls& operator=(const CountedScriptCalls&) = delete;
    void SetManager(Object* manager) { StoreManagerInContext(kManagerScriptingManager, manager); }
    int Calls() const { return bridge.calls; }
    void Reset() { bridge.calls = 0; }

private:
    CountingScriptBridge bridge;
    const RectTransformScriptBridge& m_PreviousBridge;
    Object* m_PreviousManager;
};

// The animation module as far as registration goes.
class FakeAnimation : public IAnimation
{
public:
    void RegisterIAnimationBinding(const RTTI& type, int32_t bindingKind, IAnimationBinding* binding) override
    {
        registeredType = &type;
        registeredKind = bindingKind;
        registered = binding;
    }
    const RTTI* registeredType = nullptr;
    int32_t registeredKind = -1;
    IAnimationBinding* registered = nullptr;
};

float NextFloatUp(float v)
{
    return std::nextafter(v, INFINITY);
}

void ExpectRect(const Rectf& expected, const Rectf& actual, float tolerance = 0.0f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.width, actual.width, tolerance);
    EXPECT_NEAR(expected.height, actual.height, tolerance);
}

// The anchored position as stored, read without folding: offsets 56..63 of the stream
// without hierarchy references (Transform's 40 bytes, then the anchors).
Vector2f StoredAnchoredPosition(RectTransform& rect)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    EXPECT_TRUE(WriteObjectToBuffer(rect, bytes, kSkipHierarchyReferences));
    Vector2f v;
    std::memcpy(&v, bytes.data() + 56, sizeof(v));
    return v;
}

class RectTransformTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Messages.clear();
        world = std::make_unique<GameObjectWorld>([](MessageHandler& handler) {
            RectTransform::InitializeClass();
            RegisterMessageHandler<&RectListener::OnDimensionsChange>(handler, kOnRectTransformDimensionsChange);
            RegisterMessageHandler<&RectListener::OnRemoved>(handler, kOnRectTransformRemoved);
        });
    }
    void TearDown() override
    {
        world.reset();
        RectTransform::CleanupClass();
    }

    // A game object with a RectTransform (and a listener), under parent without keeping the
    // world placement.
    RectTransform& Make(const char* name, RectTransform* parent = nullptr, bool active = true)
    {
        GameObject& gameObject = world->CreateEmptyGameObject(name);
        RectTransform& rect = world->AddComponent<RectTransform>(gameObject);
        world->AddComponent<RectListener>(gameObject);
        if (parent != nullptr)
            EXPECT_TRUE(rect.SetParent(parent, false));
        if (active)
            gameObject.SetActive(true);
        return rect;
    }
    static RectListener& Listener(RectTransform& rect) { return *rect.GetGameObject().QueryComponent<RectListener>(); }

    // A root of size 200 x 100: rect (-100, -50, 200, 100).
    RectTransform& MakeParent(const char* name = "Parent")
    {
        RectTransform& parent = Make(name);
        parent.SetSizeDelta(Vector2f(200.0f, 100.0f));
        g_Messages.clear();
        return parent;
    }

    std::unique_ptr<GameObjectWorld> world;
};
}

using namespace RectTransformTestsDetail;

// ---------------------------------------------------------------------------------------
// Layout

TEST_F(RectTransformTests, ChildrenArePlacedInTheirParentsRectangle)
{
    RectTransform& parent = MakeParent();
    ExpectRect(Rectf(-100, -50, 200, 100), parent.GetRect());

    RectTransform& plain = Make("Plain", &parent);
    RectTransform& stretched = Make("Stretched", &parent);
    stretched.SetAnchorMin(Vector2f(0, 0));
    stretched.SetAnchorMax(Vector2f(1, 1));
    stretched.SetSizeDelta(Vector2f(0, 0));
    struct Case
    {
        const char* name;
        RectTransform* rect;
        Rectf expected;
        Vector3f localPosition;
    };
    for (const Case& c : {Case{"default child", &plain, Rectf(-50, -50, 100, 100), Vector3f(0, 0, 0)},
             Case{"stretched child", &stretched, Rectf(-100, -50, 200, 100), Vector3f(0, 0, 0)}})
    {
        SCOPED_TRACE(c.name);
        ExpectRect(c.expected, c.rect->GetRect());
        EXPECT_EQ(c.localPosition, c.rect->GetLocalPosition());
    }

    // A root's size change reaches the stretched child, whose message comes first; the
    // centred child keeps its size and hears nothing.
    g_Messages.clear();
    EXPECT_TRUE(parent.SetSizeDelta(Vector2f(300, 100)));
    ExpectRect(Rectf(-150, -50, 300, 100), stretched.GetRect());
    ExpectRect(Rectf(-50, -50, 100, 100), plain.GetRect());
    EXPECT_EQ((std::vector<std::string>{"Stretched dimensions", "Parent dimensions"}), g_Messages);
}

TEST_F(RectTransformTests, ARootsLocalPositionIsItsAnchoredPositionWhateverItsAnchors)
{
    RectTransform& root = Make("Root");
    root.SetLocalPosition(Vector3f(0, 0, 7));
    for (const Vector2f& anchor : {Vector2f(0, 0), Vector2f(0.5f, 0.5f), Vector2f(1, 0.25f)})
    {
        SCOPED_TRACE(anchor.x);
        root.SetAnchorMin(anchor);
        root.SetAnchorMax(Vector2f(1, 1));
        root.SetAnchoredPosition(Vector2f(10, 20));
        EXPECT_EQ(Vector3f(10, 20, 7), root.GetLocalPosition());
        EXPECT_EQ(Vector2f(100, 100), root.GetRect().GetSize());
    }
}

// ---------------------------------------------------------------------------------------
// Setters

TEST_F(RectTransformTests, SettersIgnoreValuesWithinTenUnitsInTheLastPlace)
{
    RectTransform& parent = MakeParent();
    RectTransform& child = Make("Child", &parent);
    g_Messages.clear();
    struct Case
    {
        Vector2f pivot;
        bool changes;
    };
    float tenUp = 0.5f;
    for (int i = 0; i < 10; ++i)
        tenUp = NextFloatUp(tenUp);
    for (const Case& c : {Case{Vector2f(0.5f, 0.5f), false}, Case{Vector2f(NextFloatUp(0.5f), 0.5f), false},
             Case{Vector2f(0.5f, tenUp), false}, Case{Vector2f(0.5f, NextFloatUp(tenUp)), true}})
    {
        SCOPED_TRACE(c.pivot.y);
        EXPECT_EQ(c.changes, child.SetPivot(c.pivot));
        EXPECT_EQ(c.changes ? 1u : 0u, g_Messages.size());
        g_Messages.clear();
        child.SetPivot(Vector2f(0.5f, 0.5f));
        g_Messages.clear();
    }
    EXPECT_TRUE(CompareApproximatelyULP(0.0f, -0.0f));
    EXPECT_FALSE(CompareApproximatelyULP(1e-45f, -1e-45f));
}

TEST_F(RectTransformTests, AMoveThatKeepsTheSizeSendsNothingAndVisitsNoChild)
{
    RectTransform& parent = MakeParent();
    RectTransform& child = Make("Child", &parent);
    RectTransform& grandchild = Make("Grandchild", &child);
    g_Messages.clear();
    EXPECT_TRUE(child.SetAnchoredPosition(Vector2f(15, -5)));
    EXPECT_EQ(Vector3f(15, -5, 0), child.GetLocalPosition());
    EXPECT_TRUE(g_Messages.empty());
    EXPECT_EQ(Vector3f(0, 0, 0), grandchild.GetLocalPosition());
}

// ---------------------------------------------------------------------------------------
// Folding

TEST_F(RectTransformTests, APlainPositionWriteIsFoldedByTheNextGetter)
{
    RectTransform& parent = MakeParent();
    RectTransform& child = Make("Child", &parent);
    child.SetLocalPosition(Vector3f(30, 40, 0));
    EXPECT_EQ(Vector2f(30, 40), child.GetAnchoredPosition());
    ExpectRect(Rectf(-50, -50, 100, 100), child.GetRect());
}

TEST_F(RectTransformTests, ThePerFrameSystemFoldsOnlyWhatMoved)
{
    RectTransform& parent = MakeParent();
    RectTransform& moved = Make("Moved", &parent);
    RectTransform& still = Make("Still", &parent);
    still.SetAnchoredPosition(Vector2f(3, 4));
    moved.SetLocalPosition(Vector3f(30, 40, 0));
    EXPECT_EQ(Vector2f(0, 0), StoredAnchoredPosition(moved)) << "nothing folds before the frame's system runs";

    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const uint64_t bit = uint64_t(1) << RectTransform::GetChangeSystem();
    dynamic_array<TransformAccess> pending(kMemTempAlloc);
    // Collecting clears the bits: put them back by moving again after the look.
    dispatch.GetChangedTransforms(bit, pending);
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ(&moved, pending[0].hierarchy->transforms[pending[0].index]);
    moved.SetLocalPosition(Vector3f(31, 40, 0));

    RectTransform::ApplyAllPendingPositionChanges();
    EXPECT_EQ(Vector2f(31, 40), StoredAnchoredPosition(moved));
    EXPECT_EQ(Vector2f(3, 4), StoredAnchoredPosition(still));
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(bit, pending));
}

TEST_F(RectTransformTests, TheClassesOwnWritesDoNotMarkItsOwnSystem)
{
    RectTransform& parent = MakeParent();
    RectTransform& child = Make("Child", &parent);
    const uint64_t bit = uint64_t(1) << RectTransform::GetChangeSystem();
    dynamic_array<TransformAccess> pending(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(bit, pending);

    ASSERT_TRUE(child.SetAnchoredPosition(Vector2f(12, 13)));
    ASSERT_TRUE(parent.SetSizeDelta(Vector2f(240, 80)));
    EXPECT_EQ(Vector3f(12, 13, 0), child.GetLocalPosition());
    EXPECT_EQ(0u, GetTransformChangeDispatch().GetChangedTransforms(bit, pending));
}

// ---------------------------------------------------------------------------------------
// Re-parenting and taking a Transform's place

TEST_F(RectTransformTests, ReparentingWithWorldPlacementKeepsPositionAndSize)
{
    RectTransform& first = MakeParent("First");
    RectTransform& second = Make("Second");
    second.SetSizeDelta(Vector2f(400, 300));
    second.SetAnchoredPosition(Vector2f(50, -20));
    RectTransform& moving = Make("Moving", &first);
    moving.SetAnchorMin(Vector2f(0, 0));
    moving.SetAnchorMax(Vector2f(1, 1));
    moving.SetSizeDelta(Vector2f(-20, -10));
    moving.SetAnchoredPosition(Vector2f(5, 6));
    const Vector3f world = moving.GetPosition();
    const Rectf before = moving.GetRect();

    ASSERT_TRUE(moving.SetParent(&second, true));
    const Vector3f after = moving.GetPosition();
    EXPECT_NEAR(world.x, after.x, 1e-3f);
    EXPECT_NEAR(world.y, after.y, 1e-3f);
    EXPECT_NEAR(world.z, after.z, 1e-3f);
    ExpectRect(before, moving.GetRect(), 1e-3f);
    EXPECT_NE(Vector2f(-20, -10), moving.GetSizeDelta()) << "the size delta absorbs the other parent size";
}

TEST_F(RectTransformTests, TheParentChangeReportUpdatesTheMovedSubtree)
{
    RectTransform& first = MakeParent("First");
    RectTransform& second = Make("Second");
    second.SetSizeDelta(Vector2f(400, 300));
    RectTransform& moving = Make("Moving", &first);
    RectTransform& inner = Make("Inner", &moving);
    for (RectTransform* r : {&moving, &inner})
    {
        r->SetAnchorMin(Vector2f(0, 0));
        r->SetAnchorMax(Vector2f(1, 1));
        r->SetSizeDelta(Vector2f(0, 0));
    }
    ExpectRect(Rectf(-100, -50, 200, 100), inner.GetRect());
    g_Messages.clear();

    ASSERT_TRUE(moving.SetParent(&second, false));
    EXPECT_FALSE(inner.IsRectDirty());
    ExpectRect(Rectf(-200, -150, 400, 300), inner.GetRect());
    EXPECT_EQ(1, std::count(g_Messages.begin(), g_Messages.end(), "Inner dimensions"));
}

TEST_F(RectTransformTests, TakingATransformsPlaceKeepsItsLocalPositionAsAnchoredPosition)
{
    GameObject& swapped = world->CreateGameObject("Swapped");
    GameObjectWorld::TransformOf(swapped).SetLocalPosition(Vector3f(7, 8, 9));
    RectTransform* rect = static_cast<RectTransform*>(
        Object::CreateFromType(nullptr, &RectTransform::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    rect->ResetToDefaults();
    ASSERT_TRUE(swapped.SwapInTransform(*rect));
    EXPECT_EQ(Vector2f(7, 8), rect->GetAnchoredPosition());
    EXPECT_EQ(Vector3f(7, 8, 9), rect->GetLocalPosition());

    // A second, plain transform merged into a rect transform hands over its position.
    GameObject& merged = world->CreateEmptyGameObject("Merged");
    Transform* plain = static_cast<Transform*>(world->AddComponent(merged, Transform::GetTypeStatic()));
    plain->SetLocalPosition(Vector3f(-3, 4, 1));
    RectTransform* second = static_cast<RectTransform*>(
        Object::CreateFromType(nullptr, &RectTransform::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    second->ResetToDefaults();
    merged.AppendComponentUnattached(*second);
    ASSERT_TRUE(merged.EnsureSingleTransform());
    ASSERT_EQ(second, merged.GetTransformComponent());
    EXPECT_EQ(Vector2f(-3, 4), second->GetAnchoredPosition());
}

// ---------------------------------------------------------------------------------------
// Lifecycle

TEST_F(RectTransformTests, DeactivationForDestroyTellsTheSubtreeParentFirst)
{
    RectTransform& parent = MakeParent();
    RectTransform& child = Make("Child", &parent);
    Make("Grandchild", &child);
    Make("Sibling", &parent);
    g_Messages.clear();
    parent.OnDeactivated(kDeactivateNormal);
    EXPECT_TRUE(g_Messages.empty());
    parent.OnDeactivated(kDeactivateForDestroy);
    EXPECT_EQ((std::vector<std::string>{"Parent removed", "Child removed", "Grandchild removed", "Sibling removed"}), g_Messages);
}

TEST_F(RectTransformTests, TheScriptMethodIsAskedForOnlyWithAScriptingManager)
{
    RectTransform& rect = Make("Rect");
    CountedScriptCalls scripts(nullptr);
    rect.SendReapplyDrivenProperties();
    EXPECT_EQ(0, scripts.Calls());

    scripts.SetManager(&rect.GetGameObject());
    rect.SendReapplyDrivenProperties();
    EXPECT_EQ(1, scripts.Calls());
    rect.OnDeactivated(kDeactivateNormal);
    EXPECT_EQ(2, scripts.Calls());
}

TEST_F(RectTransformTests, AfterLoadSendsMessagesOnlyForModesOutsideTheSilentBits)
{
    RectTransform& source = Make("Source");
    source.SetSizeDelta(Vector2f(10, 10));
    dynamic_array<uint8_t> smaller(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(source, smaller, kSkipHierarchyReferences));
    RectTransform& rect = Make("Rect");
    CountedScriptCalls scripts(&rect.GetGameObject());
    struct Case
    {
        int32_t mode;
        bool message;
        bool scriptMethod;
    };
    for (const Case& c : {Case{kAfterLoadInactiveComponent, true, true}, Case{kAfterLoadFromFile, false, false},
             Case{kAfterLoadCreatedByCode, false, false}, Case{kAfterLoadActivated, false, true},
             Case{RectTransform::kAfterLoadAnimatedDepth, true, true}})
    {
        SCOPED_TRACE(c.mode);
        rect.SetSizeDelta(Vector2f(100, 100));
        // The read changes the size delta without updating: the after-load step does.
        ASSERT_TRUE(ReadObjectFromBuffer(rect, smaller, kSkipHierarchyReferences));
        g_Messages.clear();
        scripts.Reset();
        rect.OnAfterLoad(static_cast<AfterLoadMode>(c.mode));
        EXPECT_EQ(Vector2f(10, 10), rect.GetRect().GetSize());
        EXPECT_EQ(c.message ? 1u : 0u, g_Messages.size());
        EXPECT_EQ(c.scriptMethod ? 1 : 0, scripts.Calls());
    }
}

TEST_F(RectTransformTests, ActivationFoldsPendingMovesFirst)
{
    RectTransform& parent = MakeParent();
    RectTransform& child = Make("Child", &parent);
    child.SetLocalPosition(Vector3f(-20, 10, 0));
    child.OnAfterLoad(kAfterLoadActivated);
    EXPECT_EQ(Vector2f(-20, 10), StoredAnchoredPosition(child));
    EXPECT_EQ(Vector3f(-20, 10, 0), child.GetLocalPosition());
}

// Regression: the child count was read once before the loop, so a handler that destroyed
// children, or the parent itself, made the update read past the child list or a freed parent.
TEST_F(RectTransformTests, AHandlerThatDestroysTheTreeEndsTheWalkSafely)
{
    struct Case
    {
        const char* name;
        bool destroyParent;
        std::vector<std::string> messages;
        int32_t remainingChildren;
    };
    for (const Case& c : {Case{"siblings", false, {"A dimensions", "C removed", "B removed", "Parent dimensions"}, 1},
             // Deactivation reaches the deepest objects first, each telling its subtree.
             Case{"parent", true, {"A dimensions", "A removed", "B removed", "C removed", "Parent removed", "A removed", "B removed", "C removed"}, -1}})
    {
        SCOPED_TRACE(c.name);
        RectTransform& parent = MakeParent();
        const int32_t parentID = parent.GetInstanceID();
        std::vector<RectTransform*> children;
        for (const char* name : {"A", "B", "C"})
        {
            RectTransform& child = Make(name, &parent);
            child.SetAnchorMin(Vector2f(0, 0));
            child.SetAnchorMax(Vector2f(1, 1));
            children.push_back(&child);
        }
        GameObjectWorld* w = world.get();
        const bool destroyParent = c.destroyParent;
        bool fired = false;
        Listener(*children[0]).onDimensionsChange = [w, &children, &parent, destroyParent, &fired](RectListener&) {
            if (fired)
                return;
            fired = true;
            if (destroyParent)
            {
                w->DestroyGameObject(parent.GetGameObject());
                return;
            }
            w->DestroyGameObject(children[2]->GetGameObject());
            w->DestroyGameObject(children[1]->GetGameObject());
        };
        g_Messages.clear();
        EXPECT_TRUE(parent.SetSizeDelta(Vector2f(300, 200)));
        EXPECT_EQ(c.messages, g_Messages);
        if (c.remainingChildren >= 0)
        {
            EXPECT_EQ(static_cast<size_t>(c.remainingChildren), parent.GetChildCount());
            w->DestroyGameObject(parent.GetGameObject());
        }
        EXPECT_EQ(nullptr, Object::IDToPointer(parentID));
    }
}

// ---------------------------------------------------------------------------------------
// Stored form

TEST_F(RectTransformTests, TheStoredFormFollowsTransformsFieldsWithTheTenLayoutFloats)
{
    RectTransform& rect = Make("Rect");
    rect.SetAnchorMin(Vector2f(0.25f, 0.5f));
    rect.SetAnchorMax(Vector2f(0.75f, 1.0f));
    rect.SetAnchoredPosition(Vector2f(10, 20));
    rect.SetSizeDelta(Vector2f(30, -40));
    rect.SetPivot(Vector2f(0, 1));
    rect.SetLocalPosition(Vector3f(10, 20, 5));
    rect.SetLocalScale(Vector3f(1, 2, 3));

    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Transform/Tests/fixtures/rect_transform.bin"), std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(rect, bytes, kSkipHierarchyReferences));
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // Read back into another rect transform: the values arrive and the rectangle is redone.
    RectTransform& copy = Make("Copy");
    ASSERT_TRUE(ReadObjectFromBuffer(copy, bytes, kSkipHierarchyReferences));
    EXPECT_TRUE(copy.IsRectDirty());
    EXPECT_EQ(Vector2f(30, -40), copy.GetSizeDelta());
    EXPECT_EQ(Vector2f(0, 1), copy.GetPivot());
    ExpectRect(Rectf(0, 40, 30, -40), copy.GetRect());

    TypeTree tree;
    GenerateTypeTree(rect, tree, kNoTransferFlags);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("RectTransform", tree.Root().Type());
    std::vector<std::string> names;
    for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
        names.push_back(field.Name());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father",
                  "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"}),
        names);
    for (const char* name : {"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"})
    {
        SCOPED_TRACE(name);
        TypeTreeIterator field = tree.Root().FindByPath(name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ("Vector2f", field.Type());
        EXPECT_EQ(0x200000u, field.GetNode().m_MetaFlag & 0x200000u);
        TypeTreeIterator x = field.Children();
        ASSERT_FALSE(x.IsNull());
        EXPECT_STREQ("x", x.Name());
        EXPECT_STREQ("float", x.Type());
        EXPECT_STREQ("y", x.Next().Name());
        EXPECT_TRUE(x.Next().Next().IsNull());
    }
}

// Older data: the anchored position under its former name.
struct OldRectTransformData
{
    Quaternionf rotation = Quaternionf::identity();
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f scale = Vector3f(1, 1, 1);
    Vector2f anchorMin = Vector2f(0, 0);
    Vector2f anchorMax = Vector2f(1, 1);
    Vector2f anchored = Vector2f(-8, 9);
    Vector2f sizeDelta = Vector2f(4, 5);
    Vector2f pivot = Vector2f(0.5f, 0.5f);

    static const char* GetTypeString() { return "RectTransform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rotation, "m_LocalRotation", kTransferAsCompactValue);
        transfer.Transfer(position, "m_LocalPosition", kTransferAsCompactValue);
        transfer.Transfer(scale, "m_LocalScale", kTransferAsCompactValue);
        transfer.Transfer(anchorMin, "m_AnchorMin", kTransferAsCompactValue);
        transfer.Transfer(anchorMax, "m_AnchorMax", kTransferAsCompactValue);
        transfer.Transfer(anchored, "m_Position", kTransferAsCompactValue);
        transfer.Transfer(sizeDelta, "m_SizeDelta", kTransferAsCompactValue);
        transfer.Transfer(pivot, "m_Pivot", kTransferAsCompactValue);
    }
};

TEST_F(RectTransformTests, StoredPositionUnderItsFormerNameFillsTheAnchoredPosition)
{
    OldRectTransformData old;
    TypeTree stored;
    BuildTypeTree(old, stored, kSkipHierarchyReferences);
    const dynamic_array<uint8_t> bytes = WriteToBuffer(old, kSkipHierarchyReferences);
    RectTransform& rect = Make("Rect");
    ASSERT_TRUE(SafeReadObjectFromBuffer(rect, stored, bytes, kSkipHierarchyReferences));
    EXPECT_EQ(Vector2f(-8, 9), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(4, 5), rect.GetSizeDelta());
}

// ---------------------------------------------------------------------------------------
// Animation binding and sprites

TEST_F(RectTransformTests, TheAnimationBindingListsElevenPropertiesWhenTheModuleIsPresent)
{
    ASSERT_EQ(nullptr, GetIAnimation());
    // Without the module (the fixture's class initialisation) nothing was registered; with
    // it, the binding is.
    FakeAnimation animation;
    SetIAnimation(&animation);
    RectTransform::CleanupClass();
    RectTransform::InitializeClass();
    SetIAnimation(nullptr);
    ASSERT_NE(nullptr, animation.registered);
    EXPECT_EQ(&RectTransform::GetTypeStatic(), animation.registeredType);
    EXPECT_EQ(28, animation.registeredKind);

    const char* const paths[] = {"m_LocalPosition.z", "m_AnchoredPosition.x", "m_AnchoredPosition.y", "m_AnchorMin.x", "m_AnchorMin.y",
        "m_AnchorMax.x", "m_AnchorMax.y", "m_SizeDelta.x", "m_SizeDelta.y", "m_Pivot.x", "m_Pivot.y"};
    const IAnimationBinding& binding = *animation.registered;
    for (int32_t i = 0; i < 11; ++i)
    {
        SCOPED_TRACE(paths[i]);
        GenericBinding generic;
        ASSERT_TRUE(binding.GenerateBinding(core::string(paths[i]), false, generic));
        EXPECT_EQ(ComputeCRC32(paths[i], std::strlen(paths[i])), generic.attribute);
        BoundCurve bound;
        EXPECT_EQ(i, binding.BindCurve(generic, bound));
    }
    GenericBinding unknown;
    EXPECT_FALSE(binding.GenerateBinding(core::string("m_Rect.x"), false, unknown));

    RectTransform& rect = Make("Rect");
    CountedScriptCalls scripts(&rect.GetGameObject());
    struct Case
    {
        int32_t index;
        float value;
        int reapplyCalls;
    };
    // The size delta x is 100: setting it again changes nothing.
    for (const Case& c : {Case{7, 100.0f, 0}, Case{7, 120.0f, 1}, Case{10, 0.25f, 1}, Case{1, 5.0f, 1}})
    {
        SCOPED_TRACE(c.index);
        scripts.Reset();
        BoundCurve bound;
        bound.targetObject = &rect;
        bound.customBindingIndex = c.index;
        binding.SetFloatValue(bound, c.value);
        EXPECT_EQ(c.value, binding.GetFloatValue(bound));
        EXPECT_EQ(c.reapplyCalls, scripts.Calls());
    }
    BoundCurve depth;
    depth.targetObject = &rect;
    depth.customBindingIndex = 0;
    binding.SetFloatValue(depth, 3.0f);
    EXPECT_EQ(3.0f, rect.GetLocalPosition().z);
}

TEST_F(RectTransformTests, SizingFromASpriteTakesItsSizeInUnitsAndItsOrigin)
{
    FakeSpriteSizing sprites;
    const SpriteSizingSource& previous = SetSpriteSizingSource(&sprites);
    struct Case
    {
        const char* name;
        bool renderer;
        bool sprite;
        Vector2f sizeDelta;
        Vector2f pivot;
    };
    for (const Case& c : {Case{"sprite", true, true, Vector2f(2, 1), Vector2f(0.5f, 0.5f)},
             Case{"renderer without sprite", true, false, Vector2f(1, 1), Vector2f(0, 0)},
             Case{"no renderer", false, false, Vector2f(100, 100), Vector2f(0, 0)}})
    {
        SCOPED_TRACE(c.name);
        RectTransform& rect = Make(c.name);
        rect.SetPivot(Vector2f(0, 0));
        if (c.renderer)
        {
            FakeSpriteRenderer* renderer = KELVO_NEW(FakeSpriteRenderer, kMemBaseObject)(kMemBaseObject, kCreationModeDefault);
            Object::AssignNewInstanceID(renderer);
            renderer->hasSprite = c.sprite;
            rect.GetGameObject().AppendComponent(*renderer);
        }
        rect.ResetFromContext();
        EXPECT_EQ(c.sizeDelta, rect.GetSizeDelta());
        EXPECT_EQ(c.pivot, rect.GetPivot());
    }
    SetSpriteSizingSource(&previous);
}
