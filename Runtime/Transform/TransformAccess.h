#pragma once
// The small types every user of the transform hierarchy needs, kept apart so that
// renderers, physics and the dispatch callbacks include no more than this.

#include <cstdint>

struct TransformHierarchy;
class Transform;

// Where a transform's live values are: its hierarchy block and its entry in it. The form
// in which transforms go to jobs and to the change systems.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;

    bool operator==(const TransformAccess& other) const { return hierarchy == other.hierarchy && index == other.index; }
    bool operator!=(const TransformAccess& other) const { return !(*this == other); }
};

// Classification of a local scale, and of the combined scale of an entry and its
// ancestors (Transform::GetTransformType).
enum TransformType : int32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4,
};

// Change kinds of the value-change dispatch (bit i of a kind mask names kind i).
enum TransformChangeKind : int32_t
{
    kTransformChangePosition = 0,
    kTransformChangeRotation = 1,
    kTransformChangeScale = 2,
    kTransformChangeReserved = 3, // marked by other subsystems through the extra-systems setters
    kTransformChangeParent = 4,
    kTransformChangeSiblingOrder = 5,
    kTransformChangeAnimation = 6, // marked by animation through the extra-systems setters
    kTransformChangeLocalValues = 7, // the entry's own local values were written
    kTransformChangeUnassigned = 8,
    kTransformChangeKindCount = 9,
};

// Kinds of the hierarchy (structural) dispatch; a system registers the OR of those it wants.
enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyChangeAccessMoved = 1, // the (hierarchy, index) pairs changed
    kHierarchyChangeChildren = 2, // a child was added, removed or reordered
    kHierarchyChangeParent = 4,
    kHierarchyChangeDestroyed = 8,
    kHierarchyChangeReplaced = 16, // the transform component was replaced by another one
};
