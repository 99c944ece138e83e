#include "Runtime/BaseClasses/GameObject.h"
#include "serialize/TransferBase.h"

#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "serialize/AfterLoadQueue.h"

namespace GameObjectDetail
{
struct ActiveLists
{
    GameObjectListNode tagged;
    GameObjectListNode untagged;
};
ActiveLists* g_ActiveLists = nullptr;

const GameObjectTransformLinks* g_TransformLinks = nullptr;
const GameObjectSceneServices* g_SceneServices = nullptr;
AddComponentFunction g_AddComponent = &GameObject::AddComponentByFactory;

constexpr uint32_t kAnyActivationPass = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
    GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;

void InitializeHead(GameObjectListNode& head)
{
    head.prev = &head;
    head.next = &head;
    head.gameObject = nullptr;
}

// Unlinks every node of a list (the nodes stay in their game objects).
void DetachAll(GameObjectListNode& head)
{
    GameObjectListNode* node = head.next;
    while (node != nullptr && node != &head)
    {
        GameObjectListNode* next = node->next;
        node->prev = nullptr;
        node->next = nullptr;
        node = next;
    }
    InitializeHead(head);
}

bool IsTransformTypeIndex(uint32_t typeIndex)
{
    const RTTI& transform = GetEngineClassType(kClassIDTransform);
    return static_cast<uint32_t>(typeIndex - transform.runtimeTypeIndex) < static_cast<uint32_t>(transform.descendantCount);
}

bool IsRectTransformTypeIndex(uint32_t typeIndex)
{
    const RTTI& rect = GetEngineClassType(kClassIDRectTransform);
    return static_cast<uint32_t>(typeIndex - rect.runtimeTypeIndex) < static_cast<uint32_t>(rect.descendantCount);
}

const char* ClassNameOfTypeIndex(uint32_t typeIndex)
{
    const RTTI* type = RTTI::GetRuntimeTypeFromIndex(typeIndex);
    return type != nullptr ? type->className : "null";
}

Kelvo::Component* ParentTransform(Kelvo::Component& transform)
{
    const GameObjectTransformLinks* links = g_TransformLinks;
    return links != nullptr && links->getParent != nullptr ? links->getParent(transform) : nullptr;
}
}

// ---------------------------------------------------------------------------------------
// Life

GameObject::GameObject(MemLabelId label, CreationMode mode)
    : EditorExtension(label, mode)
    , m_Component(label)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_ActiveInHierarchyCache(kActiveCacheUnknown)
    , m_ActivationPhase(kActivationIdle)
    , m_HandledMessageMask(0)
{
    m_ActiveListNode.gameObject = this;
}

GameObject::~GameObject()
{
    UnlinkFromActiveList();
    for (ComponentPair& pair : m_Component)
    {
        Kelvo::Component* component = pair.component;
        if (component != nullptr && component->GetGameObjectPtr() == this)
            component->SetGameObjectInternal(nullptr);
    }
}

void GameObject::InitializeClass()
{
    using namespace GameObjectDetail;
    if (g_ActiveLists != nullptr)
        return;
    g_ActiveLists = KELVO_NEW(ActiveLists, kMemBaseObject)();
    InitializeHead(g_ActiveLists->tagged);
    InitializeHead(g_ActiveLists->untagged);
}

void GameObject::CleanupClass()
{
    using namespace GameObjectDetail;
    if (g_ActiveLists == nullptr)
        return;
    DetachAll(g_ActiveLists->tagged);
    DetachAll(g_ActiveLists->untagged);
    KELVO_DELETE(g_ActiveLists, kMemBaseObject);
}

const GameObjectListNode* GameObject::GetTaggedActiveGameObjects()
{
    return GameObjectDetail::g_ActiveLists != nullptr ? &GameObjectDetail::g_ActiveLists->tagged : nullptr;
}

const GameObjectListNode* GameObject::GetUntaggedActiveGameObjects()
{
    return GameObjectDetail::g_ActiveLists != nullptr ? &GameObjectDetail::g_ActiveLists->untagged : nullptr;
}

