// The script transform and rect transform over the engine's hierarchy: every member through
// its internal call, the script-side logic (Euler angles, directions, Rotate, LookAt, Find, the
// parent setter's warning, the child enumerator, offsets, corners, edge helpers) and the
// re-apply event; world placement against an independent numpy reference. Also the script
// rect offset's ownership of its native record.

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Runtime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryManagerImpl.h"
#include "Runtime/Export/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "scriptapi/core/RectOffset.h"
#include "scriptapi/core/RectTransform.h"
#include "scriptapi/core/Transform.h"

namespace
{
using KelvoEngine::GameObject;
using KelvoEngine::Quaternion;
using KelvoEngine::Vector2;
using KelvoEngine::Vector3;
using managed::Ref;
using ScriptRect = KelvoEngine::RectTransform;
using ScriptTransform = KelvoEngine::Transform;

constexpr const char* kOutOfBounds = "Transform child out of bounds";

// The message (or, for argument-null exceptions, the parameter name) of what the call raised.
template<class E>
std::string Raised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (managed::Catch<E> e)
    {
        if constexpr (std::is_base_of_v<System::ArgumentNullException, E>)
            return managed::ToUtf8(e->get_ParamName());
        else
            return managed::ToUtf8(e->get_Message());
    }
    return "<nothing raised>";
}

void ExpectNear(const Vector3& expected, const Vector3& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectSame(const Vector2& expected, const Vector2& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
}

// The instance ids that log entries name as their context.
class ContextCapture
{
public:
    ContextCapture() { RegisterLogCallbackWithUserData(&ContextCapture::Listener, this); }
    ~ContextCapture() { UnregisterLogCallbackWithUserData(&ContextCapture::Listener, this); }
    std::vector<int32_t> ids;

private:
    static void Listener(const void* userData, const LogEntry& entry, LogType, bool)
    {
        static_cast<ContextCapture*>(const_cast<void*>(userData))->ids.push_back(entry.instanceID);
    }
};

// Two rotations agree when they turn every axis alike (q and -q are the same rotation).
void ExpectSameRotation(const Quaternion& expected, const Quaternion& actual, float tolerance = 1e-5f)
{
    ExpectNear(expected * Vector3(1, 0, 0), actual * Vector3(1, 0, 0), tolerance);
    ExpectNear(expected * Vector3(0, 1, 0), actual * Vector3(0, 1, 0), tolerance);
    ExpectNear(expected * Vector3(0, 0, 1), actual * Vector3(0, 0, 1), tolerance);
}

class TransformBindingsTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        // The real core module answers for the engine's classes here, not the bridge's test module.
        manager->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll", ScriptAssetTests::kScriptImage}, {0, 2, 0});
        monoManager->LoadAssemblies();
        manager->BuildNativeTypeTables();
        scriptWorld.Install([](MessageHandler&) { UI::RectTransform::InitializeClass(); });
    }
    void TearDown() override
    {
        scriptWorld.Uninstall();
        UI::RectTransform::CleanupClass();
        ScriptAssetFixture::TearDown();
    }

    Ref<ScriptTransform> Make(const char* name, const Ref<ScriptTransform>& parent = Ref<ScriptTransform>())
    {
        Ref<ScriptTransform> made = GameObject::Create(managed::Str(name))->get_transform();
        if (!parent.IsNull())
            made->SetParent(parent, false);
        return made;
    }
    Ref<ScriptRect> MakeRect(const char* name)
    {
        ::GameObject& gameObject = scriptWorld.world->CreateEmptyGameObject(name);
        UI::RectTransform& rect = scriptWorld.world->AddComponent<UI::RectTransform>(gameObject);
        gameObject.SetActive(true);
        return managed::Cast<ScriptRect>(Scripting::GetOrCreateScriptingWrapper(&rect));
    }
    static ::Transform& Native(const Ref<ScriptTransform>& transform) { return *static_cast<::Transform*>(transform->GetCachedPtr()); }
    void Destroy(const Ref<ScriptTransform>& transform) { scriptWorld.world->DestroyGameObject(Native(transform).GetGameObject()); }
    static std::string Name(const Ref<ScriptTransform>& transform)
    {
        return transform.IsNull() ? std::string("<null>") : managed::ToUtf8(transform->get_name());
    }

    KelvoTesting::ScriptWorld scriptWorld;
};

