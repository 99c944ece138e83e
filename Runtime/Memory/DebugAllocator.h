#pragma once
// Finds memory errors: every block gets its own mapping at an address never used before,
// placed so that it ends right before a guard page. Mode 2 makes the guard page
// inaccessible (reads and writes past the block fault), mode 1 read-only (writes fault),
// mode 0 leaves it alone.
//
// Addresses come from large reserved (inaccessible, uncommitted) ranges, handed out in
// increasing order, so they are never used twice: probing for free addresses above a
// hint finds none on systems that place new mappings downwards. A freed block goes back
// to the reserved, inaccessible state rather than being unmapped, so that nothing else can
// be mapped there and any late access faults.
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

    // Bytes of address space reserved at a time.
    static constexpr uint64_t kReserveBytes = uint64_t(4) << 30;

private:
    void* MapPages(size_t length);
    // Without a reservation (the system refused one): probe for free addresses above the
    // hint, never below it.
    void* ProbePages(size_t length);
    void ProtectGuardPage(char* mapping, size_t length);

    size_t m_PageSize;
    size_t m_MappingStep;
    int m_GuardMode;
    Mutex m_Mutex;
    std::atomic<uint64_t> m_NextAddress;
    // The current reservation ends here (0: none); guarded by m_Mutex with m_NextAddress.
    uint64_t m_ReserveEnd;
    AllocationAddressMap m_Map;
};
