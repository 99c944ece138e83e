#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

using MemoryTestSupport::ChildResult;
using MemoryTestSupport::ConsoleCapture;
using MemoryTestSupport::LogCapture;
using MemoryTestSupport::RunTestInChild;

namespace MemoryManagerTestsDetail
{
// Blocks taken by a static initialiser, before the test main installs the allocators.
// Only the child process that checks them takes them: a bootstrap block can be freed only
// once per process, and the check must hold however often the test runs.
constexpr const char* kBootstrapBlocksVariable = "KELVO_TEST_BOOTSTRAP_BLOCKS";

struct BootstrapBlock
{
    MemLabelId label;
    void* block;
};

struct BootstrapBlocks
{
    BootstrapBlocks()
    {
        installedAtStaticInit = GetMemoryManager().IsInitialized();
        if (std::getenv(kBootstrapBlocksVariable) == nullptr)
            return;
        for (MemLabelId label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow, kMemTempBackgroundJobAlloc,
                 kMemNewDelete, kMemBaseObject, kMemTexture, kMemString, kMemTempLabels, kMemBootstrap})
        {
            void* block = AllocateLabelled(40, label, 16, "", __LINE__);
            std::memset(block, 0x5A, 40);
            blocks.push_back(BootstrapBlock{label, block});
        }
        for (MemLabelId label : {kMemTempJobAlloc, kMemTempAlloc, kMemDefault, kMemTexture})
        {
            void* block = AllocateLabelled(24, label, 16, "", __LINE__);
            std::memcpy(block, "bootstrap-data", 15);
            resized.push_back(BootstrapBlock{label, block});
        }
    }
    bool installedAtStaticInit = true;
    std::vector<BootstrapBlock> blocks;
    std::vector<BootstrapBlock> resized;
};
BootstrapBlocks g_BootstrapBlocks;

std::vector<std::string> InstalledNames()
{
    std::vector<std::string> names;
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        names.push_back(manager.GetAllocatorAtIndex(i)->GetName());
    return names;
}

BaseAllocator* InstalledNamed(const char* name)
{
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        if (std::strcmp(manager.GetAllocatorAtIndex(i)->GetName(), name) == 0)
            return manager.GetAllocatorAtIndex(i);
    return nullptr;
}

// Hands out nothing: stands for an allocator whose system memory is exhausted.
class FailingAllocator : public BaseAllocator
{
public:
    FailingAllocator() : BaseAllocator("FAILING_TEST_ALLOCATOR") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

// The "[ name ]" lines of an out-of-memory overview, in order.
std::vector<std::string> OverviewNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t position = text.find("Memory overview\n\n");
    while (position != std::string::npos)
    {
        position = text.find("[ ", position);
        if (position == std::string::npos)
            break;
        size_t end = text.find(" ] used: ", position);
        if (end == std::string::npos)
            break;
        names.push_back(text.substr(position + 2, end - position - 2));
        position = end;
    }
    return names;
}

constexpr size_t kOverflowingSize = SIZE_MAX - 65551; // 2^64 - 65552
}

using namespace MemoryManagerTestsDetail;

TEST(MemoryManager, InstallsTheAllocatorsInOrder)
{
    MemoryManager& manager = GetMemoryManager();
    EXPECT_TRUE(manager.IsInitialized());
    EXPECT_FALSE(manager.IsSingleAllocatorMode());
    std::vector<std::string> expected = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete",
        "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_TEMP_THREAD"};
    EXPECT_EQ(InstalledNames(), expected);
    EXPECT_EQ(manager.GetAllocatorAtIndex(manager.GetAllocatorCount()), nullptr);
    EXPECT_LE(MemoryManager::GetAllocatorAreaUsed(), MemoryManager::kAllocatorAreaSize);
    // The installed "IOS new_delete" is a second instance, not the bootstrap allocator.
    EXPECT_NE(manager.GetAllocatorAtIndex(3), manager.GetBootstrapAllocator());
}