TEST_F(TransformBindingsTests, MembersForwardByTheirFullSignatures)
{
    EXPECT_EQ(ScriptTransform::StaticClass(), manager->GetClassForNativeType(::Transform::GetTypeStatic().runtimeTypeIndex));
    EXPECT_EQ(ScriptRect::StaticClass(), manager->GetClassForNativeType(UI::RectTransform::GetTypeStatic().runtimeTypeIndex));
    const struct
    {
        const char* name;
        const char* signature;
    } cases[] = {
        {"KelvoEngine.Transform::get_position_Injected(KelvoEngine.Vector3&)", "v(Op)"},
        {"KelvoEngine.Transform::set_localRotation_Injected(KelvoEngine.Quaternion&)", "v(Op)"},
        {"KelvoEngine.Transform::TransformPoint_Injected(KelvoEngine.Vector3&,KelvoEngine.Vector3&)", "v(Opp)"},
        {"KelvoEngine.Transform::SetParent(KelvoEngine.Transform,System.Boolean)", "v(OOi)"},
        {"KelvoEngine.Transform::FindRelativeTransformWithPath(KelvoEngine.Transform,System.String,System.Boolean)", "R(OOi)"},
        {"KelvoEngine.Transform::GetChild(System.Int32)", "R(Oi)"},
        {"KelvoEngine.RectTransform::get_rect_Injected(KelvoEngine.Rect&)", "v(Op)"},
        {"KelvoEngine.RectTransform::set_pivot_Injected(KelvoEngine.Vector2&)", "v(Op)"},
    };
    for (const auto& c : cases)
    {
        managed::InternalCallEntry entry;
        ASSERT_TRUE(managed::LookupInternalCall(c.name, entry)) << c.name;
        EXPECT_STREQ(c.signature, entry.signature) << c.name;
    }
}

TEST_F(TransformBindingsTests, NullOrDestroyedTransformsRaiseAnEmptyNullReferenceBeforeReading)
{
    Ref<ScriptTransform> gone = Make("Gone");
    Ref<ScriptTransform> other = Make("Other");
    Ref<ScriptRect> goneRect = MakeRect("GoneRect");
    Destroy(gone);
    Destroy(goneRect);
    const struct
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"position", [&] { gone->get_position(); }},
        {"set position", [&] { gone->set_position(Vector3(1, 2, 3)); }},
        {"localPosition", [&] { gone->set_localPosition(Vector3()); }},
        {"rotation", [&] { gone->set_rotation(Quaternion::get_identity()); }},
        {"eulerAngles", [&] { gone->get_eulerAngles(); }},
        {"forward", [&] { gone->get_forward(); }},
        {"localScale", [&] { gone->get_localScale(); }},
        {"lossyScale", [&] { gone->get_lossyScale(); }},
        {"matrix", [&] { gone->get_localToWorldMatrix(); }},
        {"parent", [&] { gone->get_parent(); }},
        {"set parent", [&] { gone->SetParent(other); }},
        {"root", [&] { gone->get_root(); }},
        {"childCount", [&] { gone->get_childCount(); }},
        {"GetChild", [&] { gone->GetChild(0); }},
        {"IsChildOf", [&] { gone->IsChildOf(other); }},
        {"sibling", [&] { gone->SetAsLastSibling(); }},
        {"sibling index", [&] { gone->GetSiblingIndex(); }},
        {"Find", [&] { gone->Find(managed::Str("x")); }},
        {"search from null", [&] { ScriptTransform::FindRelativeTransformWithPath(Ref<ScriptTransform>(), managed::Str("x"), false); }},
        {"Rotate", [&] { gone->Rotate(0, 90, 0); }},
        {"LookAt", [&] { gone->LookAt(other); }},
        {"TransformPoint", [&] { gone->TransformPoint(Vector3()); }},
        {"InverseTransformPoint", [&] { gone->InverseTransformPoint(Vector3()); }},
        {"rect", [&] { goneRect->get_rect(); }},
        {"anchorMin", [&] { goneRect->set_anchorMin(Vector2()); }},
        {"offsetMax", [&] { goneRect->get_offsetMax(); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ("", Raised<System::NullReferenceException>(c.call)) << c.what;
    ExpectNear(Vector3(), other->get_position(), 0.0f);
    EXPECT_EQ(0, other->get_childCount());
}

TEST_F(TransformBindingsTests, WorldPlacementAgreesWithTheNumpyReference)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Export/Tests/fixtures/ScriptTransformReference.txt"));
    ASSERT_TRUE(file.good());
    auto read = [](std::istringstream& in, float* out, int count) {
        for (int i = 0; i < count; ++i)
        {
            std::string word;
            in >> word;
            out[i] = std::strtof(word.c_str(), nullptr);
        }
    };
    Vector3 point;
    Ref<ScriptTransform> parent;
    int nodes = 0;
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "point")
            read(in, &point.x, 3);
        else if (kind == "chain")
            parent = Ref<ScriptTransform>();
        else if (kind == "node")
        {
            SCOPED_TRACE("node " + std::to_string(nodes));
            float v[3 + 4 + 3 + 3 + 9 + 3 + 16 + 3];
            read(in, v, static_cast<int>(sizeof(v) / sizeof(v[0])));
            Ref<ScriptTransform> node = Make("Node", parent);
            node->set_localPosition(Vector3(v[0], v[1], v[2]));
            node->set_localRotation(Quaternion(v[3], v[4], v[5], v[6]));
            node->set_localScale(Vector3(v[7], v[8], v[9]));
            ExpectNear(Vector3(v[10], v[11], v[12]), node->get_position(), 2e-5f * 16.0f);
            // The world rotation's axes are the reference matrix's columns.
            const Quaternion rotation = node->get_rotation();
            ExpectNear(Vector3(v[13], v[14], v[15]), rotation * Vector3(1, 0, 0), 1e-5f);
            ExpectNear(Vector3(v[16], v[17], v[18]), rotation * Vector3(0, 1, 0), 1e-5f);
            ExpectNear(Vector3(v[19], v[20], v[21]), rotation * Vector3(0, 0, 1), 1e-5f);
            ExpectNear(Vector3(v[22], v[23], v[24]), node->TransformPoint(point), 2e-5f * 32.0f);
            const KelvoEngine::Matrix4x4 localToWorld = node->get_localToWorldMatrix();
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(v[25 + i], localToWorld.get_Item(i), 2e-5f * 16.0f) << i;
            ExpectNear(Vector3(v[41], v[42], v[43]), node->InverseTransformPoint(point), 1e-4f * 16.0f);
            parent = node;
            ++nodes;
        }
    }
    EXPECT_EQ(9, nodes);
}

