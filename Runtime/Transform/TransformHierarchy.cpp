#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstddef>
#include <new>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TransformHierarchyDetail
{
constexpr float kUniformScaleEpsilon = 1e-4f;

// Copies one entry's values and masks; the chain and parent links are the caller's.
void CopyEntry(const TransformHierarchy& source, int32_t from, TransformHierarchy& destination, int32_t to,
    uint64_t interestKeep, uint64_t extraChanged, uint32_t hierarchyKeep)
{
    destination.localTransforms[to] = source.localTransforms[from];
    destination.transformTypes[to] = source.transformTypes[from];
    destination.deepChildCount[to] = source.deepChildCount[from];
    destination.transforms[to] = source.transforms[from];
    const uint64_t interest = source.interestMasks[from] & interestKeep;
    const uint64_t changed = interest & (extraChanged | source.changedMasks[from]);
    destination.interestMasks[to] = interest;
    destination.changedMasks[to] = changed;
    destination.hierarchyInterest[to] = source.hierarchyInterest[from] & hierarchyKeep;
    destination.combinedInterest |= interest;
    destination.combinedChanged |= changed;
}

bool HasTooFewFreeEntries(const TransformHierarchy& hierarchy, int32_t needed)
{
    int32_t found = 0;
    for (int32_t e = hierarchy.firstFree; e != -1 && found < needed; e = hierarchy.nextIndices[e])
        ++found;
    return found < needed;
}

// A visit of the tree of Transform objects while a block is built from it.
struct BuildFrame
{
    Transform* transform;
    int32_t entry;
    size_t nextChild;
};

void AddDistinct(dynamic_array<TransformHierarchy*>& list, TransformHierarchy* hierarchy)
{
    for (TransformHierarchy* h : list)
    {
        if (h == hierarchy)
            return;
    }
    list.push_back(hierarchy);
}

// True when no used entry's owner still refers to the block.
bool AllOwnersLeft(const TransformHierarchy& hierarchy)
{
    const int32_t used = hierarchy.deepChildCount[0];
    int32_t e = 0;
    for (int32_t i = 0; i < used && e != -1; ++i, e = hierarchy.nextIndices[e])
    {
        const Transform* owner = hierarchy.transforms[e];
        if (owner != nullptr && owner->GetHierarchyNoSync() == &hierarchy)
            return false;
    }
    return true;
}
}

