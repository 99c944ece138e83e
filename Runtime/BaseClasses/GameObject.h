#pragma once
// GameObject: the container of everything in a scene. It owns an ordered list of
// components (index 0 is its Transform once it is consistent), a layer (0..31), a tag, its
// own active flag and a name.
//
// Each list entry keeps the component's runtime type index beside the pointer, so type
// queries test one subtraction and one comparison without touching the component.
//
// Activation: a game object is active in the hierarchy when its own flag and those of all
// its ancestors are set and it does not live in an asset file; the answer is cached in one
// byte (255 = not known). Activating or deactivating runs one pass over the subtree:
// deactivation tells components at once, children before parents; activation queues the
// components of the whole subtree and finishes them afterwards (OnAfterLoad with mode 8)
// in the fixed bucket order of AfterLoadQueue, so that each sees the final state of the
// subtree. Every game object that is active in the hierarchy is linked into one of two
// global lists: the untagged list (tag 0) or the tagged one.
//
// Stream form, version 6: "m_Component" (vector of "ComponentPair" holding "component"
// "PPtr<Component>", meta flags 0x41, left out under kSkipHierarchyReferences), "m_Layer"
// ("unsigned int"), "m_Name" ("string"), "m_Tag" ("UInt16"), "m_IsActive" ("bool").
// Version 4 and older store "pair" entries of class id and reference; version 3 and older
// make a persistent object active.
//
// The transform tree and the scenes belong to other modules: a game object reaches them
// through the links below, which those modules install (tests install stand-ins). Main
// thread only.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AfterLoadQueue;
class GameObject;
class MessageIdentifier;
struct MessageData;

// The transform component's tree as game objects need it. Every function takes and
// returns transform-derived components. A null table or function means "none": the
// transform then has no parent, no children and no tree to edit.
struct GameObjectTransformLinks
{
    Kelvo::Component* (*getParent)(Kelvo::Component& transform);
    size_t (*getChildCount)(Kelvo::Component& transform);
    Kelvo::Component* (*getChild)(Kelvo::Component& transform, size_t index);
    // First half of GameObject::SwapInTransform: the new transform takes over the old
    // one's slot in its hierarchy (building the hierarchy first when the old one has
    // none), its place under its parent or among the scene's roots, its children and its
    // values; the old one loses its hierarchy. False when that cannot be done (logged).
    bool (*takeOverTransform)(Kelvo::Component& oldTransform, Kelvo::Component& newTransform);
    // Second half, once the new transform is attached: its interest masks are recomputed
    // from its components and the replacement is reported (hierarchy change kind 16).
    void (*finishTransformSwap)(Kelvo::Component& newTransform);
    // The tree part of GameObject::MergeTransform: releases both hierarchy blocks, moves
    // scene-root membership, the place under the parent (or drops `from` from it) and all
    // children of `from` to `into`, copies the local values when asked, and rebuilds the
    // hierarchy blocks of `into` and of the parents that lost theirs.
    void (*mergeTransform)(Kelvo::Component& from, Kelvo::Component& into, bool copyValues);
};

// The scene manager as game objects need it. Handles are -1 for "none".
struct GameObjectSceneServices
{
    // The scene whose root list holds this root transform.
    int32_t (*getSceneHandleOfRoot)(Kelvo::Component& rootTransform);
    int32_t (*getActiveSceneHandle)();
    // The most recently loaded scene.
    int32_t (*getLastSceneHandle)();
    // Moves a root game object into the scene.
    void (*moveGameObjectToScene)(GameObject& gameObject, int32_t sceneHandle);
};

// Adds a component of `type` to a game object (the bare form of the add-component
// service): produces it, appends it, resets it and finishes it with OnAfterLoad (4).
// Null (logged) when it cannot be produced.
typedef Kelvo::Component* (*AddComponentFunction)(GameObject& gameObject, const RTTI& type);

// Membership of a game object in one of the two active lists: circular and doubly
// linked around a head node whose gameObject is null. Both links are null while unlinked.
struct GameObjectListNode
{
    GameObjectListNode* prev = nullptr;
    GameObjectListNode* next = nullptr;
    GameObject* gameObject = nullptr;

