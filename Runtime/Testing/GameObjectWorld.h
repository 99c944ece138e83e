#pragma once
// A small world of real game objects for tests: the object core as the player has it
// after start-up (numbered classes, the message handler with every class hook's
// handlers, the class hooks of the game objects, transforms and behaviours), a
// creation helper that builds game objects with their Transform, and the engine's add and
// destroy services. Whatever a test leaves behind is destroyed with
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
    // The engine's AddComponent (requirements first, relation rules checked); a refusal
    // fails the test. Null when it cannot be made.
    Kelvo::Component* AddComponent(GameObject& gameObject, const RTTI& type);
    template<class T>
    T& AddComponent(GameObject& gameObject) { return *static_cast<T*>(AddComponent(gameObject, T::GetTypeStatic())); }

    // The engine's unchecked destruction of a game object with its tree (nothing for one
    // being destroyed already).
    void DestroyGameObject(GameObject& gameObject);
    // The engine's unchecked destruction of one component: deactivated when its object is
    // active, told, removed from the list, destroyed.
    void DestroyComponent(Kelvo::Component& component);

    static Transform& TransformOf(const GameObject& gameObject);

private:
    std::vector<int32_t> m_GameObjects;
};
}
