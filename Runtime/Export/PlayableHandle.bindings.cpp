// Internal-call bodies of KelvoEngine.Playables.PlayableHandle; the handle crosses by address.

#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/PlayableChecks.h"

namespace PlayableHandleBindings
{
int32_t IsValidInjected(const HPlayable& handle)
{
    return handle.node != nullptr && handle.node->version == (handle.version & ~1u) ? 1 : 0;
}

// The playable's script type; the checks' exception is raised.
ScriptingObjectPtr GetPlayableTypeInjected(const HPlayable& handle)
{
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr type = PlayableHandle::GetPlayableType(handle, &exception);
    if (!exception.IsNull())
        Scripting::RaiseManagedException(exception);
    return type;
}
}

KELVO_BINDING("KelvoEngine.Playables.PlayableHandle", "IsValid_Injected", PlayableHandleBindings::IsValidInjected);
KELVO_BINDING("KelvoEngine.Playables.PlayableHandle", "GetPlayableType_Injected", PlayableHandleBindings::GetPlayableTypeInjected);
