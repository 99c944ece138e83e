#pragma once
// The scene side of transforms: every root transform of a scene is linked into that
// scene's list of roots (a node inside the transform) and points at its scene. The scene
// records and the scene manager live with scene loading; they reach the transforms
// through the services below, which the scene manager installs (tests install their own).
// Without services no scene is known: roots are simply in no scene. Main thread only.

#include <cstdint>

class GameObject;
class Scene;
class Transform;

// Membership in a scene's root list: circular and doubly linked around a head node whose
// owner is null. Both links are null while unlinked.
struct TransformRootNode
{
    TransformRootNode* prev = nullptr;
    TransformRootNode* next = nullptr;
    Transform* owner = nullptr;

    bool IsLinked() const { return prev != nullptr; }
};

struct TransformSceneServices
{
    // The head of the scene's root list.
    TransformRootNode* (*getRootList)(Scene& scene);
    // The scene a new root goes to: the scene manager's active scene, else the scene whose
    // objects are being awakened; null when there is none.
    Scene* (*getSceneForNewRoot)();
    // The game object left oldScene and entered newScene (called only when they differ).
    void (*gameObjectSceneChanged)(GameObject& gameObject, Scene* newScene, Scene* oldScene);
};

// Returns the previous services; null removes them.
const TransformSceneServices* SetTransformSceneServices(const TransformSceneServices* services);
const TransformSceneServices* GetTransformSceneServices();

// Unlinks the transform's root node when it is linked and clears its scene.
void RemoveRootFromScene(Transform& transform);
// When the root node is not linked: appends it to the scene's root list and sets the
// transform's scene. Nothing without services.
void AddRootToScene(Scene& scene, Transform& transform);
// Tells the scene bookkeeping, when the scenes differ.
void GameObjectSceneChanged(GameObject& gameObject, Scene* newScene, Scene* oldScene);
// `replacement` takes `original`'s place in its scene's root list (same position, same
// scene); `original` leaves it. Nothing when `original` is not linked.
void ReplaceRootInScene(Transform& original, Transform& replacement);
// The head's transforms in list order: number of roots (for tests and lookups).
int32_t CountSceneRoots(const TransformRootNode& head);