void GameObject::LinkIntoActiveList()
{
    using namespace GameObjectDetail;
    UnlinkFromActiveList();
    if (g_ActiveLists == nullptr)
        return;
    GameObjectListNode& head = m_Tag == 0 ? g_ActiveLists->untagged : g_ActiveLists->tagged;
    m_ActiveListNode.prev = head.prev;
    m_ActiveListNode.next = &head;
    head.prev->next = &m_ActiveListNode;
    head.prev = &m_ActiveListNode;
}

void GameObject::UnlinkFromActiveList()
{
    if (!m_ActiveListNode.IsLinked())
        return;
    m_ActiveListNode.prev->next = m_ActiveListNode.next;
    m_ActiveListNode.next->prev = m_ActiveListNode.prev;
    m_ActiveListNode.prev = nullptr;
    m_ActiveListNode.next = nullptr;
}

// ---------------------------------------------------------------------------------------
// Services of other modules

const GameObjectTransformLinks* GameObject::SetTransformLinks(const GameObjectTransformLinks* links)
{
    const GameObjectTransformLinks* previous = GameObjectDetail::g_TransformLinks;
    GameObjectDetail::g_TransformLinks = links;
    return previous;
}

const GameObjectTransformLinks* GameObject::GetTransformLinks()
{
    return GameObjectDetail::g_TransformLinks;
}

const GameObjectSceneServices* GameObject::SetSceneServices(const GameObjectSceneServices* services)
{
    const GameObjectSceneServices* previous = GameObjectDetail::g_SceneServices;
    GameObjectDetail::g_SceneServices = services;
    return previous;
}

const GameObjectSceneServices* GameObject::GetSceneServices()
{
    return GameObjectDetail::g_SceneServices;
}

AddComponentFunction GameObject::SetAddComponentFunction(AddComponentFunction function)
{
    AddComponentFunction previous = GameObjectDetail::g_AddComponent;
    GameObjectDetail::g_AddComponent = function != nullptr ? function : &GameObject::AddComponentByFactory;
    return previous;
}

AddComponentFunction GameObject::GetAddComponentFunction()
{
    return GameObjectDetail::g_AddComponent;
}

Kelvo::Component* GameObject::AddComponentByFactory(GameObject& gameObject, const RTTI& type)
{
    Object* object = Object::CreateFromType(&Kelvo::Component::GetTypeStatic(), &type, 0, kMemBaseObject, kCreationModeDefault);
    if (object == nullptr)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, gameObject.GetInstanceID(), "Failure to create component of type '%s' (0x%08X)",
            type.className, static_cast<uint32_t>(type.persistentClassID));
        return nullptr;
    }
    Kelvo::Component* component = static_cast<Kelvo::Component*>(object);
    gameObject.AppendComponent(*component);
    component->ResetToDefaults();
    component->OnAfterLoad(kAfterLoadCreatedByCode);
    return component;
}

// ---------------------------------------------------------------------------------------
// Object operations

void GameObject::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    KELVO_ASSERT(IsMainThread());
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.SetCString(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Kelvo::Component* component = m_Component[i].component)
            component->SetHideFlags(flags);
    }
}

void GameObject::OnAfterLoad(AfterLoadMode mode)
{
    if (mode == kAfterLoadFromFile)
        m_ActiveInHierarchyCache = kActiveCacheUnknown;
    UpdateMessageMask();
    UnlinkFromActiveList();
    if (IsActive())
        LinkIntoActiveList();
}

void GameObject::AppendReferencedInstanceIDs(dynamic_array<int32_t>& out) const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (!pair.component.IsNull())
            out.push_back(pair.component.GetInstanceID());
    }
}

// ---------------------------------------------------------------------------------------
// Queries

Kelvo::Component* GameObject::QueryComponentByType(const RTTI& type) const
{
    const uint32_t first = type.runtimeTypeIndex;
    const uint32_t count = static_cast<uint32_t>(type.descendantCount);
    for (const ComponentPair& pair : m_Component)
    {
        if (static_cast<uint32_t>(pair.typeIndex - first) < count)
            return pair.component;
    }
    return nullptr;
}

Kelvo::Component* GameObject::QueryComponentExactType(const RTTI& type) const
{
    if (!type.HasRuntimeTypeIndex())
        return nullptr;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.typeIndex == type.runtimeTypeIndex)
            return pair.component;
    }
    return nullptr;
}

