// The player frame's calls into script code, through the core module's class cache: a method
// the loaded assemblies lack leaves its slot null and the call costs a test per frame. The
// cache is the scripting manager's to build (after loading the assemblies); until then nothing
// is called. Installed when the program starts, before any frame runs.

#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingCallOuts.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace PlayerScriptCallsFile
{
// The cached method, or null while the cache is not built.
ScriptingMethodPtr CachedMethod(ScriptingMethodPtr CoreModuleScriptingClasses::*slot)
{
    CoreModuleScriptingClasses* classes = GetBuiltCoreModuleScriptingClasses();
    return classes != nullptr ? classes->*slot : nullptr;
}

class CoreModulePlayerScriptCalls final : public PlayerScriptCalls
{
public:
    void DoSendMouseEvents(int32_t mode) override
    {
        ScriptingMethodPtr method = CachedMethod(&CoreModuleScriptingClasses::sendMouseEvents_DoSendMouseEvents);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddInt(mode);
        invocation.Invoke();
    }
    void ExecuteTasks() override
    {
        if (GetBuiltCoreModuleScriptingClasses() != nullptr)
            ScriptingCallOuts::KelvoSynchronizationContext_ExecuteTasks();
    }
    void InvokeOnBeforeRender() override { InvokeStatic(&CoreModuleScriptingClasses::application_InvokeOnBeforeRender); }
    // Before the cache is built no script can object.
    bool ApplicationWantsToQuit() override
    {
        if (GetBuiltCoreModuleScriptingClasses() == nullptr || CachedMethod(&CoreModuleScriptingClasses::application_Internal_ApplicationWantsToQuit) == nullptr)
            return true;
        return ScriptingCallOuts::Application_Internal_ApplicationWantsToQuit();
    }
    void ApplicationQuit() override
    {
        if (GetBuiltCoreModuleScriptingClasses() != nullptr)
            ScriptingCallOuts::Application_Internal_ApplicationQuit();
    }
    void InvokeFocusChanged(bool focus) override
    {
        if (GetBuiltCoreModuleScriptingClasses() != nullptr)
            ScriptingCallOuts::Application_InvokeFocusChanged(focus);
    }
    void CallLowMemory() override { InvokeStatic(&CoreModuleScriptingClasses::application_CallLowMemory); }

private:
    static void InvokeStatic(ScriptingMethodPtr CoreModuleScriptingClasses::*slot)
    {
        if (ScriptingMethodPtr method = CachedMethod(slot))
            ScriptingInvocation(method).Invoke();
    }
};

CoreModulePlayerScriptCalls g_Calls;

struct Installer
{
    Installer() { SetPlayerScriptCalls(&g_Calls); }
};
Installer g_Installer;
}
