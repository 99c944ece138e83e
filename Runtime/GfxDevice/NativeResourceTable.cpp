// The native resource table: chunked, lock-free for readers, writers serialised.
#include "Runtime/GfxDevice/NativeResourceTable.h"
#include <new>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

void NativeResourceTable::EnterWriter()
{
    if (m_Writers.fetch_add(1, std::memory_order_acquire) > 0)
        m_WriterSemaphore.WaitForSignal();
}

void NativeResourceTable::LeaveWriter()
{
    if (m_Writers.fetch_sub(1, std::memory_order_release) > 1)
        m_WriterSemaphore.Signal();
}

void NativeResourceTable::Update(TextureID id, intptr_t record)
{
    if (id > kMaxResourceID)
        return ErrorStringMsg("Resource ID out of range in %s: %u (max is %u)", "UpdateResource", id, kMaxResourceID);
    EnterWriter();
    std::atomic<Entry*>& slot = m_Chunks[id / kChunkSize];
    Entry* chunk = slot.load(std::memory_order_relaxed);
    if (chunk == nullptr)
    {
        void* memory = KELVO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Entry) * kChunkSize, 16);
        chunk = static_cast<Entry*>(memory);
        for (uint32_t i = 0; i < kChunkSize; ++i)
            new (&chunk[i]) Entry(0);
        // Readers that see the pointer see the zeroed entries too.
        slot.store(chunk, std::memory_order_release);
    }
    chunk[id % kChunkSize].store(record, std::memory_order_release);
    LeaveWriter();
}

intptr_t NativeResourceTable::Get(TextureID id) const
{
    if (id > kMaxResourceID)
    {
        ErrorStringMsg("Resource ID out of range in %s: %u (max is %u)", "GetResource", id, kMaxResourceID);
        return 0;
    }
    const Entry* chunk = m_Chunks[id / kChunkSize].load(std::memory_order_acquire);
    return chunk != nullptr ? chunk[id % kChunkSize].load(std::memory_order_acquire) : 0;
}

bool NativeResourceTable::HasChunk(uint32_t chunk) const
{
    return chunk < kChunkCount && m_Chunks[chunk].load(std::memory_order_acquire) != nullptr;
}

void NativeResourceTable::Release()
{
    for (std::atomic<Entry*>& slot : m_Chunks)
    {
        if (Entry* chunk = slot.exchange(nullptr, std::memory_order_acq_rel))
            KELVO_FREE(kMemGfxDevice, chunk);
    }
}

NativeResourceTable& GetNativeResourceTable()
{
    static NativeResourceTable s_Table;
    return s_Table;
}
