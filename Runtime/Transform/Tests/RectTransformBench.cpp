// Two per-frame and per-spawn costs against their obvious baselines:
// - the frame's folding of moved rect transforms ("UpdateRectTransform"), which visits only
//   what the change dispatch collected, against folding every rect transform in a plain
//   loop: 10,000 rect transforms in trees of 100, 1% moved per frame;
// - cloning 100 game objects with two components each, against building the same tree
//   with the creation calls.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace RectTransformBenchDetail
{
// A second component for the game objects of the cloning benchmark.
class BenchComponent : public Behaviour
{
    KELVO_DECLARE_OBJECT(BenchComponent, Behaviour)
public:
    BenchComponent(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void RegisterWithManager() override {}
    void UnregisterFromManager() override {}
    int32_t value = 0;
};

template<class TransferFunction>
void BenchComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "value");
}
KELVO_IMPLEMENT_CLASS(BenchComponent, 900806, "RectTransformBench", false);

// The object core as the player has it after start-up; made on first use, after every
// static registration ran.
void EnsureEngineCore()
{
    KelvoTesting::EnsureBenchEngineCore([](MessageHandler&) { UI::RectTransform::InitializeClass(); });
}

Kelvo::Component& AddComponent(GameObject& gameObject, const RTTI& type)
{
    Kelvo::Component* component = static_cast<Kelvo::Component*>(
        Object::CreateFromType(&Kelvo::Component::GetTypeStatic(), &type, 0, kMemBaseObject, kCreationModeDefault));
    if (type.IsDerivedFrom(Transform::GetTypeStatic()))
        gameObject.AddComponentAtFront(*component);
    else
        gameObject.AppendComponent(*component);
    component->ResetToDefaults();
    component->OnAfterLoad(kAfterLoadCreatedByCode);
    return *component;
}

GameObject& MakeGameObject(const RTTI& transformType, Transform* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    gameObject->ResetToDefaults();
    gameObject->SetName("Bench");
    gameObject->OnAfterLoad(kAfterLoadCreatedByCode);
    Transform& transform = static_cast<Transform&>(AddComponent(*gameObject, transformType));
    if (parent != nullptr)
        transform.SetParent(parent, false);
    gameObject->SetActive(true);
    return *gameObject;
}

void CollectTree(Transform& t, std::vector<GameObject*>& out)
{
    out.push_back(t.GetGameObjectPtr());
    for (size_t i = 0; i < t.GetChildCount(); ++i)
        CollectTree(*t.GetChild(i), out);
}

// Deepest first; each game object's components before the game object.
void DestroyTree(GameObject& root)
{
    std::vector<GameObject*> all;
    CollectTree(*static_cast<Transform*>(root.GetTransformComponent()), all);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
    {
        GameObject& gameObject = **it;
        gameObject.SetBeingDestroyed(true);
        while (gameObject.GetComponentCount() > 0)
        {
            Kelvo::Component* component = gameObject.ComponentAt(gameObject.GetComponentCount() - 1);
            gameObject.EraseComponentAt(gameObject.GetComponentCount() - 1);
            Object::DestroyAndFree(component);
        }
        Object::DestroyAndFree(&gameObject);
    }
}

// ---- folding the moved rect transforms
constexpr int kRectTrees = 100;
constexpr int kRectTreeSize = 100;
constexpr int kMovedStride = 100; // 1%

struct RectWorld
{
    std::vector<GameObject*> roots;
    std::vector<UI::RectTransform*> rects; // the children, tree after tree
    int frame = 0;

    RectWorld()
    {
        EnsureEngineCore();
        const RTTI& rectType = UI::RectTransform::GetTypeStatic();
        for (int t = 0; t < kRectTrees; ++t)
        {
            GameObject& root = MakeGameObject(rectType, nullptr);
            UI::RectTransform* rootRect = static_cast<UI::RectTransform*>(root.GetTransformComponent());
            rootRect->SetSizeDelta(Vector2f(800, 600));
            roots.push_back(&root);
            for (int i = 1; i < kRectTreeSize; ++i)
            {
                GameObject& child = MakeGameObject(rectType, rootRect);
                rects.push_back(static_cast<UI::RectTransform*>(child.GetTransformComponent()));
            }
        }
        UI::RectTransform::ApplyAllPendingPositionChanges();
    }
    ~RectWorld()
    {
        for (GameObject* root : roots)
            DestroyTree(*root);
    }

