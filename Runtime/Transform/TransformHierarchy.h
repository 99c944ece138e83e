#pragma once
// TransformHierarchy: the shared storage of one transform tree. The transforms of a root
// and all its descendants keep their local position, rotation and scale here, in one
// memory block, together with each entry's parent index, subtree size and change-tracking
// masks. A Transform reaches its entry through its TransformAccess (hierarchy, index).
//
// The used entries, followed from entry 0 (the root) through nextIndices, list the tree in
// depth-first pre-order, children in their parent's child order; so the subtree of an entry
// is the run of deepChildCount entries starting at it. The free entries form a second
// chain starting at firstFree.
//
// Threads: only the main thread changes the structure (entries, chains, parent indices).
// Jobs may read and write entry values while the hierarchy's fence holds their job; every
// main-thread accessor synchronises the fence first. Nothing here is locked.
//
// The functions below are the low-level entry operations that parenting, cloning and the
// change dispatch are built from; they trust their indices (callers keep the invariants).

#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Transform/TransformAccess.h"

// One entry's local values. The fourth lanes of position and scale are not used.
struct alignas(16) TransformTRS
{
    Vector3f position;
    float positionUnused;
    Quaternionf rotation;
    Vector3f scale;
    float scaleUnused;
};
static_assert(sizeof(TransformTRS) == 48, "TransformTRS is three four-float lanes");

struct TransformHierarchy
{
    JobFence fence; // the last job scheduled on this hierarchy
    uint32_t capacity; // entries in every per-entry array
    int32_t firstFree; // head of the free chain; -1 when every entry is used
    TransformTRS* localTransforms;
    int32_t* parentIndices; // -1 for the root entry
    int32_t* deepChildCount; // entries in the entry's subtree, itself included
    Transform** transforms; // the owner of each entry
    int32_t changeListIndex; // position in the change dispatch's list; -1 unlisted, -2 while a collection compacts it
    uint64_t combinedChanged; // OR of all changedMasks
    uint64_t localChangeSystems; // cached system mask of change kind 7
    uint64_t positionSystems; // cached system mask of change kind 0
    uint64_t rotationSystems; // cached system mask of change kind 1
    uint64_t scaleSystems; // cached system mask of change kind 2
    uint64_t* changedMasks; // per entry: systems with an unread change
    uint64_t* interestMasks; // per entry: systems interested in the entry
    uint64_t combinedInterest; // OR of all interestMasks (bits are only added)
    uint32_t* hierarchyInterest; // per entry: hierarchy-change systems interested in it
    int32_t* transformTypes; // per entry: TransformType flags of its own local scale
    int32_t* nextIndices; // next entry of the chain the entry is in; -1 at the end
    int32_t* prevIndices; // previous entry of that chain; -1 at the head
    MemLabelId label; // the block's memory label
};

// A run of entries linked first..last (first == last for a single entry).
struct TransformEntryRange
{
    int32_t first;
    int32_t last;
};

// ---- block management

// One allocation for the header and every array; all entries free (chain 0, 1, ...,
// capacity - 1), fence clear, unlisted, no changes or interest, the four cached kind masks
// taken from the change dispatch. Null (logged) for capacity 0 or when memory runs out.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label);
// Null does nothing. Synchronises the fence, removes the hierarchy from the change
// dispatch's list and frees the block. The owners are not touched.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

// ---- entry chains

// On a fresh block: takes entries 0..last out of the free chain.
void ClaimFirstEntries(TransformHierarchy& hierarchy, int32_t last);
// Unlinks the run first..last from its chain (the run never starts at the root).
void UnlinkRange(TransformHierarchy& hierarchy, int32_t first, int32_t last);
// Pushes an unlinked run onto the free chain.
void FreeRange(TransformHierarchy& hierarchy, int32_t first, int32_t last);
// Links an unlinked run after position.
void InsertRangeAfter(TransformHierarchy& hierarchy, int32_t position, int32_t first, int32_t last);
// Adds delta to the subtree size of index and of every ancestor.
void AddToDeepChildCounts(TransformHierarchy& hierarchy, int32_t index, int32_t delta);
// The last entry of the subtree run that starts at index.
int32_t GetLastEntryOfSubtree(const TransformHierarchy& hierarchy, int32_t index);
// Entries on the free chain.
uint32_t CountFreeEntries(const TransformHierarchy& hierarchy);
// Entries in use: the root's subtree size (0 while entry 0 is free).
uint32_t CountUsedEntries(const TransformHierarchy& hierarchy);

