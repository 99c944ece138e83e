#include "scriptapi/core/PersistentCall.h"

#include <climits>
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoEvent.h"

namespace KelvoEngine::Events
{
namespace PersistentCallFile
{
// The parts of an assembly-qualified name that stored data may carry and that lookups ignore.
constexpr const char* kVersionMarker = ", Version=";
constexpr const char* kCultureMarker = ", Culture=";
constexpr const char* kPublicKeyTokenMarker = ", PublicKeyToken=";
// An engine module assembly ("..., KelvoEngine.UIModule") folds to the engine's base
// assembly, which forwards to every module.
constexpr const char* kModuleAssemblyMarker = ", KelvoEngine.";
constexpr const char* kModuleAssemblySuffix = "Module";
constexpr const char* kBaseAssemblyPart = ", KelvoEngine";
}

void ArgumentCache::TrimAssemblyTypeName()
{
    using namespace PersistentCallFile;
    if (System::String::IsNullOrEmpty(m_ObjectArgumentAssemblyTypeName))
        return;
    int32_t cut = INT32_MAX;
    for (const char* marker : {kVersionMarker, kCultureMarker, kPublicKeyTokenMarker})
    {
        int32_t position = m_ObjectArgumentAssemblyTypeName->IndexOf(managed::Str(marker), System::StringComparison::Ordinal);
        if (position != -1 && position < cut)
            cut = position;
    }
    if (cut != INT32_MAX)
        m_ObjectArgumentAssemblyTypeName = m_ObjectArgumentAssemblyTypeName->Substring(0, cut);
    int32_t module = m_ObjectArgumentAssemblyTypeName->IndexOf(managed::Str(kModuleAssemblyMarker), System::StringComparison::Ordinal);
    if (module != -1 && m_ObjectArgumentAssemblyTypeName->EndsWith(managed::Str(kModuleAssemblySuffix), System::StringComparison::CurrentCulture))
        m_ObjectArgumentAssemblyTypeName =
            System::String::Concat(m_ObjectArgumentAssemblyTypeName->Substring(0, module), managed::Str(kBaseAssemblyPart));
}

managed::Ref<System::Type> ArgumentCache::ResolveObjectArgumentType() const
{
    if (System::String::IsNullOrEmpty(m_ObjectArgumentAssemblyTypeName))
        return managed::TypeOf<KelvoEngine::Object>();
    // A name without assembly is looked up in the core module, then by itself (the class
    // library); nothing outside the compiled-in images is ever reached.
    managed::Ref<System::Type> found = System::Reflection::TypeLookup::GetType(m_ObjectArgumentAssemblyTypeName, KELVO_ASSEMBLY_NAME);
    return found.IsNull() ? managed::TypeOf<KelvoEngine::Object>() : found;
}

void PersistentCall::Ctor()
{
    m_Arguments = managed::New<ArgumentCache>();
}

bool PersistentCall::IsValid() const
{
    return static_cast<bool>(m_Target) && !System::String::IsNullOrEmpty(m_MethodName);
}

managed::Ref<BaseInvokableCall> PersistentCall::GetRuntimeCall(const managed::Ref<KelvoEventBase>& theEvent)
{
    if (theEvent.IsNull() || m_CallState == KelvoEventCallState::Off)
        return managed::Ref<BaseInvokableCall>();
    managed::Ref<MethodInfo> method = theEvent->FindMethod(managed::RefTo(this));
    if (method.IsNull())
        return managed::Ref<BaseInvokableCall>();
    managed::Ref<System::Object> target = m_Target;
    switch (m_Mode)
    {
    case PersistentListenerMode::EventDefined: return theEvent->GetDelegate(target, method);
    case PersistentListenerMode::Void: return managed::New<InvokableCall<>>(target, method);
    case PersistentListenerMode::Object: return GetObjectCall(m_Target, method, m_Arguments);
    case PersistentListenerMode::Int: return managed::New<CachedInvokableCall<int32_t>>(m_Target, method, m_Arguments->m_IntArgument);
    case PersistentListenerMode::Float: return managed::New<CachedInvokableCall<float>>(m_Target, method, m_Arguments->m_FloatArgument);
    case PersistentListenerMode::String:
        return managed::New<SharedCachedInvokableCall>(System::String::StaticClass(), m_Target, method,
            managed::Ref<System::Object>(m_Arguments->m_StringArgument));
    case PersistentListenerMode::Bool: return managed::New<CachedInvokableCall<bool>>(m_Target, method, m_Arguments->m_BoolArgument);
    }
    return managed::Ref<BaseInvokableCall>();
}

managed::Ref<BaseInvokableCall> PersistentCall::GetObjectCall(const managed::Ref<KelvoEngine::Object>& target, const managed::Ref<MethodInfo>& method,
    const managed::Ref<ArgumentCache>& arguments)
{
    managed::Class* argumentType = arguments->ResolveObjectArgumentType()->GetRuntimeClass();
    // A value type would need a body of its own, which no stored object could fill.
    if (argumentType->IsValueType())
        managed::Raise<System::ArgumentException>("The stored argument type of an object listener is not a reference type.");
    managed::Ref<System::Object> argument = arguments->m_ObjectArgument;
    if (argument && !managed::detail::IsInstanceOf(argument.Get(), argumentType))
        argument = nullptr;
    return managed::New<SharedCachedInvokableCall>(argumentType, target, method, argument);
}
}

