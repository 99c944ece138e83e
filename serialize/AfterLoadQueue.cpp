#include "serialize/AfterLoadQueue.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Threading/Mutex.h"
#include "serialize/ManagedFieldConverter.h"

namespace AfterLoadQueueDetail
{
constinit RTTI g_ScriptHostAttributeIdentity;
RuntimeTypeAttributeKind g_ScriptHostAttributeKind(&g_ScriptHostAttributeIdentity);

int32_t DefaultScriptExecutionOrder(int32_t, const RTTI&)
{
    return 0;
}
ScriptExecutionOrderFunction g_ScriptExecutionOrder = &DefaultScriptExecutionOrder;

constinit AfterLoadHierarchyBuilder g_NoHierarchyBuilder;
constinit AfterLoadHierarchyBuilder* g_HierarchyBuilder = &g_NoHierarchyBuilder;

struct FixedBucket
{
    int32_t persistentClassID;
    int32_t bucket;
};
constexpr FixedBucket kFixedBuckets[] = {
    {kClassIDGameObject, 1},
    {kClassIDShader, 4},
    {kClassIDMaterial, 5},
    {kClassIDTerrainData, 6},
    {kClassIDCanvas, 8},
    {kClassIDGrid, 9},
    {kClassIDTilemap, 10},
    {kClassIDRigidbody, 11},
    {kClassIDRigidbody2D, 11},
    {kClassIDCompositeCollider2D, 12},
    {kClassIDParticleSystemForceField, 14},
    {kClassIDWindZone, 14},
    {kClassIDParticleSystem, 15},
    {kClassIDAnimator, 17},
    {kClassIDSortingGroup, 18},
};

bool IsOfClass(const RTTI& type, int32_t persistentClassID)
{
    return type.IsDerivedFrom(GetEngineClassType(persistentClassID));
}

struct SortKey
{
    int32_t order;
    AfterLoadQueue::Entry entry;
};

// Loaded script behaviours wake in script execution order; equal orders keep the order the
// bucket already has (their file order).
void StableSortByScriptOrder(dynamic_array<AfterLoadQueue::Entry>& bucket)
{
    dynamic_array<SortKey> keys(kMemTempAlloc);
    keys.reserve(bucket.size());
    for (const AfterLoadQueue::Entry& entry : bucket)
        keys.push_back(SortKey{GetScriptExecutionOrder(entry.instanceID, *entry.type), entry});
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.order < b.order; });
    for (size_t i = 0; i < keys.size(); ++i)
        bucket[i] = keys[i].entry;
}
}

const RTTI& GetScriptHostAttributeIdentity()
{
    return AfterLoadQueueDetail::g_ScriptHostAttributeIdentity;
}

const RuntimeTypeAttributeKind& GetScriptHostAttributeKind()
{
    return AfterLoadQueueDetail::g_ScriptHostAttributeKind;
}

bool IsScriptHostType(const RTTI& type)
{
    if (!type.HasRuntimeTypeIndex())
        return false;
    return AfterLoadQueueDetail::g_ScriptHostAttributeKind.Has(type.runtimeTypeIndex) ||
        AfterLoadQueueDetail::IsOfClass(type, kClassIDMonoBehaviour);
}

ScriptExecutionOrderFunction SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    using namespace AfterLoadQueueDetail;
    ScriptExecutionOrderFunction previous = g_ScriptExecutionOrder;
    g_ScriptExecutionOrder = function != nullptr ? function : &DefaultScriptExecutionOrder;
    return previous == &DefaultScriptExecutionOrder ? nullptr : previous;
}

int32_t GetScriptExecutionOrder(int32_t instanceID, const RTTI& type)
{
    return AfterLoadQueueDetail::g_ScriptExecutionOrder(instanceID, type);
}

AfterLoadHierarchyBuilder& GetAfterLoadHierarchyBuilder()
{
    return *AfterLoadQueueDetail::g_HierarchyBuilder;
}

AfterLoadHierarchyBuilder& SetAfterLoadHierarchyBuilder(AfterLoadHierarchyBuilder* builder)
{
    using namespace AfterLoadQueueDetail;
    AfterLoadHierarchyBuilder& previous = *g_HierarchyBuilder;
    g_HierarchyBuilder = builder != nullptr ? builder : &g_NoHierarchyBuilder;
    return previous;
}

AfterLoadQueue::AfterLoadQueue(MemLabelId label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

void AfterLoadQueue::reserve(size_t count)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.reserve(count);
}

