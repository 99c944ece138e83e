#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/Word.h"

PageAllocator::PageAllocator(const char* name, MemLabelId label)
    : m_Label(label)
    , m_Name(name != nullptr ? name : "")
    , m_Pages()
    , m_PageCount(0)
{
}

PageAllocator::~PageAllocator()
{
    ReleasePages();
}

void* PageAllocator::AllocatePage(uint32_t size)
{
    // The index is only taken while it is inside the table, so the count never runs
    // past it and ReleasePages never reads beyond the last slot.
    uint32_t index = m_PageCount.load(std::memory_order_relaxed);
    do
    {
        if (index >= kMaxPages)
        {
            core::string limit = FormatBytes(static_cast<int64_t>(kMaxPages) * kDefaultPageSize);
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, "%s Page Allocator out of memory. Maximum allowed memory: %s",
                m_Name, limit.c_str());
            return nullptr;
        }
    }
    while (!m_PageCount.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel, std::memory_order_relaxed));

    // A failed allocation (already reported) keeps its null in the table.
    void* page = AllocateLabelledWithOptions(size, kPageAlignment, m_Label, kAllocateOptionNone, "", __LINE__);
    m_Pages[index] = page;
    return page;
}

void PageAllocator::ReleasePages()
{
    uint32_t count = m_PageCount.load(std::memory_order_acquire);
    if (count > kMaxPages)
        count = kMaxPages;
    for (uint32_t i = 0; i < count; ++i)
    {
        FreeLabelled(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_release);
}

PagedBuffer::PagedBuffer(PageAllocator& allocator)
{
    Reset();
    m_Allocator = &allocator;
    NewPage(PageAllocator::kDefaultPageSize);
}

void PagedBuffer::Reset()
{
    m_Page = nullptr;
    m_Position = 0;
    m_Capacity = 0;
    m_Allocator = nullptr;
}

bool PagedBuffer::NewPage(uint32_t size)
{
    m_Page = m_Allocator != nullptr ? static_cast<uint8_t*>(m_Allocator->AllocatePage(size)) : nullptr;
    m_Position = 0;
    m_Capacity = m_Page != nullptr ? size : 0;
    return m_Page != nullptr;
}

void* PagedBuffer::Reserve(uint32_t size)
{
    if (size > m_Capacity - m_Position)
        return nullptr;
    void* data = m_Page + m_Position;
    m_Position += size;
    return data;
}
