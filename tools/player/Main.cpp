// Interim main program: brings the engine core up, reports the installed allocators and
// shuts down in order. The player proper replaces it once the shell exists.
#include <cstdio>
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace PlayerMain
{
    void PrintAllocators(const char* heading)
    {
        MemoryManager& manager = GetMemoryManager();
        std::printf("%s\n", heading);
        std::printf("  %-32s %14s %14s %14s %10s\n", "allocator", "allocated", "reserved", "peak", "blocks");
        for (int i = 0;; ++i)
        {
            BaseAllocator* allocator = manager.GetAllocatorAtIndex(i);
            if (allocator == nullptr)
                break;
            std::printf("  %-32s %14zu %14zu %14zu %10u\n", allocator->GetName(),
                allocator->GetAllocatedBytes(), allocator->GetReservedBytes(),
                allocator->GetPeakBytes(), allocator->GetAllocationCount());
        }
    }

    // The boot configuration comes from "-app-folder DIR" (which holds Data/boot.config)
    // and the command line. It is fixed once the engine starts; the job system reads no
    // configuration, so its switches are handed over here, before it is built.
    void LoadBootConfig(int argc, char** argv)
    {
        BootConfigData commandLine;
        commandLine.InitFromCommandLine(argc > 1 ? argv + 1 : nullptr, argc > 1 ? argc - 1 : 0);
        LoadPlayerBootConfig(commandLine.GetValue("app-folder"), argc, argv);
        SetJobSystemSettings(GetJobSystemSettingsFromBootConfig(GetBootConfig()));
    }
}

int main(int argc, char** argv)
{
    InitializeMainThreadID();
    SetupArgv(argc, argv);
    AttachMainThreadMemory();
    PlayerMain::LoadBootConfig(argc, argv);
    ExecuteInitializations();

    // A little work under a few labels so the statistics show the routing.
    void* object = KELVO_MALLOC(kMemBaseObject, 256);
    void* texture = KELVO_MALLOC(kMemTexture, 4096);
    void* scratch = KELVO_MALLOC(kMemTempAlloc, 1024);
    std::printf("kelvo-player: engine core started (%d allocators installed)\n",
        GetMemoryManager().GetAllocatorCount());
    PlayerMain::PrintAllocators("Installed allocators:");
    KELVO_FREE(kMemTempAlloc, scratch);
    KELVO_FREE(kMemTexture, texture);
    KELVO_FREE(kMemBaseObject, object);

    ExecuteCleanups();
    DetachMainThreadMemory();
    std::printf("kelvo-player: engine core shut down cleanly\n");
    return 0;
}