    bool IsLinked() const { return prev != nullptr; }
};

class GameObject : public EditorExtension
{
    KELVO_DECLARE_OBJECT(GameObject, EditorExtension)
public:
    typedef dynamic_array<ComponentPair> Container;

    // m_ActivationPhase flags.
    enum ActivationPhase : uint32_t
    {
        kActivationIdle = 0,
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16,
    };
    static constexpr uint8_t kActiveCacheUnknown = 255;
    static constexpr uint32_t kLayerCount = 32;

    GameObject(MemLabelId label, CreationMode mode);

    // Object operations.
    // Mode 3 forgets the cached activity; then the message mask is recomputed and the
    // active-list membership refreshed.
    void OnAfterLoad(AfterLoadMode mode) override;
    // The five repairs of the component list; see the definition.
    void CheckConsistency() override;
    // Layer and tag back to 0.
    void ResetToDefaults() override;
    const char* GetName() const override { return m_Name.c_str(); }
    // Keeps the text under the game object's own memory label.
    void SetName(const char* name) override;
    // The game object's hide flags, then the same on every component in list order.
    void SetHideFlags(uint32_t flags) override;

    // Class hooks: the two active lists (one block, BaseObject label).
    static void InitializeClass();
    static void CleanupClass();

    // ---- component queries (first match in list order)
    // The first component of `type` or a subclass; null when none.
    Kelvo::Component* QueryComponentByType(const RTTI& type) const;
    // The first component of exactly `type`.
    Kelvo::Component* QueryComponentExactType(const RTTI& type) const;
    template<class T>
    T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(T::GetTypeStatic())); }
    // Index of the component in the list, -1 when absent.
    int32_t FindComponentSlot(const Kelvo::Component& component) const;
    // Null when index is out of range or the entry is empty.
    Kelvo::Component* ComponentAt(size_t index) const;
    uint32_t ComponentTypeIndexAt(size_t index) const;
    size_t GetComponentCount() const { return m_Component.size(); }
    const Container& GetComponentContainer() const { return m_Component; }
    // The first transform-derived component.
    Kelvo::Component* GetTransformComponent() const;

    // ---- editing primitives (the caller created the component and reset it)
    // Appends the entry and attaches: back pointer, hide flags, message mask, then
    // OnAfterLoad with 8 when the game object is active in the hierarchy, else 0. A
    // component that is listed already or belongs to another game object is refused
    // (logged).
    void AppendComponent(Kelvo::Component& component);
    // The same at index 0 (a transform-derived component for an object without one).
    void AddComponentAtFront(Kelvo::Component& component);
    // Appends and sets the back pointer, without any notification.
    void AppendComponentUnattached(Kelvo::Component& component);
    // Replaces the Transform at index 0 by another transform-derived component (a
    // RectTransform for a plain Transform), which takes over its tree; the old one is
    // destroyed. False (logged) when there is no transform at index 0 or the new one is
    // not transform-derived.
    bool SwapInTransform(Kelvo::Component& newTransform);
    // Removes the entry (later entries move up), clears the back pointer, sends
    // "OnDidRemoveComponent" with the component and recomputes the message mask. The
    // component is not destroyed.
    void EraseComponentAt(size_t index);
    // Moves `from`'s tree into `into` (values copied when asked); `from` then leaves the
    // list and is destroyed.
    void MergeTransform(Kelvo::Component& from, Kelvo::Component& into, bool copyValues);
    // Leaves one transform at index 0: merges further ones into the keeper, adds one when
    // there is none. False, with nothing changed, for a persistent object holding more
    // than one. transformCount receives the number of transforms found.
    bool EnsureSingleTransform(int32_t* transformCount = nullptr);

    // ---- activation
    // Active in the hierarchy (cached).
    bool IsActive() const;
    // The own flags of this object and of all its ancestors; no cache, no persistence test.
    bool IsActiveUncached() const;
    bool IsSelfActive() const { return m_IsActive; }
    void SetActive(bool active);
    void ActivateSelf();
    void DeactivateSelf(int32_t mode);
    // After a re-parenting: when the activity is known, the subtree follows its parent.
    void RefreshActivationAfterParentChange();
    uint32_t GetActivationPhase() const { return m_ActivationPhase; }
    bool IsBeingDestroyed() const { return (m_ActivationPhase & kBeingDestroyed) != 0; }
    // Set by the destruction service before it takes the object apart.
    void SetBeingDestroyed(bool beingDestroyed);
    uint8_t GetActiveInHierarchyCache() const { return m_ActiveInHierarchyCache; }
    // Forgets the cached activity (cloning and loading).
    void ResetActiveInHierarchyCache() { m_ActiveInHierarchyCache = kActiveCacheUnknown; }
    // Cloning: takes the source's layer, tag, own active flag and name, with the activity
    // not known yet. Nothing is told: the copy is finished later.
    void CopyFieldsForClone(const GameObject& source);

    // ---- layer and tag
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // 32 or more is refused (logged); otherwise stored and "OnLayersChanged" sent, even
    // when the layer did not change.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    // Stores the tag; an object in an active list moves to the list the tag calls for.
    void SetTag(uint16_t tag);

    // ---- messages
    uint32_t GetHandledMessageMask() const { return m_HandledMessageMask; }
    bool WantsMaskedMessage(const MessageIdentifier& message) const;
    // Recomputes the mask from the components (0 while being destroyed) and tells every
    // component when it changed.
    void UpdateMessageMask();
    // Delivers to every component whose class handles the message, in list order. The
    // count is read again after every delivery (components added by a handler are
    // reached); delivery ends when a handler destroyed the game object.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    bool AnyComponentHandles(const MessageIdentifier& message) const;

    // The scene that holds the root of the object's transform; else the active scene;
    // -1 when there is none.
    int32_t GetSceneHandle() const;

    // The unused-object collector's view: the ids of the components.
    void AppendReferencedInstanceIDs(dynamic_array<int32_t>& out) const;

    // ---- the active lists (heads; null before the class hooks ran)
    static const GameObjectListNode* GetTaggedActiveGameObjects();
    static const GameObjectListNode* GetUntaggedActiveGameObjects();
    bool IsInActiveList() const { return m_ActiveListNode.IsLinked(); }

    // ---- what other modules provide; each setter returns the previous value
    static const GameObjectTransformLinks* SetTransformLinks(const GameObjectTransformLinks* links);
    static const GameObjectTransformLinks* GetTransformLinks();
    static const GameObjectSceneServices* SetSceneServices(const GameObjectSceneServices* services);
    static const GameObjectSceneServices* GetSceneServices();
    // Null restores the built-in form.
    static AddComponentFunction SetAddComponentFunction(AddComponentFunction function);
    static AddComponentFunction GetAddComponentFunction();
    // The built-in add-component: produced through the type's factory under the
    // BaseObject label ("Failure to create component of type '%s' (0x%08X)" when that
    // fails), appended, reset and finished with OnAfterLoad (4).
    static Kelvo::Component* AddComponentByFactory(GameObject& gameObject, const RTTI& type);

    // Used by the component's destructor: drops the component's entry without any
    // notification.
    void ForgetComponentInternal(const Kelvo::Component& component);

protected:
    // Unlinks from the active list and clears the back pointers of the components still
    // listed; the components themselves are destroyed by the destruction service.
    ~GameObject() override;

private:
    void Attach(Kelvo::Component& component);
    bool CanListComponent(const Kelvo::Component& component) const;
    void RunActivationPass(int32_t mode);
    void ActivationPassRecursive(int32_t mode, AfterLoadQueue& queue);
    void SetActivationPhaseKeepingDestroyFlag(uint32_t phase);
    void LinkIntoActiveList();
    void UnlinkFromActiveList();
    GameObject* GetParentGameObject() const;
    void RemoveEntryAt(size_t index);
    void MoveEntryToFront(size_t index);

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_ActiveInHierarchyCache;
    uint32_t m_ActivationPhase;
    uint32_t m_HandledMessageMask;
    RefCountedString m_Name;
    GameObjectListNode m_ActiveListNode;
};

// Delivers the message once to object when its class handles it.
void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data);
