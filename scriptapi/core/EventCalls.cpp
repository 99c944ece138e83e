#include "scriptapi/core/EventCalls.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine::Events
{
namespace EventCallsFile
{
constexpr const char* kWrongArgumentCount = "The number of arguments passed does not match the number of parameters of the call.";
constexpr const char* kWrongArgumentType = "Passed argument is of type {0} where {1} is expected.";
}

void EventsDetail::ThrowWrongArgumentCount()
{
    managed::Raise<System::ArgumentException>(EventCallsFile::kWrongArgumentCount);
}

void EventsDetail::ThrowWrongArgumentType(const managed::Ref<System::Object>& argument, managed::Class* expected)
{
    managed::Ref<System::String> message =
        KelvoString::Format(managed::Str(EventCallsFile::kWrongArgumentType), argument->GetType(), System::Type::Of(expected));
    managed::Raise<System::ArgumentException>(message);
}

BaseInvokableCall::BaseInvokableCall(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& function)
{
    if (target.IsNull())
        managed::Raise<System::ArgumentNullException>("target");
    if (function.IsNull())
        managed::Raise<System::ArgumentNullException>("function");
}

bool BaseInvokableCall::AllowInvoke(const System::Delegate* callback)
{
    if (callback == nullptr)
        managed::Raise<System::NullReferenceException>();
    const System::Object* target = callback->GetTargetObject();
    // A static callback runs; an engine object's runs only while its native object lives.
    return target == nullptr || System::IsAlive(target);
}

void BaseInvokableCall::CheckArgumentClass(const managed::Ref<System::Object>& argument, managed::Class* expected)
{
    if (!argument.IsNull() && !managed::detail::IsInstanceOf(argument.Get(), expected))
        EventsDetail::ThrowWrongArgumentType(argument, expected);
}

bool CallbackMatches(const System::Delegate* callback, const managed::Ref<System::Object>& targetObj, const managed::Ref<MethodInfo>& method)
{
    if (callback->get_Target().GetObject() != targetObj.GetObject())
        return false;
    return MethodInfo::op_Equality(MethodInfo::OfDelegate(managed::Ref<System::Delegate>(const_cast<System::Delegate*>(callback))), method);
}

InvokableCall<>::InvokableCall(const managed::Ref<System::Object>& target, const managed::Ref<MethodInfo>& theFunction)
    : BaseInvokableCall(target, theFunction)
{
    add_Delegate(System::Reflection::CreateDelegate<KelvoAction<>>(target, theFunction));
}

SharedCachedInvokableCall::CachedInvokableCall(managed::Class* argumentType, const managed::Ref<KelvoEngine::Object>& target,
    const managed::Ref<MethodInfo>& theFunction, const managed::Ref<System::Object>& argument)
    : Base(managed::Ref<System::Object>(target), theFunction, argumentType), m_Arg1(argument), m_ArgumentType(argumentType)
{
    CheckArgumentClass(argument, argumentType);
}

void SharedCachedInvokableCall::Reflect(managed::ClassBuilder<CachedInvokableCall>& c)
{
    c.Field("m_Arg1", &CachedInvokableCall::m_Arg1).Private();
}
}

KELVO_REFLECT_AS_IN(KelvoEngine::Events::KelvoAction<>, "KelvoEngine.Events", "KelvoAction", KELVO_ASSEMBLY_NAME) {}
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoAction`1", 1, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoAction`2", 2, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoAction`3", 3, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "KelvoAction`4", 4, KELVO_ASSEMBLY_NAME)

KELVO_REFLECT(KelvoEngine::Events::BaseInvokableCall)
{
    c.Abstract();
}
KELVO_REFLECT_AS_IN(KelvoEngine::Events::InvokableCall<>, "KelvoEngine.Events", "InvokableCall", KELVO_ASSEMBLY_NAME)
{
    KELVO_FIELD(Delegate).Private();
}
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "InvokableCall`1", 1, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "InvokableCall`2", 2, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "InvokableCall`3", 3, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "InvokableCall`4", 4, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.Events", "CachedInvokableCall`1", 1, KELVO_ASSEMBLY_NAME)