int32_t GameObject::FindComponentSlot(const Kelvo::Component& component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component.GetObjectPtr() == &component)
            return static_cast<int32_t>(i);
    }
    return -1;
}

Kelvo::Component* GameObject::ComponentAt(size_t index) const
{
    return index < m_Component.size() ? m_Component[index].component.Get() : nullptr;
}

uint32_t GameObject::ComponentTypeIndexAt(size_t index) const
{
    return index < m_Component.size() ? m_Component[index].typeIndex : RTTI::kUndefinedRuntimeTypeIndex;
}

Kelvo::Component* GameObject::GetTransformComponent() const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (GameObjectDetail::IsTransformTypeIndex(pair.typeIndex))
            return pair.component;
    }
    return nullptr;
}

GameObject* GameObject::GetParentGameObject() const
{
    Kelvo::Component* transform = GetTransformComponent();
    if (transform == nullptr)
        return nullptr;
    Kelvo::Component* parent = GameObjectDetail::ParentTransform(*transform);
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

int32_t GameObject::GetSceneHandle() const
{
    const GameObjectSceneServices* scenes = GameObjectDetail::g_SceneServices;
    if (scenes == nullptr)
        return -1;
    if (Kelvo::Component* root = GetTransformComponent(); root != nullptr && scenes->getSceneHandleOfRoot != nullptr)
    {
        while (Kelvo::Component* parent = GameObjectDetail::ParentTransform(*root))
            root = parent;
        const int32_t handle = scenes->getSceneHandleOfRoot(*root);
        if (handle != -1)
            return handle;
    }
    return scenes->getActiveSceneHandle != nullptr ? scenes->getActiveSceneHandle() : -1;
}

// ---------------------------------------------------------------------------------------
// Editing primitives

bool GameObject::CanListComponent(const Kelvo::Component& component) const
{
    // A component in two lists would be left behind, dangling, by the one it is erased from.
    GameObject* owner = component.GetGameObjectPtr();
    if ((owner != nullptr && owner != this) || FindComponentSlot(component) != -1)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Component (%s) already belongs to a GameObject and cannot be added again.", component.GetClassName());
        return false;
    }
    return true;
}

void GameObject::Attach(Kelvo::Component& component)
{
    component.SetGameObjectInternal(this);
    component.SetHideFlags(GetHideFlags());
    UpdateMessageMask();
    component.OnAfterLoad(IsActive() ? kAfterLoadActivated : kAfterLoadInactiveComponent);
}

void GameObject::AppendComponent(Kelvo::Component& component)
{
    KELVO_ASSERT(IsMainThread());
    if (!CanListComponent(component))
        return;
    m_Component.push_back(ComponentPair(&component));
    Attach(component);
}

void GameObject::AddComponentAtFront(Kelvo::Component& component)
{
    KELVO_ASSERT(IsMainThread());
    if (!CanListComponent(component))
        return;
    m_Component.insert(m_Component.begin(), ComponentPair(&component));
    Attach(component);
}

void GameObject::AppendComponentUnattached(Kelvo::Component& component)
{
    KELVO_ASSERT(IsMainThread());
    if (!CanListComponent(component))
        return;
    m_Component.push_back(ComponentPair(&component));
    component.SetGameObjectInternal(this);
}

void GameObject::RemoveEntryAt(size_t index)
{
    m_Component.erase(m_Component.begin() + index);
}

void GameObject::MoveEntryToFront(size_t index)
{
    if (index == 0 || index >= m_Component.size())
        return;
    const ComponentPair pair = m_Component[index];
    m_Component.erase(m_Component.begin() + index);
    m_Component.insert(m_Component.begin(), pair);
}

void GameObject::ForgetComponentInternal(const Kelvo::Component& component)
{
    const int32_t slot = FindComponentSlot(component);
    if (slot >= 0)
        RemoveEntryAt(static_cast<size_t>(slot));
}