TEST(MemoryManager, RoutesLabelsToTheirAllocators)
{
    MemoryManager& manager = GetMemoryManager();
    struct Case
    {
        MemLabelId label;
        const char* allocator;
    };
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemTempLabels, "ALLOC_DEFAULT"},
        {kMemString, "ALLOC_DEFAULT"},
        {kMemManager, "ALLOC_DEFAULT"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"},
        {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"},
        {kMemDynamicGeometry, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},
        {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"},
        {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemTexture, "ALLOC_GFX"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GetMemLabelName(c.label));
        BaseAllocator* expected = InstalledNamed(c.allocator);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(manager.GetAllocator(c.label), expected);
        void* p = AllocateLabelled(100, c.label, 16, "", __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(manager.GetAllocatorContainingPtr(p), expected);
        FreeLabelled(p, c.label);
    }
    EXPECT_EQ(manager.GetAllocator(kMemBootstrap), manager.GetBootstrapAllocator());
    EXPECT_EQ(manager.GetAllocator(MemLabelId{-1}), nullptr);
}

TEST(MemoryManager, RemapsOnlyTempAlloc)
{
    MemoryManager& manager = GetMemoryManager();
    EXPECT_EQ(manager.RemapLabel(kMemTempAlloc), kMemTempJobAlloc);
    EXPECT_EQ(manager.RemapLabel(kMemDefault), kMemDefault);
    EXPECT_EQ(manager.RemapLabel(kMemTempJobAlloc), kMemTempJobAlloc);
    EXPECT_EQ(manager.RemapLabel(MemLabelId{300}), MemLabelId{300});
}

TEST(MemoryManager, AlignsToAtLeastSixteen)
{
    const size_t alignments[] = {0, 1, 4, 8, 16, 32, 64, 128, 4096};
    for (MemLabelId label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemTempBackgroundJobAlloc, kMemNewDelete, kMemTexture, kMemBootstrap})
    {
        for (size_t align : alignments)
        {
            SCOPED_TRACE(std::string(GetMemLabelName(label)) + " align " + std::to_string(align));
            size_t expected = align > 16 ? align : 16;
            void* p = AllocateLabelled(72, label, align, "", __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u);
            std::memset(p, 1, 72);
            FreeLabelled(p, label);
        }
    }
}

TEST(MemoryManager, SizeZeroGivesDistinctBlocks)
{
    void* a = AllocateLabelled(0, kMemDefault, 16, "", __LINE__);
    void* b = AllocateLabelled(0, kMemDefault, 16, "", __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDefault)->GetPtrSize(a), 1u);
    FreeLabelled(a, kMemDefault);
    FreeLabelled(b, kMemDefault);

    char* c = new char[0];
    char* d = new char[0];
    EXPECT_NE(c, nullptr);
    EXPECT_NE(c, d);
    EXPECT_GE(GetMemoryManager().GetAllocator(kMemNewDelete)->GetPtrSize(c), 4u);
    delete[] c;
    delete[] d;
}

TEST(MemoryManager, ZeroedAllocationIsCleared)
{
    unsigned char* p = static_cast<unsigned char*>(AllocateLabelledZeroed(37, 3, 16, kMemDefault, 0, "", __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 111; ++i)
        ASSERT_EQ(p[i], 0) << i;
    FreeLabelled(p, kMemDefault);
}

TEST(MemoryManagerChild, DISABLED_BlocksFromBeforeTheInstallAreFreedWithTheirLabel)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_FALSE(g_BootstrapBlocks.installedAtStaticInit);
    ASSERT_TRUE(manager.IsInitialized());
    ASSERT_FALSE(g_BootstrapBlocks.blocks.empty());
    EXPECT_TRUE(manager.HasBootstrapTempBlocks());
    LogCapture log;
    for (const BootstrapBlock& entry : g_BootstrapBlocks.blocks)
    {
        SCOPED_TRACE(GetMemLabelName(entry.label));
        EXPECT_EQ(manager.GetAllocatorContainingPtr(entry.block), manager.GetBootstrapAllocator());
        EXPECT_EQ(static_cast<unsigned char*>(entry.block)[39], 0x5A);
        FreeLabelled(entry.block, entry.label);
        EXPECT_FALSE(manager.GetBootstrapAllocator()->Contains(entry.block));
    }

    // A block of the bootstrap phase resized after the install moves to its label's
    // allocator with its data.
    for (const BootstrapBlock& entry : g_BootstrapBlocks.resized)
    {
        SCOPED_TRACE(GetMemLabelName(entry.label));
        void* moved = ReallocateLabelled(entry.block, 4000, 16, entry.label, 0, "", __LINE__);
        ASSERT_NE(moved, nullptr);
        EXPECT_STREQ(static_cast<char*>(moved), "bootstrap-data");
        EXPECT_FALSE(manager.GetBootstrapAllocator()->Contains(entry.block));
        BaseAllocator* expected = manager.GetAllocator(entry.label);
        EXPECT_TRUE(expected->Contains(moved));
        FreeLabelled(moved, entry.label);
    }
    EXPECT_FALSE(manager.HasBootstrapTempBlocks());
    EXPECT_EQ(log.Count(), 0u);
    std::printf("bootstrap blocks checked\n");
}

