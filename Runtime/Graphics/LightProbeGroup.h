#pragma once
// LightProbeGroup: a behaviour whose only run-time job is to be listed while it is enabled
// and its game object active, so that probe placement code finds the live groups. The
// list keeps the order of enabling.
//
// Stored form: Behaviour's ("m_Enabled" under "Base"); the group has no fields of its own.
// A new group is enabled.
// Main thread.

#include <cstddef>

#include "Runtime/BaseClasses/Behaviour.h"

class LightProbeGroup final : public Behaviour
{
    KELVO_DECLARE_OBJECT(LightProbeGroup, Behaviour)
public:
    LightProbeGroup(MemLabelId label, CreationMode mode);

    // Links the group at the end of the list of active groups.
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    // ---- the list of active groups, in order of enabling
    static size_t GetActiveCount();
    // Null past the end.
    static LightProbeGroup* GetActive(size_t index);

protected:
    ~LightProbeGroup() override = default;

private:
    BehaviourListNode m_Node; // owner: this group
};
