// Immediate destruction of objects: the refusals that keep state sound, then a component's
// removal from its game object or a whole game-object tree handed to the batch deletion.

#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/PersistentManager.h"

namespace GameObjectDestroyDetail
{
const char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectBusy[] = "Cannot destroy GameObject while it is being activated or deactivated.";

constexpr uint32_t kBusyActivating = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
    GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;
// A parent blocks while it passes over its children (activating or deactivating them).
constexpr uint32_t kParentBusy = GameObject::kActivatingChildren | GameObject::kDeactivatingChildren;

bool IsBusy(const GameObject& gameObject)
{
    return (gameObject.GetActivationPhase() & kBusyActivating) != 0;
}

bool ImmediateDestroyRestricted()
{
    return (GetScriptExecutionRestrictions() & kScriptRestrictionNoImmediateDestroy) != 0;
}

bool IsAssetBundle(const Object& object)
{
    return object.IsDerivedFrom(GetEngineClassType(kClassIDAssetBundle));
}

GameObject* GameObjectOf(Transform* transform)
{
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}

bool CanDestroyComponent(Kelvo::Component& component, bool skipDependencyCheck)
{
    if (component.IsDestroying())
    {
        ErrorString(kDestroyedTwice);
        return false;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return true;
    if (ImmediateDestroyRestricted())
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks "
                          "or OnValidate. You must use Destroy instead.", component.GetInstanceID());
        return false;
    }
    if (gameObject->IsBeingDestroyed())
    {
        ErrorString(kDestroyedTwice);
        return false;
    }
    if (IsBusy(*gameObject))
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return false;
    }
    if (!skipDependencyCheck)
    {
        core::string error(kMemTempAlloc);
        if (!CanRemoveComponent(component, &error))
        {
            if (!error.empty())
                ErrorStringObject(error.c_str(), component.GetInstanceID());
            return false;
        }
    }
    if (component.IsDerivedFrom(Transform::GetTypeStatic()))
    {
        const char* className = component.GetClassName();
        ErrorStringObjectMsg(component.GetInstanceID(), "Can't destroy %s component of '%s'. If you want to destroy the game object, please "
            "call 'Destroy' on the game object instead. Destroying the %s component is not allowed.", className, gameObject->GetName(), className);
        return false;
    }
    return true;
}

bool CanDestroyGameObject(GameObject& gameObject)
{
    const int32_t id = gameObject.GetInstanceID();
    if (ImmediateDestroyRestricted())
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or "
                          "OnValidate. You must use Destroy instead.", id);
        return false;
    }
    if (gameObject.IsBeingDestroyed())
    {
        ErrorString(kDestroyedTwice);
        return false;
    }
    if (IsBusy(gameObject))
    {
        ErrorStringObject(kGameObjectBusy, id);
        return false;
    }
    Transform* transform = gameObject.QueryComponent<Transform>();
    GameObject* parent = GameObjectOf(transform != nullptr ? transform->GetParent() : nullptr);
    if (parent != nullptr && (parent->GetActivationPhase() & kParentBusy) != 0)
    {
        ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.", id);
        return false;
    }
    return true;
}

void DestroyComponentUnchecked(Kelvo::Component& component)
{
    const int32_t id = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (Object::IDToPointer(id) == &component)
            Object::DestroyAndFree(&component);
        return;
    }
    // Script code run by either hook may destroy the component itself: then nothing is left to do.
    if (gameObject->IsActive())
    {
        component.OnDeactivated(kDeactivateForDestroy);
        if (Object::IDToPointer(id) != &component)
            return;
    }
    component.WillDestroyComponent();
    if (Object::IDToPointer(id) != &component)
        return;
    gameObject = component.GetGameObjectPtr();
    const int32_t slot = gameObject != nullptr ? gameObject->FindComponentSlot(component) : -1;
    if (slot < 0)
        ErrorStringObject("Component Removing internal failure", id);
    else
        gameObject->EraseComponentAt(static_cast<size_t>(slot));
    Object::DestroyAndFree(&component);
}

// Pushes the ids of the game objects of a transform's children, last child first, so that
// they are popped in order: script code run while the tree is walked may change the child
// lists, and an id that no longer leads to a game object is passed over.
void PushChildGameObjectIDs(const GameObject& gameObject, dynamic_array<int32_t>& stack)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (size_t i = transform != nullptr ? transform->GetChildCount() : 0; i > 0; --i)
    {
        if (GameObject* child = GameObjectOf(transform->GetChild(i - 1)))
            stack.push_back(child->GetInstanceID());
    }
}

// Marks the tree depth first, parents before children, and tells each marked game object's
// components. A game object being activated keeps its subtree; it is listed to be taken
// out of the tree.
void MarkTree(GameObject& root, dynamic_array<int32_t>& leftAlone)
{
    dynamic_array<int32_t> stack(kMemTempAlloc);
    stack.push_back(root.GetInstanceID());
    while (!stack.empty())
    {
        const int32_t id = stack.back();
        stack.pop_back();
        GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject == nullptr || gameObject->IsBeingDestroyed())
            continue;
        if (IsBusy(*gameObject))
        {
            ErrorStringObject(kGameObjectBusy, id);
            leftAlone.push_back(id);
            continue;
        }
        gameObject->SetBeingDestroyed(true);
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Kelvo::Component* component = gameObject->ComponentAt(i))
                component->WillDestroyComponent();
            if (Object::IDToPointer(id) != gameObject)
                break;
        }
        if (Object::IDToPointer(id) == gameObject)
            PushChildGameObjectIDs(*gameObject, stack);
    }
}