int32_t AfterLoadQueue::GetBucketIndex(const RTTI& type)
{
    using namespace AfterLoadQueueDetail;
    for (const FixedBucket& fixed : kFixedBuckets)
    {
        if (type.persistentClassID == fixed.persistentClassID)
            return fixed.bucket;
    }
    if (IsOfClass(type, kClassIDTransform))
        return kTransformBucket;
    if (IsScriptHostType(type))
        return kScriptBucket;
    if (IsOfClass(type, kClassIDCollider) || IsOfClass(type, kClassIDCollider2D))
        return 13;
    if (IsOfClass(type, kClassIDComponent))
        return 16;
    if (IsOfClass(type, kClassIDGameManager))
        return 0;
    if (IsOfClass(type, kClassIDTexture))
        return 3;
    return 7;
}

void AfterLoadQueue::Add(Object& object)
{
    const RTTI& type = object.GetType();
    m_Buckets[GetBucketIndex(type)].push_back(Entry{&object, object.GetInstanceID(), &type});
}

size_t AfterLoadQueue::size() const
{
    size_t total = 0;
    for (const dynamic_array<Entry>& bucket : m_Buckets)
        total += bucket.size();
    return total;
}

void AfterLoadQueue::SortScriptBucket()
{
    using namespace AfterLoadQueueDetail;
    dynamic_array<Entry>& bucket = m_Buckets[kScriptBucket];
    if (bucket.size() < 2)
        return;
    // The order is asked once per entry, not once per comparison.
    dynamic_array<SortKey> keys(kMemTempAlloc);
    keys.reserve(bucket.size());
    for (const Entry& entry : bucket)
        keys.push_back(SortKey{GetScriptExecutionOrder(entry.instanceID, *entry.type), entry});
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.entry.instanceID > b.entry.instanceID;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        bucket[i] = keys[i].entry;
}

void AfterLoadQueue::PerformOnAfterLoad(AfterLoadMode mode)
{
    SortScriptBucket();
    for (dynamic_array<Entry>& bucket : m_Buckets)
    {
        // A finished object may queue more; the bucket is read again after every call and
        // its entry copied first, as the array may move.
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            const Entry entry = bucket[i];
            // Ids are never reused, so a live id still names the queued object.
            Object* object = Object::IDToPointer(entry.instanceID);
            if (object == nullptr)
                continue;
            AwakeObject(*object, mode);
        }
    }
}

void AfterLoadQueue::RegisterAll()
{
    Mutex::AutoLock lock(Object::GetObjectLock());
    for (dynamic_array<Entry>& bucket : m_Buckets)
    {
        for (const Entry& entry : bucket)
            Object::SetTypeIndexAndRegister(entry.object);
    }
}

void AfterLoadQueue::AwakeAll(AfterLoadMode mode)
{
    for (int32_t b = 0; b < kBucketCount; ++b)
    {
        dynamic_array<Entry>& bucket = m_Buckets[b];
        std::sort(bucket.begin(), bucket.end(), [](const Entry& x, const Entry& y) { return x.instanceID < y.instanceID; });
        if (b == kScriptBucket)
            AfterLoadQueueDetail::StableSortByScriptOrder(bucket);
        if (mode == kAfterLoadFromFile)
        {
            // Before any of them finishes: a game object's activity depends on its parents'.
            for (const Entry& entry : bucket)
            {
                if (GameObject* go = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(entry.instanceID)))
                    go->ResetActiveInHierarchyCache();
            }
        }
        const bool restrict = b == 1;
        const uint32_t previous = restrict ? SetScriptExecutionRestrictions(GetScriptExecutionRestrictions() | kScriptRestrictionNoMessages) : 0;
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            const Entry entry = bucket[i];
            if (Object* object = Object::IDToPointer(entry.instanceID))
                AwakeObject(*object, mode);
        }
        if (restrict)
            SetScriptExecutionRestrictions(previous);
    }
}

void AwakeObject(Object& object, AfterLoadMode mode)
{
    // After-load code may transfer script data of its own; it must not see the load's context.
    ScopedClearedLoadingContext cleared;
    object.OnAfterLoad(mode);
}

void AfterLoadQueue::BuildMissingTransformHierarchies()
{
    GetAfterLoadHierarchyBuilder().BuildMissingHierarchies(m_Buckets[kTransformBucket]);
}
