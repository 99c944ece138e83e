#include "Runtime/Utilities/InitializeAndCleanup.h"
#include <algorithm>
#include <functional>
#include "Runtime/Memory/MemoryManager.h"

namespace InitializeAndCleanupDetail
{
// Constant-initialised: records link themselves from static initialisers in any order.
constinit InitializeAndCleanupRecord* g_FirstRecord = nullptr;

size_t CountRecords()
{
    size_t count = 0;
    for (InitializeAndCleanupRecord* r = g_FirstRecord; r != nullptr; r = r->next)
        ++count;
    return count;
}

// Fills the array with every record, by order and then by address.
void CollectSorted(InitializeAndCleanupRecord** records, size_t count)
{
    size_t i = 0;
    for (InitializeAndCleanupRecord* r = g_FirstRecord; r != nullptr && i < count; r = r->next)
        records[i++] = r;
    std::sort(records, records + count, [](const InitializeAndCleanupRecord* a, const InitializeAndCleanupRecord* b) {
        if (a->order != b->order)
            return a->order < b->order;
        return std::less<const InitializeAndCleanupRecord*>()(a, b);
    });
}
}

void RegisterInitializeAndCleanup(InitializeAndCleanupRecord& record, InitializeAndCleanupFunc initialize,
    InitializeAndCleanupFunc cleanup, int32_t order, void* userData)
{
    record.order = order;
    record.userData = userData;
    record.initialize = initialize;
    record.cleanup = cleanup;
    record.initialized = false;
    record.previous = nullptr;
    record.next = InitializeAndCleanupDetail::g_FirstRecord;
    if (record.next != nullptr)
        record.next->previous = &record;
    InitializeAndCleanupDetail::g_FirstRecord = &record;
}

void UnregisterInitializeAndCleanup(InitializeAndCleanupRecord& record)
{
    if (record.previous != nullptr)
        record.previous->next = record.next;
    else if (InitializeAndCleanupDetail::g_FirstRecord == &record)
        InitializeAndCleanupDetail::g_FirstRecord = record.next;
    if (record.next != nullptr)
        record.next->previous = record.previous;
    record.next = nullptr;
    record.previous = nullptr;
}

void ExecuteInitializations()
{
    size_t count = InitializeAndCleanupDetail::CountRecords();
    if (count == 0)
        return;
    InitializeAndCleanupRecord** records = static_cast<InitializeAndCleanupRecord**>(
        AllocateLabelled(count * sizeof(InitializeAndCleanupRecord*), kMemTempAlloc, kDefaultMemoryAlignment, "", __LINE__));
    InitializeAndCleanupDetail::CollectSorted(records, count);
    for (size_t i = 0; i < count; ++i)
    {
        InitializeAndCleanupRecord* r = records[i];
        if (r->initialized)
            continue;
        if (r->initialize != nullptr)
            r->initialize(r->userData);
        r->initialized = true;
    }
    FreeLabelled(records, kMemTempAlloc);
}

void ExecuteCleanups()
{
    size_t count = InitializeAndCleanupDetail::CountRecords();
    if (count == 0)
        return;
    // Not TempAlloc: the temporary allocator may already be torn down at this point.
    InitializeAndCleanupRecord** records = static_cast<InitializeAndCleanupRecord**>(
        AllocateLabelled(count * sizeof(InitializeAndCleanupRecord*), kMemManager, kDefaultMemoryAlignment, "", __LINE__));
    InitializeAndCleanupDetail::CollectSorted(records, count);
    for (size_t i = count; i-- > 0;)
    {
        InitializeAndCleanupRecord* r = records[i];
        if (r->cleanup != nullptr && r->initialized)
            r->cleanup(r->userData);
        r->initialized = false;
    }
    FreeLabelled(records, kMemManager);
}

InitializeAndCleanupRecord* ExchangeInitializeAndCleanupList(InitializeAndCleanupRecord* head)
{
    InitializeAndCleanupRecord* previous = InitializeAndCleanupDetail::g_FirstRecord;
    InitializeAndCleanupDetail::g_FirstRecord = head;
    return previous;
}

StaticInitializeAndCleanup::StaticInitializeAndCleanup(InitializeAndCleanupFunc initialize, InitializeAndCleanupFunc cleanup,
    int32_t order, void* userData)
{
    RegisterInitializeAndCleanup(record, initialize, cleanup, order, userData);
}

StaticInitializeAndCleanup::~StaticInitializeAndCleanup()
{
    UnregisterInitializeAndCleanup(record);
}