// Children before parents: the order in which the tree's objects are freed.
void CollectTree(GameObject& gameObject, dynamic_array<GameObject*>& out)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (size_t i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
    {
        GameObject* child = GameObjectOf(transform->GetChild(i));
        if (child == nullptr)
            continue;
        // Only marked objects go: whatever was left alone has been taken out of the tree.
        if (!child->IsBeingDestroyed())
        {
            ErrorStringObject(kGameObjectBusy, child->GetInstanceID());
            continue;
        }
        CollectTree(*child, out);
    }
    out.push_back(&gameObject);
}

void AddToBatch(Object& object, BatchDelete& batch, int32_t& remaining)
{
    if (batch.length == batch.capacity)
    {
        CommitBatchDelete(batch);
        batch = BeginBatchDelete(remaining);
    }
    if (object.GetPersistentFlag())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(object.GetInstanceID(), kMakeUnpersistentMarkDestroyed);
    }
    batch.objects[batch.length++] = &object;
    --remaining;
}

void HandTreeToBatchDeletion(const dynamic_array<GameObject*>& tree)
{
    int32_t remaining = 0;
    for (const GameObject* gameObject : tree)
        remaining += static_cast<int32_t>(gameObject->GetComponentCount()) + 1;
    BatchDelete batch = BeginBatchDelete(remaining);
    for (GameObject* gameObject : tree)
    {
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Kelvo::Component* component = gameObject->ComponentAt(i))
                AddToBatch(*component, batch, remaining);
            else
                --remaining;
        }
        AddToBatch(*gameObject, batch, remaining);
    }
    CommitBatchDelete(batch);
}

void DestroyGameObjectUnchecked(GameObject& gameObject)
{
    const int32_t id = gameObject.GetInstanceID();
    if (gameObject.IsActive())
    {
        gameObject.DeactivateSelf(kDeactivateForDestroy);
        if (Object::IDToPointer(id) != &gameObject)
            return;
    }
    dynamic_array<int32_t> leftAlone(kMemTempAlloc);
    MarkTree(gameObject, leftAlone);
    if (Object::IDToPointer(id) != &gameObject || !gameObject.IsBeingDestroyed())
        return;
    // A subtree still being activated lives on: it leaves the tree before anything of the
    // tree is freed, so it never hangs under a freed parent.
    for (int32_t keptID : leftAlone)
    {
        GameObject* kept = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(keptID));
        if (Transform* transform = kept != nullptr ? kept->QueryComponent<Transform>() : nullptr)
            transform->SetParent(nullptr, true);
    }
    dynamic_array<GameObject*> tree(kMemTempAlloc);
    CollectTree(gameObject, tree);
    if (Transform* transform = gameObject.QueryComponent<Transform>())
        transform->DetachSubtreeForDestroy();
    HandTreeToBatchDeletion(tree);
}

void DestroyForDelayedCall(Object* object)
{
    DestroyObjectChecked(object, false);
}

// Delayed destroy calls and the game objects' consistency repair use these services once the
// engine has started.
void InstallServices(void*)
{
    SetDelayedDestroyFunction(&DestroyForDelayedCall);
    GameObject::SetAddComponentFunction(&AddComponentUnchecked);
}

void RemoveServices(void*)
{
    SetDelayedDestroyFunction(nullptr);
    GameObject::SetAddComponentFunction(nullptr);
}

StaticInitializeAndCleanup g_ServicesRegistration(InstallServices, RemoveServices, 0);
}

bool IsDestroyAllowedNow(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & kHideFlagDontAllowDestruction) == 0)
        return true;
    ErrorStringObjectMsg(object->GetInstanceID(), "Destroying object \"%s\" is not allowed at this time.", object->GetName());
    return false;
}

bool CanDestroyObject(Object* object, bool skipDependencyCheck)
{
    using namespace GameObjectDestroyDetail;
    KELVO_ASSERT(IsMainThread());
    if (object == nullptr)
        return true;
    if (Kelvo::Component* component = dynamic_kelvo_cast<Kelvo::Component>(object))
        return CanDestroyComponent(*component, skipDependencyCheck);
    if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(object))
        return CanDestroyGameObject(*gameObject);
    if (IsAssetBundle(*object))
    {
        ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.",
            object->GetInstanceID());
        return false;
    }
    return true;
}

void DestroyObjectUnchecked(Object* object)
{
    using namespace GameObjectDestroyDetail;
    KELVO_ASSERT(IsMainThread());
    if (object == nullptr)
        return;
    if (Kelvo::Component* component = dynamic_kelvo_cast<Kelvo::Component>(object))
        DestroyComponentUnchecked(*component);
    else if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(object))
        DestroyGameObjectUnchecked(*gameObject);
    else if (!IsAssetBundle(*object))
        Object::DestroyAndFree(object);
}

void DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object != nullptr && CanDestroyObject(object, skipDependencyCheck))
        DestroyObjectUnchecked(object);
}
