#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Logging/LogAssert.h"

namespace Kelvo
{
Component::Component(MemLabelId label, CreationMode mode)
    : EditorExtension(label, mode)
    , m_GameObject(nullptr)
{
}

Component::~Component()
{
    if (m_GameObject != nullptr)
        m_GameObject->ForgetComponentInternal(*this);
}

void Component::CheckConsistency()
{
    if (m_GameObject == nullptr || m_GameObject->FindComponentSlot(*this) != -1)
        return;
    DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, m_GameObject->GetInstanceID(),
        "CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
    m_GameObject->AppendComponent(*this);
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SetEnabled(bool)
{
    DebugStringToFileFormat(__LINE__, kLogModeWarning, GetInstanceID(),
        "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetClassName());
}

int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

bool Component::IsActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

void Component::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessage(message, data);
}

void Component::AppendReferencedInstanceIDs(dynamic_array<int32_t>& out) const
{
    if (m_GameObject != nullptr)
        out.push_back(m_GameObject->GetInstanceID());
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Copies of an object's state and hierarchy-free streams leave the link alone.
    if (transfer.HasFlag(kSkipHierarchyReferences) || transfer.HasFlag(kOmitGameObjectLink))
        return;
    DirectRef<GameObject> gameObject(m_GameObject);
    transfer.Transfer(gameObject, "m_GameObject", kStrongReference | kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (requires { transfer.DidReadLastProperty(); })
        {
            if (!transfer.DidReadLastProperty())
                return;
        }
        if (transfer.HasFailed())
            return;
        m_GameObject = gameObject.Get();
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        if (transfer.IsWritingBack())
            m_GameObject = gameObject.Get();
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(Component, kClassIDComponent, "Core");
}
