#pragma once
// Handles with a 24-bit index and an 8-bit generation (sprites, renderers). A handle
// is index | generation << 24 and stays current while its entry holds exactly that
// value; freeing bumps nothing, allocating the entry again bumps the generation, so
// old handles stop matching.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class HandleAllocator
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFFu;
    static constexpr uint32_t kGenerationShift = 24;
    // Index 0 is never handed out, so 0 is never a handle.
    static constexpr uint32_t kInvalidHandle = 0;
    static constexpr uint32_t kMaxIndex = kIndexMask - 1;

    explicit HandleAllocator(MemLabelId label);
    ~HandleAllocator();
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    // kInvalidHandle (logged) when all indices are taken.
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }

    // Frees a current handle. A stale handle, a double free or an index that was never
    // handed out is logged and changes nothing.
    bool Free(uint32_t handle);
    // For callers that keep only the index: frees it when its entry is in use.
    bool FreeIndex(uint32_t index);

    bool IsCurrent(uint32_t handle) const;
    bool IsIndexInUse(uint32_t index) const;

    static uint32_t GetIndex(uint32_t handle) { return handle & kIndexMask; }
    static uint32_t GetGeneration(uint32_t handle) { return handle >> kGenerationShift; }

    size_t GetEntryCount() const { return m_Entries.size(); }
    int32_t GetFirstFreeIndex() const { return m_FirstFree; }
    uint32_t GetEntry(uint32_t index) const { return m_Entries[index]; }

private:
    void Release(uint32_t index);

    dynamic_array<uint32_t> m_Entries;
    int32_t m_FirstFree;
};
