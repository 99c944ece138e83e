// Names, hierarchy paths, component queries over game-object trees, broadcasts to all game
// objects, primitives and the unloading of every loaded scene's objects.

#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"

namespace GameObjectQueriesDetail
{
const PrimitiveServices g_NoPrimitiveServices;
constinit const PrimitiveServices* g_PrimitiveServices = &g_NoPrimitiveServices;

enum PrimitiveColliderStep
{
    kColliderAsIs,
    kColliderCapsuleHeight2,
    kColliderRefit,
};

struct PrimitiveRecipe
{
    const char* name;
    const char* components[4]; // null-terminated
    const char* meshName;
    PrimitiveColliderStep colliderStep;
};

const PrimitiveRecipe kPrimitives[] = {
    {"Sphere", {"MeshFilter", "SphereCollider", "MeshRenderer", nullptr}, "New-Sphere.fbx", kColliderAsIs},
    {"Capsule", {"MeshFilter", "CapsuleCollider", "MeshRenderer", nullptr}, "New-Capsule.fbx", kColliderCapsuleHeight2},
    {"Cylinder", {"MeshFilter", "CapsuleCollider", "MeshRenderer", nullptr}, "New-Cylinder.fbx", kColliderCapsuleHeight2},
    {"Cube", {"MeshFilter", "BoxCollider", "MeshRenderer", nullptr}, "Cube.fbx", kColliderRefit},
    {"Plane", {"MeshFilter", "MeshCollider", "MeshRenderer", nullptr}, "New-Plane.fbx", kColliderRefit},
    {"Quad", {"MeshFilter", "MeshCollider", "MeshRenderer", nullptr}, "Quad.fbx", kColliderRefit},
};

GameObject* GameObjectOfObject(Object* object)
{
    if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(object))
        return gameObject;
    if (Kelvo::Component* component = dynamic_kelvo_cast<Kelvo::Component>(object))
        return component->GetGameObjectPtr();
    return nullptr;
}

GameObject* ParentGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

void AppendComponentsOfType(const GameObject& gameObject, const RTTI& type, dynamic_array<Kelvo::Component*>& out)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kelvo::Component* component = gameObject.ComponentAt(i);
        if (component != nullptr && component->IsDerivedFrom(type))
            out.push_back(component);
    }
}

void CollectInChildren(const GameObject& gameObject, bool includeInactive, const RTTI& type, dynamic_array<Kelvo::Component*>& out)
{
    if (includeInactive || gameObject.IsActive())
        AppendComponentsOfType(gameObject, type, out);
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (size_t i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            CollectInChildren(*child->GetGameObjectPtr(), includeInactive, type, out);
    }
}

void FitCollider(GameObject& gameObject, PrimitiveColliderStep step)
{
    if (step == kColliderCapsuleHeight2)
    {
        if (Kelvo::Component* capsule = gameObject.QueryComponentByType(GetEngineClassType(kClassIDCapsuleCollider)))
            g_PrimitiveServices->SetCapsuleHeight(*capsule, 2.0f);
    }
    else if (step == kColliderRefit)
    {
        if (Kelvo::Component* collider = gameObject.QueryComponentByType(GetEngineClassType(kClassIDCollider)))
        {
            // Fitted again to the mesh just set.
            collider->ResetToDefaults();
            collider->ResetFromContext();
            collider->OnAfterLoad(kAfterLoadInactiveComponent);
        }
    }
}

// Objects that unloading all scenes destroys: not persistent, not skipped by object queries.
void CollectSceneGameObjectIDs(dynamic_array<int32_t>& out)
{
    dynamic_array<int32_t> all(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&GameObject::GetTypeStatic(), all);
    for (int32_t id : all)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && !object->GetPersistentFlag() && (object->GetHideFlags() & kHideFlagSkippedByObjectQueries) == 0)
            out.push_back(id);
    }
}
}

core::string GetObjectDisplayName(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    if (Kelvo::Component* component = dynamic_kelvo_cast<Kelvo::Component>(object))
    {
        const ComponentScriptRules& rules = GetComponentScriptRules();
        ScriptComponentIdentity identity{nullptr, nullptr};
        if (rules.GetIdentity(*component, identity) && identity.scriptClass != nullptr)
            return Format("%s (%s)", object->GetName(), rules.GetScriptClassFullName(identity.scriptClass).c_str());
    }
    return Format("%s (KelvoEngine.%s)", object->GetName(), object->GetClassName());
}

core::string GetHierarchyPath(Object* object)
{
    GameObject* gameObject = GameObjectQueriesDetail::GameObjectOfObject(object);
    if (gameObject == nullptr)
        return core::string(kMemTempAlloc);
    Transform* transform = gameObject->QueryComponent<Transform>();
    if (transform == nullptr)
        return core::string(gameObject->GetName(), kMemTempAlloc);
    return transform->GetTransformPath(nullptr);
}

core::string GetSceneHierarchyPathText(Object* object)
{
    const core::string path = GetHierarchyPath(object);
    if (path.empty())
        return core::string();
    return Format("Scene hierarchy path \"%s\"", path.c_str());
}