TEST(MemoryManagerProcess, BlocksFromBeforeTheInstallAreFreedWithTheirLabel)
{
    ChildResult child = RunTestInChild("MemoryManagerChild.DISABLED_BlocksFromBeforeTheInstallAreFreedWithTheirLabel", {}, "",
        {std::string(kBootstrapBlocksVariable) + "=1"});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("bootstrap blocks checked"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    // This process took no bootstrap blocks of its own.
    EXPECT_TRUE(g_BootstrapBlocks.blocks.empty());
}

TEST(MemoryManager, OverflowingSizesAreRefused)
{
    struct Case
    {
        size_t size;
        size_t align;
        uint32_t options;
        uint32_t mode;
    };
    const Case cases[] = {
        {kOverflowingSize, 16, 0, kLogModeErrorFatal},
        {SIZE_MAX, 16, 0, kLogModeErrorFatal},
        {kOverflowingSize, 16, kAllocateOptionReturnNullIfOutOfMemory, kLogModeWarning},
        {SIZE_MAX - 65599, 64, 0, kLogModeErrorFatal}, // (64 - 1) | 15 = 63: 63 + 65537 = 65600
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        LogCapture log;
        EXPECT_EQ(AllocateLabelledWithOptions(c.size, c.align, kMemDefault, c.options, "", __LINE__), nullptr);
        std::vector<MemoryTestSupport::CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "Overflow in memory allocator.");
        EXPECT_EQ(entries[0].mode, c.mode);
    }

    LogCapture log;
    void* p = AllocateLabelled(32, kMemDefault, 16, "", __LINE__);
    EXPECT_EQ(ReallocateLabelled(p, kOverflowingSize, 16, kMemDefault, 0, "", __LINE__), nullptr);
    EXPECT_EQ(AllocateLabelledZeroed(SIZE_MAX / 2, 3, 16, kMemDefault, 0, "", __LINE__), nullptr);
    EXPECT_EQ(log.CountContaining("Overflow in memory allocator."), 2);
    // The refused resize leaves the block alone.
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(p));
    FreeLabelled(p, kMemDefault);
}