// ---------------------------------------------------------------------------------------
// Block management

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    if (capacity == 0 || capacity > static_cast<uint32_t>(INT32_MAX))
    {
        ErrorStringMsg("A transform hierarchy cannot have %u entries.", capacity);
        return nullptr;
    }
    TransformHierarchy* h = nullptr;
    BatchAllocator batch;
    const int32_t root = batch.ReserveRoot(h);
    batch.ReserveChild<TransformTRS>(root, offsetof(TransformHierarchy, localTransforms), capacity, 16);
    batch.ReserveChild<uint64_t>(root, offsetof(TransformHierarchy, changedMasks), capacity, 8);
    batch.ReserveChild<uint64_t>(root, offsetof(TransformHierarchy, interestMasks), capacity, 8);
    batch.ReserveChild<Transform*>(root, offsetof(TransformHierarchy, transforms), capacity, 8);
    batch.ReserveChild<int32_t>(root, offsetof(TransformHierarchy, parentIndices), capacity, 4);
    batch.ReserveChild<int32_t>(root, offsetof(TransformHierarchy, deepChildCount), capacity, 4);
    batch.ReserveChild<uint32_t>(root, offsetof(TransformHierarchy, hierarchyInterest), capacity, 4);
    batch.ReserveChild<int32_t>(root, offsetof(TransformHierarchy, transformTypes), capacity, 4);
    batch.ReserveChild<int32_t>(root, offsetof(TransformHierarchy, nextIndices), capacity, 4);
    batch.ReserveChild<int32_t>(root, offsetof(TransformHierarchy, prevIndices), capacity, 4);
    if (batch.Commit(label) == nullptr)
        return nullptr;

    // Commit pointed the array fields into the block; construct the header around them.
    TransformHierarchy arrays = *h;
    new (h) TransformHierarchy();
    h->localTransforms = arrays.localTransforms;
    h->changedMasks = arrays.changedMasks;
    h->interestMasks = arrays.interestMasks;
    h->transforms = arrays.transforms;
    h->parentIndices = arrays.parentIndices;
    h->deepChildCount = arrays.deepChildCount;
    h->hierarchyInterest = arrays.hierarchyInterest;
    h->transformTypes = arrays.transformTypes;
    h->nextIndices = arrays.nextIndices;
    h->prevIndices = arrays.prevIndices;

    h->fence.Clear();
    h->capacity = capacity;
    h->firstFree = 0;
    h->changeListIndex = -1;
    h->combinedChanged = 0;
    h->combinedInterest = 0;
    h->localChangeSystems = h->positionSystems = h->rotationSystems = h->scaleSystems = 0;
    h->label = label;
    const int32_t count = static_cast<int32_t>(capacity);
    for (int32_t i = 0; i < count; ++i)
    {
        TransformTRS& trs = h->localTransforms[i];
        trs.position = Vector3f::zero();
        trs.positionUnused = 0.0f;
        trs.rotation = Quaternionf::identity();
        trs.scale = Vector3f::one();
        trs.scaleUnused = 0.0f;
        h->changedMasks[i] = 0;
        h->interestMasks[i] = 0;
        h->transforms[i] = nullptr;
        h->parentIndices[i] = -1;
        h->deepChildCount[i] = 0;
        h->hierarchyInterest[i] = 0;
        h->transformTypes[i] = kNoScaleTransform;
        h->nextIndices[i] = i + 1;
        h->prevIndices[i] = i - 1;
    }
    h->nextIndices[count - 1] = -1;
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RefreshCachedKindMasks(*h);
    return h;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    SyncFence(hierarchy->fence);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RemoveHierarchy(*hierarchy);
    const MemLabelId label = hierarchy->label;
    hierarchy->~TransformHierarchy();
    KELVO_FREE(label, hierarchy);
}

// ---------------------------------------------------------------------------------------
// Entry chains

void ClaimFirstEntries(TransformHierarchy& h, int32_t last)
{
    h.firstFree = h.nextIndices[last];
    if (h.firstFree != -1)
        h.prevIndices[h.firstFree] = -1;
    h.nextIndices[last] = -1;
}

void UnlinkRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    const int32_t before = h.prevIndices[first];
    const int32_t after = h.nextIndices[last];
    if (before != -1)
        h.nextIndices[before] = after;
    if (after != -1)
        h.prevIndices[after] = before;
    h.prevIndices[first] = -1;
    h.nextIndices[last] = -1;
}

void FreeRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    h.nextIndices[last] = h.firstFree;
    if (h.firstFree != -1)
        h.prevIndices[h.firstFree] = last;
    h.firstFree = first;
}

void InsertRangeAfter(TransformHierarchy& h, int32_t position, int32_t first, int32_t last)
{
    const int32_t after = h.nextIndices[position];
    h.nextIndices[last] = after;
    h.nextIndices[position] = first;
    h.prevIndices[first] = position;
    if (after != -1)
        h.prevIndices[after] = last;
}

void AddToDeepChildCounts(TransformHierarchy& h, int32_t index, int32_t delta)
{
    for (int32_t e = index; e != -1; e = h.parentIndices[e])
        h.deepChildCount[e] += delta;
}

int32_t GetLastEntryOfSubtree(const TransformHierarchy& h, int32_t index)
{
    int32_t e = index;
    for (int32_t i = 1; i < h.deepChildCount[index]; ++i)
        e = h.nextIndices[e];
    return e;
}

uint32_t CountFreeEntries(const TransformHierarchy& h)
{
    uint32_t count = 0;
    for (int32_t e = h.firstFree; e != -1; e = h.nextIndices[e])
        ++count;
    return count;
}

uint32_t CountUsedEntries(const TransformHierarchy& h)
{
    return static_cast<uint32_t>(h.deepChildCount[0]);
}

