#include "Runtime/Scripting/PlayableChecks.h"

#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace PlayableHandle
{
const HPlayable& Null()
{
    static PlayableNode s_NullNode;
    static const HPlayable s_Null{&s_NullNode, 10};
    return s_Null;
}

bool IsValid(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (handle == Null())
        return true;
    if (handle.node != nullptr && handle.node->version == (handle.version & ~1u))
        return true;
    if (exception != nullptr)
        *exception = Scripting::CreateArgumentException("%s", kInvalidMessage);
    return false;
}

bool IsValidAndNotNull(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (!IsValid(handle, exception))
        return false;
    if (!(handle == Null()))
        return true;
    if (exception != nullptr)
        *exception = Scripting::CreateArgumentNullException(kNullMessage);
    return false;
}

ScriptingObjectPtr GetPlayableType(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (!IsValidAndNotNull(handle, exception) || handle.node->playable == nullptr)
        return ScriptingObjectPtr();
    ScriptingClassPtr klass = handle.node->playable->GetPlayableScriptClass();
    return klass != nullptr ? ScriptingRuntime::ClassGetTypeObject(klass) : ScriptingObjectPtr();
}
}