TEST(MemoryManager, OutOfMemoryReportListsEveryAllocatorInOrder)
{
    MemoryManager& manager = GetMemoryManager();
    FailingAllocator failing;
    MemLabelId label = manager.RegisterCustomAllocator(&failing);
    ASSERT_GE(label.identifier, kMemFirstCustomLabel);

    std::string console;
    std::vector<MemoryTestSupport::CapturedLogEntry> entries;
    {
        ConsoleCapture capture;
        LogCapture log;
        EXPECT_EQ(AllocateLabelled(1000, label, 32, "SomeFile.cpp", 42), nullptr);
        console = ConsoleCapture::Text();
        entries = log.Entries();
    }
    const std::string head =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 1000B with 32 alignment. MemoryLabel: Custom\n"
        "Allocation happened at: Line:42 in SomeFile.cpp\n"
        "Memory overview\n\n";
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mode, kLogModeOutOfMemory);
    const std::string& report = entries[0].message;
    EXPECT_EQ(report.substr(0, head.size()), head);
    std::vector<std::string> expected = InstalledNames();
    expected.push_back("FAILING_TEST_ALLOCATOR");
    EXPECT_EQ(OverviewNames(report), expected);
    // The console shows the same text first (the log entry's own console line follows).
    EXPECT_EQ(console.substr(0, report.size()), report);

    // The caller that handles failure gets null without a report.
    {
        ConsoleCapture capture;
        LogCapture log;
        EXPECT_EQ(AllocateLabelledWithOptions(1000, 16, label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
        EXPECT_TRUE(ConsoleCapture::Text().empty());
        EXPECT_EQ(log.Count(), 0u);
    }
    EXPECT_TRUE(manager.UnregisterCustomAllocator(label));
}

TEST(MemoryManager, OverviewLineFormat)
{
    FailingAllocator failing;
    MemLabelId label = GetMemoryManager().RegisterCustomAllocator(&failing);
    ConsoleCapture capture;
    void* held = AllocateLabelled(5000, kMemTexture, 16, "", __LINE__);
    BaseAllocator* gfx = GetMemoryManager().GetAllocator(kMemTexture);
    char expected[256];
    std::snprintf(expected, sizeof(expected), "[ ALLOC_GFX ] used: %zuB | peak: %zuB | reserved: %zuB \n",
        gfx->GetAllocatedBytes(), gfx->GetPeakBytes(), gfx->GetReservedBytes());
    EXPECT_EQ(AllocateLabelled(8, label, 16, "", 1), nullptr);
    EXPECT_NE(ConsoleCapture::Text().find(expected), std::string::npos) << ConsoleCapture::Text();
    FreeLabelled(held, kMemTexture);
    GetMemoryManager().UnregisterCustomAllocator(label);
}

TEST(MemoryManager, CustomLabels)
{
    MemoryManager& manager = GetMemoryManager();
    FailingAllocator first;
    FailingAllocator second;
    int before = manager.GetCustomAllocatorCount();
    MemLabelId a = manager.RegisterCustomAllocator(&first);
    MemLabelId b = manager.RegisterCustomAllocator(&second);
    ASSERT_NE(a, b);
    EXPECT_EQ(manager.GetAllocator(a), &first);
    EXPECT_EQ(manager.GetAllocator(b), &second);
    EXPECT_EQ(manager.GetCustomAllocatorCount(), before + 2);
    EXPECT_EQ(manager.GetAllocatorAtIndex(manager.GetAllocatorCount() + (a.identifier - kMemFirstCustomLabel)), &first);
    EXPECT_STREQ(GetMemLabelName(a), "Custom");

    EXPECT_TRUE(manager.UnregisterCustomAllocator(a));
    EXPECT_FALSE(manager.UnregisterCustomAllocator(a));
    EXPECT_EQ(manager.GetAllocator(a), nullptr);
    // A label whose slot is empty is served by the Default label's allocator.
    void* p = AllocateLabelled(64, a, 16, "", __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(p), manager.GetAllocator(kMemDefault));
    FreeLabelled(p, a);
    // The freed slot is the next one handed out.
    MemLabelId c = manager.RegisterCustomAllocator(&first);
    EXPECT_EQ(c, a);
    manager.UnregisterCustomAllocator(c);
    manager.UnregisterCustomAllocator(b);
    EXPECT_EQ(manager.GetCustomAllocatorCount(), before);
}

TEST(MemoryManager, WrongLabelFreesAreFoundBySearch)
{
    MemoryManager& manager = GetMemoryManager();
    struct Case
    {
        MemLabelId allocatedWith;
        MemLabelId freedWith;
    };
    const Case cases[] = {
        {kMemTexture, kMemDefault},
        {kMemDefault, kMemTexture},
        {kMemBaseObject, kMemNewDelete},
        {kMemNewDelete, kMemBaseObject},
        {kMemBootstrap, kMemDefault},
        {kMemDefault, kMemBootstrap},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(GetMemLabelName(c.allocatedWith)) + " freed as " + GetMemLabelName(c.freedWith));
        void* p = AllocateLabelled(128, c.allocatedWith, 16, "", __LINE__);
        BaseAllocator* owner = manager.GetAllocatorContainingPtr(p);
        ASSERT_NE(owner, nullptr);
        FreeLabelled(p, c.freedWith);
        EXPECT_FALSE(owner->Contains(p));
    }
    EXPECT_EQ(log.Count(), 0u);
}

