#pragma once
// What the skinned mesh renderer manager reads and calls of the skinned renderer, its
// mesh and the renderer module. The renderer classes implement ISkinnedMeshRenderer; the
// renderer module installs ISkinnedRendererModule (the default one finds no renderers,
// skins nothing and keeps the legacy clamp off).
//
// Threads: the manager's jobs call the const queries, GetTransformInfo,
// SwapSkinnedVertexBuffers and WriteSceneBounds for renderers of their own hierarchies
// only; everything else runs on the main thread.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform;

// The renderer's transform information as the manager leaves it.
struct SkinnedTransformInfo
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    int32_t transformType = 0;
    AABB worldAABB;
    AABB localAABB;
    int32_t frameStamp = -1; // frame of the last update; -1 never updated
};

class ISkinnedMeshRenderer
{
public:
    virtual ~ISkinnedMeshRenderer() = default;

    // ---- registration: the manager's slot (-1 while not registered)
    virtual int32_t GetSkinnedSlot() const = 0;
    virtual void SetSkinnedSlot(int32_t slot) = 0;

    // ---- serialized state
    virtual const dynamic_array<PPtr<Transform>>& GetBones() const = 0;
    // m_RootBone resolved; null when it is not set.
    virtual Transform* GetRootBoneTransform() const = 0;
    // The renderer's own Transform.
    virtual Transform& GetRendererTransform() const = 0;
    virtual bool GetUpdateWhenOffscreen() const = 0;
    virtual bool GetSkinnedMotionVectors() const = 0;
    virtual AABB GetLocalAABB() const = 0; // m_AABB
    // The renderer's own "do not prepare" mark.
    virtual bool IsExcludedFromPreparation() const = 0;

    // ---- mesh and cloth
    virtual bool HasMesh() const = 0;
    virtual bool HasCloth() const = 0;
    virtual int32_t GetBindposeCount() const = 0;
    // The mesh's bone weights per vertex (0: not skinned).
    virtual int32_t GetMeshBonesPerVertex() const = 0;
    // The bone-weight count in use (quality setting limited by the mesh).
    virtual int32_t GetBonesPerVertexInUse() const = 0;
    // The mesh's per-bone {minimum, maximum} boxes when there is exactly one per bone,
    // else null.
    virtual const MinMaxAABB* GetBoneBounds(int32_t boneCount) const = 0;

    // ---- transform information and buffers
    virtual SkinnedTransformInfo& GetTransformInfo() = 0;
    // Node of the renderer in the scene's bounds array, -1 without one.
    virtual int32_t GetBoundsNodeIndex() const = 0;
    virtual void SwapSkinnedVertexBuffers() = 0;
    // The renderer's own full update of its transform information (main thread).
    virtual void UpdateTransformInfo() = 0;
    // The cloth update of the renderer (main thread).
    virtual void UpdateCloth() = 0;
};

class ISkinnedRendererModule
{
public:
    virtual ~ISkinnedRendererModule() = default;
    // The skinned renderer on the transform's game object, or null.
    virtual ISkinnedMeshRenderer* FindSkinnedRenderer(Transform& transform) const = 0;
    // The player setting "legacyClampBlendShapeWeights".
    virtual bool GetLegacyClampBlendShapeWeights() const = 0;
    // The frame number the update stamps on renderers.
    virtual int32_t GetFrameCount() const = 0;
    // Writes the six floats of one element of the scene's bounds array (any thread; each
    // job writes only the elements of its own renderers).
    virtual void WriteSceneBounds(int32_t nodeIndex, const AABB& worldBounds) = 0;
    // Has the animation module write the count skin matrices of an animator-driven
    // renderer (one without bone transforms) into out (16-byte aligned); false when no
    // request could be made.
    virtual bool RequestAnimatorSkinMatrices(ISkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count) = 0;
    // Skins the listed renderers (withoutCloth: the list holds no cloth renderers).
    virtual void SkinRenderers(ISkinnedMeshRenderer* const* renderers, int32_t count, bool withoutCloth) = 0;
};

ISkinnedRendererModule& GetSkinnedRendererModule();
// Installs a module (not owned); null restores the one that does nothing.
void SetSkinnedRendererModule(ISkinnedRendererModule* module);
