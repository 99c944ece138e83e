#include "Runtime/Transform/TransformSceneRoots.h"

#include "Runtime/Transform/Transform.h"

namespace TransformSceneRootsDetail
{
const TransformSceneServices* g_Services = nullptr;

void LinkBefore(TransformRootNode& position, TransformRootNode& node)
{
    node.next = &position;
    node.prev = position.prev;
    position.prev->next = &node;
    position.prev = &node;
}

void Unlink(TransformRootNode& node)
{
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = nullptr;
    node.next = nullptr;
}
}

const TransformSceneServices* SetTransformSceneServices(const TransformSceneServices* services)
{
    const TransformSceneServices* previous = TransformSceneRootsDetail::g_Services;
    TransformSceneRootsDetail::g_Services = services;
    return previous;
}

const TransformSceneServices* GetTransformSceneServices()
{
    return TransformSceneRootsDetail::g_Services;
}

void RemoveRootFromScene(Transform& transform)
{
    TransformRootNode& node = transform.GetSceneRootNodeInternal();
    if (!node.IsLinked())
        return;
    TransformSceneRootsDetail::Unlink(node);
    transform.SetSceneInternal(nullptr);
}

void AddRootToScene(Scene& scene, Transform& transform)
{
    const TransformSceneServices* services = TransformSceneRootsDetail::g_Services;
    TransformRootNode& node = transform.GetSceneRootNodeInternal();
    if (node.IsLinked() || services == nullptr || services->getRootList == nullptr)
        return;
    TransformRootNode* head = services->getRootList(scene);
    if (head == nullptr)
        return;
    if (head->prev == nullptr)
    {
        head->prev = head;
        head->next = head;
    }
    TransformSceneRootsDetail::LinkBefore(*head, node);
    transform.SetSceneInternal(&scene);
}

void GameObjectSceneChanged(GameObject& gameObject, Scene* newScene, Scene* oldScene)
{
    const TransformSceneServices* services = TransformSceneRootsDetail::g_Services;
    if (newScene == oldScene || services == nullptr || services->gameObjectSceneChanged == nullptr)
        return;
    services->gameObjectSceneChanged(gameObject, newScene, oldScene);
}

void ReplaceRootInScene(Transform& original, Transform& replacement)
{
    TransformRootNode& node = original.GetSceneRootNodeInternal();
    if (!node.IsLinked() || &original == &replacement)
        return;
    TransformRootNode& other = replacement.GetSceneRootNodeInternal();
    TransformSceneRootsDetail::Unlink(other);
    TransformSceneRootsDetail::LinkBefore(*node.next, other);
    replacement.SetSceneInternal(original.GetSceneInternal());
    TransformSceneRootsDetail::Unlink(node);
    original.SetSceneInternal(nullptr);
}

int32_t CountSceneRoots(const TransformRootNode& head)
{
    int32_t count = 0;
    if (head.next == nullptr)
        return 0;
    for (const TransformRootNode* n = head.next; n != &head; n = n->next)
        ++count;
    return count;
}
