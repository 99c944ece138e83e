#include "scriptapi/core/KelvoEvent.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine::Events
{
using System::Reflection::BindingFlags;
using TypeArray = managed::Array<managed::Ref<System::Type>>;

namespace KelvoEventFile
{
// Instance methods, public or not: a stored listener may name a private method, never a static one.
constexpr BindingFlags kListenerMethodFlags = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;

// Each parameter agrees with its argument in being primitive. A value parameter must also be
// the argument's very type: a widened one (a long for an int) could not be bound, and the
// stored listener would raise on every raise of the event instead of being left out.
bool ParametersAgree(const managed::Ref<MethodInfo>& method, const managed::Ref<TypeArray>& argumentTypes)
{
    for (int32_t i = 0; i < argumentTypes->get_Length(); ++i)
    {
        managed::Ref<System::Type> parameter = method->GetParameterType(i);
        const managed::Ref<System::Type>& argument = argumentTypes->Data()[i];
        if (parameter->get_IsPrimitive() != argument->get_IsPrimitive())
            return false;
        if (parameter->get_IsValueType() && parameter.Get() != argument.Get())
            return false;
    }
    return true;
}

managed::Ref<TypeArray> Types(std::initializer_list<managed::Ref<System::Type>> types)
{
    return managed::NewArray<managed::Ref<System::Type>>(types);
}
}

// ---- InvokableCallList

void InvokableCallList::Ctor()
{
    m_PersistentCalls = managed::New<CallList>();
    m_RuntimeCalls = managed::New<CallList>();
    m_ExecutingCalls = managed::New<CallList>();
    m_NeedsUpdate = true;
}

void InvokableCallList::AddPersistentInvokableCall(const managed::Ref<BaseInvokableCall>& call)
{
    m_PersistentCalls->Add(call);
    m_NeedsUpdate = true;
}

void InvokableCallList::AddListener(const managed::Ref<BaseInvokableCall>& call)
{
    m_RuntimeCalls->Add(call);
    m_NeedsUpdate = true;
}

void InvokableCallList::RemoveListener(const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method)
{
    managed::Ref<CallList> toRemove = managed::New<CallList>();
    for (int32_t i = 0; i < m_RuntimeCalls->get_Count(); ++i)
    {
        managed::Ref<BaseInvokableCall> call = m_RuntimeCalls->get_Item(i);
        if (call->Find(targetObj, method))
            toRemove->Add(call);
    }
    m_RuntimeCalls->RemoveAll([&toRemove](const managed::Ref<BaseInvokableCall>& call) {
        for (int32_t i = 0; i < toRemove->get_Count(); ++i)
            if (managed::ReferenceEquals((*toRemove)[i], call))
                return true;
        return false;
    });
    m_NeedsUpdate = true;
}

void InvokableCallList::Clear()
{
    m_RuntimeCalls->Clear();
    m_NeedsUpdate = true;
}

void InvokableCallList::ClearPersistent()
{
    m_PersistentCalls->Clear();
    m_NeedsUpdate = true;
}

const managed::Ref<CallList>& InvokableCallList::PrepareInvoke()
{
    if (m_NeedsUpdate)
    {
        // In place: an outer raise holds this very list and goes on at its index.
        m_ExecutingCalls->Clear();
        m_ExecutingCalls->AddRange(m_PersistentCalls);
        m_ExecutingCalls->AddRange(m_RuntimeCalls);
        m_NeedsUpdate = false;
    }
    return m_ExecutingCalls;
}

// ---- PersistentCallGroup

void PersistentCallGroup::Ctor()
{
    m_Calls = managed::New<System::Collections::Generic::List<managed::Ref<PersistentCall>>>();
}

managed::Ref<PersistentCall> PersistentCallGroup::GetListener(int32_t index) const
{
    return m_Calls->get_Item(index);
}

void PersistentCallGroup::Initialize(const managed::Ref<InvokableCallList>& invokableList, const managed::Ref<KelvoEventBase>& eventBase)
{
    for (int32_t i = 0; i < m_Calls->get_Count(); ++i)
    {
        managed::Ref<PersistentCall> stored = m_Calls->get_Item(i);
        // Stored data may hold an empty entry: it is left out like an invalid listener.
        if (stored.IsNull() || !stored->IsValid())
            continue;
        managed::Ref<BaseInvokableCall> call = stored->GetRuntimeCall(eventBase);
        if (!call.IsNull())
            invokableList->AddPersistentInvokableCall(call);
    }
}

// ---- KelvoEventBase

void KelvoEventBase::Ctor()
{
    m_CallsDirty = true;
    m_Calls = managed::New<InvokableCallList>();
    m_PersistentCalls = managed::New<PersistentCallGroup>();
}

void KelvoEventBase::DirtyPersistentCalls()
{
    m_Calls->ClearPersistent();
    m_CallsDirty = true;
}

void KelvoEventBase::RebuildPersistentCallsIfNeeded()
{
    if (!m_CallsDirty)
        return;
    // Cleared only once every listener is bound: a binding that raises is tried again next time.
    m_PersistentCalls->Initialize(m_Calls, managed::RefTo(this));
    m_CallsDirty = false;
}

const managed::Ref<CallList>& KelvoEventBase::PrepareInvoke()
{
    RebuildPersistentCallsIfNeeded();
    return m_Calls->PrepareInvoke();
}

managed::Ref<System::String> KelvoEventBase::GetPersistentMethodName(int32_t index) const
{
    managed::Ref<PersistentCall> stored = m_PersistentCalls->GetListener(index);
    return stored.IsNull() ? System::String::Empty() : stored->get_methodName();
}

managed::Ref<MethodInfo> KelvoEventBase::FindMethod(const managed::Ref<PersistentCall>& call)
{
    managed::Ref<System::Type> argumentType = call->get_arguments()->ResolveObjectArgumentType();
    return FindMethod(call->get_methodName(), call->get_target(), call->get_mode(), argumentType);
}

managed::Ref<MethodInfo> KelvoEventBase::FindMethod(const managed::Ref<System::String>& name, const managed::Ref<System::Object>& listener,
    PersistentListenerMode mode, const managed::Ref<System::Type>& argumentType)
{
    using KelvoEventFile::Types;
    switch (mode)
    {
    case PersistentListenerMode::EventDefined: return FindEventDefinedMethod(name, listener);
    case PersistentListenerMode::Void: return GetValidMethodInfo(listener, name, Types({}));
    case PersistentListenerMode::Object:
        return GetValidMethodInfo(listener, name, Types({argumentType.IsNull() ? managed::TypeOf<KelvoEngine::Object>() : argumentType}));
    case PersistentListenerMode::Int: return GetValidMethodInfo(listener, name, Types({managed::TypeOf<int32_t>()}));
    case PersistentListenerMode::Float: return GetValidMethodInfo(listener, name, Types({managed::TypeOf<float>()}));
    case PersistentListenerMode::String: return GetValidMethodInfo(listener, name, Types({managed::TypeOf<System::String>()}));
    case PersistentListenerMode::Bool: return GetValidMethodInfo(listener, name, Types({managed::TypeOf<bool>()}));
    }
    return managed::Ref<MethodInfo>();
}

managed::Ref<MethodInfo> KelvoEventBase::GetValidMethodInfo(const managed::Ref<System::Object>& obj, const managed::Ref<System::String>& functionName,
    const managed::Ref<TypeArray>& argumentTypes)
{
    managed::Ref<System::Type> type = obj->GetType();
    while (!type.IsNull() && type->GetRuntimeClass() != System::Object::StaticClass())
    {
        managed::Ref<MethodInfo> method = System::Reflection::TypeLookup::GetMethod(type, functionName, KelvoEventFile::kListenerMethodFlags, argumentTypes);
        if (!method.IsNull() && KelvoEventFile::ParametersAgree(method, argumentTypes))
            return method;
        type = type->get_BaseType();
    }
    return managed::Ref<MethodInfo>();
}

managed::Ref<System::String> KelvoEventBase::ToString()
{
    managed::Ref<System::String> text = System::String::Concat(System::Object::ToString(), managed::Str(" "));
    return System::String::Concat(text, GetType()->get_FullName());
}

// ---- KelvoEvent

void KelvoEvent<>::RemoveListener(const managed::Ref<KelvoAction<>>& call)
{
    managed::Ref<System::Object> target = call->get_Target();
    KelvoEventBase::RemoveListener(target, MethodInfo::OfDelegate(call));
}

managed::Ref<MethodInfo> KelvoEvent<>::FindEventDefinedMethod(const managed::Ref<System::String>& name, const managed::Ref<System::Object>& targetObj)
{
    return GetValidMethodInfo(targetObj, name, KelvoEventFile::Types({}));
}

managed::Ref<BaseInvokableCall> KelvoEvent<>::GetDelegate(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction)
{
    return managed::New<InvokableCall<>>(target, theFunction);
}

managed::Ref<BaseInvokableCall> KelvoEvent<>::GetDelegate(const managed::Ref<KelvoAction<>>& action)
{
    return managed::New<InvokableCall<>>(action);
}

void KelvoEvent<>::Invoke()
{
    // As the generic raise: calls die only when the raise is over.
    managed::ScriptCallScope scope;
    managed::Ref<CallList> calls = PrepareInvoke();
    for (int32_t i = 0; i < calls->get_Count(); ++i)
    {
        BaseInvokableCall* call = (*calls)[i].operator->();
        if (call->GetClass()->IsSubclassOf(InvokableCall<>::StaticClass(), false))
        {
            static_cast<InvokableCall<>*>(call)->Invoke();
            continue;
        }
        if (m_InvokeArray.IsNull())
            m_InvokeArray = managed::NewArray<managed::Ref<System::Object>>(0);
        call->Invoke(m_InvokeArray);
    }
}
}

