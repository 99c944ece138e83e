#pragma once
// Game objects and the components on them, as script classes: KelvoEngine.Component,
// KelvoEngine.GameObject, KelvoEngine.Behaviour and KelvoEngine.MonoBehaviour. Every member forwards to the engine; the script side adds argument
// defaults, the search flags of each lookup and the forwarding from a component to its game
// object. Later parts of the script API add the members of Behaviour and MonoBehaviour;
// KelvoEngine.Transform is in Transform.h. Main thread only.

#include "Platform/ClassLibrary/List.h"
#include "scriptapi/core/Object.h"

namespace KelvoEngine
{
class GameObject;

namespace ComponentScript
{
// The typed lookups' last step: the engine's owning reference in the slot becomes the
// result without another count (InvalidCastException for another class, null stays null).
template<class T>
managed::Ref<T> TakeAs(managed::Ref<System::Object>& found)
{
    if (found.GetObject() != nullptr && !managed::Is<T>(found.GetObject()))
        managed::Cast<T>(found);
    return managed::Ref<T>::Adopt(found.DetachObject());
}
}

// Passed through to the engine unchanged.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

enum class PrimitiveType : int32_t
{
    Sphere = 0,
    Capsule = 1,
    Cylinder = 2,
    Cube = 3,
    Plane = 4,
    Quad = 5,
};

class Component : public Object
{
    KELVO_CLASS(Component, Object)
public:
    // KelvoException "The component is not attached to any game object!" when detached.
    managed::Ref<Transform> get_transform();
    managed::Ref<GameObject> get_gameObject();

    // ---- lookups on the own game object (the null-reference exception without one)
    managed::Ref<Component> GetComponent(const managed::Ref<System::Type>& type);
    template<class T>
    managed::Ref<T> GetComponent()
    {
        managed::Ref<System::Object> found[1];
        GetComponentFastPath(managed::ClassOf<T>()->GetTypeObject(), found + 1);
        return ComponentScript::TakeAs<T>(found[0]);
    }
    managed::Ref<Component> GetComponentInChildren(const managed::Ref<System::Type>& type, bool includeInactive = false);
    managed::Ref<Component> GetComponentInParent(const managed::Ref<System::Type>& type);
    // Clears the list and fills it with every component of the type on the own game object.
    void GetComponents(const managed::Ref<System::Type>& type, const managed::Ref<System::Object>& results);
    // The engine writes the found component (or null) into the reference slot that ends at
    // `slotEnd` (the address just past it).
    void GetComponentFastPath(const managed::Ref<System::Type>& type, managed::Ref<System::Object>* slotEnd)
    {
        GetComponentFastPath(type.Get(), slotEnd);
    }
    // The same with a borrowed type object (the typed lookup's, which its class keeps).
    void GetComponentFastPath(System::Type* type, managed::Ref<System::Object>* slotEnd);

    // ---- typed list lookups: the list is cleared and filled (GameObject gives the flags)
    template<class T>
    void GetComponents(const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results)
    {
        GetComponents(managed::TypeOf<T>(), managed::Ref<System::Object>(results));
    }
    template<class T>
    void GetComponentsInChildren(bool includeInactive, const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results);
    template<class T>
    void GetComponentsInChildren(const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results)
    {
        GetComponentsInChildren<T>(false, results);
    }
    template<class T>
    void GetComponentsInParent(bool includeInactive, const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results);
};

class Behaviour : public Component
{
    KELVO_CLASS(Behaviour, Component)
public:
    bool get_enabled();
    // Goes through the engine's enable operation (the enable and disable messages run there).
    void set_enabled(bool value);
    // Enabled, and enabled once inside an active game object.
    bool get_isActiveAndEnabled();
};

class Coroutine;

class MonoBehaviour : public Behaviour
{
    KELVO_CLASS(MonoBehaviour, Behaviour)
public:
    // ---- coroutines: the handle, or null when the coroutine ended in its first step or
    // could not start (the engine logs why, e.g. on an inactive game object).
    // The start and stop members below (not the stop by name) refuse a missing argument
    // (ArgumentNullException), then a receiver whose native object is not a script component
    // (ArgumentException); a null or destroyed receiver raises the null-reference exception.
    // A null or empty name is refused before the receiver is looked at.
    managed::Ref<Coroutine> StartCoroutine(const managed::Ref<System::String>& methodName,
        const managed::Ref<System::Object>& value = managed::Ref<System::Object>());
    managed::Ref<Coroutine> StartCoroutine(const managed::Ref<System::Collections::IEnumerator>& routine);
    managed::Ref<Coroutine> StartCoroutine_Auto(const managed::Ref<System::Collections::IEnumerator>& routine) { return StartCoroutine(routine); }
    // The first running coroutine started with that name; no script-side checks.
    void StopCoroutine(const managed::Ref<System::String>& methodName);
    void StopCoroutine(const managed::Ref<Coroutine>& routine);
    void StopCoroutine(const managed::Ref<System::Collections::IEnumerator>& routine);
    void StopAllCoroutines();

