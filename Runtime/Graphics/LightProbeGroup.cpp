#include "Runtime/Graphics/LightProbeGroup.h"

#include "Runtime/BaseClasses/ObjectDefines.h"

namespace LightProbeGroupDetail
{
// The list head: a node linked to itself while the list is empty.
BehaviourListNode& ActiveGroups()
{
    static BehaviourListNode head;
    if (head.next == nullptr)
        head.prev = head.next = &head;
    return head;
}
}

using namespace LightProbeGroupDetail;

LightProbeGroup::LightProbeGroup(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode)
    , m_Node(this)
{
    // A new group is enabled; without a game object this registers nothing yet.
    SetEnabled(true);
}

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void LightProbeGroup::RegisterWithManager()
{
    m_Node.Unlink();
    m_Node.LinkBefore(ActiveGroups());
}

void LightProbeGroup::UnregisterFromManager() { m_Node.Unlink(); }

size_t LightProbeGroup::GetActiveCount()
{
    size_t count = 0;
    const BehaviourListNode& head = ActiveGroups();
    for (const BehaviourListNode* node = head.next; node != &head; node = node->next)
        ++count;
    return count;
}

LightProbeGroup* LightProbeGroup::GetActive(size_t index)
{
    const BehaviourListNode& head = ActiveGroups();
    for (const BehaviourListNode* node = head.next; node != &head; node = node->next, --index)
        if (index == 0)
            return static_cast<LightProbeGroup*>(node->owner);
    return nullptr;
}

KELVO_IMPLEMENT_ENGINE_CLASS(LightProbeGroup, kClassIDLightProbeGroup, "Core");
