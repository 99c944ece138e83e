#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TransformHierarchyChangeDispatchDetail
{
TransformHierarchyChangeDispatch* g_Instance = nullptr;

inline uint32_t SlotBit(int32_t system) { return uint32_t(1) << system; }

// A gather buffer on the stack for up to kStackGatherCount elements, from the temporary
// allocator above that.
template<typename T>
class GatherBuffer
{
public:
    explicit GatherBuffer(int count)
        : m_Heap(kMemTempAlloc)
    {
        if (count > TransformHierarchyChangeDispatch::kStackGatherCount)
        {
            m_Heap.resize_uninitialized(static_cast<size_t>(count));
            m_Data = m_Heap.data();
        }
        else
            m_Data = m_Stack;
    }
    T* Data() { return m_Data; }
    T& operator[](int i) { return m_Data[i]; }

private:
    T m_Stack[TransformHierarchyChangeDispatch::kStackGatherCount];
    dynamic_array<T> m_Heap;
    T* m_Data;
};
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch(MemLabelId label)
    : m_RegisteredSystems(0)
    , m_TypeSystems(0)
    , m_TypeInterest(label)
    , m_Label(label)
{
    for (System& s : m_Systems)
    {
        s.kindMask = 0;
        s.callback = nullptr;
    }
}

TransformHierarchyChangeDispatch::~TransformHierarchyChangeDispatch() = default;

int32_t TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t kindMask, TransformHierarchyChangeCallback callback)
{
    if (kindMask == 0 || callback == nullptr)
    {
        ErrorStringMsg("A hierarchy change system needs change kinds and a callback (system \"%s\").", name != nullptr ? name : "");
        return -1;
    }
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        System& s = m_Systems[i];
        if (s.kindMask != 0)
            continue;
        s.kindMask = kindMask;
        s.callback = callback;
        s.name = name != nullptr ? name : "";
        m_RegisteredSystems |= TransformHierarchyChangeDispatchDetail::SlotBit(i);
        return i;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

int32_t TransformHierarchyChangeDispatch::RegisterSystemForType(const char* name, const RTTI& type, uint32_t kindMask, TransformHierarchyChangeCallback callback)
{
    const int32_t system = RegisterSystem(name, kindMask, callback);
    if (system < 0)
        return system;
    const uint32_t bit = TransformHierarchyChangeDispatchDetail::SlotBit(system);
    m_TypeSystems |= bit;
    dynamic_array<const RTTI*> classes(kMemTempAlloc);
    if (RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr())
        registry->FindAllDerivedClasses(type, classes, true);
    for (const RTTI* c : classes)
        m_TypeInterest.insert(c->runtimeTypeIndex, 0).first->value |= bit;
    return system;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& handle)
{
    if (handle == -1)
        return;
    if (handle < 0 || handle >= kMaxSystems)
    {
        ErrorStringMsg("TransformHierarchyChangeDispatch has no system %d.", handle);
        handle = -1;
        return;
    }
    const uint32_t bit = TransformHierarchyChangeDispatchDetail::SlotBit(handle);
    m_RegisteredSystems &= ~bit;
    System& s = m_Systems[handle];
    s.kindMask = 0;
    s.callback = nullptr;
    s.name = "";
    if (m_TypeSystems & bit)
    {
        m_TypeSystems &= ~bit;
        m_TypeInterest.for_each([bit](TypeInterestMap::Bucket& b) { b.value &= ~bit; });
    }
    handle = -1;
}

uint32_t TransformHierarchyChangeDispatch::GetTypeInterest(uint32_t runtimeTypeIndex) const
{
    const TypeInterestMap::Bucket* b = m_TypeInterest.find(runtimeTypeIndex);
    return b != nullptr ? b->value : 0;
}

uint32_t TransformHierarchyChangeDispatch::GetSystemKinds(int32_t system) const
{
    return system >= 0 && system < kMaxSystems ? m_Systems[system].kindMask : 0;
}

const char* TransformHierarchyChangeDispatch::GetSystemName(int32_t system) const
{
    return system >= 0 && system < kMaxSystems ? m_Systems[system].name.c_str() : "";
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t system, bool on)
{
    if (system < 0 || system >= kMaxSystems)
        return;
    const uint32_t bit = TransformHierarchyChangeDispatchDetail::SlotBit(system);
    if (on)
        h.hierarchyInterest[index] |= bit;
    else
        h.hierarchyInterest[index] &= ~bit;
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(const TransformHierarchy& h, int32_t index, int32_t system) const
{
    return system >= 0 && system < kMaxSystems && (h.hierarchyInterest[index] & TransformHierarchyChangeDispatchDetail::SlotBit(system)) != 0;
}

void TransformHierarchyChangeDispatch::OnComponentAdded(TransformHierarchy& h, int32_t index, const RTTI& componentType)
{
    if (const TypeInterestMap::Bucket* b = m_TypeInterest.find(componentType.runtimeTypeIndex))
        h.hierarchyInterest[index] |= b->value;
}

void TransformHierarchyChangeDispatch::OnComponentRemoved(TransformHierarchy& h, int32_t index, const RTTI& componentType)
{
    if (m_TypeInterest.contains(componentType.runtimeTypeIndex))
        RecomputeInterest(h, index);
}

void TransformHierarchyChangeDispatch::RecomputeInterest(TransformHierarchy& h, int32_t index)
{
    uint32_t interest = h.hierarchyInterest[index] & ~m_TypeSystems;
    if (const Transform* owner = h.transforms[index])
    {
        interest |= GetTypeInterest(owner->GetType().runtimeTypeIndex);
        dynamic_array<const RTTI*> components(kMemTempAlloc);
        owner->GetGameObjectComponentTypes(components);
        const RTTI& transformType = Transform::GetTypeStatic();
        for (const RTTI* c : components)
        {
            if (c != nullptr && !c->IsDerivedFrom(transformType))
                interest |= GetTypeInterest(c->runtimeTypeIndex);
        }
    }
    h.hierarchyInterest[index] = interest;
}

bool TransformHierarchyChangeDispatch::AnySystemFor(uint32_t kinds) const
{
    for (const System& s : m_Systems)
    {
        if (s.kindMask & kinds)
            return true;
    }
    return false;
}

void TransformHierarchyChangeDispatch::DispatchEntries(TransformHierarchy& h, const int32_t* entries, int count, uint32_t kinds)
{
    using namespace TransformHierarchyChangeDispatchDetail;
    GatherBuffer<TransformAccess> accesses(count);
    for (int32_t s = 0; s < kMaxSystems; ++s)
    {
        // Read the slot afresh: an earlier callback may have changed the registrations.
        const System& system = m_Systems[s];
        if ((system.kindMask & kinds) == 0 || system.callback == nullptr)
            continue;
        const uint32_t bit = SlotBit(s);
        uint32_t n = 0;
        for (int i = 0; i < count; ++i)
        {
            if (h.hierarchyInterest[entries[i]] & bit)
                accesses[n++] = TransformAccess{&h, static_cast<uint32_t>(entries[i])};
        }
        if (n > 0)
            system.callback(accesses.Data(), n);
    }
}

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy& h, int32_t index, uint32_t kinds)
{
    using namespace TransformHierarchyChangeDispatchDetail;
    if (index < 0 || !AnySystemFor(kinds))
        return;
    const int count = h.deepChildCount[index];
    GatherBuffer<int32_t> entries(count);
    int n = 0;
    for (int32_t e = index; n < count && e != -1; e = h.nextIndices[e])
        entries[n++] = e;
    DispatchEntries(h, entries.Data(), n, kinds);
}

void TransformHierarchyChangeDispatch::DispatchSelfAndAncestors(TransformHierarchy& h, int32_t index, uint32_t kinds)
{
    using namespace TransformHierarchyChangeDispatchDetail;
    if (index < 0 || !AnySystemFor(kinds))
        return;
    int levels = 0;
    for (int32_t e = index; e != -1; e = h.parentIndices[e])
        ++levels;
    GatherBuffer<int32_t> entries(levels);
    int n = 0;
    for (int32_t e = index; e != -1; e = h.parentIndices[e])
        entries[n++] = e;
    DispatchEntries(h, entries.Data(), n, kinds);
}

void TransformHierarchyChangeDispatch::DispatchSingle(TransformHierarchy& h, int32_t index, uint32_t kinds)
{
    if (index < 0 || !AnySystemFor(kinds))
        return;
    DispatchEntries(h, &index, 1, kinds);
}

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr()
{
    return TransformHierarchyChangeDispatchDetail::g_Instance;
}

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    return *TransformHierarchyChangeDispatchDetail::g_Instance;
}

void SetTransformHierarchyChangeDispatchInstance(TransformHierarchyChangeDispatch* dispatch)
{
    TransformHierarchyChangeDispatchDetail::g_Instance = dispatch;
}