Transform* GetTransformOf(Object* object)
{
    GameObject* gameObject = GameObjectQueriesDetail::GameObjectOfObject(object);
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

Kelvo::Component* GetComponentInParents(GameObject& gameObject, const RTTI& type)
{
    for (GameObject* g = &gameObject; g != nullptr; g = GameObjectQueriesDetail::ParentGameObject(*g))
    {
        if (Kelvo::Component* component = g->QueryComponentByType(type))
            return component;
    }
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, const RTTI& type, dynamic_array<Kelvo::Component*>& out)
{
    GameObjectQueriesDetail::CollectInChildren(gameObject, true, type, out);
}

void GetComponentsInChildrenIfActive(GameObject& gameObject, bool includeInactive, const RTTI& type,
    dynamic_array<Kelvo::Component*>& out)
{
    GameObjectQueriesDetail::CollectInChildren(gameObject, includeInactive, type, out);
}

int32_t CountComponentsOfType(const GameObject& gameObject, const RTTI& type)
{
    int32_t count = 0;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Kelvo::Component* component = gameObject.ComponentAt(i);
        if (component != nullptr && component->IsDerivedFrom(type))
            ++count;
    }
    return count;
}

Kelvo::Component* GetComponentByClassAndScript(const GameObject& gameObject, const RTTI& type, const void* scriptClass)
{
    if (type.persistentClassID != kClassIDMonoBehaviour)
        return gameObject.QueryComponentByType(type);
    if (scriptClass == nullptr)
        return nullptr;
    const ComponentScriptRules& rules = GetComponentScriptRules();
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kelvo::Component* component = gameObject.ComponentAt(i);
        ScriptComponentIdentity identity{nullptr, nullptr};
        if (component != nullptr && rules.GetIdentity(*component, identity) && rules.IsSameOrSubclass(identity.scriptClass, scriptClass))
            return component;
    }
    return nullptr;
}

void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out)
{
    const GameObjectListNode* head = GameObject::GetTaggedActiveGameObjects();
    if (head == nullptr || head->next == nullptr)
        return;
    for (const GameObjectListNode* node = head->next; node != head; node = node->next)
    {
        if (node->gameObject != nullptr && node->gameObject->GetTag() == tag)
            out.push_back(node->gameObject);
    }
}

Kelvo::Component* FindMainCamera()
{
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    const RTTI& cameraType = GetEngineClassType(kClassIDCamera);
    for (GameObject* gameObject : tagged)
    {
        Kelvo::Component* camera = gameObject->QueryComponentByType(cameraType);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&GameObject::GetTypeStatic(), ids);
    // A handler may destroy or deactivate other game objects: each is looked up when its turn comes.
    for (int32_t id : ids)
    {
        GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessage(message, data);
    }
}

const PrimitiveServices* SetPrimitiveServices(const PrimitiveServices* services)
{
    using namespace GameObjectQueriesDetail;
    const PrimitiveServices* previous = g_PrimitiveServices;
    g_PrimitiveServices = services != nullptr ? services : &g_NoPrimitiveServices;
    return previous == &g_NoPrimitiveServices ? nullptr : previous;
}

GameObject* CreatePrimitive(int32_t kind)
{
    using namespace GameObjectQueriesDetail;
    if (kind < kPrimitiveSphere || kind > kPrimitiveQuad)
        return nullptr;
    const PrimitiveRecipe& recipe = kPrimitives[kind];
    GameObject& gameObject = CreateGameObjectWithComponents(recipe.name, recipe.components);
    if (Kelvo::Component* meshFilter = gameObject.QueryComponentByType(GetEngineClassType(kClassIDMeshFilter)))
        g_PrimitiveServices->SetSharedMesh(*meshFilter, GetBuiltinResourceManager().GetResource(GetEngineClassType(kClassIDMesh), recipe.meshName));
    FitCollider(gameObject, recipe.colliderStep);
    if (Kelvo::Component* renderer = gameObject.QueryComponentByType(GetEngineClassType(kClassIDRenderer)))
        g_PrimitiveServices->SetMaterial(*renderer, 0, g_PrimitiveServices->GetDefaultMaterial());
    return &gameObject;
}

void UnloadAllSceneObjects()
{
    using namespace GameObjectQueriesDetail;
    const double start = GetTimeSinceStartup();
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.MarkLoadedScenesUnloading();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectSceneGameObjectIDs(ids);
    // Roots first, each taking its whole tree; then whatever is left.
    for (int32_t id : ids)
    {
        GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id));
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        if (gameObject != nullptr && (transform == nullptr || transform->GetParent() == nullptr))
            DestroyObjectChecked(gameObject, false);
    }
    for (int32_t id : ids)
        DestroyObjectChecked(Object::IDToPointer(id), false);

    scenes.ReleaseUnloadedScenes();
    GetGlobalCallbacks().afterUnload.Invoke();
    PrintfConsole("UnloadTime: %f ms\n", (GetTimeSinceStartup() - start) * 1000.0);
}