// Copies the subtree run that starts at source entry `first` (deepChildCount[first]
// entries, chain order) into the destination's free entries, taken from the head of its
// free chain in order: local values, type, subtree size and owner. Masks: interest = the
// source's, changed = interest AND (extraChanged OR the source's changed bits), hierarchy
// interest = the source's; with `fresh` (entries for clones) the interest is first ANDed
// with keepMask and the hierarchy interest with keepHierarchyMask. The destination's
// combined masks take the new bits. The copied run is left unlinked (last next = -1) and
// the free chain starts after it. Parent indices are not written (RebindRange does).
// {-1, -1} (logged, nothing copied) when the destination has too few free entries.
TransformEntryRange CopyRange(const TransformHierarchy& source, int32_t first, TransformHierarchy& destination,
    uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool fresh);
// The same into a newly created destination: the run lands in entries 0..n-1.
TransformEntryRange CopyIntoFresh(const TransformHierarchy& source, int32_t first, TransformHierarchy& destination,
    uint64_t keepMask, uint64_t extraChanged, uint32_t keepHierarchyMask, bool fresh);

// For the subtree run starting at index: each owner gets (hierarchy, entry) as its access
// pair and the entry's parent index becomes its father's entry (-1 for entry 0).
void RebindRange(TransformHierarchy& hierarchy, int32_t index);
// For clones built entry for entry from a source tree, whose parent indices are written:
// walks the subtree run from index; each owner gets its access pair, its father (the
// owner of its parent entry, null at -1) and a child list as long as its source's, filled
// in the source's order with the owners of the mapped entries. sourceTransforms is indexed
// by destination entry, indexMap by source entry.
void RebindClonedRange(TransformHierarchy& hierarchy, Transform* const* sourceTransforms, const int32_t* indexMap, int32_t index);

// Stores the three local values and reclassifies the scale; marks nothing.
void SetLocalTRS(TransformHierarchy& hierarchy, int32_t index, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

// ---- change marking (main thread, or a job holding the hierarchy's fence)

// changedMasks[index] |= selfSystems AND its interest, and the same with descendantSystems
// on every descendant; combinedChanged takes the bits. Does not list the hierarchy (the
// caller queues it with TransformChangeDispatch::QueueHierarchy).
void MarkTransformChanges(TransformHierarchy& hierarchy, int32_t index, uint64_t selfSystems, uint64_t descendantSystems);

// ---- scale classification

// TransformType flags of one scale vector: 6 for an odd number of negative components
// (sign bits, so -0 counts), else 2 when the components differ by more than 1e-4, else 1
// when all differ from 1 by more than 1e-4, else 0.
int32_t ComputeTransformType(const Vector3f& scale);
// Combines an entry's flags with one ancestor's: flags 1 and 2 are ORed in, flag 4 XORed.
inline int32_t CombineTransformTypeWithAncestor(int32_t flags, int32_t ancestorFlags)
{
    return (flags | (ancestorFlags & (kUniformScaleTransform | kNonUniformScaleTransform))) ^ (ancestorFlags & kOddNegativeScaleTransform);
}

// ---- whole-block operations on a tree of Transform objects (main thread)

// Growth rule for moving n more entries into the hierarchy of `transform`: when capacity <
// n + used entries the block is replaced by one of capacity 2 x (n + used). False (logged)
// when the transform has no hierarchy or memory runs out.
bool EnsureHierarchyCapacity(Transform& transform, uint32_t additionalEntries);
// Replaces the block of the transform's tree by one of newCapacity entries (nothing when
// it has that capacity already): the tree is copied, every transform rebound, the old
// block destroyed, the new one listed when it has changes and every transform reported
// to the hierarchy systems as moved (kind 1). False (logged) when newCapacity is below
// the used entries, the transform has no hierarchy or memory runs out.
bool SetHierarchyCapacity(Transform& transform, uint32_t newCapacity);
// Builds a block for the whole tree of `root` (which has no block yet) with exactly as many
// entries as transforms, in depth-first child order. A transform that had a block keeps its
// entry (values, type, masks); the others get their serialized local values, the
// has-changed system as change and interest, and their interest from their components. The
// new block is listed; old blocks whose owners all moved are destroyed; every entry is
// reported as moved (kind 1). Returns the block, or null (logged) when memory runs out.
TransformHierarchy* BuildTransformHierarchy(Transform& root);
// Copies every used entry's local values into its owner's serialized fields, clears the
// owners' hierarchy pointers and destroys the block. Null does nothing.
void ReleaseTransformHierarchy(TransformHierarchy* hierarchy);