TEST(MemoryManager, ForeignPointersAreReportedAndLeftAlone)
{
    MemoryManager& manager = GetMemoryManager();
    // Memory that no allocator of the manager handed out.
    char* foreign = static_cast<char*>(std::malloc(64));
    std::memset(foreign, 7, 64);
    char* interior = static_cast<char*>(AllocateLabelled(256, kMemDefault, 16, "", __LINE__)) ;
    int onStack = 0;
    void* pointers[] = {foreign, interior + 32, &onStack};
    for (void* p : pointers)
    {
        SCOPED_TRACE(p);
        EXPECT_EQ(manager.GetAllocatorContainingPtr(p), nullptr);
        for (MemLabelId label : {kMemDefault, kMemNewDelete, kMemTexture, kMemTempOverflow})
        {
            LogCapture log;
            FreeLabelled(p, label);
            char pointerText[32];
            std::snprintf(pointerText, sizeof(pointerText), "%p", p);
            std::vector<MemoryTestSupport::CapturedLogEntry> entries = log.Entries();
            ASSERT_EQ(entries.size(), 1u) << GetMemLabelName(label);
            EXPECT_NE(entries[0].message.find(pointerText), std::string::npos) << entries[0].message;
            EXPECT_EQ(entries[0].mode, kLogModeErrorFatal);
        }
    }
    // Nothing was freed: the system block is still ours to free.
    EXPECT_EQ(foreign[63], 7);
    std::free(foreign);
    EXPECT_TRUE(manager.GetAllocator(kMemDefault)->Contains(interior));
    FreeLabelled(interior, kMemDefault);
}

TEST(MemoryManager, ReallocateCases)
{
    MemoryManager& manager = GetMemoryManager();
    // Null is an allocation.
    char* p = static_cast<char*>(ReallocateLabelled(nullptr, 16, 16, kMemDefault, 0, "", __LINE__));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789abcde", 16);
    // Growing keeps the data.
    p = static_cast<char*>(ReallocateLabelled(p, 100000, 16, kMemDefault, 0, "", __LINE__));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "0123456789abcde");
    EXPECT_EQ(manager.GetAllocator(kMemDefault)->GetPtrSize(p), 100000u);
    // Under another label the block moves to that label's allocator.
    char* q = static_cast<char*>(ReallocateLabelled(p, 64, 64, kMemTexture, 0, "", __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "0123456789abcde");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(q), manager.GetAllocator(kMemTexture));
    EXPECT_FALSE(manager.GetAllocator(kMemDefault)->Contains(p));
    // Size 0 frees and gives null.
    EXPECT_EQ(ReallocateLabelled(q, 0, 16, kMemTexture, 0, "", __LINE__), nullptr);
    EXPECT_FALSE(manager.GetAllocator(kMemTexture)->Contains(q));

    // Temporary labels resize in their own allocator.
    for (MemLabelId label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempBackgroundJobAlloc})
    {
        SCOPED_TRACE(GetMemLabelName(label));
        char* t = static_cast<char*>(AllocateLabelled(32, label, 16, "", __LINE__));
        std::memcpy(t, "temporary", 10);
        t = static_cast<char*>(ReallocateLabelled(t, 5000, 16, label, 0, "", __LINE__));
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, "temporary");
        FreeLabelled(t, label);
    }
}

TEST(MemoryManager, TempAllocOnAThreadWithoutStackUsesTempOverflow)
{
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* overflow = manager.GetAllocator(kMemTempOverflow);
    bool servedByOverflow = false;
    bool freed = false;
    bool resized = false;
    std::thread worker([&] {
        void* p = AllocateLabelled(200, kMemTempAlloc, 16, "", __LINE__);
        servedByOverflow = overflow->Contains(p);
        p = ReallocateLabelled(p, 400, 16, kMemTempAlloc, 0, "", __LINE__);
        resized = overflow->Contains(p);
        FreeLabelled(p, kMemTempAlloc);
        freed = !overflow->Contains(p);
    });
    worker.join();
    EXPECT_TRUE(servedByOverflow);
    EXPECT_TRUE(resized);
    EXPECT_TRUE(freed);
}

TEST(MemoryManager, AttachedThreadsGetTheirOwnStack)
{
    MemoryManager& manager = GetMemoryManager();
    TLSAllocator<StackAllocator>* threadLocal = static_cast<TLSAllocator<StackAllocator>*>(manager.GetAllocator(kMemTempAlloc));
    int threadsDuring = 0;
    bool onStack = false;
    bool activeAfterDetach = true;
    MemLabelId overflowLabel{-1};
    std::thread worker([&] {
        manager.AttachThread(65536);
        StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
        void* p = AllocateLabelled(300, kMemTempAlloc, 16, "", __LINE__);
        onStack = stack != nullptr && stack->OwnsTopOrBlock(p) && manager.GetAllocatorContainingPtr(p) == threadLocal;
        overflowLabel = stack != nullptr ? stack->GetOverflowLabel() : MemLabelId{-1};
        threadsDuring = threadLocal->GetThreadCount();
        FreeLabelled(p, kMemTempAlloc);
        manager.DetachThread();
        activeAfterDetach = threadLocal->IsActiveOnThread();
    });
    worker.join();
    EXPECT_TRUE(onStack);
    EXPECT_EQ(overflowLabel, kMemTempOverflow);
    // Other engine threads may come and go meanwhile; this one was listed while attached.
    EXPECT_GE(threadsDuring, 2); // the main thread and this one at least
    EXPECT_FALSE(activeAfterDetach);
    // The main thread's stack overflows into job-temporary memory.
    EXPECT_EQ(TLSAllocator<StackAllocator>::GetCurrentAllocator()->GetOverflowLabel(), kMemTempJobAlloc);
}

