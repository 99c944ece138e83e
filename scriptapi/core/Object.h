#pragma once
// KelvoEngine.Object: the script base class of everything with a native engine object behind
// it (game objects, components, scriptable objects, assets). The script object holds the
// native pointer in its first field, `m_CachedPtr` at +16, which the engine clears when it
// destroys the native object; from then on the object compares equal to null, its bool test
// is false and every forwarding member raises the null-reference exception in the native.
// The equality operators and the bool test read `m_CachedPtr` only (the runtime's alive test
// for classes flagged as engine objects): scripts test objects against null every frame.
//
// Also here: KelvoEngine.ScriptableObject (an engine object outside any game object, made by
// type) and KelvoEngine.NoAllocHelpers (list helpers). Main thread only.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class Transform;
// The maths value types (engine layout: three and four floats); only their addresses cross here.
struct Vector3;
struct Quaternion;

// Flags the engine keeps per object; crosses the boundary as a 32-bit integer.
enum class HideFlags : int32_t
{
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61,
};

class Object : public System::Object
{
    KELVO_CLASS(Object, System::Object)
public:
    // ---- identity
    // The engine's instance id, 0 once the native object is gone (no native call then);
    // the id's offset inside the native object is asked once per process.
    int32_t GetInstanceID();
    // GetHashCode stays the runtime's identity hash of the script object, not the instance id.
    // False for a non-engine argument; else CompareObjects of this and the argument.
    bool Equals(const managed::Ref<System::Object>& other) override;
    // Both null: true; one null: true when the other's native object is gone; else identity.
    static bool CompareObjects(System::Object* a, System::Object* b);
    // `m_CachedPtr` is set; raises the null-reference exception for a null reference.
    static bool IsNativeObjectAlive(Object* object);
    void* GetCachedPtr() const { return m_CachedPtr; }
    // "null" for a missing native object, else "<name> (<type name>)".
    managed::Ref<System::String> ToString() override;

    // ---- name and flags (the null-reference exception for a destroyed object)
    managed::Ref<System::String> get_name();
    void set_name(const managed::Ref<System::String>& value);
    HideFlags get_hideFlags();
    void set_hideFlags(HideFlags value);

    // ---- cloning
    // ArgumentException for a null source; KelvoException when the clone is gone on return.
    static managed::Ref<Object> Instantiate(const managed::Ref<Object>& original);
    // A null or destroyed parent gives the plain clone; `instantiateInWorldSpace` keeps the
    // clone's world placement, else its local one under the parent.
    static managed::Ref<Object> Instantiate(const managed::Ref<Object>& original, const managed::Ref<Transform>& parent,
        bool instantiateInWorldSpace = false);
    // A root clone at the world position and rotation; ArgumentException for a null source
    // and for a scriptable object (which has no place in the world).
    static managed::Ref<Object> Instantiate(const managed::Ref<Object>& original, const Vector3& position, const Quaternion& rotation);
    // The generic form: the clone cast to T (InvalidCastException for another class).
    template<class T>
    static managed::Ref<T> Instantiate(const managed::Ref<T>& original)
    {
        return managed::Cast<T>(Instantiate(managed::Ref<Object>(original)));
    }
    // ArgumentException with the message for a null reference (a destroyed object passes).
    static void CheckNullArgument(const managed::Ref<System::Object>& argument, const char* message);

    // ---- destruction
    // Null or destroyed: nothing. A delay of 0 or less disables the behaviours at once and
    // destroys at the end of the frame; a positive delay postpones the destruction.
    static void Destroy(const managed::Ref<Object>& object, float delay = 0.0f);
    static void DestroyImmediate(const managed::Ref<Object>& object, bool allowDestroyingAssets = false);
    // Root game objects (or components on them) survive scene loads; others are refused with
    // the engine's warning.
    static void DontDestroyOnLoad(const managed::Ref<Object>& target);

    // ---- search
    // A new array of the loaded objects of the type; null (and an error) for a type that is
    // no engine object class.
    static managed::Ref<managed::Array<managed::Ref<Object>>> FindObjectsOfType(const managed::Ref<System::Type>& type);
    // The first element, or null.
    static managed::Ref<Object> FindObjectOfType(const managed::Ref<System::Type>& type);
    static managed::Ref<Object> FindObjectFromInstanceID(int32_t instanceID);

    void* m_CachedPtr = nullptr; // the native engine object; null when never bound or destroyed
};

// Script classes derive from it to hold data and logic outside the scene.
class ScriptableObject : public Object
{
    KELVO_CLASS(ScriptableObject, Object)
public:
    // A script object made with `new` binds a native object here (with a warning).
    void Ctor();
    // A new scriptable object of the script class; null when the type is no script class.
    static managed::Ref<ScriptableObject> CreateInstance(const managed::Ref<System::Type>& type);
    template<class T>
    static managed::Ref<T> CreateInstance()
    {
        return managed::Cast<T>(CreateInstance(managed::TypeOf<T>()));
    }
};

// Hands the engine a list's storage without copying.
class NoAllocHelpers : public System::Object
{
    KELVO_CLASS(NoAllocHelpers, System::Object)
public:
    // The list's backing array itself (its length is the capacity); null for a null list.
    static managed::Ref<System::Object> ExtractArrayFromList(const managed::Ref<System::Object>& list);
    // The array's length, 0 for null.
    static int32_t SafeLength(const managed::Ref<System::Object>& array);
};
}