    void MoveSome()
    {
        ++frame;
        for (size_t i = static_cast<size_t>(frame % kMovedStride); i < rects.size(); i += kMovedStride)
            rects[i]->SetLocalPosition(Vector3f(static_cast<float>(frame), 3.0f, 0.0f));
    }
};

void BM_UpdateRectTransformFoldsTheMoved(benchmark::State& state)
{
    RectWorld world;
    for (auto _ : state)
    {
        world.MoveSome();
        UI::RectTransform::ApplyAllPendingPositionChanges();
    }
    // The stored anchored position (read without folding) shows the frame's moves arrived.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    UI::RectTransform& last = *world.rects[static_cast<size_t>(world.frame % kMovedStride)];
    WriteObjectToBuffer(last, bytes, kSkipHierarchyReferences);
    float storedX = 0.0f;
    std::memcpy(&storedX, bytes.data() + 56, sizeof(storedX));
    if (storedX != static_cast<float>(world.frame))
        state.SkipWithError("the moved rect transforms were not folded");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.rects.size()));
}
BENCHMARK(BM_UpdateRectTransformFoldsTheMoved)->Unit(benchmark::kMicrosecond);

// Baseline: every rect transform folds its local position into its anchored position.
void BM_FoldEveryRectTransform(benchmark::State& state)
{
    RectWorld world;
    for (auto _ : state)
    {
        world.MoveSome();
        for (UI::RectTransform* rect : world.rects)
        {
            const Vector3f position = rect->GetLocalPosition();
            const Rectf parentRect = rect->GetParent()->AsRectTransform()->GetRect();
            const Vector2f min(parentRect.x + parentRect.width * rect->GetAnchorMin().x, parentRect.y + parentRect.height * rect->GetAnchorMin().y);
            const Vector2f max(parentRect.x + parentRect.width * rect->GetAnchorMax().x, parentRect.y + parentRect.height * rect->GetAnchorMax().y);
            const Vector2f pivot = rect->GetPivot();
            rect->SetAnchoredPosition(
                Vector2f(position.x - (min.x + (max.x - min.x) * pivot.x), position.y - (min.y + (max.y - min.y) * pivot.y)));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.rects.size()));
}
BENCHMARK(BM_FoldEveryRectTransform)->Unit(benchmark::kMicrosecond);

// ---- cloning against building
constexpr int kCloneTreeSize = 100;

GameObject& BuildTree()
{
    const RTTI& transformType = Transform::GetTypeStatic();
    GameObject& root = MakeGameObject(transformType, nullptr);
    AddComponent(root, BenchComponent::GetTypeStatic());
    Transform* rootTransform = static_cast<Transform*>(root.GetTransformComponent());
    for (int i = 1; i < kCloneTreeSize; ++i)
    {
        GameObject& child = MakeGameObject(transformType, rootTransform);
        AddComponent(child, BenchComponent::GetTypeStatic());
    }
    return root;
}

void BM_CloneHundredGameObjects(benchmark::State& state)
{
    EnsureEngineCore();
    GameObject& source = BuildTree();
    for (auto _ : state)
    {
        GameObject* clone = static_cast<GameObject*>(CloneSingle(source));
        state.PauseTiming();
        DestroyTree(*clone);
        state.ResumeTiming();
    }
    DestroyTree(source);
}
BENCHMARK(BM_CloneHundredGameObjects)->Unit(benchmark::kMicrosecond);

// Baseline: the same tree built with the creation calls.
void BM_BuildHundredGameObjects(benchmark::State& state)
{
    EnsureEngineCore();
    for (auto _ : state)
    {
        GameObject& built = BuildTree();
        state.PauseTiming();
        DestroyTree(built);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildHundredGameObjects)->Unit(benchmark::kMicrosecond);
}