TEST(MemoryManager, ConcurrentLabelledTraffic)
{
    // Every thread allocates under several labels and frees some blocks under the wrong
    // label; ownership answers must stay exact throughout.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t, &failures] {
            const MemLabelId labels[] = {kMemDefault, kMemTexture, kMemBaseObject, kMemNewDelete, kMemTempJobAlloc};
            std::vector<std::pair<void*, MemLabelId>> live;
            for (int i = 0; i < 3000; ++i)
            {
                MemLabelId label = labels[(i + t) % 5];
                size_t size = 16 + static_cast<size_t>((i * 7919 + t * 104729) % 3000);
                void* p = AllocateLabelled(size, label, 16, "", __LINE__);
                if (p == nullptr || GetMemoryManager().GetAllocatorContainingPtr(p) == nullptr)
                    ++failures;
                live.push_back({p, label});
                if (live.size() > 64)
                {
                    std::pair<void*, MemLabelId> victim = live[static_cast<size_t>(i * 31) % live.size()];
                    live.erase(live.begin() + static_cast<long>(static_cast<size_t>(i * 31) % live.size()));
                    bool temporary = victim.second == kMemTempJobAlloc;
                    FreeLabelled(victim.first, temporary || i % 3 != 0 ? victim.second : kMemDefault);
                }
            }
            for (std::pair<void*, MemLabelId>& entry : live)
                FreeLabelled(entry.first, entry.second);
        });
    }
    LogCapture log;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(MemoryManager, OperatorNewFormsMeetAnyDelete)
{
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* newDelete = manager.GetAllocator(kMemNewDelete);
    struct alignas(128) Wide
    {
        char bytes[128];
    };
    Wide* wide = new Wide();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
    EXPECT_TRUE(newDelete->Contains(wide));
    delete wide;
    EXPECT_FALSE(newDelete->Contains(wide));

    int* nothrow = new (std::nothrow) int[10];
    EXPECT_TRUE(newDelete->Contains(nothrow));
    delete[] nothrow;

    // Blocks made with new and freed through a label, and the other way round.
    int* viaNew = new int(3);
    FreeLabelled(viaNew, kMemNewDelete);
    EXPECT_FALSE(newDelete->Contains(viaNew));
}

// ---------------------------------------------------------------------------------------
// Fresh processes: these need a manager that was installed differently or not at all.

TEST(MemoryManagerChild, DISABLED_DebugAllocatorServesEveryLabel)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsSingleAllocatorMode());
    std::vector<std::string> expected = {"ALLOC_DEBUG", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(InstalledNames(), expected);
    BaseAllocator* debug = manager.GetAllocatorAtIndex(0);
    for (int32_t id = 0; id < kMemLabelCount; ++id)
        ASSERT_EQ(manager.GetAllocator(MemLabelId{id}), debug) << id;
    for (MemLabelId label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow, kMemTempBackgroundJobAlloc, kMemDefault,
             kMemNewDelete, kMemBaseObject, kMemTexture, kMemBootstrap})
    {
        void* p = AllocateLabelled(48, label, 16, "", __LINE__);
        EXPECT_EQ(manager.GetAllocatorContainingPtr(p), debug) << GetMemLabelName(label);
        p = ReallocateLabelled(p, 96, 16, label, 0, "", __LINE__);
        EXPECT_EQ(manager.GetAllocatorContainingPtr(p), debug) << GetMemLabelName(label);
        FreeLabelled(p, label);
    }
    int* viaNew = new int(5);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(viaNew), debug);
    delete viaNew;
    std::printf("guard mode %d\n", static_cast<DebugAllocator*>(debug)->GetGuardMode());
}

