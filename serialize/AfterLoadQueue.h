#pragma once
// AfterLoadQueue: objects waiting for Object::OnAfterLoad, finished bucket by bucket so
// that whatever others depend on is ready first (managers, game objects, transforms,
// textures, shaders and materials before the components that use them; script behaviours
// last, in script execution order).
//
// 21 buckets, first match wins:
//   the exact classes GameObject 1, Shader 4, Material 5, TerrainData 6, Canvas 8,
//   Grid 9, Tilemap 10, Rigidbody and Rigidbody2D 11, CompositeCollider2D 12,
//   ParticleSystemForceField and WindZone 14, ParticleSystem 15, Animator 17,
//   SortingGroup 18;
//   then transform-derived classes 2; classes that host a script instance 20;
//   Collider- and Collider2D-derived 13; other components 16; GameManager-derived 0;
//   Texture-derived 3; every other object 7.
// Within a bucket objects are finished in the order they were added; bucket 20 is sorted
// by script execution order first (ascending; equal orders: larger instance id first).
// An object destroyed while it waits (its id no longer in the instance-id map) is skipped.
//
// Serialization knows no transforms: building the hierarchies of loaded transforms goes
// through AfterLoadHierarchyBuilder, which the transform module installs.
//
// Main thread; the queue is a local of whoever loads or activates.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Utilities/dynamic_array.h"

class AfterLoadQueue
{
public:
    static constexpr int32_t kBucketCount = 21;
    static constexpr int32_t kTransformBucket = 2;
    static constexpr int32_t kScriptBucket = 20;

    struct Entry
    {
        Object* object;
        int32_t instanceID;
        const RTTI* type;
    };

    // Every bucket allocates under label.
    explicit AfterLoadQueue(MemLabelId label);
    AfterLoadQueue(const AfterLoadQueue&) = delete;
    AfterLoadQueue& operator=(const AfterLoadQueue&) = delete;

    // Room for count entries in every bucket.
    void reserve(size_t count);
    // Appends to the bucket of the object's class.
    void Add(Object& object);
    // Sorts the script bucket, then calls OnAfterLoad (mode) on every entry whose object
    // still exists, bucket 0 to 20. Entries added meanwhile are finished too when their
    // bucket is still to come or is the current one.
    void PerformOnAfterLoad(AfterLoadMode mode);

    // Loaded objects: under the object lock, gives every queued object its class's type
    // index and enters it in the instance-id map (it was produced unregistered).
    void RegisterAll();
    // Loaded objects: bucket 0 to 20, each sorted by instance id ascending (so objects of
    // one file finish in file order; bucket 20 by script execution order first), OnAfterLoad
    // (mode) on every entry still live. With
    // mode 3 the active-in-hierarchy cache of every queued game object is first marked
    // unknown; game objects finish with messages to scripts restricted (4).
    void AwakeAll(AfterLoadMode mode);
    // Hands the transform bucket to the installed AfterLoadHierarchyBuilder: every queued
    // transform without a hierarchy block gets the block of its whole tree (built from its
    // root), so that finishing reads complete trees. Without a builder nothing happens.
    void BuildMissingTransformHierarchies();

    size_t size() const;
    bool empty() const { return size() == 0; }
    const dynamic_array<Entry>& GetBucket(int32_t bucket) const { return m_Buckets[bucket]; }

    // The bucket of a class (the registry must have numbered the classes).
    static int32_t GetBucketIndex(const RTTI& type);

private:
    void SortScriptBucket();

    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// Builds the hierarchy blocks that loaded transforms still lack. The transform module
// installs the real builder when its class is initialised; the default one builds nothing.
class AfterLoadHierarchyBuilder
{
public:
    virtual ~AfterLoadHierarchyBuilder() = default;
    // entries: the queue's transform bucket. Every entry whose object is still live and has
    // no hierarchy gets the one of its whole tree.
    virtual void BuildMissingHierarchies(const dynamic_array<AfterLoadQueue::Entry>& entries) {}
};

// The installed builder; the default one when none is.
AfterLoadHierarchyBuilder& GetAfterLoadHierarchyBuilder();
// Installs a builder (null: the default) and returns the one it replaces. Not owned.
AfterLoadHierarchyBuilder& SetAfterLoadHierarchyBuilder(AfterLoadHierarchyBuilder* builder);

// OnAfterLoad (mode) of one object, with the thread's loading context of script-field
// transfers saved, cleared for the call and restored afterwards.
void AwakeObject(Object& object, AfterLoadMode mode);

// Script execution order of a script-hosting object (instance id, class) -> order. The
// scripting layer installs its lookup; without one every order is 0. Returns the previous
// function; null restores the default.
typedef int32_t (*ScriptExecutionOrderFunction)(int32_t instanceID, const RTTI& type);
ScriptExecutionOrderFunction SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
int32_t GetScriptExecutionOrder(int32_t instanceID, const RTTI& type);

// The attribute kind of classes that host a script instance: a class lists it among its
// class attributes (any value) to be finished with the script behaviours and to have its
// twin bound to the same script when cloned. MonoBehaviour and its subclasses count as
// script hosts with or without it.
const RTTI& GetScriptHostAttributeIdentity();
const RuntimeTypeAttributeKind& GetScriptHostAttributeKind();
bool IsScriptHostType(const RTTI& type);