    // ---- calls by name after a delay
    void Invoke(const managed::Ref<System::String>& methodName, float time);
    // A repeat rate below 0, or above 0 up to 0.00001, raises KelvoException; 0 is one call;
    // NaN is passed on.
    void InvokeRepeating(const managed::Ref<System::String>& methodName, float time, float repeatRate);
    void CancelInvoke();
    // Names compare byte for byte; null matches nothing.
    void CancelInvoke(const managed::Ref<System::String>& methodName);
    bool IsInvoking();
    bool IsInvoking(const managed::Ref<System::String>& methodName);

    bool get_useGUILayout();
    void set_useGUILayout(bool value);

    // Whether the object's native object is a script component.
    static bool IsObjectMonoBehaviour(const managed::Ref<Object>& object);
    // The script class's name as the engine knows it.
    managed::Ref<System::String> GetScriptClassName();
    // A plain log entry through Debug.Log.
    static void print(const managed::Ref<System::Object>& message);

private:
    // ArgumentException unless this is a script component.
    void RequireScriptComponent();
};

class GameObject : public Object
{
    KELVO_CLASS(GameObject, Object)
public:
    // ---- construction: a native game object with a transform, bound to this script object
    // `new GameObject()`: named "New Game Object".
    void Ctor();
    // `new GameObject(name)`: a null name is "New Game Object".
    static managed::Ref<GameObject> Create(const managed::Ref<System::String>& name);
    // `new GameObject(name, types)`: adds the components in array order after the object
    // exists; a null array raises the null-reference exception then.
    static managed::Ref<GameObject> Create(const managed::Ref<System::String>& name,
        const managed::Ref<managed::Array<managed::Ref<System::Type>>>& components);
    // A new primitive of the kind; null for a kind outside the enumeration.
    static managed::Ref<GameObject> CreatePrimitive(PrimitiveType type);

    // ---- components
    // The new component or null (the engine logs why).
    managed::Ref<Component> AddComponent(const managed::Ref<System::Type>& componentType);
    managed::Ref<Component> GetComponent(const managed::Ref<System::Type>& type);
    template<class T>
    managed::Ref<T> GetComponent()
    {
        managed::Ref<System::Object> found[1];
        GetComponentFastPath(managed::ClassOf<T>()->GetTypeObject(), found + 1);
        return ComponentScript::TakeAs<T>(found[0]);
    }
    // A native class name, a script class the engine knows, or a script component's class name.
    managed::Ref<Component> GetComponent(const managed::Ref<System::String>& type);
    // As on the component: the slot ends at `slotEnd`.
    void GetComponentFastPath(const managed::Ref<System::Type>& type, managed::Ref<System::Object>* slotEnd)
    {
        GetComponentFastPath(type.Get(), slotEnd);
    }
    void GetComponentFastPath(System::Type* type, managed::Ref<System::Object>* slotEnd);
    managed::Ref<Component> GetComponentInChildren(const managed::Ref<System::Type>& type, bool includeInactive = false);
    managed::Ref<Component> GetComponentInParent(const managed::Ref<System::Type>& type);
    // With a result list: clears and fills it and returns null; without: a new array.
    managed::Ref<System::Object> GetComponentsInternal(const managed::Ref<System::Type>& type, bool useSearchTypeAsArrayReturnType,
        bool recursive, bool includeInactive, bool reverse, const managed::Ref<System::Object>& resultList);

    // ---- typed list lookups (type, typed array, recursive, include inactive, parents, list)
    template<class T>
    void GetComponents(const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results)
    {
        GetComponentsInternal(managed::TypeOf<T>(), false, false, true, false, managed::Ref<System::Object>(results));
    }
    template<class T>
    void GetComponentsInChildren(bool includeInactive, const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results)
    {
        GetComponentsInternal(managed::TypeOf<T>(), true, true, includeInactive, false, managed::Ref<System::Object>(results));
    }
    template<class T>
    void GetComponentsInParent(bool includeInactive, const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results)
    {
        GetComponentsInternal(managed::TypeOf<T>(), true, true, includeInactive, true, managed::Ref<System::Object>(results));
    }

    // ---- hierarchy and state
    managed::Ref<Transform> get_transform();
    managed::Ref<GameObject> get_gameObject() { return managed::Ref<GameObject>(this); }
    // 0-31; other values log the engine's range message and keep the layer.
    int32_t get_layer();
    void set_layer(int32_t value);
    bool get_active();
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void SendMessage(const managed::Ref<System::String>& methodName, const managed::Ref<System::Object>& value = managed::Ref<System::Object>(),
        SendMessageOptions options = SendMessageOptions::RequireReceiver);
    // "" and "/" give null; a leading "/" anchors at root objects.
    static managed::Ref<GameObject> Find(const managed::Ref<System::String>& name);
};

template<class T>
void Component::GetComponentsInChildren(bool includeInactive, const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results)
{
    get_gameObject()->template GetComponentsInChildren<T>(includeInactive, results);
}

template<class T>
void Component::GetComponentsInParent(bool includeInactive, const managed::Ref<System::Collections::Generic::List<managed::Ref<T>>>& results)
{
    get_gameObject()->template GetComponentsInParent<T>(includeInactive, results);
}
}
