// The walk over the active scene's components: every root's component first, in scene order,
// then the children breadth first; objects without the component are passed over.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "game/ui/HierarchyWalks.h"
#include "game/ui/SceneComponentWalk.h"
#include "game/ui/Tests/GameUITestSupport.h"
#include "scriptapi/core/Component.h"

namespace SceneComponentWalkTestsDetail
{
constexpr const char* kImage = "SceneComponentWalkTests.Tests.dll";
using managed::Ref;

class Marker : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Marker, KelvoEngine::MonoBehaviour)
};

class SceneComponentWalkTests : public GameUITesting::GameWorldFixture
{
protected:
    SceneComponentWalkTests() : GameWorldFixture(kImage) {}

    // A game object under the parent (a scene root without one), with a marker when asked.
    Ref<KelvoEngine::GameObject> Make(const char* name, const Ref<KelvoEngine::GameObject>& parent, bool marked)
    {
        ::Transform* parentTransform = parent.IsNull() ? nullptr : static_cast<::Transform*>(parent->get_transform()->GetCachedPtr());
        ::GameObject& made = scriptWorld.world->CreateGameObject(name, parentTransform);
        if (parentTransform == nullptr)
        {
            ::Transform& transform = KelvoTesting::GameObjectWorld::TransformOf(made);
            Scene::RemoveRootTransform(transform);
            scene->AddRootTransform(transform);
        }
        Ref<KelvoEngine::GameObject> wrapper = managed::Cast<KelvoEngine::GameObject>(Scripting::GetOrCreateScriptingWrapper(&made));
        if (marked)
            wrapper->AddComponent(managed::TypeOf<Marker>());
        return wrapper;
    }

    static std::vector<std::string> Walk(const Ref<System::Collections::IEnumerator>& walk)
    {
        std::vector<std::string> names;
        while (walk->MoveNext())
            names.push_back(managed::ToUtf8(managed::Cast<Marker>(walk->get_Current())->get_gameObject()->get_name()));
        return names;
    }
};
}

KELVO_REFLECT_IN(SceneComponentWalkTestsDetail::Marker, SceneComponentWalkTestsDetail::kImage) {}

namespace
{
using namespace SceneComponentWalkTestsDetail;
typedef std::vector<std::string> Lines;

TEST_F(SceneComponentWalkTests, RootsComeFirstInSceneOrderThenChildrenBreadthFirst)
{
    Ref<KelvoEngine::GameObject> first = Make("Root1", Ref<KelvoEngine::GameObject>(), true);
    Make("Root2", Ref<KelvoEngine::GameObject>(), false);
    Ref<KelvoEngine::GameObject> third = Make("Root3", Ref<KelvoEngine::GameObject>(), true);
    Ref<KelvoEngine::GameObject> child = Make("Child1", first, true);
    Make("Grandchild1", child, true);
    Ref<KelvoEngine::GameObject> plain = Make("Child3a", third, false);
    Make("Child3b", third, true);
    Make("Grandchild3a", plain, true);

    Ref<game::SceneComponentWalk<Marker>> walk = game::SceneComponentWalk<Marker>::Create();
    Ref<System::Collections::IEnumerator> enumerator = walk->GetEnumerator();
    EXPECT_EQ(static_cast<System::Object*>(walk.Get()), enumerator.GetObject());
    const Lines expected = {"Root1", "Root3", "Child1", "Child3b", "Grandchild1", "Grandchild3a"};
    EXPECT_EQ(expected, Walk(enumerator));
    EXPECT_FALSE(enumerator->MoveNext());

    // A second enumeration is a fresh walk.
    Ref<System::Collections::IEnumerator> again = walk->GetEnumerator();
    EXPECT_NE(static_cast<System::Object*>(walk.Get()), again.GetObject());
    EXPECT_EQ(expected, Walk(again));

    bool notSupported = false;
    try
    {
        again->Reset();
    }
    catch (managed::Catch<System::NotSupportedException>)
    {
        notSupported = true;
    }
    EXPECT_TRUE(notSupported);
}

TEST_F(SceneComponentWalkTests, DisposingInsideTheChildPassEndsTheWalk)
{
    Ref<KelvoEngine::GameObject> root = Make("Root", Ref<KelvoEngine::GameObject>(), false);
    Make("A", root, true);
    Make("B", root, true);
    Ref<game::SceneComponentWalk<Marker>> walk = game::SceneComponentWalk<Marker>::Create();
    Ref<System::Collections::IEnumerator> enumerator = walk->GetEnumerator();
    ASSERT_TRUE(enumerator->MoveNext());
    walk->Dispose();
    EXPECT_FALSE(enumerator->MoveNext());
}
}

namespace
{
using namespace SceneComponentWalkTestsDetail;

TEST_F(SceneComponentWalkTests, ApplyWithTransformHandsTheFirstResultAndTheTransformToTheSecond)
{
    Ref<KelvoEngine::GameObject> object = Make("Holder", Ref<KelvoEngine::GameObject>(), true);
    Ref<Marker> marker = object->GetComponent<Marker>();
    ASSERT_FALSE(marker.IsNull());
    const std::string text = game::ApplyWithTransform(
        marker, [](const Ref<Marker>& m) { return managed::ToUtf8(m->get_gameObject()->get_name()); },
        [&](const std::string& name, const Ref<KelvoEngine::Transform>& transform) {
            EXPECT_EQ(object->get_transform().Get(), transform.Get());
            return name + " moved";
        });
    EXPECT_EQ("Holder moved", text);
}
}
