#include "Runtime/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <cstring>
#include <new>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace TransformChangeDispatchDetail
{
TransformChangeDispatch* g_Instance = nullptr;

constexpr int kMaxCollectJobs = 16;

inline uint64_t SystemBit(int32_t system) { return uint64_t(1) << system; }

// The lowest clear bit of mask, or -1.
int32_t LowestFreeBit(uint64_t mask, int limit)
{
    for (int i = 0; i < limit; ++i)
    {
        if ((mask & (uint64_t(1) << i)) == 0)
            return i;
    }
    return -1;
}

struct ArrayCollector
{
    TransformAccess* accesses;
    uint64_t* changedSystems; // null: pairs only
    size_t capacity;
    std::atomic<size_t> count;
};

void CollectIntoArrays(void* userData, int, const TransformAccess* accesses, const uint64_t* changedSystems, int count)
{
    ArrayCollector& c = *static_cast<ArrayCollector*>(userData);
    const size_t start = c.count.fetch_add(static_cast<size_t>(count), std::memory_order_relaxed);
    if (start >= c.capacity)
        return;
    // The upper bound cannot be passed (an entry has a change bit only where it is
    // interested); should it be, the surplus is dropped rather than written past the end.
    const size_t n = start + static_cast<size_t>(count) <= c.capacity ? static_cast<size_t>(count) : c.capacity - start;
    memcpy(c.accesses + start, accesses, n * sizeof(TransformAccess));
    if (c.changedSystems != nullptr)
        memcpy(c.changedSystems + start, changedSystems, n * sizeof(uint64_t));
}

void CountBatches(void* userData, int, const TransformAccess*, const uint64_t*, int)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}
}

// One job's share of a collection.
struct TransformChangeDispatch::CollectJob
{
    CollectJobData* shared;
    int jobIndex;
    int remaining; // hierarchies of the range still listed after the scan, compacted to its front
};

// Everything the collection jobs share; one TempJob allocation per collection.
struct TransformChangeDispatch::CollectJobData
{
    uint64_t systems;
    uint64_t hasChangedSystems;
    TransformHierarchy** list;
    TransformChangeBatchCallback callback;
    void* userData;
    int jobCount;
    BlockRange ranges[TransformChangeDispatchDetail::kMaxCollectJobs];
    CollectJob jobs[TransformChangeDispatchDetail::kMaxCollectJobs];
    JobFence fences[TransformChangeDispatchDetail::kMaxCollectJobs];
};

TransformChangeDispatch::TransformChangeDispatch(MemLabelId label)
    : m_PendingSystems(0)
    , m_ChangedHierarchies(kMemDynamicArray)
    , m_RegisteredSystems(0)
    , m_TypeSystems(0)
    , m_TypeInterest(label)
    , m_HasChangedSystems(0)
    , m_Label(label)
{
    for (uint64_t& k : m_KindSystems)
        k = 0;
}

TransformChangeDispatch::~TransformChangeDispatch()
{
    // Blocks that outlive the dispatch must not point into a list that is gone.
    for (TransformHierarchy* h : m_ChangedHierarchies)
        h->changeListIndex = -1;
}

// ---------------------------------------------------------------------------------------
// Registration

