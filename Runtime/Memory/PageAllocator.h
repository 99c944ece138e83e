#pragma once
// Large pages for per-frame append buffers. Pages are taken one by one (from any thread)
// and all given back together by ReleasePages; an allocator holds at most 8192 pages.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class PageAllocator
{
public:
    static constexpr uint32_t kMaxPages = 8192;
    static constexpr uint32_t kDefaultPageSize = 32768;
    static constexpr uint32_t kPageAlignment = 64;

    // The name is not copied: pass a string that outlives the allocator.
    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator();

    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // A new page of `size` bytes (64-byte aligned), or null when the allocation failed
    // or the allocator already holds its maximum number of pages (logged). Thread safe.
    void* AllocatePage(uint32_t size);
    // Frees every page taken so far. Not to be called while pages are being taken.
    void ReleasePages();

    uint32_t GetPageCount() const { return m_PageCount.load(std::memory_order_acquire); }
    const char* GetName() const { return m_Name; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<uint32_t> m_PageCount; // never above kMaxPages
};

// One thread's append buffer over pages of a PageAllocator.
class PagedBuffer
{
public:
    PagedBuffer() { Reset(); }
    // Starts on a page of PageAllocator::kDefaultPageSize bytes.
    explicit PagedBuffer(PageAllocator& allocator);

    // No page, position 0, capacity 0, no allocator (the pages stay with the allocator).
    void Reset();
    // Continues on a new page of `size` bytes. False when no page could be had; the
    // buffer then has capacity 0.
    bool NewPage(uint32_t size);

    // Room for `size` bytes at the write position, or null when the page lacks it.
    void* Reserve(uint32_t size);

    uint8_t* GetPage() const { return m_Page; }
    uint32_t GetPosition() const { return m_Position; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetRemaining() const { return m_Capacity - m_Position; }
    PageAllocator* GetAllocator() const { return m_Allocator; }

private:
    uint8_t* m_Page;
    uint32_t m_Position;
    uint32_t m_Capacity;
    PageAllocator* m_Allocator;
};