TEST_F(TransformBindingsTests, EulerAnglesAndDirectionsComeFromTheRotation)
{
    Ref<ScriptTransform> parent = Make("Parent");
    Ref<ScriptTransform> t = Make("T", parent);
    parent->set_eulerAngles(Vector3(0, 90, 0));
    t->set_localEulerAngles(Vector3(10, 20, 30));
    ExpectNear(Vector3(10, 20, 30), t->get_localEulerAngles(), 1e-3f);
    ExpectSameRotation(Quaternion::Euler(0, 90, 0) * Quaternion::Euler(10, 20, 30), t->get_rotation());
    t->set_eulerAngles(Vector3(45, 300, 5));
    ExpectNear(Vector3(45, 300, 5), t->get_eulerAngles(), 1e-3f);
    const Quaternion world = t->get_rotation();
    ExpectNear(world * Vector3(1, 0, 0), t->get_right(), 1e-6f);
    ExpectNear(world * Vector3(0, 1, 0), t->get_up(), 1e-6f);
    ExpectNear(world * Vector3(0, 0, 1), t->get_forward(), 1e-6f);
}

TEST_F(TransformBindingsTests, RotateTurnsAboutLocalOrWorldAxes)
{
    Ref<ScriptTransform> parent = Make("Parent");
    parent->set_eulerAngles(Vector3(0, 0, 90));
    Ref<ScriptTransform> t = Make("T", parent);
    const Quaternion start = Quaternion::Euler(30, 0, 0);
    const Quaternion turn = Quaternion::Euler(0, 90, 0);
    const struct
    {
        const char* what;
        std::function<void()> rotate;
        bool local;
    } cases[] = {
        {"vector", [&] { t->Rotate(Vector3(0, 90, 0)); }, true},
        {"three floats", [&] { t->Rotate(0, 90, 0); }, true},
        {"Local", [&] { t->Rotate(Vector3(0, 90, 0), KelvoEngine::RotationSpace::Local); }, true},
        {"World", [&] { t->Rotate(Vector3(0, 90, 0), KelvoEngine::RotationSpace::World); }, false},
        {"space 5", [&] { t->Rotate(Vector3(0, 90, 0), static_cast<KelvoEngine::RotationSpace>(5)); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        t->set_localRotation(start);
        const Quaternion world = t->get_rotation();
        c.rotate();
        if (c.local)
            ExpectSameRotation(start * turn, t->get_localRotation());
        else
            ExpectSameRotation(turn * world, t->get_rotation());
    }
}

TEST_F(TransformBindingsTests, LookAtTurnsTheForwardAxisOrLeavesTheRotation)
{
    Ref<ScriptTransform> t = Make("T");
    t->set_position(Vector3(1, 2, 3));
    const Quaternion start = Quaternion::Euler(10, 20, 30);
    t->set_rotation(start);
    Ref<ScriptTransform> gone = Make("Gone");
    Destroy(gone);
    LogCapture log;
    // A missing target, a destroyed one and the own position change nothing and say nothing.
    t->LookAt(Ref<ScriptTransform>());
    t->LookAt(gone);
    t->LookAt(Vector3(1, 2, 3));
    t->LookAt(Vector3(1, 2, 3 + 1e-6f), Vector3(0, 1, 0));
    ExpectSameRotation(start, t->get_rotation(), 0.0f);
    EXPECT_TRUE(log.Messages().empty());

    Ref<ScriptTransform> target = Make("Target");
    target->set_position(Vector3(4, 6, 3));
    t->LookAt(target);
    ExpectNear(Vector3(0.6f, 0.8f, 0.0f), t->get_forward(), 1e-5f);
    // Straight above with up (0, 1, 0): the shortest turn from +Z.
    t->LookAt(Vector3(1, 7, 3));
    ExpectNear(Vector3(0, 1, 0), t->get_forward(), 1e-5f);
    ExpectNear(Vector3(1, 0, 0), t->get_right(), 1e-5f);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TransformBindingsTests, SetParentKeepsTheWorldOrTheLocalPlacement)
{
    Ref<ScriptTransform> parent = Make("Parent");
    parent->set_position(Vector3(10, 0, 0));
    parent->set_localScale(Vector3(2, 2, 2));
    Ref<ScriptTransform> kept = Make("Kept");
    kept->set_position(Vector3(1, 2, 3));
    kept->SetParent(parent);
    ExpectNear(Vector3(1, 2, 3), kept->get_position(), 1e-5f);
    ExpectNear(Vector3(-4.5f, 1, 1.5f), kept->get_localPosition(), 1e-5f);
    EXPECT_EQ(parent.Get(), kept->get_parent().Get());
    EXPECT_EQ(parent.Get(), kept->get_root().Get());

    Ref<ScriptTransform> local = Make("Local");
    local->set_position(Vector3(1, 2, 3));
    local->SetParent(parent, false);
    ExpectNear(Vector3(1, 2, 3), local->get_localPosition(), 0.0f);
    ExpectNear(Vector3(12, 4, 6), local->get_position(), 1e-5f);

    // Back to a root; a parent below the transform is refused and changes nothing.
    local->set_parent(Ref<ScriptTransform>());
    EXPECT_TRUE(local->get_parent().IsNull());
    EXPECT_EQ(local.Get(), local->get_root().Get());
    parent->SetParent(kept);
    EXPECT_TRUE(parent->get_parent().IsNull());
    EXPECT_EQ(1, parent->get_childCount());
}

TEST_F(TransformBindingsTests, SiblingOrderAndChildBounds)
{
    Ref<ScriptTransform> parent = Make("Parent");
    std::vector<Ref<ScriptTransform>> children;
    for (const char* name : {"A", "B", "C", "D"})
        children.push_back(Make(name, parent));
    EXPECT_EQ(0, parent->GetSiblingIndex());
    children[0]->SetAsLastSibling();
    EXPECT_EQ(3, children[0]->GetSiblingIndex());
    children[0]->SetAsFirstSibling();
    EXPECT_EQ(0, children[0]->GetSiblingIndex());
    for (int32_t index : {-1, 1000})
    {
        children[1]->SetSiblingIndex(0);
        children[1]->SetSiblingIndex(index);
        EXPECT_EQ(3, children[1]->GetSiblingIndex()) << index;
        EXPECT_EQ(children[1].Get(), parent->GetChild(3).Get());
    }
    children[1]->SetSiblingIndex(2);
    EXPECT_EQ(2, children[1]->GetSiblingIndex());

    EXPECT_EQ(4, parent->get_childCount());
    EXPECT_EQ("D", Name(parent->GetChild(parent->get_childCount() - 1)));
    EXPECT_EQ(kOutOfBounds, Raised<KelvoEngine::KelvoException>([&] { parent->GetChild(parent->get_childCount()); }));
    EXPECT_EQ(kOutOfBounds, Raised<KelvoEngine::KelvoException>([&] { parent->GetChild(-1); }));

    Ref<ScriptTransform> grandchild = Make("G", children[2]);
    EXPECT_TRUE(grandchild->IsChildOf(grandchild));
    EXPECT_TRUE(grandchild->IsChildOf(parent));
    EXPECT_FALSE(parent->IsChildOf(grandchild));
    EXPECT_FALSE(grandchild->IsChildOf(children[3]));
    EXPECT_EQ("parent", Raised<System::ArgumentNullException>([&] { grandchild->IsChildOf(Ref<ScriptTransform>()); }));
    Ref<ScriptTransform> gone = Make("Gone");
    Destroy(gone);
    EXPECT_EQ("parent", Raised<System::ArgumentNullException>([&] { grandchild->IsChildOf(gone); }));
}

TEST_F(TransformBindingsTests, FindFollowsPathsDepthFirstAndByExactNames)
{
    Ref<ScriptTransform> root = Make("Root");
    Ref<ScriptTransform> first = Make("Twin", root);
    Ref<ScriptTransform> second = Make("Twin", root);
    Ref<ScriptTransform> grandchild = Make("Leaf", second);
    Make("leafy", first);

    EXPECT_EQ("name", Raised<System::ArgumentNullException>([&] { root->Find(Ref<System::String>()); }));
    EXPECT_EQ(root.Get(), root->Find(managed::Str("")).Get());
    EXPECT_EQ(second.Get(), grandchild->Find(managed::Str("..")).Get());
    EXPECT_EQ(first.Get(), root->Find(managed::Str("Twin")).Get());
    EXPECT_EQ(grandchild.Get(), root->Find(managed::Str("Twin/Leaf")).Get());
    EXPECT_EQ(first.Get(), grandchild->Find(managed::Str("../../Twin")).Get());
    EXPECT_TRUE(root->Find(managed::Str("twin")).IsNull());
    EXPECT_TRUE(root->Find(managed::Str("Twin/leaf")).IsNull());
    EXPECT_TRUE(root->Find(managed::Str("..")).IsNull());
    EXPECT_TRUE(ScriptTransform::FindRelativeTransformWithPath(root, Ref<System::String>(), false).IsNull());

    // The search nests one level per path segment and gives up past 2000.
    Ref<ScriptTransform> top = Make("Top");
    ::Transform* below = &Native(top);
    for (int i = 0; i < 2001; ++i)
        below = &KelvoTesting::GameObjectWorld::TransformOf(scriptWorld.world->CreateGameObject("n", below));
    std::string path = "n";
    for (int i = 1; i < 2000; ++i)
        path += "/n";
    EXPECT_FALSE(top->Find(managed::Str(path.c_str())).IsNull());
    path += "/n";
    EXPECT_TRUE(top->Find(managed::Str(path.c_str())).IsNull());
}

TEST_F(TransformBindingsTests, TheEnumeratorWalksTheChildrenByIndex)
{
    Ref<ScriptTransform> parent = Make("Parent");
    for (const char* name : {"A", "B", "C"})
        Make(name, parent);
    Ref<System::Collections::IEnumerator> walk = parent->GetEnumerator();
    EXPECT_EQ(kOutOfBounds, Raised<KelvoEngine::KelvoException>([&] { walk->get_Current(); }));
    std::string seen;
    while (walk->MoveNext())
        seen += Name(managed::Cast<ScriptTransform>(walk->get_Current()));
    EXPECT_EQ("ABC", seen);
    EXPECT_EQ(kOutOfBounds, Raised<KelvoEngine::KelvoException>([&] { walk->get_Current(); }));

    // The count is read at every step: a child added during the walk is visited.
    walk->Reset();
    seen.clear();
    while (walk->MoveNext())
    {
        seen += Name(managed::Cast<ScriptTransform>(walk->get_Current()));
        if (seen.size() == 1)
            Make("D", parent);
    }
    EXPECT_EQ("ABCD", seen);
}

TEST_F(TransformBindingsTests, TheParentPropertyWarnsForRectTransformsOnly)
{
    Ref<ScriptTransform> parent = Make("Parent");
    parent->set_position(Vector3(5, 0, 0));
    Ref<ScriptRect> rect = MakeRect("Rect");
    rect->set_position(Vector3(1, 2, 0));
    Ref<ScriptTransform> plain = Make("Plain");
    {
        LogCapture log;
        ContextCapture contexts;
        rect->set_parent(parent);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(kLogTypeWarning, log.Types()[0]);
        EXPECT_EQ((std::vector<int32_t>{rect->GetInstanceID()}), contexts.ids);
    }
    EXPECT_EQ(parent.Get(), rect->get_parent().Get());
    ExpectNear(Vector3(1, 2, 0), rect->get_position(), 1e-4f);
    {
        LogCapture log;
        rect->set_internalParent(Ref<ScriptTransform>());
        plain->set_parent(parent);
        EXPECT_TRUE(log.Messages().empty());
    }
    EXPECT_TRUE(rect->get_internalParent().IsNull());
    EXPECT_EQ(parent.Get(), plain->get_parent().Get());
}

// ---- rect transforms

TEST_F(TransformBindingsTests, OffsetsFollowFromTheAnchoringVectors)
{
    Ref<ScriptRect> rect = MakeRect("Rect");
    rect->set_anchoredPosition(Vector2(10, 20));
    rect->set_sizeDelta(Vector2(100, 50));
    rect->set_pivot(Vector2(0.5f, 0.5f));
    ExpectSame(Vector2(-40, -5), rect->get_offsetMin());
    ExpectSame(Vector2(60, 45), rect->get_offsetMax());

    rect->set_offsetMin(Vector2(-50, -5));
    ExpectSame(Vector2(110, 50), rect->get_sizeDelta());
    ExpectSame(Vector2(5, 20), rect->get_anchoredPosition());

    rect->set_offsetMax(rect->get_offsetMax());
    ExpectSame(Vector2(110, 50), rect->get_sizeDelta());
    ExpectSame(Vector2(5, 20), rect->get_anchoredPosition());

    rect->set_offsetMax(Vector2(65, 55));
    ExpectSame(Vector2(115, 60), rect->get_sizeDelta());
    ExpectSame(Vector2(7.5f, 25), rect->get_anchoredPosition());

    rect->set_anchoredPositionWithDepth(Vector3(3, 4, 7));
    ExpectSame(Vector2(3, 4), rect->get_anchoredPosition());
    EXPECT_FLOAT_EQ(7.0f, rect->get_localPosition().z);
}

TEST_F(TransformBindingsTests, AnAnchorWithinTenUnitsInTheLastPlaceLeavesTheLayoutClean)
{
    Ref<ScriptRect> rect = MakeRect("Rect");
    UI::RectTransform& native = static_cast<UI::RectTransform&>(Native(rect));
    rect->get_rect();
    ASSERT_FALSE(native.IsRectDirty());
    float x = 0.5f;
    for (int i = 0; i < 5; ++i)
        x = std::nextafter(x, 1.0f);
    rect->set_anchorMin(Vector2(x, 0.5f));
    EXPECT_FALSE(native.IsRectDirty());
    ExpectSame(Vector2(0.5f, 0.5f), rect->get_anchorMin());
    rect->set_anchorMax(Vector2(0.75f, 0.5f));
    ExpectSame(Vector2(0.75f, 0.5f), rect->get_anchorMax());
}

TEST_F(TransformBindingsTests, CornersFillFourElementsOrLogTheirOwnError)
{
    Ref<ScriptTransform> parent = Make("Parent");
    parent->set_position(Vector3(100, 50, 0));
    parent->set_localScale(Vector3(2, -1, 1));
    Ref<ScriptRect> rect = MakeRect("Rect");
    rect->SetParent(parent, false);
    rect->set_sizeDelta(Vector2(40, 20));
    rect->set_pivot(Vector2(0.25f, 0.5f));
    const KelvoEngine::Rect r = rect->get_rect();
    EXPECT_FLOAT_EQ(-10.0f, r.x);
    EXPECT_FLOAT_EQ(-10.0f, r.y);

    const Vector3 marker(7, 7, 7);
    std::string localError;
    {
        LogCapture log;
        Ref<managed::Array<Vector3>> three = managed::NewArray<Vector3>({marker, marker, marker});
        rect->GetLocalCornerPoints(three);
        rect->GetLocalCornerPoints(Ref<managed::Array<Vector3>>());
        for (int i = 0; i < 3; ++i)
            ExpectNear(marker, three[i], 0.0f);
        ASSERT_EQ(2u, log.Messages().size());
        EXPECT_EQ(kLogTypeError, log.Types()[0]);
        localError = log.Messages()[0];
    }
    {
        LogCapture log;
        rect->GetWorldCornerPoints(managed::NewArray<Vector3>({marker, marker, marker}));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_NE(localError, log.Messages()[0]);
    }

    Ref<managed::Array<Vector3>> six = managed::NewArray<Vector3>({marker, marker, marker, marker, marker, marker});
    rect->GetLocalCornerPoints(six);
    const Vector3 local[] = {Vector3(-10, -10, 0), Vector3(-10, 10, 0), Vector3(30, 10, 0), Vector3(30, -10, 0)};
    for (int i = 0; i < 4; ++i)
        ExpectNear(local[i], six[i], 0.0f);
    ExpectNear(marker, six[4], 0.0f);
    ExpectNear(marker, six[5], 0.0f);

    rect->GetWorldCornerPoints(six);
    const KelvoEngine::Matrix4x4 localToWorld = rect->get_localToWorldMatrix();
    for (int i = 0; i < 4; ++i)
        ExpectNear(localToWorld.MultiplyPoint(local[i]), six[i], 1e-4f);
    ExpectNear(Vector3(100 - 20, 50 + 10, 0), six[0], 1e-3f);
    ExpectNear(marker, six[4], 0.0f);
}

TEST_F(TransformBindingsTests, EdgeInsetAndAxisSize)
{
    Ref<ScriptRect> rect = MakeRect("Rect");
    rect->set_pivot(Vector2(0, 0.5f));
    rect->SetEdgeInsetAndSize(ScriptRect::Edge::Top, 10, 30);
    EXPECT_FLOAT_EQ(1.0f, rect->get_anchorMin().y);
    EXPECT_FLOAT_EQ(1.0f, rect->get_anchorMax().y);
    EXPECT_FLOAT_EQ(30.0f, rect->get_sizeDelta().y);
    EXPECT_FLOAT_EQ(-25.0f, rect->get_anchoredPosition().y);
    rect->SetEdgeInsetAndSize(ScriptRect::Edge::Left, 10, 30);
    EXPECT_FLOAT_EQ(0.0f, rect->get_anchorMin().x);
    EXPECT_FLOAT_EQ(0.0f, rect->get_anchorMax().x);
    EXPECT_FLOAT_EQ(30.0f, rect->get_sizeDelta().x);
    EXPECT_FLOAT_EQ(10.0f, rect->get_anchoredPosition().x);
    // Right and Bottom from the far ends; an edge outside the enumeration acts as Left.
    rect->SetEdgeInsetAndSize(ScriptRect::Edge::Right, 5, 20);
    EXPECT_FLOAT_EQ(1.0f, rect->get_anchorMin().x);
    EXPECT_FLOAT_EQ(-25.0f, rect->get_anchoredPosition().x);
    rect->SetEdgeInsetAndSize(ScriptRect::Edge::Bottom, 4, 8);
    EXPECT_FLOAT_EQ(0.0f, rect->get_anchorMax().y);
    EXPECT_FLOAT_EQ(8.0f, rect->get_anchoredPosition().y);
    rect->SetEdgeInsetAndSize(static_cast<ScriptRect::Edge>(9), 2, 6);
    EXPECT_FLOAT_EQ(0.0f, rect->get_anchorMax().x);
    EXPECT_FLOAT_EQ(2.0f, rect->get_anchoredPosition().x);

    // Under a plain transform the parent size is zero: the size itself.
    Ref<ScriptTransform> plain = Make("Plain");
    rect->SetParent(plain, false);
    rect->SetAxisSizeKeepingAnchors(ScriptRect::Axis::Vertical, 44);
    EXPECT_FLOAT_EQ(44.0f, rect->get_sizeDelta().y);
    // Under a rect transform the anchors' share of its size is taken off.
    Ref<ScriptRect> panel = MakeRect("Panel");
    panel->set_sizeDelta(Vector2(200, 100));
    rect->SetParent(panel, false);
    rect->set_anchorMin(Vector2(0.25f, 0));
    rect->set_anchorMax(Vector2(0.75f, 1));
    rect->SetAxisSizeKeepingAnchors(ScriptRect::Axis::Horizontal, 150);
    EXPECT_FLOAT_EQ(50.0f, rect->get_sizeDelta().x);
    EXPECT_FLOAT_EQ(150.0f, rect->get_rect().width);
    const Vector2 before = rect->get_sizeDelta();
    EXPECT_NE("<nothing raised>",
        Raised<System::IndexOutOfRangeException>([&] { rect->SetAxisSizeKeepingAnchors(static_cast<ScriptRect::Axis>(2), 1); }));
    ExpectSame(before, rect->get_sizeDelta());
}

TEST_F(TransformBindingsTests, ReapplySubscribersSurviveTwoThreadsAtOnce)
{
    using Handler = ScriptRect::ReapplyDrivenProperties;
    Ref<ScriptRect> rect = MakeRect("Driven");
    // Without subscribers nothing happens.
    ScriptRect::SendReapplyDrivenProperties(rect);

    std::atomic<int> calls{0};
    std::atomic<int> wrongArgument{0};
    void* expected = rect->GetCachedPtr();
    constexpr int kPerThread = 150;
    auto makeHandlers = [&](std::vector<Ref<Handler>>& handlers) {
        for (int i = 0; i < kPerThread; ++i)
            handlers.push_back(managed::BindFunctor<Handler>([&calls, &wrongArgument, expected](Ref<ScriptRect> driven) {
                calls.fetch_add(1);
                if (driven.IsNull() || driven->GetCachedPtr() != expected)
                    wrongArgument.fetch_add(1);
            }));
    };
    std::vector<Ref<Handler>> mine, theirs;
    makeHandlers(mine);
    makeHandlers(theirs);
    // Each side adds its handlers and takes every second one away again.
    auto churn = [](const std::vector<Ref<Handler>>& handlers) {
        for (const Ref<Handler>& handler : handlers)
            ScriptRect::add_reapplyDrivenProperties(handler);
        for (size_t i = 0; i < handlers.size(); i += 2)
            ScriptRect::remove_reapplyDrivenProperties(handlers[i]);
    };
    std::atomic<bool> go{false};
    std::thread other([&] {
        if (!managed::IsThreadAttached())
            managed::AttachThread(managed::GetRootDomain());
        while (!go.load())
            std::this_thread::yield();
        churn(theirs);
    });
    go.store(true);
    churn(mine);
    other.join();

    ScriptRect::SendReapplyDrivenProperties(rect);
    EXPECT_EQ(kPerThread, calls.load());
    EXPECT_EQ(0, wrongArgument.load());
    for (const std::vector<Ref<Handler>>* handlers : {&mine, &theirs})
        for (size_t i = 1; i < handlers->size(); i += 2)
            ScriptRect::remove_reapplyDrivenProperties((*handlers)[i]);
    calls.store(0);
    ScriptRect::SendReapplyDrivenProperties(rect);
    EXPECT_EQ(0, calls.load());
}

// ---- rect offsets

class RectOffsetScriptTests : public ::testing::Test
{
protected:
    // Registering again replaces each body with itself.
    void SetUp() override { RegisterAllInternalCalls(); }
    // Native records live under the default label.
    static uint32_t LiveRecords() { return GetMemoryManager().GetAllocator(kMemDefault)->GetAllocationCount(); }
};

TEST_F(RectOffsetScriptTests, FourValuesSumAndPrintInOrder)
{
    Ref<KelvoEngine::RectOffset> offset = KelvoEngine::RectOffset::Create(1, -2, 3, 4);
    EXPECT_EQ(1, offset->get_left());
    EXPECT_EQ(-2, offset->get_right());
    EXPECT_EQ(3, offset->get_top());
    EXPECT_EQ(4, offset->get_bottom());
    EXPECT_EQ(-1, offset->get_horizontal());
    EXPECT_EQ(7, offset->get_vertical());
    EXPECT_EQ("(left 1, right -2, top 3, bottom 4)", managed::ToUtf8(offset->ToString()));
    // The sums wrap around in 32 bits.
    Ref<KelvoEngine::RectOffset> extreme = KelvoEngine::RectOffset::Create(INT32_MAX, 1, INT32_MIN, -1);
    EXPECT_EQ(INT32_MIN, extreme->get_horizontal());
    EXPECT_EQ(INT32_MAX, extreme->get_vertical());
    Ref<KelvoEngine::RectOffset> zero = managed::New<KelvoEngine::RectOffset>();
    EXPECT_EQ(0, zero->get_left());
    EXPECT_EQ(0, zero->get_vertical());
}

TEST_F(RectOffsetScriptTests, AnOwnedRecordIsFreedOnceABorrowedOneNever)
{
    const uint32_t before = LiveRecords();
    Ref<KelvoEngine::RectOffset> owner = KelvoEngine::RectOffset::Create(5, 6, 7, 8);
    EXPECT_EQ(before + 1, LiveRecords());
    {
        Ref<KelvoEngine::RectOffset> borrowed = managed::New<KelvoEngine::RectOffset>(Ref<System::Object>(owner), owner->m_Ptr);
        EXPECT_EQ(15, borrowed->get_vertical());
        borrowed->set_left(9);
    }
    EXPECT_EQ(before + 1, LiveRecords());
    EXPECT_EQ(9, owner->get_left());
    owner = nullptr;
    EXPECT_EQ(before, LiveRecords());

    // Destroy releases at once; a second Destroy and the finaliser after it free nothing more.
    Ref<KelvoEngine::RectOffset> destroyed = KelvoEngine::RectOffset::Create(1, 2, 3, 4);
    destroyed->Destroy();
    EXPECT_EQ(before, LiveRecords());
    EXPECT_EQ(nullptr, destroyed->m_Ptr);
    destroyed->Destroy();
    const struct
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"left", [&] { destroyed->get_left(); }},
        {"set bottom", [&] { destroyed->set_bottom(1); }},
        {"horizontal", [&] { destroyed->get_horizontal(); }},
        {"ToString", [&] { destroyed->ToString(); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ("_kelvo_self", Raised<System::ArgumentNullException>(c.call)) << c.what;
    destroyed = nullptr;
    EXPECT_EQ(before, LiveRecords());
}
}
