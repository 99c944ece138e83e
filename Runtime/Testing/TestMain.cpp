// The test executables start the engine core as the player does: main thread recorded,
// command line stored, allocators installed, start-up records run.

#include <gtest/gtest.h>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

int main(int argc, char** argv)
{
    InitializeMainThreadID();
    ::testing::InitGoogleTest(&argc, argv);
    SetupArgv(argc, argv);
    AttachMainThreadMemory();
    ExecuteInitializations();
    // Player start-up brings the read manager up; the tests need it the same way.
    InitializeAsyncReadManager();
    int result = RUN_ALL_TESTS();
    CleanupAsyncReadManager();
    ExecuteCleanups();
    // The main thread stays attached: blocks that the test framework took from the
    // installed allocators are freed by static destructors after this point.
    return result;
}
