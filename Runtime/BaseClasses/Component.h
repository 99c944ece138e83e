#pragma once
// Kelvo::Component: the base of everything a game object is made of (transforms,
// renderers, colliders, behaviours ...). A component belongs to at most one game object
// (m_GameObject, null while detached); the game object's list of components is the owner
// of that relation and keeps the back pointer in step (GameObject.h).
//
// Besides the operations of Object a component has seven of its own, in this order:
// GetExtraInfo22 (the mask-counted messages it wants), OnHandledMessageMaskChanged,
// OnHierarchyNotify24, OnDeactivated, HasEnabledFlag, GetEnabled and SetEnabled; then
// WillDestroyComponent, the hook the destruction service calls last.
//
// Stream form: the "Base" root, then "m_GameObject" ("PPtr<GameObject>", meta flags
// 0x41), left out under transfer flag kSkipHierarchyReferences or kOmitGameObjectLink.

#include <cstdint>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class MessageIdentifier;
struct MessageData;

// The deactivation mode handed to Kelvo::Component::OnDeactivated.
enum DeactivateOperation : int32_t
{
    kDeactivateNormal = 0,
    // The game object or component is about to be destroyed.
    kDeactivateForDestroy = 1,
};

namespace Kelvo
{
class Component : public EditorExtension
{
    KELVO_DECLARE_OBJECT(Component, EditorExtension)
public:
    Component(MemLabelId label, CreationMode mode);

    // Components are finished by their game object's activation, not here.
    void OnAfterLoad(AfterLoadMode mode) override {}
    // A component whose game object does not list it is appended to that list again
    // (logged).
    void CheckConsistency() override;
    // The game object's name; the class name while detached.
    const char* GetName() const override;
    // Renames the game object; nothing while detached.
    void SetName(const char* name) override;

    // The bits of the mask-counted messages (ids below 32) this component wants.
    virtual uint32_t GetExtraInfo22() const { return 0; }
    // Called with the game object's new handled-message mask whenever it changes.
    virtual void OnHandledMessageMaskChanged(uint32_t mask) {}
    virtual void OnHierarchyNotify24() {}
    // Told at once when its game object leaves the active hierarchy.
    virtual void OnDeactivated(int32_t mode) {}
    virtual bool HasEnabledFlag() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Components without an enabled flag log a warning and change nothing.
    virtual void SetEnabled(bool enabled);
    // Told once by the destruction service just before the component is destroyed.
    virtual void WillDestroyComponent() {}
    // True from the moment WillDestroyComponent ran on a component that marks itself (script
    // components do); a second destruction is then refused.
    virtual bool IsDestroying() const { return false; }

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // 0 while detached.
    int32_t GetGameObjectInstanceID() const;
    // The game object is active in the hierarchy (false while detached).
    bool IsActive() const;
    // Sends to every component of the game object; nothing while detached.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    // The unused-object collector's view: the game object's id, when there is one.
    void AppendReferencedInstanceIDs(dynamic_array<int32_t>& out) const;

    // Only the game object's list edits and the creation and destruction services set the
    // back pointer; it keeps no invariant by itself.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

protected:
    // Leaves the game object's list when it still lists this component, so that the list
    // never keeps a pointer to a destroyed component.
    ~Component() override;

private:
    GameObject* m_GameObject;
};
}
