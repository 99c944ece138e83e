#include "Runtime/Misc/PlayerLoopSystemTypes.h"

#include "Runtime/Scripting/ScriptingRuntime.h"

namespace PlayerLoopSystemTypesFile
{
const char* const kNamespace = "KelvoEngine.Experimental.PlayerLoop";

ScriptingClassPtr ResolveInCoreModule(const char* classNamespace, const char* name)
{
    // Before the runtime runs there is no assembly to look in.
    if (!ScriptingRuntime::IsRuntimeStarted())
        return nullptr;
    ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly(ScriptingRuntime::GetRootDomain(), "KelvoEngine.CoreModule.dll");
    if (assembly == nullptr)
        return nullptr;
    return ScriptingRuntime::ClassFromName(ScriptingRuntime::GetAssemblyImage(assembly), classNamespace, name);
}

constinit PlayerLoopSystemTypeResolver g_Resolver = nullptr;
}

const char* GetPlayerLoopSystemTypeName(int32_t index)
{
    if (index < 0 || index >= kPlayerLoopSystemTypeCount)
        return nullptr;
    return kPlayerLoopSystems[index];
}

PlayerLoopSystemTypeResolver SetPlayerLoopSystemTypeResolver(PlayerLoopSystemTypeResolver resolver)
{
    PlayerLoopSystemTypeResolver previous = PlayerLoopSystemTypesFile::g_Resolver;
    PlayerLoopSystemTypesFile::g_Resolver = resolver;
    return previous;
}

void FillPlayerLoopSystemTypes(ScriptingClassPtr* table)
{
    using namespace PlayerLoopSystemTypesFile;
    if (table == nullptr)
        return;
    PlayerLoopSystemTypeResolver resolve = g_Resolver != nullptr ? g_Resolver : &ResolveInCoreModule;
    for (int32_t k = 0; k < kPlayerLoopSystemTypeCount; ++k)
        table[k] = resolve(kNamespace, kPlayerLoopSystems[k]);
}
