#pragma once
// Benchmarks of script code over the engine: the engine core with the scripting manager over
// the real core module, started once per process. The objects the benchmarks make stay alive
// until the process ends.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Testing/EngineCoreStart.h"

namespace KelvoTesting
{
inline MonoManager* EnsureBenchScripting()
{
    static MonoManager* manager = [] {
        StartBenchEngineCore();
        RegisterAllInternalCalls();
        MonoManager* created = static_cast<MonoManager*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &GetEngineClassType(kClassIDMonoManager), 0, kMemBaseObject, kCreationModeDefault));
        created->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll"}, {0, 2});
        created->LoadAssemblies();
        created->BuildNativeTypeTables();
        Scripting::InstallScriptComponentRules();
        return created;
    }();
    return manager;
}
}