int32_t TransformChangeDispatch::RegisterSystem(const char* name, uint32_t kindMask)
{
    using namespace TransformChangeDispatchDetail;
    const int32_t system = LowestFreeBit(m_RegisteredSystems, kMaxSystems);
    if (system < 0)
    {
        ErrorStringMsg("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
        return -1;
    }
    m_SystemNames[system] = name != nullptr ? name : "";
    m_RegisteredSystems |= SystemBit(system);
    for (int kind = 0; kind < kTransformChangeKindCount; ++kind)
    {
        if (kindMask & (1u << kind))
            m_KindSystems[kind] |= SystemBit(system);
    }
    return system;
}

int32_t TransformChangeDispatch::RegisterSystemForType(const char* name, const RTTI& type, uint32_t kindMask)
{
    using namespace TransformChangeDispatchDetail;
    const int32_t system = RegisterSystem(name, kindMask);
    if (system < 0)
        return system;
    m_TypeSystems |= SystemBit(system);
    dynamic_array<const RTTI*> classes(kMemTempAlloc);
    if (RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr())
        registry->FindAllDerivedClasses(type, classes, true);
    for (const RTTI* c : classes)
    {
        TypeInterestMap::Bucket* b = m_TypeInterest.insert(c->runtimeTypeIndex, 0).first;
        b->value |= SystemBit(system);
    }
    return system;
}

void TransformChangeDispatch::UnregisterSystem(int32_t& handle)
{
    using namespace TransformChangeDispatchDetail;
    if (handle == -1)
        return;
    if (handle < 0 || handle >= kMaxSystems)
    {
        ErrorStringMsg("TransformChangeDispatch has no system %d.", handle);
        handle = -1;
        return;
    }
    const uint64_t bit = SystemBit(handle);
    m_SystemNames[handle] = "";
    m_RegisteredSystems &= ~bit;
    m_PendingSystems &= ~bit;
    for (uint64_t& k : m_KindSystems)
        k &= ~bit;
    if (m_TypeSystems & bit)
    {
        m_TypeSystems &= ~bit;
        m_TypeInterest.for_each([bit](TypeInterestMap::Bucket& b) { b.value &= ~bit; });
    }
    if (m_HasChangedSystems & bit)
        m_HasChangedSystems &= ~bit;
    handle = -1;
}

uint64_t TransformChangeDispatch::GetSystemsForKinds(uint32_t kindMask) const
{
    uint64_t systems = 0;
    for (int kind = 0; kind < kTransformChangeKindCount; ++kind)
    {
        if (kindMask & (1u << kind))
            systems |= m_KindSystems[kind];
    }
    return systems;
}

const char* TransformChangeDispatch::GetSystemName(int32_t system) const
{
    return system >= 0 && system < kMaxSystems ? m_SystemNames[system].c_str() : "";
}

uint64_t TransformChangeDispatch::GetTypeInterest(uint32_t runtimeTypeIndex) const
{
    const TypeInterestMap::Bucket* b = m_TypeInterest.find(runtimeTypeIndex);
    return b != nullptr ? b->value : 0;
}

void TransformChangeDispatch::SetHasChangedSystem(int32_t handle)
{
    m_HasChangedSystems = handle >= 0 && handle < kMaxSystems ? TransformChangeDispatchDetail::SystemBit(handle) : 0;
}

// ---------------------------------------------------------------------------------------
// Interest

void TransformChangeDispatch::RefreshCachedKindMasks(TransformHierarchy& h) const
{
    h.localChangeSystems = m_KindSystems[kTransformChangeLocalValues];
    h.positionSystems = m_KindSystems[kTransformChangePosition];
    h.rotationSystems = m_KindSystems[kTransformChangeRotation];
    h.scaleSystems = m_KindSystems[kTransformChangeScale];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t system, bool on)
{
    if (system < 0 || system >= kMaxSystems)
        return;
    RefreshCachedKindMasks(h);
    const uint64_t bit = TransformChangeDispatchDetail::SystemBit(system);
    if (on)
    {
        h.interestMasks[index] |= bit;
        h.combinedInterest |= bit;
    }
    else
    {
        h.interestMasks[index] &= ~bit;
        h.changedMasks[index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& h, int32_t index, int32_t system) const
{
    return system >= 0 && system < kMaxSystems && (h.interestMasks[index] & TransformChangeDispatchDetail::SystemBit(system)) != 0;
}

void TransformChangeDispatch::OnComponentAdded(TransformHierarchy& h, int32_t index, const RTTI& componentType)
{
    const TypeInterestMap::Bucket* b = m_TypeInterest.find(componentType.runtimeTypeIndex);
    if (b == nullptr)
        return;
    h.interestMasks[index] |= b->value;
    h.combinedInterest |= b->value;
}

void TransformChangeDispatch::OnComponentRemoved(TransformHierarchy& h, int32_t index, const RTTI& componentType)
{
    if (m_TypeInterest.contains(componentType.runtimeTypeIndex))
        RecomputeInterest(h, index);
}

void TransformChangeDispatch::RecomputeInterest(TransformHierarchy& h, int32_t index)
{
    uint64_t interest = h.interestMasks[index] & ~m_TypeSystems;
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
    h.interestMasks[index] = interest;
    h.changedMasks[index] &= interest;
    h.combinedInterest |= interest;
}

// ---------------------------------------------------------------------------------------
// The list of hierarchies with changes

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& h)
{
    m_PendingSystems |= h.combinedChanged;
    if (h.changeListIndex == -1 && (h.combinedChanged & ~m_HasChangedSystems) != 0)
    {
        h.changeListIndex = static_cast<int32_t>(m_ChangedHierarchies.size());
        m_ChangedHierarchies.push_back(&h);
    }
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& h)
{
    const int32_t position = h.changeListIndex;
    if (position < 0 || static_cast<size_t>(position) >= m_ChangedHierarchies.size() || m_ChangedHierarchies[position] != &h)
    {
        h.changeListIndex = -1;
        return;
    }
    TransformHierarchy* last = m_ChangedHierarchies.back();
    m_ChangedHierarchies[position] = last;
    last->changeListIndex = position;
    m_ChangedHierarchies.pop_back();
    h.changeListIndex = -1;
}

// ---------------------------------------------------------------------------------------
// Collection

size_t TransformChangeDispatch::CountChangedUpperBound(uint64_t systems) const
{
    if ((m_PendingSystems & systems) == 0 || m_ChangedHierarchies.empty())
        return 0;
    size_t count = 0;
    for (TransformHierarchy* h : m_ChangedHierarchies)
    {
        SyncFence(h->fence);
        if ((h->combinedInterest & systems) != 0 && (h->combinedChanged & systems) != 0)
            count += static_cast<size_t>(h->deepChildCount[0]);
    }
    return count;
}

// Most hierarchies keep their entries in storage order (entry n is followed by n + 1). For those
// the scan reads the masks as a plain array instead of chasing the chain load by load, which is
// several times faster; the order of the entries handed out is the same either way.
namespace TransformChangeDispatchDetail
{
inline bool EntriesInStorageOrder(const TransformHierarchy& h, int32_t used)
{
    int32_t difference = h.nextIndices[used - 1] ^ -1;
    for (int32_t n = 0; n + 1 < used; ++n)
        difference |= h.nextIndices[n] ^ (n + 1);
    return difference == 0;
}
}

int TransformChangeDispatch::ScanHierarchyRange(CollectJob& job)
{
    CollectJobData& data = *job.shared;
    const BlockRange& range = data.ranges[job.jobIndex];
    const uint64_t systems = data.systems;
    TransformAccess accesses[kBatchSize];
    uint64_t masks[kBatchSize];
    int batched = 0;
    int kept = 0;
    TransformHierarchy** list = data.list + range.startIndex;
    for (int64_t i = 0; i < range.rangeSize; ++i)
    {
        TransformHierarchy& h = *list[i];
        const uint64_t changed = h.combinedChanged & ~data.hasChangedSystems;
        if (changed & systems)
        {
            const int32_t used = h.deepChildCount[0];
            auto take = [&](int32_t e) {
                const uint64_t bits = h.changedMasks[e] & systems;
                if (bits == 0)
                    return;
                h.changedMasks[e] &= ~systems;
                accesses[batched] = TransformAccess{&h, static_cast<uint32_t>(e)};
                masks[batched] = bits;
                if (++batched == kBatchSize)
                {
                    data.callback(data.userData, job.jobIndex, accesses, masks, batched);
                    batched = 0;
                }
            };
            if (used > 0 && TransformChangeDispatchDetail::EntriesInStorageOrder(h, used))
            {
                // Branch-free: every entry is written to the batch and only a changed one advances
                // it, so a sparse scattering of changes costs no mispredicted branches.
                uint64_t* const changedMasks = h.changedMasks;
                for (int32_t e = 0; e < used; ++e)
                {
                    const uint64_t mask = changedMasks[e];
                    const uint64_t bits = mask & systems;
                    changedMasks[e] = mask & ~systems;
                    accesses[batched] = TransformAccess{&h, static_cast<uint32_t>(e)};
                    masks[batched] = bits;
                    batched += bits != 0 ? 1 : 0;
                    if (batched == kBatchSize)
                    {
                        data.callback(data.userData, job.jobIndex, accesses, masks, batched);
                        batched = 0;
                    }
                }
            }
            else
            {
                int32_t e = 0;
                for (int32_t n = 0; n < used && e != -1; ++n, e = h.nextIndices[e])
                    take(e);
            }
        }
        h.combinedChanged = changed & ~systems;
        if (h.combinedChanged != 0)
        {
            list[kept++] = &h;
            h.changeListIndex = -2;
        }
        else
            h.changeListIndex = -1;
    }
    if (batched > 0)
        data.callback(data.userData, job.jobIndex, accesses, masks, batched);
    return kept;
}

void TransformChangeDispatch::CollectJobFunc(void* userData)
{
    CollectJob& job = *static_cast<CollectJob*>(userData);
    job.remaining = ScanHierarchyRange(job);
}

void TransformChangeDispatch::CollectChanges(uint64_t systems, TransformChangeBatchCallback batchCallback, void* userData)
{
    if ((m_PendingSystems & systems) == 0 || m_ChangedHierarchies.empty() || batchCallback == nullptr)
        return;
    const int count = static_cast<int>(m_ChangedHierarchies.size());
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CollectJobData), alignof(CollectJobData) > 16 ? alignof(CollectJobData) : 16);
    if (memory == nullptr)
        return;
    CollectJobData* data = new (memory) CollectJobData();
    data->systems = systems;
    data->hasChangedSystems = m_HasChangedSystems;
    data->list = m_ChangedHierarchies.data();
    data->callback = batchCallback;
    data->userData = userData;
    data->jobCount = ConfigureBlockRanges(data->ranges, count, 1);

    dynamic_array<JobFence> dependencies(kMemTempAlloc);
    {
        JobBatchDispatcher dispatcher;
        for (int j = 0; j < data->jobCount; ++j)
        {
            const BlockRange& range = data->ranges[j];
            data->jobs[j] = CollectJob{data, j, 0};
            dependencies.resize_uninitialized(static_cast<size_t>(range.rangeSize));
            const int n = CollectHierarchyFences(data->list + range.startIndex, static_cast<int>(range.rangeSize), dependencies.data());
            JobFence dependency;
            dispatcher.CombineFences(dependency, dependencies.data(), n);
            dispatcher.ScheduleJob(data->fences[j], &TransformChangeDispatch::CollectJobFunc, &data->jobs[j], dependency);
        }
        dispatcher.KickJobs();
        m_PendingSystems &= ~systems;
        SyncFences(data->fences, data->jobCount);
    }

    // Each range kept its remaining hierarchies at its front: close the gaps in range order.
    size_t kept = 0;
    for (int j = 0; j < data->jobCount; ++j)
    {
        const BlockRange& range = data->ranges[j];
        for (int i = 0; i < data->jobs[j].remaining; ++i)
        {
            TransformHierarchy* h = m_ChangedHierarchies[static_cast<size_t>(range.startIndex + i)];
            m_ChangedHierarchies[kept] = h;
            h->changeListIndex = static_cast<int32_t>(kept);
            ++kept;
        }
    }
    m_ChangedHierarchies.resize_uninitialized(kept);
    data->~CollectJobData();
    KELVO_FREE(kMemTempJobAlloc, memory);
}

