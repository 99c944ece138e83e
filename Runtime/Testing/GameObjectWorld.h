#pragma once
// A small world of real game objects for tests: the object core as the player has it
// after start-up (numbered classes, the message handler with every class hook's
// handlers, the class hooks of the game objects, transforms and behaviours), a
// creation helper that builds game objects with their Transform, and the destruction
// service's work on whole game objects. Whatever a test leaves behind is destroyed with
// the world. Main thread only; one world at a time.

#include <cstdint>
#include <functional>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/Transform.h"

namespace KelvoTesting
{
class GameObjectWorld
{
public:
    // extraHandlers: registrations of test classes, made before the handler resolves.
    explicit GameObjectWorld(const std::function<void(MessageHandler&)>& extraHandlers = nullptr);
    ~GameObjectWorld();
    GameObjectWorld(const GameObjectWorld&) = delete;
    GameObjectWorld& operator=(const GameObjectWorld&) = delete;

    // A game object with a Transform, under parent (world position kept) when given, made
    // active when asked.
    GameObject& CreateGameObject(const char* name, Transform* parent = nullptr, bool active = true);
    // A bare game object without components.
    GameObject& CreateEmptyGameObject(const char* name);
    // The add-component service: produced by its factory, attached, reset, announced
    // ("OnDidAddComponent") and finished with OnAfterLoad (4). Null when it cannot be made.
    Kelvo::Component* AddComponent(GameObject& gameObject, const RTTI& type);
    template<class T>
    T& AddComponent(GameObject& gameObject) { return *static_cast<T*>(AddComponent(gameObject, T::GetTypeStatic())); }

    // The destruction service on a game object: marked, deactivated, its transform taken
    // out of its tree, its children destroyed (deepest first), its components and itself.
    void DestroyGameObject(GameObject& gameObject);
    // The checked destruction of one component: deactivated when its object is active,
    // told, removed from the list, destroyed.
    void DestroyComponent(Kelvo::Component& component);

    static Transform& TransformOf(const GameObject& gameObject);

private:
    std::vector<int32_t> m_GameObjects;
};
}
