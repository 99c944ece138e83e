#pragma once
// Deep copies of objects ("instantiation"). Cloning a game object, or any component of one,
// copies the game object with its whole transform subtree: every game object, every
// component and the transform entries. Any other object (an asset, a component without a
// game object) is copied alone. References between copied objects are redirected to the
// copies ("twins"); references to anything else keep naming the sources.
//
// The copy runs in three steps: the twins are created empty (transforms and game objects get
// their state by direct copy), every other twin gets its source's data through the binary
// transfers and has its references remapped, and only then are the twins finished
// (OnAfterLoad with kAfterLoadCreatedByCode, in the after-load queue's bucket order), so that
// each Awake sees a complete copy. The copy of a game object is named after its source with
// "(Clone)" appended.
//
// Main thread. The object lock is held while the twins are created.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Object;
class Transform;

// A copy of source as a new root (in the source's scene); null when nothing could be copied
// or the copy destroyed itself while waking up.
Object* CloneSingle(Object& source);
// A copy of source under parent (as its last child), at the source's world placement when
// keepWorldPlacement is set, else with its local values. The parent's tree is told (children
// changed) and its game object receives "OnTransformChildrenChanged". A persistent parent
// logs "Cannot instantiate objects with a parent which is persistent. New object will be
// created without a parent." and gives a root copy.
Object* CloneSingleWithParent(Object& source, Transform& parent, bool keepWorldPlacement);
// A root copy placed at the world position and rotation (a RectTransform's anchored position
// follows the placement).
Object* InstantiateSingle(Object& source, const Vector3f& position, const Quaternionf& rotation);
