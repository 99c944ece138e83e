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

PlayerLoopSystemTypeResolver CurrentResolver()
{
    return g_Resolver != nullptr ? g_Resolver : &ResolveInCoreModule;
}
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
    PlayerLoopSystemTypeResolver resolve = CurrentResolver();
    for (int32_t k = 0; k < kPlayerLoopSystemTypeCount; ++k)
        table[k] = resolve(kNamespace, kPlayerLoopSystems[k]);
}

void FillPlayerLoopPhaseTypes(ScriptingClassPtr* table)
{
    using namespace PlayerLoopSystemTypesFile;
    if (table == nullptr)
        return;
    PlayerLoopSystemTypeResolver resolve = CurrentResolver();
    for (size_t p = 0; p < kPlayerLoopPhases.size(); ++p)
    {
        // The phase names are views into string literals: they end in a zero.
        table[p] = resolve(kNamespace, kPlayerLoopPhases[p].name.data());
    }
}
