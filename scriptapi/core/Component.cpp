#include "scriptapi/core/Component.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/Transform.h"
#include "scriptapi/core/YieldInstruction.h"

namespace KelvoEngine
{
managed::Ref<Transform> Component::get_transform()
{
    return KELVO_ICALL(managed::Ref<Transform>(Component*), "KelvoEngine.Component::get_transform()")(this);
}

managed::Ref<GameObject> Component::get_gameObject()
{
    return KELVO_ICALL(managed::Ref<GameObject>(Component*), "KelvoEngine.Component::get_gameObject()")(this);
}

managed::Ref<Component> Component::GetComponent(const managed::Ref<System::Type>& type)
{
    return get_gameObject()->GetComponent(type);
}

managed::Ref<Component> Component::GetComponentInChildren(const managed::Ref<System::Type>& type, bool includeInactive)
{
    return get_gameObject()->GetComponentInChildren(type, includeInactive);
}

managed::Ref<Component> Component::GetComponentInParent(const managed::Ref<System::Type>& type)
{
    return get_gameObject()->GetComponentInParent(type);
}

void Component::GetComponents(const managed::Ref<System::Type>& type, const managed::Ref<System::Object>& results)
{
    KELVO_ICALL(void(Component*, System::Type*, System::Object*), "KelvoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)")(
        this, type.Get(), results.Get());
}

void Component::GetComponentFastPath(System::Type* type, managed::Ref<System::Object>* slotEnd)
{
    KELVO_ICALL(void(Component*, System::Type*, void*), "KelvoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)")(
        this, type, slotEnd);
}

// ---------------------------------------------------------------------------------------

bool Behaviour::get_enabled()
{
    return KELVO_ICALL(int32_t(Behaviour*), "KelvoEngine.Behaviour::get_enabled()")(this) != 0;
}

void Behaviour::set_enabled(bool value)
{
    KELVO_ICALL(void(Behaviour*, int32_t), "KelvoEngine.Behaviour::set_enabled(System.Boolean)")(this, value ? 1 : 0);
}

bool Behaviour::get_isActiveAndEnabled()
{
    return KELVO_ICALL(int32_t(Behaviour*), "KelvoEngine.Behaviour::get_isActiveAndEnabled()")(this) != 0;
}

// ---------------------------------------------------------------------------------------

namespace MonoBehaviourScript
{
// The parameter name shared by the start and stop members that take a routine.
constexpr const char* kRoutineParameter = "routine";
constexpr const char* kNotScriptComponent = "Coroutines can only be started and stopped on a script component (MonoBehaviour).";
constexpr float kSmallestRepeatRate = 0.00001f;

void InvokeDelayed(MonoBehaviour* self, System::String* methodName, float time, float repeatRate)
{
    KELVO_ICALL(void(MonoBehaviour*, System::String*, float, float),
        "KelvoEngine.MonoBehaviour::InvokeDelayed(KelvoEngine.MonoBehaviour,System.String,System.Single,System.Single)")(
        self, methodName, time, repeatRate);
}

void RequireRoutine(const System::Object* routine)
{
    if (routine == nullptr)
        managed::Raise<System::ArgumentNullException>(kRoutineParameter);
}
}

void MonoBehaviour::RequireScriptComponent()
{
    if (!IsObjectMonoBehaviour(managed::Ref<Object>(this)))
        managed::Raise<System::ArgumentException>(MonoBehaviourScript::kNotScriptComponent);
}

bool MonoBehaviour::IsObjectMonoBehaviour(const managed::Ref<Object>& object)
{
    return KELVO_ICALL(int32_t(Object*), "KelvoEngine.MonoBehaviour::IsObjectMonoBehaviour(KelvoEngine.Object)")(object.Get()) != 0;
}

managed::Ref<System::String> MonoBehaviour::GetScriptClassName()
{
    return KELVO_ICALL(managed::Ref<System::String>(MonoBehaviour*), "KelvoEngine.MonoBehaviour::GetScriptClassName()")(this);
}

void MonoBehaviour::print(const managed::Ref<System::Object>& message)
{
    Debug::Log(message);
}

managed::Ref<Coroutine> MonoBehaviour::StartCoroutine(const managed::Ref<System::String>& methodName, const managed::Ref<System::Object>& value)
{
    if (System::String::IsNullOrEmpty(methodName))
        managed::Raise<System::ArgumentNullException>("methodName");
    RequireScriptComponent();
    return managed::Cast<Coroutine>(KELVO_ICALL(managed::Ref<System::Object>(MonoBehaviour*, System::String*, System::Object*),
        "KelvoEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)")(this, methodName.Get(), value.Get()));
}

managed::Ref<Coroutine> MonoBehaviour::StartCoroutine(const managed::Ref<System::Collections::IEnumerator>& routine)
{
    MonoBehaviourScript::RequireRoutine(routine.GetObject());
    RequireScriptComponent();
    return managed::Cast<Coroutine>(KELVO_ICALL(managed::Ref<System::Object>(MonoBehaviour*, System::Object*),
        "KelvoEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)")(this, routine.GetObject()));
}

void MonoBehaviour::StopCoroutine(const managed::Ref<System::String>& methodName)
{
    KELVO_ICALL(void(MonoBehaviour*, System::String*), "KelvoEngine.MonoBehaviour::StopCoroutine(System.String)")(this, methodName.Get());
}

void MonoBehaviour::StopCoroutine(const managed::Ref<Coroutine>& routine)
{
    MonoBehaviourScript::RequireRoutine(routine.GetObject());
    RequireScriptComponent();
    KELVO_ICALL(void(MonoBehaviour*, Coroutine*), "KelvoEngine.MonoBehaviour::StopCoroutineManaged(KelvoEngine.Coroutine)")(this, routine.Get());
}

void MonoBehaviour::StopCoroutine(const managed::Ref<System::Collections::IEnumerator>& routine)
{
    MonoBehaviourScript::RequireRoutine(routine.GetObject());
    RequireScriptComponent();
    KELVO_ICALL(void(MonoBehaviour*, System::Object*), "KelvoEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)")(
        this, routine.GetObject());
}

void MonoBehaviour::StopAllCoroutines()
{
    KELVO_ICALL(void(MonoBehaviour*), "KelvoEngine.MonoBehaviour::StopAllCoroutines()")(this);
}

void MonoBehaviour::Invoke(const managed::Ref<System::String>& methodName, float time)
{
    MonoBehaviourScript::InvokeDelayed(this, methodName.Get(), time, 0.0f);
}

void MonoBehaviour::InvokeRepeating(const managed::Ref<System::String>& methodName, float time, float repeatRate)
{
    // NaN fails both comparisons and is passed on.
    if (repeatRate <= MonoBehaviourScript::kSmallestRepeatRate && repeatRate != 0.0f)
        managed::Raise<KelvoException>("Invoke repeat rate has to be larger than 0.00001F");
    MonoBehaviourScript::InvokeDelayed(this, methodName.Get(), time, repeatRate);
}

void MonoBehaviour::CancelInvoke()
{
    KELVO_ICALL(void(MonoBehaviour*), "KelvoEngine.MonoBehaviour::Internal_CancelInvokeAll(KelvoEngine.MonoBehaviour)")(this);
}

void MonoBehaviour::CancelInvoke(const managed::Ref<System::String>& methodName)
{
    KELVO_ICALL(void(MonoBehaviour*, System::String*), "KelvoEngine.MonoBehaviour::CancelInvoke(KelvoEngine.MonoBehaviour,System.String)")(
        this, methodName.Get());
}

bool MonoBehaviour::IsInvoking()
{
    return KELVO_ICALL(int32_t(MonoBehaviour*), "KelvoEngine.MonoBehaviour::Internal_IsInvokingAll(KelvoEngine.MonoBehaviour)")(this) != 0;
}

bool MonoBehaviour::IsInvoking(const managed::Ref<System::String>& methodName)
{
    return KELVO_ICALL(int32_t(MonoBehaviour*, System::String*), "KelvoEngine.MonoBehaviour::IsInvoking(KelvoEngine.MonoBehaviour,System.String)")(
               this, methodName.Get()) != 0;
}

bool MonoBehaviour::get_useGUILayout()
{
    return KELVO_ICALL(int32_t(MonoBehaviour*), "KelvoEngine.MonoBehaviour::get_useGUILayout()")(this) != 0;
}

void MonoBehaviour::set_useGUILayout(bool value)
{
    KELVO_ICALL(void(MonoBehaviour*, int32_t), "KelvoEngine.MonoBehaviour::set_useGUILayout(System.Boolean)")(this, value ? 1 : 0);
}

// ---------------------------------------------------------------------------------------

namespace GameObjectScript
{
void CreateNative(GameObject* self, System::String* name)
{
    KELVO_ICALL(void(GameObject*, System::String*), "KelvoEngine.GameObject::Internal_CreateGameObject(KelvoEngine.GameObject,System.String)")(
        self, name);
}
}

void GameObject::Ctor()
{
    GameObjectScript::CreateNative(this, nullptr);
}

managed::Ref<GameObject> GameObject::Create(const managed::Ref<System::String>& name)
{
    // The uninitialised object skips Ctor, which would bind a native object of its own.
    managed::Ref<GameObject> created = managed::Cast<GameObject>(StaticClass()->CreateUninitialized());
    GameObjectScript::CreateNative(created.Get(), name.Get());
    return created;
}

managed::Ref<GameObject> GameObject::Create(const managed::Ref<System::String>& name,
    const managed::Ref<managed::Array<managed::Ref<System::Type>>>& components)
{
    managed::Ref<GameObject> created = Create(name);
    for (int32_t i = 0; i < components->get_Length(); ++i)
        created->AddComponent(components[i]);
    return created;
}

managed::Ref<GameObject> GameObject::CreatePrimitive(PrimitiveType type)
{
    return KELVO_ICALL(managed::Ref<GameObject>(PrimitiveType), "KelvoEngine.GameObject::CreatePrimitive(KelvoEngine.PrimitiveType)")(type);
}

managed::Ref<Component> GameObject::AddComponent(const managed::Ref<System::Type>& componentType)
{
    return KELVO_ICALL(managed::Ref<Component>(GameObject*, System::Type*), "KelvoEngine.GameObject::Internal_AddComponentWithType(System.Type)")(
        this, componentType.Get());
}

managed::Ref<Component> GameObject::GetComponent(const managed::Ref<System::Type>& type)
{
    return KELVO_ICALL(managed::Ref<Component>(GameObject*, System::Type*), "KelvoEngine.GameObject::GetComponent(System.Type)")(this, type.Get());
}

managed::Ref<Component> GameObject::GetComponent(const managed::Ref<System::String>& type)
{
    return KELVO_ICALL(managed::Ref<Component>(GameObject*, System::String*), "KelvoEngine.GameObject::GetComponentByName(System.String)")(
        this, type.Get());
}

void GameObject::GetComponentFastPath(System::Type* type, managed::Ref<System::Object>* slotEnd)
{
    KELVO_ICALL(void(GameObject*, System::Type*, void*), "KelvoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)")(
        this, type, slotEnd);
}

managed::Ref<Component> GameObject::GetComponentInChildren(const managed::Ref<System::Type>& type, bool includeInactive)
{
    return KELVO_ICALL(managed::Ref<Component>(GameObject*, System::Type*, int32_t),
        "KelvoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)")(this, type.Get(), includeInactive ? 1 : 0);
}

managed::Ref<Component> GameObject::GetComponentInParent(const managed::Ref<System::Type>& type)
{
    return KELVO_ICALL(managed::Ref<Component>(GameObject*, System::Type*), "KelvoEngine.GameObject::GetComponentInParent(System.Type)")(
        this, type.Get());
}

managed::Ref<System::Object> GameObject::GetComponentsInternal(const managed::Ref<System::Type>& type, bool useSearchTypeAsArrayReturnType,
    bool recursive, bool includeInactive, bool reverse, const managed::Ref<System::Object>& resultList)
{
    return KELVO_ICALL(managed::Ref<System::Object>(GameObject*, System::Type*, int32_t, int32_t, int32_t, int32_t, System::Object*),
        "KelvoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)")(
        this, type.Get(), useSearchTypeAsArrayReturnType ? 1 : 0, recursive ? 1 : 0, includeInactive ? 1 : 0, reverse ? 1 : 0,
        resultList.Get());
}

managed::Ref<Transform> GameObject::get_transform()
{
    return KELVO_ICALL(managed::Ref<Transform>(GameObject*), "KelvoEngine.GameObject::get_transform()")(this);
}

int32_t GameObject::get_layer()
{
    return KELVO_ICALL(int32_t(GameObject*), "KelvoEngine.GameObject::get_layer()")(this);
}

void GameObject::set_layer(int32_t value)
{
    KELVO_ICALL(void(GameObject*, int32_t), "KelvoEngine.GameObject::set_layer(System.Int32)")(this, value);
}

bool GameObject::get_active()
{
    return KELVO_ICALL(int32_t(GameObject*), "KelvoEngine.GameObject::get_active()")(this) != 0;
}

void GameObject::SetActive(bool value)
{
    KELVO_ICALL(void(GameObject*, int32_t), "KelvoEngine.GameObject::SetActive(System.Boolean)")(this, value ? 1 : 0);
}

bool GameObject::get_activeSelf()
{
    return KELVO_ICALL(int32_t(GameObject*), "KelvoEngine.GameObject::get_activeSelf()")(this) != 0;
}

bool GameObject::get_activeInHierarchy()
{
    return KELVO_ICALL(int32_t(GameObject*), "KelvoEngine.GameObject::get_activeInHierarchy()")(this) != 0;
}

void GameObject::SendMessage(const managed::Ref<System::String>& methodName, const managed::Ref<System::Object>& value, SendMessageOptions options)
{
    KELVO_ICALL(void(GameObject*, System::String*, System::Object*, SendMessageOptions),
        "KelvoEngine.GameObject::SendMessage(System.String,System.Object,KelvoEngine.SendMessageOptions)")(
        this, methodName.Get(), value.Get(), options);
}

managed::Ref<GameObject> GameObject::Find(const managed::Ref<System::String>& name)
{
    return KELVO_ICALL(managed::Ref<GameObject>(System::String*), "KelvoEngine.GameObject::Find(System.String)")(name.Get());
}
}

KELVO_REFLECT(KelvoEngine::Component) {}
KELVO_REFLECT(KelvoEngine::Behaviour) {}
KELVO_REFLECT(KelvoEngine::MonoBehaviour) {}
KELVO_REFLECT(KelvoEngine::GameObject) {}
