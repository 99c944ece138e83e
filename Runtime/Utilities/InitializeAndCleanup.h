#pragma once
// The start-up registration list: modules link a static record from their static
// initialiser; start-up runs the initialise functions in order, shutdown runs the
// clean-up functions in reverse.

#include <cstdint>

typedef void (*InitializeAndCleanupFunc)(void* userData);

struct InitializeAndCleanupRecord
{
    int32_t order;
    void* userData;
    InitializeAndCleanupFunc initialize;
    InitializeAndCleanupFunc cleanup;
    bool initialized;
    InitializeAndCleanupRecord* next;
    InitializeAndCleanupRecord* previous;
};

void RegisterInitializeAndCleanup(InitializeAndCleanupRecord& record, InitializeAndCleanupFunc initialize,
    InitializeAndCleanupFunc cleanup, int32_t order, void* userData = nullptr);
void UnregisterInitializeAndCleanup(InitializeAndCleanupRecord& record);
void ExecuteInitializations();
void ExecuteCleanups();

// Replaces the whole list by another one (given by its first record) and returns the
// previous first record. Tests use it to run their own records apart from the engine's.
InitializeAndCleanupRecord* ExchangeInitializeAndCleanupList(InitializeAndCleanupRecord* head);

// Registers a record from a static initialiser and unlinks it at process exit.
// Use at namespace scope: KELVO_REGISTER_INITIALIZE_AND_CLEANUP(MyModule, init, cleanup, 0);
class StaticInitializeAndCleanup
{
public:
    StaticInitializeAndCleanup(InitializeAndCleanupFunc initialize, InitializeAndCleanupFunc cleanup, int32_t order, void* userData = nullptr);
    ~StaticInitializeAndCleanup();
    InitializeAndCleanupRecord record;
};

#define KELVO_REGISTER_INITIALIZE_AND_CLEANUP(name, initialize, cleanup, order) \
    StaticInitializeAndCleanup g_InitializeAndCleanup_##name((initialize), (cleanup), (order))
