#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace PageAllocatorTestsDetail
{
// Keeps thousands of identical limit messages off the output (safe from any thread).
class SilentConsole
{
public:
    SilentConsole() : m_Previous(GetConsoleHook()) { SetConsoleHook(&SilentConsole::Hook); }
    ~SilentConsole() { SetConsoleHook(m_Previous); }

private:
    static bool Hook(int, const char*, va_list) { return false; }
    ConsoleHookFunc m_Previous;
};

const char* const kLimitMessage = "PageTest Page Allocator out of memory. Maximum allowed memory: 256.0 MB";
}

TEST(PageAllocator, PageBeyondTheTableIsRefusedWithTheLimitMessage)
{
    PageAllocator allocator("PageTest", kMemTest);
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(allocator.AllocatePage(16), nullptr) << i;
    EXPECT_EQ(allocator.GetPageCount(), PageAllocator::kMaxPages);

    {
        MemoryTestSupport::LogCapture log;
        PageAllocatorTestsDetail::SilentConsole quiet;
        EXPECT_EQ(allocator.AllocatePage(16), nullptr);
        EXPECT_EQ(allocator.AllocatePage(16), nullptr);
        std::vector<MemoryTestSupport::CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].message, PageAllocatorTestsDetail::kLimitMessage);
        EXPECT_EQ(entries[0].mode, 0x11u);
    }
    // Refused pages do not count, so releasing stays inside the table.
    EXPECT_EQ(allocator.GetPageCount(), PageAllocator::kMaxPages);
    allocator.ReleasePages();
    EXPECT_EQ(allocator.GetPageCount(), 0u);
    EXPECT_NE(allocator.AllocatePage(16), nullptr);
}

TEST(PageAllocator, ConcurrentCallersShareTheTableExactly)
{
    PageAllocator allocator("PageTest", kMemTest);
    PageAllocatorTestsDetail::SilentConsole quiet;
    MemoryTestSupport::LogCapture log;
    const int kThreads = 4;
    const int kPerThread = 2300; // 9200 requests for 8192 slots
    std::vector<std::vector<void*>> pages(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
                pages[t].push_back(allocator.AllocatePage(64));
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    std::set<void*> distinct;
    size_t refused = 0;
    for (const std::vector<void*>& list : pages)
    {
        for (void* page : list)
        {
            if (page == nullptr)
                ++refused;
            else
            {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % PageAllocator::kPageAlignment, 0u);
                std::memset(page, 0xCD, 64);
                distinct.insert(page);
            }
        }
    }
    EXPECT_EQ(distinct.size(), PageAllocator::kMaxPages);
    EXPECT_EQ(refused, size_t(kThreads) * kPerThread - PageAllocator::kMaxPages);
    EXPECT_EQ(log.CountContaining("Page Allocator out of memory"), static_cast<int>(refused));
    EXPECT_EQ(allocator.GetPageCount(), PageAllocator::kMaxPages);
}

TEST(PagedBuffer, AppendsWithinPagesAndMovesOnToNewOnes)
{
    PageAllocator allocator("PagedBufferTest", kMemTest);

    PagedBuffer empty;
    EXPECT_EQ(empty.GetPage(), nullptr);
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_EQ(empty.Reserve(1), nullptr);
    EXPECT_FALSE(empty.NewPage(128)); // no allocator

    PagedBuffer buffer(allocator);
    ASSERT_NE(buffer.GetPage(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), PageAllocator::kDefaultPageSize);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_EQ(allocator.GetPageCount(), 1u);

    uint8_t* a = static_cast<uint8_t*>(buffer.Reserve(32000));
    uint8_t* b = static_cast<uint8_t*>(buffer.Reserve(768));
    EXPECT_EQ(a, buffer.GetPage());
    EXPECT_EQ(b, a + 32000);
    EXPECT_EQ(buffer.GetRemaining(), 0u);
    EXPECT_EQ(buffer.Reserve(1), nullptr);
    std::memset(a, 1, 32768);

    uint8_t* firstPage = buffer.GetPage();
    ASSERT_TRUE(buffer.NewPage(256));
    EXPECT_NE(buffer.GetPage(), firstPage);
    EXPECT_EQ(buffer.GetCapacity(), 256u);
    EXPECT_EQ(buffer.Reserve(256), buffer.GetPage());
    EXPECT_EQ(allocator.GetPageCount(), 2u);

    buffer.Reset();
    EXPECT_EQ(buffer.GetAllocator(), nullptr);
    EXPECT_EQ(buffer.GetPage(), nullptr);
    EXPECT_EQ(allocator.GetPageCount(), 2u); // the pages stay with the allocator
}

TEST(PagedBuffer, ExhaustedAllocatorLeavesAnEmptyPage)
{
    PageAllocator allocator("PageTest", kMemTest);
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(allocator.AllocatePage(8), nullptr);
    MemoryTestSupport::LogCapture log;
    PageAllocatorTestsDetail::SilentConsole quiet;
    PagedBuffer buffer(allocator);
    EXPECT_EQ(buffer.GetPage(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.Reserve(1), nullptr);
    EXPECT_EQ(log.CountContaining(PageAllocatorTestsDetail::kLimitMessage), 1);
}