size_t TransformChangeDispatch::GetChangedTransforms(uint64_t systems, dynamic_array<TransformAccess>& accesses, dynamic_array<uint64_t>& changedSystems)
{
    using namespace TransformChangeDispatchDetail;
    const size_t bound = CountChangedUpperBound(systems);
    accesses.resize_uninitialized(bound);
    changedSystems.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    ArrayCollector collector{accesses.data(), changedSystems.data(), bound, {0}};
    CollectChanges(systems, &CollectIntoArrays, &collector);
    const size_t collected = collector.count.load(std::memory_order_relaxed);
    const size_t count = collected < bound ? collected : bound;
    if (collected > bound)
        ErrorStringMsg("Collected %zu changed transforms where at most %zu were expected; the rest are lost.", collected, bound);
    accesses.resize_uninitialized(count);
    changedSystems.resize_uninitialized(count);
    return count;
}

size_t TransformChangeDispatch::GetChangedTransforms(uint64_t systems, dynamic_array<TransformAccess>& accesses)
{
    using namespace TransformChangeDispatchDetail;
    const size_t bound = CountChangedUpperBound(systems);
    accesses.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    ArrayCollector collector{accesses.data(), nullptr, bound, {0}};
    CollectChanges(systems, &CollectIntoArrays, &collector);
    const size_t collected = collector.count.load(std::memory_order_relaxed);
    const size_t count = collected < bound ? collected : bound;
    if (collected > bound)
        ErrorStringMsg("Collected %zu changed transforms where at most %zu were expected; the rest are lost.", collected, bound);
    accesses.resize_uninitialized(count);
    return count;
}

