#pragma once
// Transform: places a game object in space and in the scene tree. Its live local values
// are not kept here but in the TransformHierarchy block shared by its whole tree (see
// TransformHierarchy.h); the transform holds its access pair into that block, its tree
// links and a serialized copy of the local values, which is only in step with the block
// when pulled or pushed explicitly.
//
// Every game object has exactly one transform-derived component, at index 0 of its
// component list; through the transforms game objects form the scene tree. The class
// hooks install the tree links the game objects use (GameObjectTransformLinks) and the
// component-types provider of the change dispatch's interest.

#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformAccess.h"
#include "Runtime/Transform/TransformSceneRoots.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace UI
{
class RectTransform;
}

class Transform : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(Transform, Kelvo::Component)
public:
    Transform(MemLabelId label, CreationMode mode);

    // When the transform still has a hierarchy, every entry of that hierarchy is reported to
    // the hierarchy systems as destroyed (kind 8), every owner loses its hierarchy pointer,
    // the back pointers are cleared and the block is destroyed. A transform that is not
    // the root of its block must have been detached before it is released.
    void ReleaseMainThreadResources() override;
    // Builds the block of the whole tree when the transform has none; mode 0 pushes the
    // serialized values into the entry and marks them changed; a root outside any scene
    // joins the scene the scene manager names.
    void OnAfterLoad(AfterLoadMode mode) override;
    // After loading: non-finite serialized values become 0, the rotation is made a unit
    // quaternion (identity when nearly zero), the father lists this transform, and the
    // child list loses null entries, children of other parents and repeats (each repair
    // logged).
    void CheckConsistency() override;
    // Serialized rotation (0, 0, 0, 1), position (0, 0, 0), scale (1, 1, 1); the
    // hierarchy is not touched.
    void ResetToDefaults() override;

    // Class hooks: register (and unregister) the has-changed system with the change
    // dispatch, for every transform (type Transform and its subclasses), kinds 0, 1, 2;
    // install (and remove) the game objects' transform links and the component-types
    // provider. Need the runtime types numbered. Repeated calls do nothing more.
    static void InitializeClass();
    static void CleanupClass();
    static int32_t GetHasChangedSystem();
    // Used by the destruction service on the transform of a game object being destroyed:
    // the subtree is reported destroyed (kind 8), leaves its parent's children and its
    // entries return to the free chain (the parent's tree is told: kind 2 and
    // "OnTransformChildrenChanged"); without a parent the whole block goes. Afterwards
    // no transform of the subtree has a hierarchy.
    void RemoveFromParentForDestroy();
    // The whole subtree is destroyed together: it leaves its parent (or its scene), is
    // reported destroyed once and loses its block, and its transforms forget one another, so
    // that releasing them one by one afterwards touches no other transform and sends no
    // message. Main thread.
    void DetachSubtreeForDestroy();
    // Message handlers: the entry's interest follows the game object's components.
    void OnDidAddComponent(Kelvo::Component* component);
    void OnDidRemoveComponent(Kelvo::Component* component);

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

    // ---- scenes
    // The scene of its own root node when linked, else that of its root.
    Scene* GetScene() const;
    TransformRootNode& GetSceneRootNodeInternal() { return m_SceneRootNode; }
    const TransformRootNode& GetSceneRootNodeInternal() const { return m_SceneRootNode; }
    Scene* GetSceneInternal() const { return m_Scene; }
    void SetSceneInternal(Scene* scene) { m_Scene = scene; }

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

    // ---- more queries
    // The local rotation as angles in degrees, through the estimate-based conversion.
    Vector3f GetLocalEulerAngles(RotationOrder order = kOrderDefault) const;
    // Position in the parent's child list; 0 for a root.
    int32_t GetSiblingIndex() const;
    // Position of child in the child list, or the child count when absent.
    size_t FindChildSlot(const Transform& child) const;
    // Number of ancestors.
    int32_t GetDepth() const;
    // The child at index; out of range logs "Transform child out of bounds" (the script
    // binding raises it as an exception) and gives null.
    Transform* GetChildChecked(int32_t index) const;

    // ---- setters: each writes the entry and marks change kinds only when a value really
    // changed (exact comparison), then lists the hierarchy.
    // Own entry: kinds 7 and 0; descendants: 0.
    void SetLocalPosition(const Vector3f& position);
    // Normalised first (identity when the squared length is at most 1e-30). Own entry:
    // 7 and 1; descendants: 0 and 1.
    void SetLocalRotation(const Quaternionf& rotation);
    // Own entry: 7 and 2; descendants: 0, 1 and 2.
    void SetLocalScale(const Vector3f& scale);
    // Degrees, converted lane-wise for the rotation order; then as SetLocalRotation.
    void SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order = kOrderDefault);
    // World values, brought into the parent's space first.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    // Both in one walk; false (nothing marked) when neither changed.
    bool SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // Moves the transform so that its local point lands on the world target.
    void MoveLocalPointTo(const Vector3f& target, const Vector3f& localPoint);
    // Turns the forward axis towards the world target, up as near to worldUp as it goes.
    void LookAt(const Vector3f& target, const Vector3f& worldUp);
    // For systems that write in bulk: as above, but the caller lists the hierarchy
    // (QueueChanges).
    void SetPositionUnlisted(const Vector3f& position);
    void SetRotationUnlisted(const Quaternionf& rotation);
    // Marks as SetLocalPosition minus the given systems; does not list.
    void SetLocalPositionExcluding(const Vector3f& position, uint64_t systems);
    // Mark as the plain setters plus the given systems (own entry and descendants); do not
    // list.
    void SetLocalPositionWithSystems(const Vector3f& position, uint64_t systems);
    void SetLocalRotationWithSystems(const Quaternionf& rotation, uint64_t systems);
    void SetLocalScaleWithSystems(const Vector3f& scale, uint64_t systems);

    // ---- tree edits
    // Moves the transform (with its subtree) under parent, or makes it a root (null).
    // True at once when parent is the current one; false (logged) while the object, its
    // current or its new parent is being destroyed or (de)activated; false silently when
    // parent is the transform itself or one of its descendants. worldPositionStays keeps
    // the world placement; otherwise the local values stay.
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    // Moves the transform in its parent's child list; an index outside the list (negative
    // ones too) means last. Nothing for a root or when it is there already.
    void SetSiblingIndex(int32_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(2147483647); }
    // SendMessage to this transform's game object, then to every child's, depth first.
    void BroadcastMessageToSubtree(const MessageIdentifier& message, MessageData& data);
    // Pulls the block's values into every owner of the tree and destroys the block (used
    // when the game object replaces or merges its transform).
    void ReleaseHierarchy();
    // The names of the transform and its ancestors up to, not including, ancestor (up to
    // the root when ancestor is not on the chain), root-most first, joined by "/"; empty
    // when ancestor is the transform itself.
    core::string GetTransformPath(const Transform* ancestor) const;
    // A hook for transform-derived classes whose derived values depend on the local ones.
    virtual void ResetDerivedValues() {}
    // The RectTransform this is, or null: re-parenting, folding and cloning place those
    // by their rectangle too.
    virtual UI::RectTransform* AsRectTransform() { return nullptr; }
    virtual const UI::RectTransform* AsRectTransform() const { return nullptr; }

    // ---- the game object's components, as the interest of the change systems needs them
    // Appends the types of the components of this transform's game object (the transform
    // itself may be among them; transform-derived types are skipped by the callers).
    // Without a provider nothing is appended; the class hook installs one that reads the
    // game object's component list.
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
    TransformRootNode m_SceneRootNode; // linked only for roots of a scene
    Scene* m_Scene; // meaningful on roots only
};

// The transform a path of game-object names leads to from `transform`: components
// separated by "/", ".." for the parent, a leading "/" for the scene roots (active game
// objects only, then active children only). An empty path is the transform itself. Null
// when nothing matches or the search nests deeper than 2000 levels. activeOnly limits the
// first level to children whose game objects are active in the hierarchy.
Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly);
// The transform of the first active game object (the tagged ones first, then the untagged
// ones) whose name is the first component of `path` and, with rootsOnly, that is a root; the
// rest of the path is matched among its children as above. Null for an empty path.
Transform* FindActiveTransformWithPath(const char* path, bool rootsOnly);
