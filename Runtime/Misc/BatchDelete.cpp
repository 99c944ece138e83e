#include "Runtime/Misc/BatchDelete.h"

#include <atomic>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"

namespace BatchDeleteDetail
{
constexpr uint32_t kSmallStreamSize = 262144;
constexpr uint32_t kLargeStreamSize = 1048576;
constexpr int kLargeStreamMemoryMB = 2048;

Thread* g_Thread = nullptr; // owned here, label GarbageCollector
ThreadedStreamBuffer* g_Stream = nullptr; // owned here, label GarbageCollector
std::atomic<BatchDeleteCommandObserver> g_Observer{nullptr};
// The slots of a batch committed without the thread.
dynamic_array<Object*>* g_InlineSlots = nullptr;

void* ThreadMain(void* userData)
{
    ThreadedStreamBuffer& stream = *static_cast<ThreadedStreamBuffer*>(userData);
    for (;;)
    {
        const int32_t count = stream.ReadValueType<int32_t>();
        if (count <= 0)
        {
            stream.ReadReleaseData();
            return nullptr;
        }
        Object* const* objects = static_cast<Object* const*>(stream.GetReadDataPointer(count * sizeof(Object*), alignof(Object*)));
        if (BatchDeleteCommandObserver observer = g_Observer.load(std::memory_order_acquire))
            observer(count);
        for (int32_t i = 0; objects != nullptr && i < count; ++i)
        {
            if (objects[i] != nullptr)
                Object::DeleteUnregistered(objects[i]);
        }
        stream.ReadReleaseData();
    }
}

// Slots whose object is not (or no longer) the live object of its id become null: an id
// listed twice must not be destroyed twice.
void UnregisterBatch(Object** objects, int32_t count)
{
    {
        Mutex::AutoLock lock(Object::GetObjectLock());
        for (int32_t i = 0; i < count; ++i)
        {
            if (objects[i] != nullptr && !Object::UnregisterInstanceID(objects[i]))
                objects[i] = nullptr;
        }
    }
    // Outside the lock: releasing resources may wait for jobs or load through the persistent
    // manager, whose locks come before the object lock. Nothing reaches the objects by id now.
    for (int32_t i = 0; i < count; ++i)
    {
        if (objects[i] != nullptr)
            Object::ReleaseAfterUnregister(objects[i]);
    }
}
}

void StartBatchDeleteThread()
{
    using namespace BatchDeleteDetail;
    if (g_Thread != nullptr)
        return;
    const uint32_t size = GetPhysicalMemoryMB() < kLargeStreamMemoryMB ? kSmallStreamSize : kLargeStreamSize;
    g_Stream = KELVO_NEW(ThreadedStreamBuffer, kMemGarbageCollector)(ThreadedStreamBuffer::kModeThreaded, size, kMemGarbageCollector);
    g_Thread = KELVO_NEW(Thread, kMemGarbageCollector)();
    g_Thread->SetName("BatchDeleteObjects");
    g_Thread->SetPriority(kBelowNormalPriority);
    if (!g_Thread->Run(&ThreadMain, g_Stream))
    {
        KELVO_DELETE(g_Thread, kMemGarbageCollector);
        KELVO_DELETE(g_Stream, kMemGarbageCollector);
        g_Thread = nullptr;
        g_Stream = nullptr;
    }
}

void StopBatchDeleteThread()
{
    using namespace BatchDeleteDetail;
    if (g_Thread == nullptr)
        return;
    g_Stream->WriteValueType<int32_t>(0);
    g_Stream->WriteSubmitData();
    g_Thread->WaitForExit(false);
    KELVO_DELETE(g_Thread, kMemGarbageCollector);
    KELVO_DELETE(g_Stream, kMemGarbageCollector);
    g_Thread = nullptr;
    g_Stream = nullptr;
}

bool IsBatchDeleteThreadRunning()
{
    return BatchDeleteDetail::g_Thread != nullptr;
}

uint32_t GetBatchDeleteStreamSize()
{
    return BatchDeleteDetail::g_Stream != nullptr ? BatchDeleteDetail::g_Stream->GetBufferSize() : 0;
}

BatchDeleteCommandObserver SetBatchDeleteCommandObserver(BatchDeleteCommandObserver observer)
{
    return BatchDeleteDetail::g_Observer.exchange(observer, std::memory_order_acq_rel);
}

BatchDelete BeginBatchDelete(int32_t count)
{
    using namespace BatchDeleteDetail;
    const int32_t capacity = count < 0 ? 0 : (count > kMaxBatchDeleteObjects ? kMaxBatchDeleteObjects : count);
    if (g_Stream == nullptr)
    {
        if (g_InlineSlots == nullptr)
            g_InlineSlots = KELVO_NEW(dynamic_array<Object*>, kMemGarbageCollector)(kMemGarbageCollector);
        g_InlineSlots->resize_uninitialized(capacity);
        return BatchDelete{capacity, 0, g_InlineSlots->data()};
    }
    g_Stream->WriteValueType<int32_t>(capacity);
    Object** objects = static_cast<Object**>(g_Stream->GetWriteDataPointer(capacity * sizeof(Object*), alignof(Object*)));
    return BatchDelete{capacity, 0, objects};
}

void CommitBatchDelete(BatchDelete& batch)
{
    using namespace BatchDeleteDetail;
    BatchDeleteDetail::UnregisterBatch(batch.objects, batch.length);
    for (int32_t i = batch.length; i < batch.capacity; ++i)
        batch.objects[i] = nullptr;
    if (g_Stream == nullptr)
    {
        for (int32_t i = 0; i < batch.length; ++i)
            Object::DeleteUnregistered(batch.objects[i]);
        return;
    }
    g_Stream->WriteSubmitData();
}

void DeleteObjectsBatched(const int32_t* instanceIDs, size_t count)
{
    while (count > 0)
    {
        BatchDelete batch = BeginBatchDelete(count > static_cast<size_t>(kMaxBatchDeleteObjects) ? kMaxBatchDeleteObjects : static_cast<int32_t>(count));
        for (int32_t i = 0; i < batch.capacity; ++i)
        {
            Object* object = Object::IDToPointer(instanceIDs[i]);
            batch.objects[batch.length++] = object;
        }
        CommitBatchDelete(batch);
        instanceIDs += batch.capacity;
        count -= static_cast<size_t>(batch.capacity);
    }
}