void GameObject::EraseComponentAt(size_t index)
{
    KELVO_ASSERT(IsMainThread());
    if (index >= m_Component.size())
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Component index %u is out of range: the GameObject has %u components.", static_cast<uint32_t>(index),
            static_cast<uint32_t>(m_Component.size()));
        return;
    }
    Kelvo::Component* component = m_Component[index].component;
    RemoveEntryAt(index);
    if (component != nullptr)
    {
        component->SetGameObjectInternal(nullptr);
        MessageData data(component, &Kelvo::Component::GetTypeStatic());
        SendMessage(kOnDidRemoveComponent, data);
    }
    UpdateMessageMask();
}

void GameObject::CopyFieldsForClone(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    SetName(source.GetName());
    m_ActiveInHierarchyCache = kActiveCacheUnknown;
}

bool GameObject::SwapInTransform(Kelvo::Component& newTransform)
{
    KELVO_ASSERT(IsMainThread());
    using namespace GameObjectDetail;
    if (m_Component.empty() || m_Component[0].component.IsNull() || !IsTransformTypeIndex(m_Component[0].typeIndex))
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Cannot swap in a %s: the GameObject has no Transform at index 0.", newTransform.GetClassName());
        return false;
    }
    if (!IsTransformTypeIndex(newTransform.GetRuntimeTypeIndex()))
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Cannot swap in a %s: it is not a Transform.", newTransform.GetClassName());
        return false;
    }
    Kelvo::Component* oldTransform = m_Component[0].component;
    if (oldTransform == &newTransform)
        return true;
    // Listed elsewhere in this object (appended unattached): it moves to the front.
    if (const int32_t slot = FindComponentSlot(newTransform); slot > 0)
    {
        RemoveEntryAt(static_cast<size_t>(slot));
        newTransform.SetGameObjectInternal(nullptr);
    }
    if (newTransform.GetGameObjectPtr() != nullptr && newTransform.GetGameObjectPtr() != this)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Component (%s) already belongs to a GameObject and cannot be added again.", newTransform.GetClassName());
        return false;
    }
    const GameObjectTransformLinks* links = g_TransformLinks;
    if (links != nullptr && links->takeOverTransform != nullptr && !links->takeOverTransform(*oldTransform, newTransform))
        return false;
    m_Component[0] = ComponentPair(&newTransform);
    Attach(newTransform);
    oldTransform->SetGameObjectInternal(nullptr);
    Object::DestroyAndFree(oldTransform);
    if (links != nullptr && links->finishTransformSwap != nullptr)
        links->finishTransformSwap(newTransform);
    return true;
}

void GameObject::MergeTransform(Kelvo::Component& from, Kelvo::Component& into, bool copyValues)
{
    const GameObjectTransformLinks* links = GameObjectDetail::g_TransformLinks;
    if (links != nullptr && links->mergeTransform != nullptr)
        links->mergeTransform(from, into, copyValues);
    const int32_t slot = FindComponentSlot(from);
    if (slot >= 0)
        EraseComponentAt(static_cast<size_t>(slot));
    // Nothing is left in it: children, place and values went to `into`.
    Object::DestroyAndFree(&from);
}

