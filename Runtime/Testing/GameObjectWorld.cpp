#include "Runtime/Testing/GameObjectWorld.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/ObjectCoreSetup.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace KelvoTesting
{
GameObjectWorld::GameObjectWorld(const std::function<void(MessageHandler&)>& extraHandlers)
{
    EXPECT_TRUE(InitializeRuntimeTypes());
    // A clean handler: only the classes of this world answer messages.
    RebuildObjectMessageTables([](MessageHandler& handler, void* extra) {
        const auto& registrations = *static_cast<const std::function<void(MessageHandler&)>*>(extra);
        if (registrations)
            registrations(handler);
    }, const_cast<std::function<void(MessageHandler&)>*>(&extraHandlers));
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
    core::string error;
    Kelvo::Component* component = ::AddComponent(gameObject, type, nullptr, &error);
    if (component == nullptr)
        ADD_FAILURE() << "adding " << type.className << " to " << gameObject.GetName() << " failed: " << error.c_str();
    return component;
}

void GameObjectWorld::DestroyComponent(Kelvo::Component& component)
{
    DestroyObjectUnchecked(&component);
}

void GameObjectWorld::DestroyGameObject(GameObject& gameObject)
{
    if (!gameObject.IsBeingDestroyed())
        DestroyObjectUnchecked(&gameObject);
}

Transform& GameObjectWorld::TransformOf(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    EXPECT_NE(nullptr, transform) << gameObject.GetName() << " has no transform";
    return *transform;
}
}
