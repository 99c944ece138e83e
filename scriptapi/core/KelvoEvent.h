#pragma once
// Engine events (namespace KelvoEngine.Events): serializable script objects that scripts
// raise and to which listeners attach, at run time as callbacks and in stored data as
// PersistentCalls. The engine finds "KelvoEventBase", "KelvoEvent" and "KelvoEvent`1" to
// "KelvoEvent`4" by name; scripts declare their events as subclasses of a closed form.
//
// Order and changes during a raise:
// - The merged list holds the bound stored listeners first, in stored order, then the
//   runtime ones in order of adding; a callback added twice stands there twice.
// - It is rebuilt only after a change, always in the same list object. A change made by a
//   listener only marks it: the pass in progress calls the list as it was, so a listener
//   removed during the pass still runs in it and one added first runs in the next. A nested
//   raise after such a change rebuilds the list in place and the outer pass goes on at its
//   index.
// - Nothing is caught: a listener's exception ends the pass and reaches the raiser.
// - Stored listeners are bound on the first raise after construction or deserialization
//   (OnAfterDeserialize drops the bound ones; runtime listeners survive).
//
// Main thread only; nothing is locked.

#include <cstdint>
#include <tuple>
#include <utility>
#include "Platform/ClassLibrary/List.h"
#include "scriptapi/core/Attributes.h"
#include "scriptapi/core/EventCalls.h"
#include "scriptapi/core/PersistentCall.h"

namespace KelvoEngine::Events
{
namespace EventsDetail
{
inline constexpr const char* kEventNames[] = {"KelvoEvent", "KelvoEvent`1", "KelvoEvent`2", "KelvoEvent`3", "KelvoEvent`4"};
}

using CallList = System::Collections::Generic::List<managed::Ref<BaseInvokableCall>>;

// The call objects of one event (not serialized).
class InvokableCallList : public System::Object
{
    KELVO_CLASS(InvokableCallList, System::Object)
public:
    // The three lists; the merged list needs building.
    void Ctor();

    void AddPersistentInvokableCall(const managed::Ref<BaseInvokableCall>& call);
    void AddListener(const managed::Ref<BaseInvokableCall>& call);
    // Removes every runtime call made for the target and method (all duplicates); marks the
    // merged list also when nothing matched. NullReferenceException from a call made from a
    // null callback.
    void RemoveListener(const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method);
    // Empties the runtime calls; the stored ones stay.
    void Clear();
    void ClearPersistent();
    // The merged list, rebuilt in place first when a change marked it.
    const managed::Ref<CallList>& PrepareInvoke();

    managed::Ref<CallList> m_PersistentCalls; // bound stored listeners, in stored order
    managed::Ref<CallList> m_RuntimeCalls; // added by script code, in order of adding
    managed::Ref<CallList> m_ExecutingCalls; // the merged list, one object for the list's life
    bool m_NeedsUpdate = true;
};

// The stored listeners of one event.
class PersistentCallGroup : public System::Object
{
    KELVO_CLASS(PersistentCallGroup, System::Object)
public:
    void Ctor();
    int32_t get_Count() const { return m_Calls->get_Count(); }
    // ArgumentOutOfRangeException outside the list.
    managed::Ref<PersistentCall> GetListener(int32_t index) const;
    // Binds every valid stored listener that yields a call into the list's stored calls (the
    // list is not emptied first).
    void Initialize(const managed::Ref<InvokableCallList>& invokableList, const managed::Ref<KelvoEventBase>& eventBase);

    managed::Ref<System::Collections::Generic::List<managed::Ref<PersistentCall>>> m_Calls;
};

class KelvoEventBase : public System::Object, public ISerializationCallbackReceiver
{
    KELVO_CLASS(KelvoEventBase, System::Object)
public:
    // A new call list and stored group; the stored listeners need binding.
    void Ctor();

    // ---- what each concrete event supplies for its parameter list
    virtual managed::Ref<MethodInfo> FindEventDefinedMethod(const managed::Ref<System::String>& name, const managed::Ref<System::Object>& targetObj) = 0;
    virtual managed::Ref<BaseInvokableCall> GetDelegate(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction) = 0;

    // ---- serialization
    void OnBeforeSerialize() override {}
    // Drops the bound stored calls; the next raise binds them again.
    void OnAfterDeserialize() override { DirtyPersistentCalls(); }
    void DirtyPersistentCalls();
    void RebuildPersistentCallsIfNeeded();

    // ---- listeners
    void AddCall(const managed::Ref<BaseInvokableCall>& call) { m_Calls->AddListener(call); }
    void RemoveListener(const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method) { m_Calls->RemoveListener(targetObj, method); }
    // Every runtime listener goes; the stored ones stay.
    void RemoveAllListeners() { m_Calls->Clear(); }
    // Binds the stored listeners when needed; the merged list.
    const managed::Ref<CallList>& PrepareInvoke();

    // ---- stored listeners
    int32_t GetPersistentEventCount() const { return m_PersistentCalls->get_Count(); }
    // The stored method name (empty for a null entry), also of an invalid listener;
    // ArgumentOutOfRangeException outside the list.
    managed::Ref<System::String> GetPersistentMethodName(int32_t index) const;

    // ---- method lookup
    // For a stored listener: its argument type resolved from its cache, then by mode.
    // NullReferenceException without an argument cache.
    managed::Ref<MethodInfo> FindMethod(const managed::Ref<PersistentCall>& call);
    // Null for a mode out of range or when no fitting method is found.
    managed::Ref<MethodInfo> FindMethod(const managed::Ref<System::String>& name, const managed::Ref<System::Object>& listener, PersistentListenerMode mode,
        const managed::Ref<System::Type>& argumentType);
    // The instance method (public or not; static ones never) of the target's class or the
    // nearest base that has one taking these argument types, where each parameter agrees
    // with its argument in being primitive. NullReferenceException for a null target.
    static managed::Ref<MethodInfo> GetValidMethodInfo(const managed::Ref<System::Object>& obj, const managed::Ref<System::String>& functionName,
        const managed::Ref<managed::Array<managed::Ref<System::Type>>>& argumentTypes);