TransformEntryRange CopyRange(const TransformHierarchy& source, int32_t first, TransformHierarchy& destination,
    uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool fresh)
{
    using namespace TransformHierarchyDetail;
    const int32_t count = source.deepChildCount[first];
    if (count <= 0 || HasTooFewFreeEntries(destination, count))
    {
        ErrorStringMsg("Cannot copy %d transform entries into a hierarchy with fewer free entries.", count);
        return TransformEntryRange{-1, -1};
    }
    const uint64_t interestKeep = fresh ? keepMask : ~uint64_t(0);
    const uint32_t hierarchyKeep = fresh ? keepHierarchyMask : ~uint32_t(0);
    // The free entries are already chained in order: the run keeps those links.
    const int32_t runFirst = destination.firstFree;
    int32_t to = runFirst;
    int32_t runLast = runFirst;
    int32_t from = first;
    for (int32_t i = 0; i < count; ++i)
    {
        CopyEntry(source, from, destination, to, interestKeep, extraChanged, hierarchyKeep);
        runLast = to;
        to = destination.nextIndices[to];
        from = source.nextIndices[from];
    }
    destination.firstFree = to;
    if (to != -1)
        destination.prevIndices[to] = -1;
    destination.nextIndices[runLast] = -1;
    destination.prevIndices[runFirst] = -1;
    return TransformEntryRange{runFirst, runLast};
}

TransformEntryRange CopyIntoFresh(const TransformHierarchy& source, int32_t first, TransformHierarchy& destination,
    uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool fresh)
{
    // A fresh block's free chain runs 0, 1, 2, ...: taking from its head fills 0..n-1.
    return CopyRange(source, first, destination, keepMask, extraChanged, keepHierarchyMask, fresh);
}

void RebindRange(TransformHierarchy& h, int32_t index)
{
    const int32_t count = h.deepChildCount[index];
    int32_t e = index;
    for (int32_t i = 0; i < count && e != -1; ++i, e = h.nextIndices[e])
    {
        Transform* owner = h.transforms[e];
        if (owner == nullptr)
            continue;
        owner->SetTransformAccessInternal(&h, static_cast<uint32_t>(e));
        if (e == 0)
        {
            h.parentIndices[e] = -1;
            continue;
        }
        const Transform* father = owner->GetParent();
        h.parentIndices[e] = father != nullptr ? static_cast<int32_t>(father->GetTransformAccessNoSync().index) : -1;
    }
}

void RebindClonedRange(TransformHierarchy& h, Transform* const* sourceTransforms, const int32_t* indexMap, int32_t index)
{
    const int32_t count = h.deepChildCount[index];
    int32_t e = index;
    for (int32_t i = 0; i < count && e != -1; ++i, e = h.nextIndices[e])
    {
        Transform* owner = h.transforms[e];
        if (owner == nullptr)
            continue;
        owner->SetTransformAccessInternal(&h, static_cast<uint32_t>(e));
        const int32_t parent = h.parentIndices[e];
        owner->SetFatherInternal(parent != -1 ? h.transforms[parent] : nullptr);
        const Transform* source = sourceTransforms[e];
        dynamic_array<Transform*>& children = owner->GetChildrenInternal();
        const size_t childCount = source != nullptr ? source->GetChildCount() : 0;
        children.resize_uninitialized(childCount);
        for (size_t c = 0; c < childCount; ++c)
        {
            const Transform* sourceChild = source->GetChild(c);
            children[c] = h.transforms[indexMap[sourceChild->GetTransformAccessNoSync().index]];
        }
    }
}

void SetLocalTRS(TransformHierarchy& h, int32_t index, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& trs = h.localTransforms[index];
    trs.position = position;
    trs.rotation = rotation;
    trs.scale = scale;
    h.transformTypes[index] = ComputeTransformType(scale);
}

// ---------------------------------------------------------------------------------------
// Change marking