bool GameObject::EnsureSingleTransform(int32_t* transformCount)
{
    using namespace GameObjectDetail;
    int32_t found = 0;
    bool merged = false;
    Kelvo::Component* keeper = nullptr;
    size_t i = 0;
    while (i < m_Component.size())
    {
        Kelvo::Component* component = m_Component[i].component;
        const uint32_t typeIndex = m_Component[i].typeIndex;
        if (component == nullptr || !IsTransformTypeIndex(typeIndex))
        {
            ++i;
            continue;
        }
        ++found;
        if (keeper == nullptr)
        {
            keeper = component;
            ++i;
            continue;
        }
        if (GetPersistentFlag())
        {
            // Assets are repaired where they are made, never behind the user's back.
            if (transformCount != nullptr)
                *transformCount = found;
            return false;
        }
        if (merged || typeIndex == keeper->GetRuntimeTypeIndex())
            MergeTransform(*component, *keeper, false);
        else if (IsRectTransformTypeIndex(keeper->GetRuntimeTypeIndex()))
            MergeTransform(*component, *keeper, true);
        else
        {
            Kelvo::Component* previous = keeper;
            keeper = component;
            MergeTransform(*previous, *keeper, true);
        }
        merged = true;
        // Entries before the keeper's successor hold no further transforms.
        i = static_cast<size_t>(FindComponentSlot(*keeper)) + 1;
    }

    if (keeper == nullptr)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(), "Transform component could not be found on game object. Adding one!");
        keeper = g_AddComponent(*this, GetEngineClassType(kClassIDTransform));
        const GameObjectSceneServices* scenes = g_SceneServices;
        if (keeper != nullptr && scenes != nullptr && scenes->getLastSceneHandle != nullptr && scenes->moveGameObjectToScene != nullptr)
        {
            const int32_t last = scenes->getLastSceneHandle();
            if (last != -1 && GetSceneHandle() != last)
                scenes->moveGameObjectToScene(*this, last);
        }
    }
    if (keeper != nullptr)
    {
        const int32_t slot = FindComponentSlot(*keeper);
        if (slot > 0)
            MoveEntryToFront(static_cast<size_t>(slot));
    }
    if (transformCount != nullptr)
        *transformCount = found;
    return true;
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    using namespace GameObjectDetail;
    const int32_t selfID = GetInstanceID();

    // 1. The same component listed twice (an empty entry counts as id 0).
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t id = m_Component[i].component.GetInstanceID();
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (m_Component[j].component.GetInstanceID() != id)
            {
                ++j;
                continue;
            }
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, selfID, "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                GetClassName(), GetName(), ClassNameOfTypeIndex(m_Component[j].typeIndex));
            RemoveEntryAt(j);
        }
    }

    // 2. Entries whose component can be neither found nor loaded.
    for (size_t i = 0; i < m_Component.size();)
    {
        if (Object::IsInstanceIDLiveOrLoadable(m_Component[i].component.GetInstanceID()))
        {
            ++i;
            continue;
        }
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, selfID, "Component could not be loaded when loading game object. Cleaning up!");
        RemoveEntryAt(i);
    }

    // 3. Type indices from the components' actual classes.
    for (ComponentPair& pair : m_Component)
        pair.RefreshTypeIndex();

    // 4. Back pointers.
    for (size_t i = 0; i < m_Component.size();)
    {
        Kelvo::Component* component = m_Component[i].component;
        if (component == nullptr)
        {
            RemoveEntryAt(i);
            continue;
        }
        GameObject* owner = component->GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, selfID, "Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName());
            component->SetGameObjectInternal(this);
            ++i;
            continue;
        }
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, selfID, "Component (%s) added to multiple GameObjects! Removing it!", component->GetClassName());
        RemoveEntryAt(i);
    }

    // 5. Exactly one transform, at index 0.
    int32_t transformCount = 0;
    EnsureSingleTransform(&transformCount);
    if (transformCount > 1)
    {
        if (GetPersistentFlag())
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, selfID, "Prefab has multiple Transform components! Removing them automatically would not be safe.");
        else
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, selfID, "GameObject has multiple Transform components! Merged into single one.");
    }
}

// ---------------------------------------------------------------------------------------
// Activation

bool GameObject::IsActive() const
{
    if (m_ActiveInHierarchyCache <= 1)
        return m_ActiveInHierarchyCache != 0;
    bool result = m_IsActive && !GetPersistentFlag();
    m_ActiveInHierarchyCache = result ? 1 : 0;
    if (result)
    {
        if (GameObject* parent = GetParentGameObject())
        {
            result = parent->IsActive();
            m_ActiveInHierarchyCache = result ? 1 : 0;
        }
    }
    return result;
}

bool GameObject::IsActiveUncached() const
{
    for (const GameObject* gameObject = this; gameObject != nullptr; gameObject = gameObject->GetParentGameObject())
    {
        if (!gameObject->m_IsActive)
            return false;
    }
    return true;
}

void GameObject::SetActive(bool active)
{
    if (active)
        ActivateSelf();
    else
        DeactivateSelf(kDeactivateNormal);
}

void GameObject::ActivateSelf()
{
    KELVO_ASSERT(IsMainThread());
    if (IsActive())
        return;
    if (IsBeingDestroyed())
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(), "GameObjects can not be made active when they are being destroyed.");
        return;
    }
    m_IsActive = true;
    RunActivationPass(kDeactivateNormal);
}

