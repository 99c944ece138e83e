#pragma once
// Transform: places a game object in space and in the scene tree. Its live local values
// are not kept here but in the TransformHierarchy block shared by its whole tree (see
// TransformHierarchy.h); the transform holds its access pair into that block, its tree
// links and a serialized copy of the local values, which is only in step with the block
// when pulled or pushed explicitly.
//
// This is the part of the class that the hierarchy storage and the change dispatch rely
// on: the fields in their final order, the access pair, the tree links as stored (no
// re-parenting rules), the serialized copy and the world-space queries. The component
// side (game object, messages, setters with change marking, re-parenting, sibling order,
// destruction order, scenes, serialization) is completed with the game-object model: the
// base class then becomes the component base, and the class gets its engine class
// registration, which picks up InitializeClass/CleanupClass below as its class hooks.
// Until then objects are made by hand: allocate under a label, construct, assign an id.

#include <cstdint>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformAccess.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform : public EditorExtension
{
public:
    Transform(MemLabelId label, CreationMode mode);

    // The Transform row of the engine class table.
    static const RTTI& GetTypeStatic();
    const RTTI& GetTypeDescriptor() const override;

    // When the transform still has a hierarchy, every entry of that hierarchy is reported to
    // the hierarchy systems as destroyed (kind 8), every owner loses its hierarchy pointer,
    // the back pointers are cleared and the block is destroyed. A transform that is not
    // the root of its block must have been detached before it is released.
    void ReleaseMainThreadResources() override;
    // Serialized rotation (0, 0, 0, 1), position (0, 0, 0), scale (1, 1, 1); the
    // hierarchy is not touched.
    void ResetToDefaults() override;

    // Class hooks: register (and unregister) the has-changed system with the change
    // dispatch, for every transform (type Transform and its subclasses), kinds 0, 1, 2.
    // Need the runtime types numbered. Repeated calls do nothing.
    static void InitializeClass();
    static void CleanupClass();
    static int32_t GetHasChangedSystem();

    // ---- access pair
    // Synchronises the hierarchy's job fence first.
    TransformAccess GetTransformAccess();
    // For callers that already hold the fence.
    TransformAccess GetTransformAccessNoSync() const { return m_TransformAccess; }
    TransformHierarchy* GetHierarchyNoSync() const { return m_TransformAccess.hierarchy; }
    // Written by the hierarchy operations only.
    void SetTransformAccessInternal(TransformHierarchy* hierarchy, uint32_t index) { m_TransformAccess = TransformAccess{hierarchy, index}; }
    // Synchronises the fence of the transform's hierarchy (nothing without one).
    void SyncHierarchyFence() const;

    // ---- tree links as stored
    Transform* GetParent() const { return m_Father; }
    size_t GetChildCount() const { return m_Children.size(); }
    // Null when index is out of range.
    Transform* GetChild(size_t index) const { return index < m_Children.size() ? m_Children[index] : nullptr; }
    // The root's owner of entry 0 of the hierarchy, or the top of the father chain.
    Transform* GetRoot() const;
    // 1 + the counts of all children, recursively.
    int32_t CountTransformsInTree() const;
    // Entry index of the last entry of the transform's subtree in chain order: follows the
    // last child down to a transform without children.
    int32_t GetLastSubtreeEntry() const;
    bool IsChildOf(const Transform& other) const;
    // Raw access for loading, cloning and the tree edits; these keep no invariant.
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    void SetFatherInternal(Transform* father) { m_Father = father; }

    // ---- serialized copy of the local values
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Entry -> fields.
    void PullLocalValues();
    // Fields -> entry (SetLocalTRS); marks nothing.
    void PushLocalValues();

    // ---- queries: each synchronises the fence; without a hierarchy the serialized local
    // values stand for the entry and the transform counts as a root.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Vector3f GetLossyScale() const;
    int32_t GetTransformType() const;

    // Lists the hierarchy in the change dispatch (for callers that marked through the
    // unlisted setters).
    void QueueChanges();

    // ---- the game object's components, as the interest of the change systems needs them
    // Appends the types of the components of this transform's game object (the transform
    // itself may be among them; transform-derived types are skipped by the callers).
    // Without a provider (no game-object model yet) nothing is appended.
    typedef void (*ComponentTypesProvider)(const Transform& transform, dynamic_array<const RTTI*>& out);
    static void SetComponentTypesProvider(ComponentTypesProvider provider);
    void GetGameObjectComponentTypes(dynamic_array<const RTTI*>& out) const;

protected:
    ~Transform() override;

private:
    TransformAccess m_TransformAccess; // hierarchy null while not in a hierarchy
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children; // sibling order, under the object's label
    Transform* m_Father; // null for a root
};
