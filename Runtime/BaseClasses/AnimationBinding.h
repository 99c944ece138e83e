#pragma once
// What the core asks of the animation module for properties that classes animate
// themselves: the module's interface (IAnimation), the interface of a custom property
// binding (IAnimationBinding) and a small table of float properties (GenericPropertyBindingT)
// that implements it for classes with a handful of animatable floats.
//
// A class registers its binding with the module under a binding kind at class
// initialisation; curves of that class whose binding kind matches then go through it. Paths
// are looked up by their CRC-32, the way the module stores curve attributes.
//
// Main thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/CoreString.h"

class GameObject;
class Object;
class Transform;
struct JobFence;
struct Matrix4x4f;
struct RTTI;

// What a skinned renderer hands the animation module's skin-matrix job: out[i] = the inverse
// of the root's world matrix x the skeleton pose of boneIndices[i] x bindPoses[i].
struct SkinMatrixJobRequest
{
    Object* animator = nullptr;
    const uint16_t* boneIndices = nullptr; // one skeleton index per bone
    int32_t boneCount = 0;
    uint16_t rootIndex = 0; // skeleton index of the renderer's root
    const Matrix4x4f* bindPoses = nullptr;
    Transform* root = nullptr; // the root bone's transform
    Matrix4x4f* output = nullptr; // boneCount matrices, 16-byte aligned
};

// A curve attribute as the animation module names it.
struct GenericBinding
{
    uint32_t attribute = 0; // CRC-32 of the property path
    bool isObjectReferenceCurve = false;
};

// A curve bound to one property of one object.
struct BoundCurve
{
    Object* targetObject = nullptr;
    int32_t customBindingIndex = -1; // the property's index in its binding
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetObjectReferenceValue(const BoundCurve& bound) const = 0;
    // True when the path names a property of the binding.
    virtual bool GenerateBinding(const core::string& path, bool isObjectReferenceCurve, GenericBinding& out) const = 0;
    // The property's index for the attribute, or -1.
    virtual int32_t BindCurve(const GenericBinding& binding, BoundCurve& bound) const = 0;
    virtual core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const = 0;
    virtual core::string CurveAttributeToSerializedPath(const BoundCurve& bound) const = 0;
};

// The animation module; GetIAnimation answers null while it is not present.
class IAnimation
{
public:
    virtual ~IAnimation() = default;
    // Curves of `type` whose binding kind is bindingKind go through binding (not owned).
    virtual void RegisterIAnimationBinding(const RTTI& type, int32_t bindingKind, IAnimationBinding* binding) = 0;
    virtual void UnregisterIAnimationBinding(const RTTI& type, int32_t bindingKind) {}

    // ---- skinned meshes (the defaults: no animator, nothing mapped, no job)
    // The Animator component of exactly this game object, or null.
    virtual Object* GetAnimatorOf(GameObject& gameObject) { return nullptr; }
    // The skeleton index of a bone name hash in the animator's avatar; false when absent.
    virtual bool GetSkeletonIndexOfHash(Object& animator, uint32_t nameHash, uint16_t& index) { return false; }
    // One skeleton index per hash; false when any is missing.
    virtual bool MapBoneHashesToSkeleton(Object& animator, const uint32_t* hashes, int32_t count, uint16_t* indices)
    {
        return false;
    }
    // The slot holding the fence of the animator's pose job (null: none).
    virtual JobFence* GetAnimatorJobFence(Object& animator) { return nullptr; }
    // Schedules the skin-matrix job after dependsOn; its fence goes to fence. False when the
    // module offers no such job.
    virtual bool ScheduleSkinMatrixJob(const SkinMatrixJobRequest& request, const JobFence& dependsOn, JobFence& fence)
    {
        return false;
    }
};

// Up to Capacity float properties, each a path with a getter and a setter on the bound object.
template<int Capacity>
class GenericPropertyBindingT : public IAnimationBinding
{
public:
    typedef float (*Getter)(Object& target);
    typedef void (*Setter)(Object& target, float value);

    // Appends a property (kind is kept for the module; only 0, a float, is used here). False
    // when the table is full.
    bool Register(const char* path, const char* typeName, Getter getter, Setter setter, int32_t kind)
    {
        if (m_Count >= Capacity)
            return false;
        m_Properties[m_Count++] = Property{ComputeCRC32(path, std::strlen(path)), typeName, getter, setter, kind};
        return true;
    }
    int32_t GetPropertyCount() const { return m_Count; }
    // The index of the property with that path hash, or -1.
    int32_t Find(uint32_t pathHash) const
    {
        for (int32_t i = 0; i < m_Count; ++i)
        {
            if (m_Properties[i].pathHash == pathHash)
                return i;
        }
        return -1;
    }
    uint32_t GetPathHash(int32_t index) const { return m_Properties[index].pathHash; }

    float GetFloatValue(const BoundCurve& bound) const override
    {
        return IsBound(bound) ? m_Properties[bound.customBindingIndex].getter(*bound.targetObject) : 0.0f;
    }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        if (IsBound(bound))
            m_Properties[bound.customBindingIndex].setter(*bound.targetObject, value);
    }
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& path, bool isObjectReferenceCurve, GenericBinding& out) const override
    {
        const uint32_t hash = ComputeCRC32(path.c_str(), path.size());
        if (isObjectReferenceCurve || Find(hash) < 0)
            return false;
        out.attribute = hash;
        out.isObjectReferenceCurve = false;
        return true;
    }
    int32_t BindCurve(const GenericBinding& binding, BoundCurve& bound) const override
    {
        bound.customBindingIndex = binding.isObjectReferenceCurve ? -1 : Find(binding.attribute);
        return bound.customBindingIndex;
    }
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const BoundCurve&) const override { return core::string(); }

private:
    struct Property
    {
        uint32_t pathHash;
        const char* typeName;
        Getter getter;
        Setter setter;
        int32_t kind;
    };

    bool IsBound(const BoundCurve& bound) const
    {
        return bound.targetObject != nullptr && bound.customBindingIndex >= 0 && bound.customBindingIndex < m_Count;
    }

    Property m_Properties[Capacity] = {};
    int32_t m_Count = 0;
};
