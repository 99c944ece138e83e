#pragma once
// NativeResourceTable: the process-wide map from a device TextureID to the active device's
// native record of that texture (an opaque word the device reads back when it binds the
// texture). Whichever graphics device is active uses the one table.
//
// Layout: a directory of 1024 chunk pointers; chunk n holds ids n x 1024 .. n x 1024 + 1023 and
// is allocated zero-filled on the first write into it; a chunk lives until Release. Ids run
// from 0 to kMaxResourceID.
//
// Threads: writers (main thread and render thread) are serialised by an atomic counter plus a
// counting semaphore, which costs no kernel call without contention. Readers never lock: a
// chunk is published with a release store only after it is zero-filled, entries are single
// atomic words, and readers load both with acquire. Release runs with no reader or writer left.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threading/Semaphore.h"

constexpr uint32_t kMaxResourceID = 0xFFFFF;

class NativeResourceTable
{
public:
    static constexpr uint32_t kChunkSize = 1024;
    static constexpr uint32_t kChunkCount = 1024;

    NativeResourceTable() = default;
    ~NativeResourceTable() { Release(); }
    NativeResourceTable(const NativeResourceTable&) = delete;
    NativeResourceTable& operator=(const NativeResourceTable&) = delete;

    // Stores the record (0 clears). An id above kMaxResourceID logs "Resource ID out of range
    // in UpdateResource: <id> (max is 1048575)" and stores nothing.
    void Update(TextureID id, intptr_t record);
    // The record, or 0 (also for an id whose chunk was never written). An id above
    // kMaxResourceID logs "Resource ID out of range in GetResource: <id> (max is 1048575)".
    intptr_t Get(TextureID id) const;
    // Whether chunk n exists (for tests and diagnostics).
    bool HasChunk(uint32_t chunk) const;
    // Frees every chunk; callers make sure nobody reads or writes meanwhile.
    void Release();

private:
    typedef std::atomic<intptr_t> Entry;

    void EnterWriter();
    void LeaveWriter();

    std::atomic<Entry*> m_Chunks[kChunkCount] = {}; // each kChunkSize entries, label GfxDevice
    std::atomic<int32_t> m_Writers{0};
    Semaphore m_WriterSemaphore;
};

// The process-wide table.
NativeResourceTable& GetNativeResourceTable();
// The table's two operations in their free form, as the devices call them.
inline void UpdateResource(NativeResourceTable& table, TextureID id, intptr_t record)
{
    table.Update(id, record);
}
inline intptr_t GetResource(const NativeResourceTable& table, TextureID id)
{
    return table.Get(id);
}
