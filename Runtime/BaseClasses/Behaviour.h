#pragma once
// Behaviour: the component that can be enabled and disabled and that takes part in the
// per-frame update. A behaviour is registered with the manager(s) that drive it exactly
// while it is enabled and its game object is active in the hierarchy; activation
// (OnAfterLoad), SetEnabled and deactivation keep that so. Subclasses own one
// BehaviourListNode per manager they use and link them in RegisterWithManager.
//
// Stream form: the component's fields, then "m_Enabled" ("UInt8", meta flags 0x101),
// aligned to 4 after it.

#include <cstdint>
#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/Component.h"

class Behaviour : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(Behaviour, Kelvo::Component)
public:
    Behaviour(MemLabelId label, CreationMode mode);

    // Any mode: registration follows the game object's activity.
    void OnAfterLoad(AfterLoadMode mode) override;
    // Unregisters when registered.
    void OnDeactivated(int32_t mode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    // A new value is stored and the registration re-evaluated.
    void SetEnabled(bool enabled) override;

    // The operations the managers call.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Link (unlink) this behaviour's list nodes into (from) its managers.
    virtual void RegisterWithManager() = 0;
    virtual void UnregisterFromManager() = 0;

    // active: registers when enabled and not registered, unregisters when disabled and
    // registered. Not active: unregisters when registered.
    void UpdateEnabledState(bool active);
    bool IsRegisteredWithManager() const { return m_RegisteredWithManager; }
    // The script property isActiveAndEnabled.
    bool IsActiveAndEnabled() const { return m_RegisteredWithManager; }

    // Class hooks: the three update managers.
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~Behaviour() override;

private:
    bool m_Enabled;
    bool m_RegisteredWithManager;
};
