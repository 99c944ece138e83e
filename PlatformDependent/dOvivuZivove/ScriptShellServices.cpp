#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"

namespace ScriptShellServicesDetail
{
ScriptShellServices g_None;
ScriptShellServices* g_Installed = &g_None;
}

ScriptShellServices& GetScriptShellServices()
{
    return *ScriptShellServicesDetail::g_Installed;
}

ScriptShellServices* SetScriptShellServices(ScriptShellServices* services)
{
    ScriptShellServices* previous = ScriptShellServicesDetail::g_Installed;
    ScriptShellServicesDetail::g_Installed = services != nullptr ? services : &ScriptShellServicesDetail::g_None;
    return previous == &ScriptShellServicesDetail::g_None ? nullptr : previous;
}