KELVO_REFLECT_ENUM_IN(KelvoEngine::Events::PersistentListenerMode, KELVO_ASSEMBLY_NAME,
    {"EventDefined", KelvoEngine::Events::PersistentListenerMode::EventDefined}, {"Void", KelvoEngine::Events::PersistentListenerMode::Void},
    {"Object", KelvoEngine::Events::PersistentListenerMode::Object}, {"Int", KelvoEngine::Events::PersistentListenerMode::Int},
    {"Float", KelvoEngine::Events::PersistentListenerMode::Float}, {"String", KelvoEngine::Events::PersistentListenerMode::String},
    {"Bool", KelvoEngine::Events::PersistentListenerMode::Bool});
KELVO_REFLECT_ENUM_IN(KelvoEngine::Events::KelvoEventCallState, KELVO_ASSEMBLY_NAME, {"Off", KelvoEngine::Events::KelvoEventCallState::Off},
    {"EditorAndRuntime", KelvoEngine::Events::KelvoEventCallState::EditorAndRuntime},
    {"RuntimeOnly", KelvoEngine::Events::KelvoEventCallState::RuntimeOnly});

KELVO_REFLECT(KelvoEngine::Events::ArgumentCache)
{
    using KelvoEngine::SerializeField;
    using KelvoEngine::Serialization::FormerlySerializedAsAttribute;
    KELVO_FIELD(m_ObjectArgument).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("objectArgument");
    KELVO_FIELD(m_ObjectArgumentAssemblyTypeName)
        .Private()
        .Attribute<SerializeField>()
        .Attribute<FormerlySerializedAsAttribute>("objectArgumentAssemblyTypeName");
    KELVO_FIELD(m_IntArgument).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("intArgument");
    KELVO_FIELD(m_FloatArgument).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("floatArgument");
    KELVO_FIELD(m_StringArgument).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("stringArgument");
    KELVO_FIELD(m_BoolArgument).Private().Attribute<SerializeField>();
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
    c.Interface<KelvoEngine::ISerializationCallbackReceiver>();
    c.Serializable();
}

KELVO_REFLECT(KelvoEngine::Events::PersistentCall)
{
    using KelvoEngine::SerializeField;
    using KelvoEngine::Serialization::FormerlySerializedAsAttribute;
    KELVO_FIELD(m_Target).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("instance");
    KELVO_FIELD(m_MethodName).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("methodName");
    KELVO_FIELD(m_Mode).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("mode");
    KELVO_FIELD(m_Arguments).Private().Attribute<SerializeField>().Attribute<FormerlySerializedAsAttribute>("arguments");
    KELVO_FIELD(m_CallState)
        .Private()
        .Attribute<SerializeField>()
        .Attribute<FormerlySerializedAsAttribute>("m_Enabled")
        .Attribute<FormerlySerializedAsAttribute>("enabled");
    c.Serializable();
}
