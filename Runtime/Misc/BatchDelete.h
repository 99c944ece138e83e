#pragma once
// Batched destruction of objects: the main thread only takes objects out of the instance-id
// map (under the object lock) and releases their main-thread resources; their destructors
// run and their memory is freed on the "BatchDeleteObjects" thread.
//
// Objects travel to the thread through a threaded stream buffer (262144 bytes below 2048 MiB
// of physical memory, else 1048576) as commands: a signed 32-bit count n (at most
// kMaxBatchDeleteObjects), then at the next 8-byte boundary n object pointers, null entries
// skipped. A count of 0 ends the thread. A writer that finds the buffer full waits for the
// thread to free space.
//
// Main thread only (the stream has one writer). Without the thread (before
// StartBatchDeleteThread, after StopBatchDeleteThread) the committing thread destroys the
// objects itself.

#include <cstddef>
#include <cstdint>

class Object;

constexpr int32_t kMaxBatchDeleteObjects = 256;

// One command being filled: slots [0, length) hold the objects to destroy.
struct BatchDelete
{
    int32_t capacity;
    int32_t length;
    Object** objects;
};

// Starts the thread (a second start does nothing).
void StartBatchDeleteThread();
// Sends the end command, joins the thread and frees the stream.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();

// Reserves a command of min(count, kMaxBatchDeleteObjects) slots.
BatchDelete BeginBatchDelete(int32_t count);
// Unregisters the first length objects, nulls the unused slots and hands the command over.
void CommitBatchDelete(BatchDelete& batch);
// Destroys the live objects of the ids in commands of at most kMaxBatchDeleteObjects; ids
// that are no longer live become null slots.
void DeleteObjectsBatched(const int32_t* instanceIDs, size_t count);

// ---- observation for tests
// Called on the thread with each command's count before its objects are destroyed (null:
// none). Returns the previous observer.
typedef void (*BatchDeleteCommandObserver)(int32_t count);
BatchDeleteCommandObserver SetBatchDeleteCommandObserver(BatchDeleteCommandObserver observer);
// Size in bytes of the running thread's stream buffer (0 without the thread).
uint32_t GetBatchDeleteStreamSize();