void GameObject::DeactivateSelf(int32_t mode)
{
    KELVO_ASSERT(IsMainThread());
    if (IsActive())
    {
        m_IsActive = false;
        RunActivationPass(mode);
    }
    else
        m_IsActive = false;
}

void GameObject::RefreshActivationAfterParentChange()
{
    if (m_ActiveInHierarchyCache != kActiveCacheUnknown)
        RunActivationPass(kDeactivateNormal);
}

void GameObject::SetBeingDestroyed(bool beingDestroyed)
{
    if (beingDestroyed)
        m_ActivationPhase |= kBeingDestroyed;
    else
        m_ActivationPhase &= ~static_cast<uint32_t>(kBeingDestroyed);
}

void GameObject::SetActivationPhaseKeepingDestroyFlag(uint32_t phase)
{
    // The destruction service's mark outlives the passes it runs (a game object being
    // destroyed is deactivated first and must stay marked).
    m_ActivationPhase = (m_ActivationPhase & kBeingDestroyed) | phase;
}

void GameObject::RunActivationPass(int32_t mode)
{
    AfterLoadQueue queue(kMemTempAlloc);
    ActivationPassRecursive(mode, queue);
    queue.PerformOnAfterLoad(kAfterLoadActivated);
}

void GameObject::ActivationPassRecursive(int32_t mode, AfterLoadQueue& queue)
{
    using namespace GameObjectDetail;
    if ((m_ActivationPhase & kAnyActivationPass) != 0)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(), "GameObject is already being activated or deactivated.");
        return;
    }
    bool changed;
    bool active;
    if (m_ActiveInHierarchyCache == kActiveCacheUnknown)
    {
        active = IsActive();
        changed = true;
    }
    else
    {
        const uint8_t old = m_ActiveInHierarchyCache;
        m_ActiveInHierarchyCache = kActiveCacheUnknown;
        active = IsActive();
        changed = old != (active ? 1 : 0);
    }
    SetActivationPhaseKeepingDestroyFlag(active ? kActivatingChildren : kDeactivatingChildren);

    // Children first; their count is read again as a handler may change the tree.
    const GameObjectTransformLinks* links = g_TransformLinks;
    if (Kelvo::Component* transform = GetTransformComponent();
        transform != nullptr && links != nullptr && links->getChildCount != nullptr && links->getChild != nullptr)
    {
        for (size_t i = 0; i < links->getChildCount(*transform); ++i)
        {
            Kelvo::Component* child = links->getChild(*transform, i);
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                child->GetGameObjectPtr()->ActivationPassRecursive(mode, queue);
        }
    }

    if (changed)
    {
        SetActivationPhaseKeepingDestroyFlag(active ? kActivatingComponents : kDeactivatingComponents);
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Kelvo::Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->OnDeactivated(mode);
        }
        if (active)
            LinkIntoActiveList();
        else
            UnlinkFromActiveList();
    }
    SetActivationPhaseKeepingDestroyFlag(kActivationIdle);
}

// ---------------------------------------------------------------------------------------
// Layer and tag

void GameObject::SetLayer(uint32_t layer)
{
    KELVO_ASSERT(IsMainThread());
    if (layer >= kLayerCount)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(), "A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    MessageData none;
    SendMessage(kOnLayersChanged, none);
}

void GameObject::SetTag(uint16_t tag)
{
    KELVO_ASSERT(IsMainThread());
    m_Tag = tag;
    if (m_ActiveListNode.IsLinked())
        LinkIntoActiveList();
}

// ---------------------------------------------------------------------------------------
// Messages

bool GameObject::WantsMaskedMessage(const MessageIdentifier& message) const
{
    return message.messageID >= 0 && message.messageID < MessageIdentifier::kMaxMaskedMessages &&
        ((m_HandledMessageMask >> message.messageID) & 1u) != 0;
}

