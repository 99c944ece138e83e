#pragma once
// Finds memory errors: every block gets its own mapping at an address never used before,
// placed so that it ends right before a guard page. Mode 2 makes the guard page
// inaccessible (reads and writes past the block fault), mode 1 read-only (writes fault),
// mode 0 leaves it alone. Freed blocks are unmapped, so touching them faults too.
//
// Header of each block, the 16 bytes before it: the size (64 bits), the distance from
// the mapping's start (16 bits), the mapping length minus the size (16 bits) and the
// magic 0x0D09F00D. Live blocks are also recorded in an address map, so ownership is
// answered without touching memory that may not be mapped.

#include "Runtime/Memory/AllocationAddressMap.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threading/Mutex.h"

class DebugAllocator final : public BaseAllocator
{
public:
    static constexpr uint32_t kMagic = 0x0D09F00D;

    explicit DebugAllocator(const char* name);
    ~DebugAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // 0 none, 1 read-only, 2 no access (the default).
    void SetGuardMode(int mode) { m_GuardMode = mode; }
    int GetGuardMode() const { return m_GuardMode; }

private:
    void* MapPages(size_t length);

    size_t m_PageSize;
    size_t m_MappingStep;
    int m_GuardMode;
    Mutex m_Mutex;
    std::atomic<uint64_t> m_NextAddress;
    AllocationAddressMap m_Map;
};