bool TransformChangeDispatch::AnyChanged(uint64_t systems)
{
    std::atomic<int> batches{0};
    CollectChanges(systems, &TransformChangeDispatchDetail::CountBatches, &batches);
    return batches.load(std::memory_order_relaxed) > 0;
}

// ---------------------------------------------------------------------------------------
// The instance and the helpers

TransformChangeDispatch* GetTransformChangeDispatchPtr()
{
    return TransformChangeDispatchDetail::g_Instance;
}

TransformChangeDispatch& GetTransformChangeDispatch()
{
    return *TransformChangeDispatchDetail::g_Instance;
}

void SetTransformChangeDispatchInstance(TransformChangeDispatch* dispatch)
{
    TransformChangeDispatchDetail::g_Instance = dispatch;
}

int SplitSortedIntoBatches(TransformHierarchy* const* hierarchies, int count, int batchCount, BlockRange* batches)
{
    int start = 0;
    while (start < count && hierarchies[start] == nullptr)
        ++start;
    const int remaining = count - start;
    if (remaining <= 0)
        return 0;
    if (batchCount < 1)
        batchCount = 1;
    const int perBatch = (remaining + batchCount - 1) / batchCount;
    int n = 0;
    int position = start;
    while (position < count && n < batchCount)
    {
        int end = position + perBatch < count ? position + perBatch : count;
        while (end < count && hierarchies[end] == hierarchies[end - 1])
            ++end;
        batches[n].startIndex = position;
        batches[n].rangeSize = end - position;
        ++n;
        position = end;
    }
    for (int i = 0; i < n; ++i)
        batches[i].rangesTotal = n;
    return n;
}

int CollectHierarchyFences(TransformHierarchy* const* hierarchies, int count, JobFence* fences)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        TransformHierarchy* h = hierarchies[i];
        if (h == nullptr)
            continue;
        if (!h->fence.IsEmpty() && (n == 0 || fences[n - 1] != h->fence))
            fences[n++] = h->fence;
        h->fence.Clear();
    }
    return n;
}
