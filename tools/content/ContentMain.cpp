// kelvo-content: writes the player data of every content recipe (ContentTool.h).
//
// Only the engine parts the builder needs are started: memory, the start-up records, the
// type registry (and, in RunContentTool, the persistent manager); none of the player's
// start-up stages.

#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "tools/content/ContentTool.h"

int main(int argc, char** argv)
{
    InitializeMainThreadID();
    SetupArgv(argc, argv);
    AttachMainThreadMemory();
    ExecuteInitializations();
    // Serialized files are read through the read manager.
    InitializeAsyncReadManager();
    int result = kContentToolRefused;
    if (InitializeRuntimeTypes())
        result = RunContentTool(std::vector<std::string>(argv + 1, argv + argc), GetContentRecipes(), stdout, stderr);
    else
        std::fprintf(stderr, "kelvo-content: the type registry did not start\n");
    CleanupAsyncReadManager();
    ExecuteCleanups();
    DetachMainThreadMemory();
    return result;
}