    // The root text, " " and the full name of the event's class.
    managed::Ref<System::String> ToString() override;

    managed::Ref<InvokableCallList> m_Calls;
    managed::Ref<PersistentCallGroup> m_PersistentCalls;
    bool m_CallsDirty = true;
};

template<class... T> class KelvoEvent;

// The parameterless event ("KelvoEvent").
template<>
class KelvoEvent<> : public KelvoEventBase
{
    KELVO_CLASS(KelvoEvent, KelvoEventBase)
public:
    void AddListener(const managed::Ref<KelvoAction<>>& call) { AddCall(GetDelegate(call)); }
    // NullReferenceException for a null callback.
    void RemoveListener(const managed::Ref<KelvoAction<>>& call);
    managed::Ref<MethodInfo> FindEventDefinedMethod(const managed::Ref<System::String>& name, const managed::Ref<System::Object>& targetObj) override;
    managed::Ref<BaseInvokableCall> GetDelegate(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction) override;
    // A call holding the callback (none for null).
    static managed::Ref<BaseInvokableCall> GetDelegate(const managed::Ref<KelvoAction<>>& action);
    void Invoke();

    managed::Ref<managed::Array<managed::Ref<System::Object>>> m_InvokeArray; // empty, made on first need
};

// The events with one to four arguments.
template<class... T>
class KelvoEvent : public KelvoEventBase
{
    KELVO_GENERIC_CLASS(KelvoEvent, KelvoEventBase, EventsDetail::kNamespace, EventsDetail::kEventNames[sizeof...(T)])
public:
    static constexpr int32_t kArgumentCount = static_cast<int32_t>(sizeof...(T));

    void AddListener(const managed::Ref<KelvoAction<T...>>& call) { AddCall(GetDelegate(call)); }
    // NullReferenceException for a null callback. Any delegate of the same target and method
    // removes the listener.
    void RemoveListener(const managed::Ref<KelvoAction<T...>>& call)
    {
        managed::Ref<System::Object> target = call->get_Target();
        KelvoEventBase::RemoveListener(target, MethodInfo::OfDelegate(call));
    }
    managed::Ref<MethodInfo> FindEventDefinedMethod(const managed::Ref<System::String>& name, const managed::Ref<System::Object>& targetObj) override
    {
        return GetValidMethodInfo(targetObj, name, managed::NewArray<managed::Ref<System::Type>>({managed::TypeOf<T>()...}));
    }
    managed::Ref<BaseInvokableCall> GetDelegate(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction) override
    {
        return managed::New<InvokableCall<T...>>(target, theFunction);
    }
    static managed::Ref<BaseInvokableCall> GetDelegate(const managed::Ref<KelvoAction<T...>>& action) { return managed::New<InvokableCall<T...>>(action); }

    // Each call of exactly these argument types gets them typed (a cached one replays its
    // own); a parameterless call gets none; any other call gets them boxed in the event's
    // argument array.
    void Invoke(T... args)
    {
        // Calls removed or destroyed by a listener die only when the raise is over, so the
        // pass may hold them without references of its own.
        managed::ScriptCallScope scope;
        managed::Ref<CallList> calls = PrepareInvoke();
        managed::Class* const typedClass = InvokableCall<T...>::StaticClass();
        for (int32_t i = 0; i < calls->get_Count(); ++i)
        {
            BaseInvokableCall* call = (*calls)[i].operator->();
            managed::Class* callClass = call->GetClass();
            if (callClass == typedClass || callClass->IsSubclassOf(typedClass, false))
                static_cast<InvokableCall<T...>*>(call)->Invoke(args...);
            else if (IsSharedCachedCallOverTheArgument(call))
                static_cast<SharedCachedInvokableCall*>(call)->Invoke(managed::Ref<System::Object>());
            else if (callClass->IsSubclassOf(InvokableCall<>::StaticClass(), false))
                static_cast<InvokableCall<>*>(call)->Invoke();
            else
                call->Invoke(FillInvokeArray(args...));
        }
    }

    managed::Ref<managed::Array<managed::Ref<System::Object>>> m_InvokeArray; // length N, made on first need

private:
    // The reference body of a cached call made for exactly this event's one reference type.
    static bool IsSharedCachedCallOverTheArgument(BaseInvokableCall* call)
    {
        if constexpr (sizeof...(T) == 1 && (managed::detail::IsRef<T>::value && ...))
            return call->GetClass() == SharedCachedInvokableCall::StaticClass() &&
                static_cast<SharedCachedInvokableCall*>(call)->GetArgumentType() == managed::ClassOf<T...>();
        else
            return false;
    }
    const managed::Ref<managed::Array<managed::Ref<System::Object>>>& FillInvokeArray(const T&... args)
    {
        if (m_InvokeArray.IsNull())
            m_InvokeArray = managed::NewArray<managed::Ref<System::Object>>(kArgumentCount);
        int32_t index = 0;
        ((m_InvokeArray->Data()[index++] = managed::Box(args)), ...);
        return m_InvokeArray;
    }
};
template<class... T>
void KelvoEvent<T...>::Reflect(managed::ClassBuilder<KelvoEvent>& c)
{
    c.Field("m_InvokeArray", &KelvoEvent::m_InvokeArray).Private();
    c.Serializable();
}
}