void MarkTransformChanges(TransformHierarchy& h, int32_t index, uint64_t selfSystems, uint64_t descendantSystems)
{
    uint64_t combined = selfSystems & h.interestMasks[index];
    h.changedMasks[index] |= combined;
    if (descendantSystems != 0)
    {
        const int32_t count = h.deepChildCount[index];
        int32_t e = h.nextIndices[index];
        for (int32_t i = 1; i < count && e != -1; ++i, e = h.nextIndices[e])
        {
            const uint64_t bits = descendantSystems & h.interestMasks[e];
            h.changedMasks[e] |= bits;
            combined |= bits;
        }
    }
    h.combinedChanged |= combined;
}

// ---------------------------------------------------------------------------------------
// Scale classification

int32_t ComputeTransformType(const Vector3f& s)
{
    using namespace TransformHierarchyDetail;
    const bool oddNegative = (std::signbit(s.x) != std::signbit(s.y)) != std::signbit(s.z);
    if (oddNegative)
        return kNonUniformScaleTransform | kOddNegativeScaleTransform;
    const bool uniform = std::fabs(s.x - s.y) <= kUniformScaleEpsilon && std::fabs(s.y - s.z) <= kUniformScaleEpsilon
        && std::fabs(s.z - s.x) <= kUniformScaleEpsilon;
    if (!uniform)
        return kNonUniformScaleTransform;
    if (std::fabs(s.x - 1.0f) > kUniformScaleEpsilon && std::fabs(s.y - 1.0f) > kUniformScaleEpsilon
        && std::fabs(s.z - 1.0f) > kUniformScaleEpsilon)
        return kUniformScaleTransform;
    return kNoScaleTransform;
}

// ---------------------------------------------------------------------------------------
// Whole-block operations

bool EnsureHierarchyCapacity(Transform& transform, uint32_t additionalEntries)
{
    TransformHierarchy* h = transform.GetTransformAccess().hierarchy;
    if (h == nullptr)
    {
        ErrorString("Cannot make room in a transform hierarchy for a transform that has none.");
        return false;
    }
    const uint64_t needed = uint64_t(additionalEntries) + CountUsedEntries(*h);
    if (h->capacity >= needed)
        return true;
    if (2 * needed > uint64_t(INT32_MAX))
    {
        ErrorStringMsg("A transform hierarchy cannot grow to hold %llu entries.", static_cast<unsigned long long>(needed));
        return false;
    }
    return SetHierarchyCapacity(transform, static_cast<uint32_t>(2 * needed));
}

bool SetHierarchyCapacity(Transform& transform, uint32_t newCapacity)
{
    TransformHierarchy* old = transform.GetTransformAccess().hierarchy;
    if (old == nullptr)
    {
        ErrorString("Cannot change the capacity of a transform hierarchy for a transform that has none.");
        return false;
    }
    if (old->capacity == newCapacity)
        return true;
    const uint32_t used = CountUsedEntries(*old);
    if (newCapacity < used)
    {
        ErrorStringMsg("A transform hierarchy of %u entries cannot shrink to %u.", used, newCapacity);
        return false;
    }
    const Transform* root = old->transforms[0];
    TransformHierarchy* h = CreateTransformHierarchy(newCapacity, root != nullptr ? root->GetMemoryLabel() : old->label);
    if (h == nullptr)
        return false;
    CopyIntoFresh(*old, 0, *h, ~uint64_t(0), 0, ~uint32_t(0), false);
    RebindRange(*h, 0);
    DestroyTransformHierarchy(old);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(*h);
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->DispatchSubtree(*h, 0, kHierarchyChangeAccessMoved);
    return true;
}