TEST(MemoryManagerProcess, DebugAllocatorArgument)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* mode;
    };
    const Case cases[] = {
        {{"-debugallocator"}, "guard mode 2"},
        {{"-debugallocator", "1"}, "guard mode 1"},
        {{"-debugallocator", "0"}, "guard mode 0"},
        {{"-DebugAllocator", "x"}, "guard mode 2"},
    };
    for (const Case& c : cases)
    {
        ChildResult child = RunTestInChild("MemoryManagerChild.DISABLED_DebugAllocatorServesEveryLabel", c.args);
        EXPECT_EQ(child.exitCode, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find(c.mode), std::string::npos) << child.output;
    }
}

TEST(MemoryManagerChild, DISABLED_TearDownReturnsToBootstrap)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsInitialized());
    void* fromDefault = AllocateLabelled(64, kMemDefault, 16, "", __LINE__);
    void* fromJob = AllocateLabelled(64, kMemTempJobAlloc, 16, "", __LINE__);
    void* fromGfx = AllocateLabelled(64, kMemTexture, 16, "", __LINE__);
    int* fromNew = new int(1);

    // As at shutdown: the start-up records' clean-ups stop the engine's threads first, so
    // that no other thread uses the allocators while they go away.
    ExecuteCleanups();
    LogCapture log;
    DetachMainThreadMemory();
    ASSERT_FALSE(manager.IsInitialized());
    ASSERT_TRUE(manager.IsTornDown());
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
    EXPECT_EQ(manager.GetAllocatorAtIndex(0), nullptr);
    for (int32_t id = 0; id < kMemLabelCount; ++id)
        ASSERT_EQ(manager.GetAllocator(MemLabelId{id}), manager.GetBootstrapAllocator()) << id;

    // New requests are the bootstrap allocator's again, whatever the label.
    for (MemLabelId label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete})
    {
        void* p = AllocateLabelled(32, label, 16, "", __LINE__);
        EXPECT_EQ(manager.GetAllocatorContainingPtr(p), manager.GetBootstrapAllocator());
        FreeLabelled(p, label);
        EXPECT_FALSE(manager.GetBootstrapAllocator()->Contains(p));
    }
    // Blocks of the destroyed allocators stay where they are, without a word.
    FreeLabelled(fromDefault, kMemDefault);
    FreeLabelled(fromJob, kMemTempJobAlloc);
    FreeLabelled(fromGfx, kMemTexture);
    delete fromNew;
    EXPECT_EQ(ReallocateLabelled(fromDefault, 128, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
    EXPECT_EQ(log.Count(), 0u);
    // A second attach does not install anything again.
    AttachMainThreadMemory();
    EXPECT_FALSE(manager.IsInitialized());
    std::printf("torn down cleanly\n");
}

TEST(MemoryManagerProcess, TearDown)
{
    ChildResult child = RunTestInChild("MemoryManagerChild.DISABLED_TearDownReturnsToBootstrap", {});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("torn down cleanly"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST(MemoryManagerChild, DISABLED_SystemOutOfMemory)
{
    // The largest size that passes the overflow check goes to the system, which refuses it.
    {
        LogCapture log;
        EXPECT_EQ(AllocateLabelledWithOptions(kOverflowingSize - 1, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
        EXPECT_EQ(log.CountContaining("Overflow in memory allocator."), 0);
    }
    void* held = AllocateLabelled(1000, kMemDefault, 16, "", __LINE__);
    EXPECT_EQ(AllocateLabelled(static_cast<size_t>(1) << 62, kMemDefault, 16, "Huge.cpp", 7), nullptr);
    FreeLabelled(held, kMemDefault);
}

TEST(MemoryManagerProcess, SystemOutOfMemory)
{
    ChildResult child = RunTestInChild("MemoryManagerChild.DISABLED_SystemOutOfMemory", {}, "allocator_may_return_null=1");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    const std::string head =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 4611686018427387904B with 16 alignment. MemoryLabel: Default\n"
        "Allocation happened at: Line:7 in Huge.cpp\n"
        "Memory overview\n\n"
        "[ ALLOC_DEFAULT ] used: ";
    size_t at = child.output.find(head);
    ASSERT_NE(at, std::string::npos) << child.output;
    std::vector<std::string> names = OverviewNames(child.output.substr(at));
    ASSERT_GE(names.size(), 7u) << child.output;
    names.resize(7);
    std::vector<std::string> expected = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete",
        "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_TEMP_THREAD"};
    EXPECT_EQ(names, expected);
}
