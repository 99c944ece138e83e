#pragma once
// Plain system heap: the memory manager's bootstrap allocator ("IOS new_delete"), which
// serves every label until the real allocators are installed and again after they are
// torn down, and the allocator behind the global operator new/delete. It keeps no
// statistics, but it records every block it hands out in an address map so that
// ownership questions get a certain answer for any pointer.

#include "Runtime/Memory/AllocationAddressMap.h"
#include "Runtime/Memory/BaseAllocator.h"

class IphoneNewLabelAllocator final : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The system's usable size of one of our blocks.
    size_t GetPtrSize(const void* p) const override;

private:
    bool Record(void* p);

    AllocationAddressMap m_Map;
};
