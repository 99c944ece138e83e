#include "Runtime/Transform/TransformAccessArrayTracking.h"

#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TransformAccessArrayTrackingDetail
{
struct Node
{
    TransformAccessArrayPlace place;
    int32_t next; // next node of the same instance id, or -1 (or the next free node)
};

struct IDTraits
{
    static uint32_t Hash(int32_t id) { return JenkinsIntegerHash(static_cast<uint32_t>(id)); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
    static constexpr int kStartShift = 3;
};

// The multimap: instance id -> first node of a chain of places.
struct Tracking
{
    explicit Tracking(MemLabelId label)
        : heads(label), nodes(label)
    {
    }
    OpenAddressingTable<int32_t, int32_t, IDTraits> heads;
    dynamic_array<Node> nodes;
    int32_t firstFreeNode = -1;
    int32_t changeSystem = -1;
    int32_t destroySystem = -1;
};

Tracking* g_Tracking = nullptr;

int32_t NewNode(Tracking& t, const TransformAccessArrayPlace& place, int32_t next)
{
    int32_t node = t.firstFreeNode;
    if (node != -1)
        t.firstFreeNode = t.nodes[node].next;
    else
    {
        node = static_cast<int32_t>(t.nodes.size());
        t.nodes.push_back(Node());
    }
    t.nodes[node].place = place;
    t.nodes[node].next = next;
    return node;
}

void FreeNode(Tracking& t, int32_t node)
{
    t.nodes[node].place = TransformAccessArrayPlace{nullptr, nullptr};
    t.nodes[node].next = t.firstFreeNode;
    t.firstFreeNode = node;
}

int32_t InstanceIDOf(const TransformAccess& access)
{
    const Transform* owner = access.hierarchy->transforms[access.index];
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

void OnAccessMoved(const TransformAccess* accesses, uint32_t count)
{
    Tracking* t = g_Tracking;
    if (t == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* head = t->heads.find(InstanceIDOf(accesses[i]));
        if (head == nullptr)
            continue;
        for (int32_t node = head->value; node != -1; node = t->nodes[node].next)
        {
            *t->nodes[node].place.slot = accesses[i];
            *t->nodes[node].place.arrayChanged = true;
        }
    }
}

void OnDestroyed(const TransformAccess* accesses, uint32_t count)
{
    Tracking* t = g_Tracking;
    if (t == nullptr)
        return;
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformHierarchy& h = *accesses[i].hierarchy;
        const int32_t index = static_cast<int32_t>(accesses[i].index);
        if (dispatch != nullptr)
        {
            dispatch->SetSystemInterested(h, index, t->changeSystem, false);
            dispatch->SetSystemInterested(h, index, t->destroySystem, false);
        }
        auto* head = t->heads.find(InstanceIDOf(accesses[i]));
        if (head == nullptr)
            continue;
        int32_t node = head->value;
        t->heads.erase(head);
        while (node != -1)
        {
            const int32_t next = t->nodes[node].next;
            *t->nodes[node].place.slot = TransformAccess{nullptr, 0};
            *t->nodes[node].place.arrayChanged = true;
            FreeNode(*t, node);
            node = next;
        }
    }
}
}

bool RegisterTransformAccessArrayPlace(Transform& transform, const TransformAccessArrayPlace& place)
{
    using namespace TransformAccessArrayTrackingDetail;
    Tracking* t = g_Tracking;
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    const int32_t id = transform.GetInstanceID();
    const TransformAccess access = transform.GetTransformAccess();
    if (t == nullptr || dispatch == nullptr || id == 0 || access.hierarchy == nullptr || place.slot == nullptr || place.arrayChanged == nullptr)
    {
        ErrorString("A transform access array can only track a registered transform that is in a hierarchy.");
        return false;
    }
    auto* head = t->heads.find(id);
    const int32_t first = head != nullptr ? head->value : -1;
    const int32_t node = NewNode(*t, place, first);
    t->heads.assign(id, node);
    *place.slot = access;
    const int32_t index = static_cast<int32_t>(access.index);
    dispatch->SetSystemInterested(*access.hierarchy, index, t->changeSystem, true);
    dispatch->SetSystemInterested(*access.hierarchy, index, t->destroySystem, true);
    return true;
}

int UnregisterTransformAccessArrayPlace(int32_t instanceID, const TransformAccess* slot)
{
    using namespace TransformAccessArrayTrackingDetail;
    Tracking* t = g_Tracking;
    if (t == nullptr)
        return 0;
    auto* head = t->heads.find(instanceID);
    if (head == nullptr)
        return 0;
    int removed = 0;
    int32_t* link = &head->value;
    while (*link != -1)
    {
        const int32_t node = *link;
        if (t->nodes[node].place.slot == slot)
        {
            *link = t->nodes[node].next;
            FreeNode(*t, node);
            ++removed;
        }
        else
            link = &t->nodes[node].next;
    }
    if (head->value == -1)
        t->heads.erase(head);
    return removed;
}

int CountTransformAccessArrayPlaces(int32_t instanceID)
{
    using namespace TransformAccessArrayTrackingDetail;
    Tracking* t = g_Tracking;
    if (t == nullptr)
        return 0;
    const auto* head = t->heads.find(instanceID);
    int count = 0;
    for (int32_t node = head != nullptr ? head->value : -1; node != -1; node = t->nodes[node].next)
        ++count;
    return count;
}

int32_t GetTransformAccessArrayChangeSystem()
{
    return TransformAccessArrayTrackingDetail::g_Tracking != nullptr ? TransformAccessArrayTrackingDetail::g_Tracking->changeSystem : -1;
}

int32_t GetTransformAccessArrayDestroySystem()
{
    return TransformAccessArrayTrackingDetail::g_Tracking != nullptr ? TransformAccessArrayTrackingDetail::g_Tracking->destroySystem : -1;
}

void InitializeTransformAccessArrayTracking()
{
    using namespace TransformAccessArrayTrackingDetail;
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (g_Tracking != nullptr || dispatch == nullptr)
        return;
    g_Tracking = KELVO_NEW(Tracking, kMemTransform)(kMemTransform);
    g_Tracking->changeSystem = dispatch->RegisterSystem("kTransformAccessArrayChangeHandle", kHierarchyChangeAccessMoved, &OnAccessMoved);
    g_Tracking->destroySystem = dispatch->RegisterSystem("kTransformAccessArrayDestroyHandle", kHierarchyChangeDestroyed, &OnDestroyed);
}

void CleanupTransformAccessArrayTracking()
{
    using namespace TransformAccessArrayTrackingDetail;
    if (g_Tracking == nullptr)
        return;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(g_Tracking->changeSystem);
        dispatch->UnregisterSystem(g_Tracking->destroySystem);
    }
    KELVO_DELETE(g_Tracking, kMemTransform);
}