KELVO_REFLECT(KelvoEngine::Events::InvokableCallList)
{
    KELVO_FIELD(m_PersistentCalls).Private();
    KELVO_FIELD(m_RuntimeCalls).Private();
    KELVO_FIELD(m_ExecutingCalls).Private();
    KELVO_FIELD(m_NeedsUpdate).Private();
}

KELVO_REFLECT(KelvoEngine::Events::PersistentCallGroup)
{
    KELVO_FIELD(m_Calls)
        .Private()
        .Attribute<KelvoEngine::SerializeField>()
        .Attribute<KelvoEngine::Serialization::FormerlySerializedAsAttribute>("m_Listeners");
    c.Serializable();
}

KELVO_REFLECT(KelvoEngine::Events::KelvoEventBase)
{
    KELVO_FIELD(m_Calls).Private();
    KELVO_FIELD(m_PersistentCalls)
        .Private()
        .Attribute<KelvoEngine::SerializeField>()
        .Attribute<KelvoEngine::Serialization::FormerlySerializedAsAttribute>("m_PersistentListeners");
    KELVO_FIELD(m_CallsDirty).Private();
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
    c.Interface<KelvoEngine::ISerializationCallbackReceiver>();
    c.Serializable();
}

KELVO_REFLECT_AS_IN(KelvoEngine::Events::KelvoEvent<>, "KelvoEngine.Events", "KelvoEvent", KELVO_ASSEMBLY_NAME)
{
    KELVO_FIELD(m_InvokeArray).Private();
    c.Serializable();
}
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoEvent`1", 1, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoEvent`2", 2, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoEvent`3", 3, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoEvent`4", 4, KELVO_ASSEMBLY_NAME)
