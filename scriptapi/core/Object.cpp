#include "scriptapi/core/Object.h"

#include <cstring>
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Transform.h" // Instantiate takes a parent transform

namespace KelvoEngine
{
namespace ObjectScript
{
// The byte offset of the instance id inside the native object; -1 until the engine was asked.
struct Statics
{
    int32_t offsetOfInstanceIDInNativeObject = -1;
};
managed::Static<Statics> s_Object;

constexpr const char* kNullSourceMessage = "The Object you want to instantiate is null.";
constexpr const char* kScriptableObjectPlacedMessage = "Cannot instantiate a ScriptableObject with a position and rotation";
constexpr const char* kCloneDestroyedMessage = "Instantiate failed because the clone was destroyed during creation. This can happen if DestroyImmediate is called in MonoBehaviour.Awake.";

managed::Ref<Object> CheckClone(managed::Ref<Object> clone)
{
    if (clone == nullptr)
        managed::Raise<KelvoException>(managed::Str(kCloneDestroyedMessage));
    return clone;
}
}

int32_t Object::GetInstanceID()
{
    if (m_CachedPtr == nullptr)
        return 0;
    int32_t& offset = ObjectScript::s_Object->offsetOfInstanceIDInNativeObject;
    if (offset == -1)
        offset = KELVO_ICALL(int32_t(), "KelvoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()")();
    int32_t id;
    std::memcpy(&id, static_cast<const char*>(m_CachedPtr) + offset, sizeof(id));
    return id;
}

bool Object::CompareObjects(System::Object* a, System::Object* b)
{
    if (a == nullptr && b == nullptr)
        return true;
    if (b == nullptr)
        return !System::IsAlive(a);
    if (a == nullptr)
        return !System::IsAlive(b);
    return a == b;
}

bool Object::Equals(const managed::Ref<System::Object>& other)
{
    System::Object* candidate = managed::Is<Object>(other.Get()) ? other.Get() : nullptr;
    if (other.Get() != nullptr && candidate == nullptr)
        return false;
    return CompareObjects(this, candidate);
}

bool Object::IsNativeObjectAlive(Object* object)
{
    if (object == nullptr)
        managed::Raise<System::NullReferenceException>();
    return object->m_CachedPtr != nullptr;
}

managed::Ref<System::String> Object::ToString()
{
    return KELVO_ICALL(managed::Ref<System::String>(Object*), "KelvoEngine.Object::ToString(KelvoEngine.Object)")(this);
}

managed::Ref<System::String> Object::get_name()
{
    return KELVO_ICALL(managed::Ref<System::String>(Object*), "KelvoEngine.Object::GetName(KelvoEngine.Object)")(this);
}

void Object::set_name(const managed::Ref<System::String>& value)
{
    KELVO_ICALL(void(Object*, System::String*), "KelvoEngine.Object::SetName(KelvoEngine.Object,System.String)")(this, value.Get());
}

HideFlags Object::get_hideFlags()
{
    return static_cast<HideFlags>(KELVO_ICALL(int32_t(Object*), "KelvoEngine.Object::get_hideFlags()")(this));
}

void Object::set_hideFlags(HideFlags value)
{
    KELVO_ICALL(void(Object*, int32_t), "KelvoEngine.Object::set_hideFlags(KelvoEngine.HideFlags)")(this, static_cast<int32_t>(value));
}

void Object::CheckNullArgument(const managed::Ref<System::Object>& argument, const char* message)
{
    if (managed::ReferenceEquals(argument.Get(), nullptr))
        managed::Raise<System::ArgumentException>(managed::Str(message));
}

managed::Ref<Object> Object::Instantiate(const managed::Ref<Object>& original)
{
    CheckNullArgument(original, ObjectScript::kNullSourceMessage);
    return ObjectScript::CheckClone(
        KELVO_ICALL(managed::Ref<Object>(Object*), "KelvoEngine.Object::Internal_CloneSingle(KelvoEngine.Object)")(original.Get()));
}

managed::Ref<Object> Object::Instantiate(const managed::Ref<Object>& original, const managed::Ref<Transform>& parent, bool instantiateInWorldSpace)
{
    if (parent == nullptr)
        return Instantiate(original);
    CheckNullArgument(original, ObjectScript::kNullSourceMessage);
    managed::Ref<Object> clone = KELVO_ICALL(managed::Ref<Object>(Object*, Transform*, int32_t),
        "KelvoEngine.Object::Internal_CloneSingleWithParent(KelvoEngine.Object,KelvoEngine.Transform,System.Boolean)")(
        original.Get(), parent.Get(), instantiateInWorldSpace ? 1 : 0);
    return ObjectScript::CheckClone(clone);
}

managed::Ref<Object> Object::Instantiate(const managed::Ref<Object>& original, const Vector3& position, const Quaternion& rotation)
{
    CheckNullArgument(original, ObjectScript::kNullSourceMessage);
    if (managed::Is<ScriptableObject>(original.Get()))
        managed::Raise<System::ArgumentException>(managed::Str(ObjectScript::kScriptableObjectPlacedMessage));
    // The caller's values are the local copies whose addresses the engine reads.
    managed::Ref<Object> clone = KELVO_ICALL(managed::Ref<Object>(Object*, const void*, const void*),
        "KelvoEngine.Object::Internal_InstantiateSingle_Injected(KelvoEngine.Object,KelvoEngine.Vector3&,KelvoEngine.Quaternion&)")(
        original.Get(), &position, &rotation);
    return ObjectScript::CheckClone(clone);
}

void Object::Destroy(const managed::Ref<Object>& object, float delay)
{
    KELVO_ICALL(void(Object*, float), "KelvoEngine.Object::Destroy(KelvoEngine.Object,System.Single)")(object.Get(), delay);
}

void Object::DestroyImmediate(const managed::Ref<Object>& object, bool allowDestroyingAssets)
{
    KELVO_ICALL(void(Object*, int32_t), "KelvoEngine.Object::DestroyImmediate(KelvoEngine.Object,System.Boolean)")(
        object.Get(), allowDestroyingAssets ? 1 : 0);
}

void Object::DontDestroyOnLoad(const managed::Ref<Object>& target)
{
    KELVO_ICALL(void(Object*), "KelvoEngine.Object::DontDestroyOnLoad(KelvoEngine.Object)")(target.Get());
}

managed::Ref<managed::Array<managed::Ref<Object>>> Object::FindObjectsOfType(const managed::Ref<System::Type>& type)
{
    managed::Ref<System::Object> found =
        KELVO_ICALL(managed::Ref<System::Object>(System::Type*), "KelvoEngine.Object::FindObjectsOfType(System.Type)")(type.Get());
    return managed::Cast<managed::Array<managed::Ref<Object>>>(found);
}

managed::Ref<Object> Object::FindObjectOfType(const managed::Ref<System::Type>& type)
{
    managed::Ref<managed::Array<managed::Ref<Object>>> found = FindObjectsOfType(type);
    if (found->get_Length() > 0)
        return found[0];
    return managed::Ref<Object>();
}

managed::Ref<Object> Object::FindObjectFromInstanceID(int32_t instanceID)
{
    return KELVO_ICALL(managed::Ref<Object>(int32_t), "KelvoEngine.Object::FindObjectFromInstanceID(System.Int32)")(instanceID);
}

void ScriptableObject::Ctor()
{
    KELVO_ICALL(void(ScriptableObject*), "KelvoEngine.ScriptableObject::CreateScriptableObject(KelvoEngine.ScriptableObject)")(this);
}

managed::Ref<ScriptableObject> ScriptableObject::CreateInstance(const managed::Ref<System::Type>& type)
{
    return KELVO_ICALL(managed::Ref<ScriptableObject>(System::Type*),
        "KelvoEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)")(type.Get());
}

managed::Ref<System::Object> NoAllocHelpers::ExtractArrayFromList(const managed::Ref<System::Object>& list)
{
    return KELVO_ICALL(managed::Ref<System::Object>(System::Object*), "KelvoEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)")(
        list.Get());
}

int32_t NoAllocHelpers::SafeLength(const managed::Ref<System::Object>& array)
{
    managed::Ref<System::Array> items = managed::As<System::Array>(array);
    return items.Get() != nullptr ? items->get_Length() : 0;
}
}

KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::Object, m_CachedPtr, 16);

KELVO_REFLECT(KelvoEngine::Object)
{
    c.EngineObject();
    KELVO_FIELD(m_CachedPtr).Private();
}
KELVO_REFLECT(KelvoEngine::ScriptableObject) {}
KELVO_REFLECT(KelvoEngine::NoAllocHelpers) {}
