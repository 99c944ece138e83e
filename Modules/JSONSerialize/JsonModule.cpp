#include "Modules/JSONSerialize/JsonModule.h"

#include "Modules/JSONSerialize/JsonManagedFields.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace JsonModuleFile
{
bool g_Initialized = false;

void RegisterHooks(void*) { JsonModule::Register(); }
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(JsonModule, JsonModuleFile::RegisterHooks, nullptr, 0);

void JsonModule::Register()
{
    SetModuleLifecycleHooks("JSONSerialize", &Initialize, &Cleanup);
}

void JsonModule::Initialize()
{
    if (JsonModuleFile::g_Initialized)
        return;
    JsonModuleFile::g_Initialized = true;
    GetScriptingReadyCallbacks().Register(&RegisterConverterTables);
    RegisterSerializationCommandExtension(&BuildCommandLists);
}

void JsonModule::Cleanup()
{
    if (!JsonModuleFile::g_Initialized)
        return;
    JsonModuleFile::g_Initialized = false;
    GetScriptingReadyCallbacks().Unregister(&RegisterConverterTables);
    UnregisterSerializationCommandExtension(&BuildCommandLists);
}

bool JsonModule::IsInitialized()
{
    return JsonModuleFile::g_Initialized;
}

void JsonModule::RegisterConverterTables()
{
    const ManagedBuiltInClasses classes = GetManagedBuiltInClasses();
    CreateManagedFieldConverterTable(kTransferKindJsonRead, &FillJsonReadConverters, classes);
    CreateManagedFieldConverterTable(kTransferKindJsonWrite, &FillJsonWriteConverters, classes);
}

void JsonModule::BuildCommandLists(ScriptingClassPtr klass, ScriptSerializationCommandSet& set, bool& depthWarningReported)
{
    const uint8_t codes[] = {kTransferKindJsonRead, kTransferKindJsonWrite};
    for (uint8_t code : codes)
    {
        if (ScriptSerializationCommandEntry* entry = set.Add(code, 0))
            BuildCommandList(klass, code, 0, entry->list, depthWarningReported);
    }
}
