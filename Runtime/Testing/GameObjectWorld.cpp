#include "Runtime/Testing/GameObjectWorld.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace GameObjectWorldDetail
{
void CollectChildren(GameObject& gameObject, std::vector<int32_t>& out)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            out.push_back(child->GetGameObjectPtr()->GetInstanceID());
    }
}
}

namespace KelvoTesting
{
GameObjectWorld::GameObjectWorld(const std::function<void(MessageHandler&)>& extraHandlers)
{
    EXPECT_TRUE(InitializeRuntimeTypes());
    MessageHandler& handler = GetMessageHandler();
    // A clean handler: only the classes of this world answer messages.
    handler.Cleanup();
    handler.Initialize(&Object::GetTypeStatic());
    GameObject::InitializeClass();
    Transform::InitializeClass();
    Behaviour::InitializeClass();
    if (extraHandlers)
        extraHandlers(handler);
    handler.ResolveCallbacks();
}

GameObjectWorld::~GameObjectWorld()
{
    // Roots first: each takes its subtree with it.
    for (int32_t id : m_GameObjects)
    {
        GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject == nullptr)
            continue;
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyGameObject(*gameObject);
    }
    for (int32_t id : m_GameObjects)
    {
        if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id)))
            DestroyGameObject(*gameObject);
    }
    m_GameObjects.clear();
    Behaviour::CleanupClass();
    Transform::CleanupClass();
    GameObject::CleanupClass();
    MessageHandler& handler = GetMessageHandler();
    handler.Cleanup();
    handler.Initialize(&Object::GetTypeStatic());
}

GameObject& GameObjectWorld::CreateEmptyGameObject(const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->OnAfterLoad(kAfterLoadCreatedByCode);
    m_GameObjects.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

GameObject& GameObjectWorld::CreateGameObject(const char* name, Transform* parent, bool active)
{
    GameObject& gameObject = CreateEmptyGameObject(name);
    Transform* transform = static_cast<Transform*>(AddComponent(gameObject, Transform::GetTypeStatic()));
    if (parent != nullptr && transform != nullptr)
        transform->SetParent(parent, true);
    if (active)
        gameObject.SetActive(true);
    return gameObject;
}

Kelvo::Component* GameObjectWorld::AddComponent(GameObject& gameObject, const RTTI& type)
{
    Object* object = Object::CreateFromType(&Kelvo::Component::GetTypeStatic(), &type, 0, kMemBaseObject, kCreationModeDefault);
    if (object == nullptr)
        return nullptr;
    Kelvo::Component* component = static_cast<Kelvo::Component*>(object);
    if (type.IsDerivedFrom(Transform::GetTypeStatic()) && gameObject.GetTransformComponent() == nullptr)
        gameObject.AddComponentAtFront(*component);
    else
        gameObject.AppendComponent(*component);
    component->ResetToDefaults();
    MessageData data(component, &Kelvo::Component::GetTypeStatic());
    gameObject.SendMessage(kOnDidAddComponent, data);
    component->OnAfterLoad(kAfterLoadCreatedByCode);
    return component;
}

void GameObjectWorld::DestroyComponent(Kelvo::Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        if (gameObject->IsActive())
            component.OnDeactivated(kDeactivateForDestroy);
        component.OnHierarchyNotify24();
        const int32_t slot = gameObject->FindComponentSlot(component);
        if (slot >= 0)
            gameObject->EraseComponentAt(static_cast<size_t>(slot));
    }
    component.WillDestroyComponent();
    Object::DestroyAndFree(&component);
}

void GameObjectWorld::DestroyGameObject(GameObject& gameObject)
{
    if (gameObject.IsBeingDestroyed())
        return;
    const int32_t id = gameObject.GetInstanceID();
    gameObject.SetBeingDestroyed(true);
    gameObject.DeactivateSelf(kDeactivateForDestroy);
    if (Transform* transform = gameObject.QueryComponent<Transform>())
        transform->RemoveFromParentForDestroy();
    std::vector<int32_t> children;
    GameObjectWorldDetail::CollectChildren(gameObject, children);
    for (int32_t childID : children)
    {
        if (GameObject* child = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(childID)))
            DestroyGameObject(*child);
    }
    if (Object::IDToPointer(id) != &gameObject)
        return;
    while (gameObject.GetComponentCount() > 0)
    {
        Kelvo::Component* component = gameObject.ComponentAt(gameObject.GetComponentCount() - 1);
        if (component == nullptr)
        {
            gameObject.EraseComponentAt(gameObject.GetComponentCount() - 1);
            continue;
        }
        component->WillDestroyComponent();
        Object::DestroyAndFree(component);
    }
    Object::DestroyAndFree(&gameObject);
}

Transform& GameObjectWorld::TransformOf(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    EXPECT_NE(nullptr, transform) << gameObject.GetName() << " has no transform";
    return *transform;
}
}