TransformHierarchy* BuildTransformHierarchy(Transform& root)
{
    using namespace TransformHierarchyDetail;
    if (TransformHierarchy* existing = root.GetTransformAccess().hierarchy)
        return existing;
    const int32_t count = root.CountTransformsInTree();
    TransformHierarchy* h = CreateTransformHierarchy(static_cast<uint32_t>(count), root.GetMemoryLabel());
    if (h == nullptr)
        return nullptr;
    ClaimFirstEntries(*h, count - 1);

    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    const uint64_t hasChanged = dispatch != nullptr ? dispatch->GetHasChangedSystems() : 0;

    dynamic_array<BuildFrame> stack(kMemTempAlloc);
    dynamic_array<TransformHierarchy*> oldBlocks(kMemTempAlloc);
    dynamic_array<int32_t> fromSerialized(kMemTempAlloc);
    int32_t nextEntry = 0;
    // Visits a transform: gives it the next entry and fills that entry.
    auto visit = [&](Transform* t, int32_t parentEntry) -> int32_t {
        const int32_t e = nextEntry++;
        h->transforms[e] = t;
        h->parentIndices[e] = parentEntry;
        h->deepChildCount[e] = 1;
        TransformHierarchy* old = t->GetHierarchyNoSync();
        if (old != nullptr)
        {
            SyncFence(old->fence);
            AddDistinct(oldBlocks, old);
            const int32_t from = static_cast<int32_t>(t->GetTransformAccessNoSync().index);
            h->localTransforms[e] = old->localTransforms[from];
            h->transformTypes[e] = old->transformTypes[from];
            h->interestMasks[e] = old->interestMasks[from];
            h->changedMasks[e] = old->changedMasks[from];
            h->hierarchyInterest[e] = old->hierarchyInterest[from];
        }
        else
        {
            SetLocalTRS(*h, e, t->GetSerializedLocalPosition(), t->GetSerializedLocalRotation(), t->GetSerializedLocalScale());
            h->interestMasks[e] = hasChanged;
            h->changedMasks[e] = hasChanged;
            h->hierarchyInterest[e] = 0;
            fromSerialized.push_back(e);
        }
        h->combinedInterest |= h->interestMasks[e];
        h->combinedChanged |= h->changedMasks[e];
        t->SetTransformAccessInternal(h, static_cast<uint32_t>(e));
        return e;
    };

    stack.push_back(BuildFrame{&root, visit(&root, -1), 0});
    while (!stack.empty())
    {
        BuildFrame& frame = stack.back();
        if (frame.nextChild < frame.transform->GetChildCount() && nextEntry < count)
        {
            Transform* child = frame.transform->GetChild(frame.nextChild++);
            const int32_t parentEntry = frame.entry;
            if (child == nullptr)
                continue;
            const int32_t e = visit(child, parentEntry);
            stack.push_back(BuildFrame{child, e, 0}); // frame may move: not used after this
            continue;
        }
        h->deepChildCount[frame.entry] = nextEntry - frame.entry;
        stack.pop_back();
    }
    if (nextEntry < count)
    {
        // Null children were counted but not visited: give the unused entries back.
        const int32_t last = GetLastEntryOfSubtree(*h, 0);
        const int32_t spare = h->nextIndices[last];
        if (spare != -1)
        {
            UnlinkRange(*h, spare, count - 1);
            FreeRange(*h, spare, count - 1);
        }
    }

    for (int32_t e : fromSerialized)
    {
        if (dispatch != nullptr)
            dispatch->RecomputeInterest(*h, e);
        if (hierarchyDispatch != nullptr)
            hierarchyDispatch->RecomputeInterest(*h, e);
    }
    for (TransformHierarchy* old : oldBlocks)
    {
        if (AllOwnersLeft(*old))
            DestroyTransformHierarchy(old);
    }
    if (dispatch != nullptr)
        dispatch->QueueHierarchy(*h);
    if (hierarchyDispatch != nullptr)
        hierarchyDispatch->DispatchSubtree(*h, 0, kHierarchyChangeAccessMoved);
    return h;
}

void ReleaseTransformHierarchy(TransformHierarchy* h)
{
    if (h == nullptr)
        return;
    SyncFence(h->fence);
    const int32_t used = h->deepChildCount[0];
    int32_t e = 0;
    for (int32_t i = 0; i < used && e != -1; ++i, e = h->nextIndices[e])
    {
        Transform* owner = h->transforms[e];
        if (owner == nullptr || owner->GetHierarchyNoSync() != h)
            continue;
        const TransformTRS& trs = h->localTransforms[e];
        owner->SetSerializedLocalValues(trs.position, trs.rotation, trs.scale);
        owner->SetTransformAccessInternal(nullptr, 0);
    }
    DestroyTransformHierarchy(h);
}