void GameObject::UpdateMessageMask()
{
    const uint32_t old = m_HandledMessageMask;
    uint32_t mask = 0;
    if (!IsBeingDestroyed())
    {
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            if (Kelvo::Component* component = m_Component[i].component)
                mask |= component->GetExtraInfo22();
        }
    }
    m_HandledMessageMask = mask;
    if (mask == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Kelvo::Component* component = m_Component[i].component)
            component->OnHandledMessageMaskChanged(mask);
    }
}

void GameObject::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    if ((GetScriptExecutionRestrictions() & kScriptRestrictionNoMessages) != 0)
        WarningStringObject("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate", GetInstanceID());
    MessageHandler* handler = GetMessageHandlerPtr();
    if (handler == nullptr)
        return;
    // A handler may destroy this object, with or without a script wrapper. Ids are never
    // reused, so the object is alive exactly while its id still leads to it.
    const int32_t selfID = GetInstanceID();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const uint32_t typeIndex = m_Component[i].typeIndex;
        Kelvo::Component* component = m_Component[i].component;
        if (component == nullptr || !handler->HasHandledBit(typeIndex, message.messageID))
            continue;
        handler->InvokeMessageCallback(typeIndex, component, message.messageID, data);
        if (selfID != 0 && Object::IDToPointer(selfID) != this)
            return;
    }
}

bool GameObject::AnyComponentHandles(const MessageIdentifier& message) const
{
    const MessageHandler* handler = GetMessageHandlerPtr();
    if (handler == nullptr)
        return false;
    for (const ComponentPair& pair : m_Component)
    {
        Kelvo::Component* component = pair.component;
        if (component != nullptr && handler->HasHandledBit(pair.typeIndex, message.messageID) &&
            handler->WillHandleMessage(component, pair.typeIndex, message))
            return true;
    }
    return false;
}

void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler* handler = GetMessageHandlerPtr();
    const uint32_t typeIndex = object.GetRuntimeTypeIndex();
    if (handler != nullptr && handler->HasHandledBit(typeIndex, message.messageID))
        handler->InvokeMessageCallback(typeIndex, &object, message.messageID, data);
}

// ---------------------------------------------------------------------------------------
// Serialization

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    constexpr TransferMetaFlags kComponentListFlags = kStrongReference | kHideInEditorMask;

    if (!transfer.HasFlag(kSkipHierarchyReferences))
    {
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.IsVersionSmallerOrEqual(4))
            {
                dynamic_array<OldComponentPair> old(kMemTempAlloc);
                transfer.Transfer(old, "m_Component", kComponentListFlags);
                if (TransferDidRead(transfer))
                {
                    m_Component.clear();
                    AppendComponentsFromOldPairs(old, m_Component);
                }
            }
            else
                transfer.Transfer(m_Component, "m_Component", kComponentListFlags);
        }
        else
            transfer.Transfer(m_Component, "m_Component", kComponentListFlags);
    }
    // Only the component references hold objects.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        const uint32_t previousLayer = m_Layer;
        transfer.Transfer(m_Layer, "m_Layer");

        if constexpr (TransferFunction::IsReading())
        {
            core::string name(kMemString);
            transfer.Transfer(name, "m_Name");
            if (TransferDidRead(transfer))
                m_Name.SetCString(name.c_str(), name.size(), GetMemoryLabel());
        }
        else
        {
            core::string name(m_Name.c_str(), kMemTempAlloc);
            transfer.Transfer(name, "m_Name");
        }

        transfer.Transfer(m_Tag, "m_Tag");
        // Read through a byte: a damaged stream must not put another value than 0 or 1
        // into the bool.
        uint8_t active = m_IsActive ? 1 : 0;
        transfer.TransferWithTypeString(active, "m_IsActive", "bool");

        if constexpr (TransferFunction::IsReading())
        {
            m_IsActive = active != 0;
            // A layer outside 0..31 would be used as a shift count by every layer mask.
            if (m_Layer >= kLayerCount)
            {
                DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
                    "A game object can only be in one layer. The layer needs to be in the range [0...31]");
                m_Layer = previousLayer;
            }
            // Objects of that age had no active flag of their own.
            if (transfer.IsVersionSmallerOrEqual(3) && GetPersistentFlag())
                m_IsActive = true;
        }
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(GameObject, kClassIDGameObject, "Core");
