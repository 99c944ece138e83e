#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

Behaviour::Behaviour(MemLabelId label, CreationMode mode)
    : Kelvo::Component(label, mode)
    , m_Enabled(false)
    , m_RegisteredWithManager(false)
{
}

// The subclasses' list nodes unlink themselves as they are destroyed.
Behaviour::~Behaviour() = default;

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

void Behaviour::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    UpdateEnabledState(IsActive());
}

void Behaviour::OnDeactivated(int32_t)
{
    if (!m_RegisteredWithManager)
        return;
    m_RegisteredWithManager = false;
    UnregisterFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    UpdateEnabledState(IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        if (m_Enabled && !m_RegisteredWithManager)
        {
            m_RegisteredWithManager = true;
            RegisterWithManager();
        }
        else if (!m_Enabled && m_RegisteredWithManager)
        {
            m_RegisteredWithManager = false;
            UnregisterFromManager();
        }
    }
    else if (m_RegisteredWithManager)
    {
        m_RegisteredWithManager = false;
        UnregisterFromManager();
    }
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Read through a byte: a damaged stream must not put another value than 0 or 1 into
    // the bool.
    uint8_t enabled = m_Enabled ? 1 : 0;
    transfer.Transfer(enabled, "m_Enabled", kTreatAsBoolean | kHideInEditorMask);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        bool read = !transfer.HasFailed();
        if constexpr (requires { transfer.DidReadLastProperty(); })
            read = read && transfer.DidReadLastProperty();
        if (read)
            m_Enabled = enabled != 0;
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(Behaviour, kClassIDBehaviour, "Core");
