#include "Runtime/Memory/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sched.h>
#include <utility>

#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/KelvoDefaultAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/Argv.h"

namespace MemoryManagerDetail
{
// The manager and every allocator it installs live here; nothing of it is on the heap.
alignas(64) unsigned char g_AllocatorArea[MemoryManager::kAllocatorAreaSize];
size_t g_AllocatorAreaUsed = 0;
MemoryManager* g_MemoryManager = nullptr;
bool g_TempStacksOpen = false;
constinit thread_local uint64_t t_AllocationRequests __attribute__((tls_model("initial-exec"))) = 0;
int g_ConstructionState = 0; // 0 not started, 1 in progress, 2 done

void* TakeFromAllocatorArea(size_t size, size_t align)
{
    size_t start = (g_AllocatorAreaUsed + align - 1) & ~(align - 1);
    // Running out of the area is a build mistake, not a run-time condition: stop at once.
    if (start + size > MemoryManager::kAllocatorAreaSize)
        __builtin_trap();
    g_AllocatorAreaUsed = start + size;
    return g_AllocatorArea + start;
}

// Each object on its own cache lines: their statistics locks are hot on different threads.
template<class T, class... Args>
T* NewInArea(Args&&... args)
{
    return new (TakeFromAllocatorArea(sizeof(T), alignof(T) > 64 ? alignof(T) : 64)) T(std::forward<Args>(args)...);
}

MemoryManager& CreateMemoryManager()
{
    int expected = 0;
    if (__atomic_compare_exchange_n(&g_ConstructionState, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
        MemoryManager* manager = NewInArea<MemoryManager>();
        __atomic_store_n(&g_MemoryManager, manager, __ATOMIC_RELEASE);
        __atomic_store_n(&g_ConstructionState, 2, __ATOMIC_RELEASE);
        return *manager;
    }
    // Another thread is constructing it (construction never allocates, so this is short).
    MemoryManager* manager;
    while ((manager = __atomic_load_n(&g_MemoryManager, __ATOMIC_ACQUIRE)) == nullptr)
        sched_yield();
    return *manager;
}

const char* const kOutOfMemoryText = "Could not allocate memory: System out of memory!\n";

inline bool SizeOverflows(size_t size, size_t alignMask)
{
    return alignMask + 65537 > ~size;
}

void ReportSizeOverflow(uint32_t options)
{
    DebugStringToFile("Overflow in memory allocator.", __LINE__,
        (options & kAllocateOptionReturnNullIfOutOfMemory) != 0 ? kLogModeWarning : kLogModeErrorFatal);
}

// (alignment - 1) | 15: the effective alignment minus one. Alignments are powers of two;
// anything else is raised to the next one.
inline size_t AlignMask(size_t align)
{
    size_t mask = (align == 0 ? 0 : align - 1) | 15;
    while ((mask & (mask + 1)) != 0)
        mask |= mask >> 1;
    return mask;
}

inline bool IsTemporary(MemLabelId label)
{
    return label.identifier >= 0 && label.identifier <= kMemTempBackgroundJobAllocId;
}

// Any other label's common case: a request its allocator takes as it is (alignment of at
// most 16, an ordinary size) once the allocators are installed. Null when the full path
// has to decide.
constexpr size_t kFastDirectLimit = size_t(1) << 30;

inline BaseAllocator* DirectAllocatorFor(MemLabelId label)
{
    MemoryManager* manager = __atomic_load_n(&g_MemoryManager, __ATOMIC_ACQUIRE);
    if (manager == nullptr || static_cast<uint32_t>(label.identifier) >= static_cast<uint32_t>(kMemLabelCount) || !manager->IsInitialized())
        return nullptr;
    return manager->GetBuiltInLabelAllocator(label);
}

inline void* TryAllocateDirect(size_t size, size_t align, MemLabelId label)
{
    if (size - 1 >= kFastDirectLimit || align > 16 || label.identifier == kMemTempAllocId)
        return nullptr;
    BaseAllocator* allocator = DirectAllocatorFor(label);
    return allocator != nullptr ? allocator->Allocate(size, 16) : nullptr;
}

// Frees of labels past the temporary ones go to their allocator when it owns the block;
// anything else (a wrong label, an unknown pointer) takes the full path.
inline bool TryFreeDirect(void* p, MemLabelId label)
{
    if (label.identifier <= kMemTempBackgroundJobAllocId)
        return false;
    BaseAllocator* allocator = DirectAllocatorFor(label);
    return allocator != nullptr && allocator->TryDeallocate(p);
}

// The full paths, kept out of line so that the entry points' fast paths need no stack
// frame (the calls below become tail calls).
__attribute__((noinline)) void* AllocateFull(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

__attribute__((noinline)) void DeallocateFull(void* p, MemLabelId label)
{
    GetMemoryManager().Deallocate(p, label);
}
}

MemoryManager& GetMemoryManager()
{
    MemoryManager* manager = __atomic_load_n(&MemoryManagerDetail::g_MemoryManager, __ATOMIC_ACQUIRE);
    if (__builtin_expect(manager != nullptr, 1))
        return *manager;
    return MemoryManagerDetail::CreateMemoryManager();
}

MemoryManager::MemoryManager()
    : m_Initialized(false)
    , m_MainThreadInitialized(false)
    , m_SingleAllocatorMode(false)
    , m_TornDown(false)
    , m_BootstrapAllocator(nullptr)
    , m_ThreadLocalAllocator(nullptr)
    , m_AllocatorCount(0)
    , m_CustomAllocatorCount(0)
    , m_FirstFreeCustomSlot(0)
    , m_Mutex(nullptr)
    , m_BootstrapTempBlocks(0)
{
    using namespace MemoryManagerDetail;
    m_Mutex = NewInArea<Mutex>();
    m_BootstrapAllocator = NewInArea<IphoneNewLabelAllocator>("IOS new_delete");
    for (BaseAllocator*& allocator : m_Allocators)
        allocator = nullptr;
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomSlots[i] = static_cast<uintptr_t>(i + 1);
    for (LabelEntry& entry : m_Labels)
        entry = LabelEntry{m_BootstrapAllocator, 0};
}

size_t MemoryManager::GetAllocatorAreaUsed()
{
    return MemoryManagerDetail::g_AllocatorAreaUsed;
}

size_t MemoryManager::GetTempJobBlockSize()
{
    return GetPhysicalMemoryMB() < 2048 ? 262144 : 1048576;
}

// ---------------------------------------------------------------------------------------
// Installation and tear-down (main thread only, while no other engine thread runs)

void MemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (m_AllocatorCount >= kMaxAllocators)
        __builtin_trap();
    m_Allocators[m_AllocatorCount] = allocator;
    __atomic_store_n(&m_AllocatorCount, m_AllocatorCount + 1, __ATOMIC_RELEASE);
}

void MemoryManager::SetAllLabels(BaseAllocator* allocator)
{
    for (LabelEntry& entry : m_Labels)
        __atomic_store_n(&entry.allocator, allocator, __ATOMIC_RELEASE);
}

void MemoryManager::SetLabel(MemLabelId label, BaseAllocator* allocator)
{
    __atomic_store_n(&m_Labels[label.identifier].allocator, allocator, __ATOMIC_RELEASE);
}

void MemoryManager::InstallDebugAllocator()
{
    DebugAllocator* allocator = MemoryManagerDetail::NewInArea<DebugAllocator>("ALLOC_DEBUG");
    int mode = 2;
    {
        core::string value = GetFirstValueForARGV("debugallocator");
        if (!value.empty() && value[0] == '0')
            mode = 0;
        else if (!value.empty() && value[0] == '1')
            mode = 1;
    }
    allocator->SetGuardMode(mode);
    AddAllocator(allocator);
    SetAllLabels(allocator);
    m_SingleAllocatorMode = true;
}

void MemoryManager::InstallDefaultAllocators()
{
    using namespace MemoryManagerDetail;
    size_t blockSize = GetTempJobBlockSize();

    BaseAllocator* defaultAllocator = NewInArea<KelvoDefaultAllocator<LowLevelAllocator>>("ALLOC_DEFAULT");
    AddAllocator(defaultAllocator);
    SetAllLabels(defaultAllocator);

    BaseAllocator* tempJob = NewInArea<ThreadsafeLinearAllocator>(blockSize, 64, true, "ALLOC_TEMP_JOB");
    AddAllocator(tempJob);
    SetLabel(kMemTempJobAlloc, tempJob);

    BaseAllocator* tempBackgroundJob = NewInArea<ThreadsafeLinearAllocator>(blockSize, 64, false, "ALLOC_TEMP_BACKGROUND_JOB");
    AddAllocator(tempBackgroundJob);
    SetLabel(kMemTempBackgroundJobAlloc, tempBackgroundJob);

    BaseAllocator* newDelete = NewInArea<IphoneNewLabelAllocator>("IOS new_delete");
    AddAllocator(newDelete);
    SetLabel(kMemNewDelete, newDelete);

    BaseAllocator* gameObject = NewInArea<KelvoDefaultAllocator<LowLevelAllocator>>("ALLOC_GAMEOBJECT");
    AddAllocator(gameObject);
    SetLabel(kMemBaseObject, gameObject);

    BaseAllocator* gfx = NewInArea<KelvoDefaultAllocator<LowLevelAllocator>>("ALLOC_GFX");
    AddAllocator(gfx);
    for (MemLabelId label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        SetLabel(label, gfx);

    SetLabel(kMemBootstrap, m_BootstrapAllocator);
}

void MemoryManager::InitializeAllocators()
{
    if (HasARGV("debugallocator"))
        InstallDebugAllocator();
    else
        InstallDefaultAllocators();

    TLSAllocator<StackAllocator>* threadLocal = MemoryManagerDetail::NewInArea<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m_ThreadLocalAllocator = threadLocal;
    __atomic_store_n(&MemoryManagerDetail::g_TempStacksOpen, true, __ATOMIC_RELAXED);
    SetLabel(kMemTempAlloc, threadLocal);
    m_Labels[kMemTempAllocId].remapLabel = kMemTempJobAllocId;
    AddAllocator(threadLocal);

    m_MainThreadInitialized = true;
    __atomic_store_n(&m_Initialized, true, __ATOMIC_RELEASE);
}

void MemoryManager::AttachThread(size_t stackSize)
{
    bool mainThread = IsMainThread();
    if (mainThread && !m_MainThreadInitialized)
        InitializeAllocators();
    // One allocator serves everything: threads get no stack, their TempAlloc requests
    // fall to TempOverflow.
    if (m_SingleAllocatorMode)
        return;
    // Before the install (or after the tear-down) there is nothing to attach to; the
    // thread's TempAlloc requests are served under TempOverflow.
    TLSAllocator<StackAllocator>* threadLocal = m_ThreadLocalAllocator;
    if (threadLocal == nullptr || !IsInitialized() || threadLocal->IsActiveOnThread())
        return;

    MemLabelId overflowLabel = mainThread ? kMemTempJobAlloc : kMemTempOverflow;
    void* memory = Allocate(sizeof(StackAllocator), 64, kMemManager, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (memory == nullptr)
        return;
    StackAllocator* stack = new (memory) StackAllocator(stackSize, overflowLabel, "ALLOC_TEMP_THREAD");
    threadLocal->AttachThread(stack);
}

void MemoryManager::DetachThread()
{
    int count = __atomic_load_n(&m_AllocatorCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; ++i)
        m_Allocators[i]->DetachThread();

    if (!IsMainThread() || !IsInitialized())
        return;

    m_ThreadLocalAllocator = nullptr;
    __atomic_store_n(&MemoryManagerDetail::g_TempStacksOpen, false, __ATOMIC_RELAXED);
    __atomic_store_n(&m_Initialized, false, __ATOMIC_RELEASE);
    // Last installed first. The count drops before each destruction so that frees made
    // by a destructor never ask the allocator being destroyed.
    while (m_AllocatorCount > 0)
    {
        int index = m_AllocatorCount - 1;
        BaseAllocator* allocator = m_Allocators[index];
        __atomic_store_n(&m_AllocatorCount, index, __ATOMIC_RELEASE);
        m_Allocators[index] = nullptr;
        allocator->~BaseAllocator();
    }
    SetAllLabels(m_BootstrapAllocator);
    m_Labels[kMemTempAllocId].remapLabel = 0;
    m_SingleAllocatorMode = false;
    __atomic_store_n(&m_TornDown, true, __ATOMIC_RELEASE);
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    int count = __atomic_load_n(&m_AllocatorCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ThreadFrameMaintenance()
{
    if (BaseAllocator* threadLocal = m_ThreadLocalAllocator)
        threadLocal->FrameMaintenance(false);
}

// ---------------------------------------------------------------------------------------
// Routing

BaseAllocator* MemoryManager::GetCustomAllocator(int slot) const
{
    if (slot < 0 || slot >= kMaxCustomAllocators)
        return nullptr;
    Mutex::AutoLock lock(*m_Mutex);
    uintptr_t value = m_CustomSlots[slot];
    return value > static_cast<uintptr_t>(kMaxCustomAllocators) ? reinterpret_cast<BaseAllocator*>(value) : nullptr;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelId label) const
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount)
        return GetBuiltInLabelAllocator(label);
    if (label.identifier >= kMemFirstCustomLabel)
        return GetCustomAllocator(label.identifier - kMemFirstCustomLabel);
    return nullptr;
}

BaseAllocator* MemoryManager::GetAllocatorOrDefault(MemLabelId label) const
{
    BaseAllocator* allocator = GetAllocator(label);
    return allocator != nullptr ? allocator : GetAllocator(kMemDefault);
}

MemLabelId MemoryManager::RemapLabel(MemLabelId label) const
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount && m_Labels[label.identifier].remapLabel != 0)
        return MemLabelId{m_Labels[label.identifier].remapLabel};
    return label;
}

BaseAllocator* MemoryManager::GetAllocatorAtIndex(int index) const
{
    int count = __atomic_load_n(&m_AllocatorCount, __ATOMIC_ACQUIRE);
    if (index < 0)
        return nullptr;
    if (index < count)
        return m_Allocators[index];
    return GetCustomAllocator(index - count);
}

int MemoryManager::GetCustomAllocatorCount() const
{
    Mutex::AutoLock lock(*m_Mutex);
    return m_CustomAllocatorCount;
}

MemLabelId MemoryManager::RegisterCustomAllocator(BaseAllocator* allocator)
{
    if (allocator == nullptr)
        return MemLabelId{-1};
    Mutex::AutoLock lock(*m_Mutex);
    int slot = m_FirstFreeCustomSlot;
    if (slot >= kMaxCustomAllocators)
        return MemLabelId{-1};
    m_FirstFreeCustomSlot = static_cast<int>(m_CustomSlots[slot]);
    m_CustomSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
    ++m_CustomAllocatorCount;
    return MemLabelId{kMemFirstCustomLabel + slot};
}

bool MemoryManager::UnregisterCustomAllocator(MemLabelId label)
{
    int slot = label.identifier - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kMaxCustomAllocators)
        return false;
    Mutex::AutoLock lock(*m_Mutex);
    if (m_CustomSlots[slot] <= static_cast<uintptr_t>(kMaxCustomAllocators))
        return false;
    m_CustomSlots[slot] = static_cast<uintptr_t>(m_FirstFreeCustomSlot);
    m_FirstFreeCustomSlot = slot;
    --m_CustomAllocatorCount;
    return true;
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* p) const
{
    if (p == nullptr)
        return nullptr;
    int count = __atomic_load_n(&m_AllocatorCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < count; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsActiveOnThread() && allocator->Contains(p))
            return allocator;
    }
    if (m_BootstrapAllocator->Contains(p))
        return m_BootstrapAllocator;
    {
        Mutex::AutoLock lock(*m_Mutex);
        if (m_CustomAllocatorCount > 0)
        {
            for (uintptr_t value : m_CustomSlots)
            {
                if (value <= static_cast<uintptr_t>(kMaxCustomAllocators))
                    continue;
                BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(value);
                if (allocator->Contains(p))
                    return allocator;
            }
        }
    }
    BaseAllocator* threadLocal = m_ThreadLocalAllocator;
    if (threadLocal != nullptr && threadLocal->Contains(p))
        return threadLocal;
    return nullptr;
}

void MemoryManager::DeallocateAnywhere(void* p)
{
    if (p == nullptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(p))
    {
        owner->Deallocate(p);
        return;
    }
    // Never hand an unknown pointer to the system heap: that corrupts it. Before the
    // install nothing but the bootstrap allocator exists; after the tear-down the blocks of
    // the destroyed allocators are freed by static destructors and simply stay.
    if (IsInitialized())
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0,
            "Trying to free a pointer that no allocator owns (%p); the block is left alone.", p);
}

bool MemoryManager::IsBootstrapTempBlock(const void* p) const
{
    return __atomic_load_n(&m_BootstrapTempBlocks, __ATOMIC_RELAXED) > 0 && m_BootstrapAllocator->Contains(p);
}

// ---------------------------------------------------------------------------------------
// Allocation calls

uint64_t GetThreadAllocationRequestCount()
{
    return MemoryManagerDetail::t_AllocationRequests;
}

void* MemoryManager::Allocate(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line)
{
    using namespace MemoryManagerDetail;
    if (size == 0)
        size = 1;
    size_t mask = AlignMask(align);
    if (SizeOverflows(size, mask))
    {
        ReportSizeOverflow(options);
        return nullptr;
    }
    size_t alignment = mask + 1;

    if (label.identifier == kMemTempAllocId)
    {
        if (void* p = MemoryManagerDetail::TryAllocateTemp(size, alignment))
            return p; // counted there
    }
    ++t_AllocationRequests;

    for (;;)
    {
        if (!IsInitialized())
        {
            void* p = m_BootstrapAllocator->Allocate(size, alignment);
            if (p != nullptr && IsTemporary(label) && !IsTornDown())
                __atomic_add_fetch(&m_BootstrapTempBlocks, 1, __ATOMIC_RELAXED);
            return p;
        }
        if (label.identifier == kMemTempAllocId)
        {
            TLSAllocator<StackAllocator>* threadLocal = m_ThreadLocalAllocator;
            if (threadLocal != nullptr)
            {
                if (void* p = threadLocal->Allocate(size, alignment))
                    return p;
            }
            label = kMemTempOverflow; // no stack on this thread
            continue;
        }
        BaseAllocator* allocator = GetAllocatorOrDefault(label);
        void* p = allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
        if (p != nullptr)
            return p;
        if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            ReportOutOfMemory(size, alignment, label, line, file);
        return nullptr;
    }
}

void MemoryManager::Deallocate(void* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    if (label.identifier == kMemTempAllocId && MemoryManagerDetail::TryFreeTemp(p))
        return;
    if (!IsInitialized())
    {
        if (MemoryManagerDetail::IsTemporary(label) && __atomic_load_n(&m_BootstrapTempBlocks, __ATOMIC_RELAXED) > 0 && m_BootstrapAllocator->Contains(p))
            __atomic_sub_fetch(&m_BootstrapTempBlocks, 1, __ATOMIC_RELAXED);
        DeallocateAnywhere(p);
        return;
    }
    if (label.identifier > kMemTempBackgroundJobAllocId || label.identifier < 0)
    {
        BaseAllocator* allocator = GetAllocator(label);
        if (allocator == nullptr || !allocator->TryDeallocate(p))
            DeallocateAnywhere(p);
        return;
    }
    if (IsBootstrapTempBlock(p))
    {
        m_BootstrapAllocator->Deallocate(p);
        __atomic_sub_fetch(&m_BootstrapTempBlocks, 1, __ATOMIC_RELAXED);
        return;
    }
    if (label.identifier == kMemTempAllocId)
    {
        TLSAllocator<StackAllocator>* threadLocal = m_ThreadLocalAllocator;
        if (threadLocal != nullptr && threadLocal->TryDeallocate(p))
            return;
        label = kMemTempOverflow;
    }
    if (BaseAllocator* allocator = GetAllocator(label))
        allocator->Deallocate(p);
}

void* MemoryManager::MoveBlock(void* p, BaseAllocator* owner, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line)
{
    void* fresh = Allocate(size, align, label, options, file, line);
    if (fresh == nullptr)
        return nullptr;
    size_t oldSize = owner->GetPtrSize(p);
    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
    owner->Deallocate(p);
    return fresh;
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line)
{
    using namespace MemoryManagerDetail;
    if (p == nullptr)
        return Allocate(size, align, label, options, file, line);
    ++t_AllocationRequests;
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    size_t mask = AlignMask(align);
    if (SizeOverflows(size, mask))
    {
        ReportSizeOverflow(options);
        return nullptr;
    }
    size_t alignment = mask + 1;
    bool reportFailure = (options & kAllocateOptionReturnNullIfOutOfMemory) == 0;

    for (;;)
    {
        if (!IsInitialized())
        {
            // After the tear-down a block of a destroyed allocator cannot be resized: its
            // size is unknown. It stays as it is and the caller gets null.
            if (!m_BootstrapAllocator->Contains(p))
                return nullptr;
            return m_BootstrapAllocator->Reallocate(p, size, alignment);
        }
        if (IsTemporary(label) && IsBootstrapTempBlock(p))
        {
            void* fresh = MoveBlock(p, m_BootstrapAllocator, size, align, label, options, file, line);
            if (fresh != nullptr)
                __atomic_sub_fetch(&m_BootstrapTempBlocks, 1, __ATOMIC_RELAXED);
            return fresh;
        }

        if (label.identifier > kMemTempBackgroundJobAllocId || label.identifier < 0)
        {
            BaseAllocator* allocator = GetAllocatorOrDefault(label);
            if (allocator != nullptr && allocator->Contains(p))
            {
                void* fresh = allocator->Reallocate(p, size, alignment);
                if (fresh == nullptr && reportFailure)
                    ReportOutOfMemory(size, alignment, label, line, file);
                return fresh;
            }
            // Made under another label: move it to a block of this label.
            BaseAllocator* owner = GetAllocatorContainingPtr(p);
            if (owner == nullptr)
            {
                DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0,
                    "Trying to reallocate a pointer that no allocator owns (%p); the block is left alone.", p);
                return nullptr;
            }
            return MoveBlock(p, owner, size, align, label, options, file, line);
        }

        if (label.identifier == kMemTempAllocId)
        {
            TLSAllocator<StackAllocator>* threadLocal = m_ThreadLocalAllocator;
            if (threadLocal == nullptr || !threadLocal->IsActiveOnThread())
            {
                label = kMemTempOverflow; // served under TempOverflow on this thread
                continue;
            }
            void* fresh = threadLocal->Reallocate(p, size, alignment);
            if (fresh == nullptr && reportFailure)
                ReportOutOfMemory(size, alignment, label, line, file);
            return fresh;
        }

        BaseAllocator* allocator = GetAllocator(label);
        void* fresh = allocator->Reallocate(p, size, alignment);
        if (fresh != nullptr)
            return fresh;
        // One more try with a block under TempOverflow; the data is moved here because the
        // overflow allocator does not own the old block.
        if (BaseAllocator* overflow = GetAllocator(kMemTempOverflow))
        {
            if (overflow != allocator && allocator->Contains(p))
            {
                fresh = overflow->Allocate(size, alignment);
                if (fresh != nullptr)
                {
                    size_t oldSize = allocator->GetPtrSize(p);
                    std::memcpy(fresh, p, oldSize < size ? oldSize : size);
                    allocator->Deallocate(p);
                    return fresh;
                }
            }
        }
        if (reportFailure)
            ReportOutOfMemory(size, alignment, label, line, file);
        return nullptr;
    }
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file)
{
    using namespace MemoryManagerDetail;
    const size_t kHeapBufferSize = 32768;
    char stackBuffer[512];
    char* heapBuffer = static_cast<char*>(Allocate(kHeapBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    size_t capacity = heapBuffer != nullptr ? kHeapBufferSize : sizeof(stackBuffer);

    int length = std::snprintf(buffer, capacity,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happened at: Line:%d in %s\n",
        size, align, GetMemLabelName(label), line, file != nullptr ? file : "");
    if (length < 0 || static_cast<size_t>(length) >= capacity)
    {
        PrintfConsole("%s", kOutOfMemoryText);
        DebugStringToFile(kOutOfMemoryText, __LINE__, kLogModeOutOfMemory);
    }
    else
    {
        size_t used = static_cast<size_t>(length);
        if (heapBuffer != nullptr && capacity - used > 16)
        {
            const char* title = "Memory overview\n\n";
            size_t titleLength = std::strlen(title);
            if (used + titleLength < capacity)
            {
                std::memcpy(buffer + used, title, titleLength + 1);
                used += titleLength;
                int total = GetAllocatorCount() + kMaxCustomAllocators;
                for (int i = 0; i < total; ++i)
                {
                    BaseAllocator* allocator = GetAllocatorAtIndex(i);
                    if (allocator == nullptr)
                        continue;
                    char lineBuffer[256];
                    int lineLength = std::snprintf(lineBuffer, sizeof(lineBuffer), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                        allocator->GetName(), allocator->GetAllocatedBytes(), allocator->GetPeakBytes(), allocator->GetReservedBytes());
                    if (lineLength < 0 || lineLength > 255)
                        continue;
                    if (used + static_cast<size_t>(lineLength) >= capacity)
                        break;
                    std::memcpy(buffer + used, lineBuffer, static_cast<size_t>(lineLength) + 1);
                    used += static_cast<size_t>(lineLength);
                }
            }
        }
        PrintfConsole("%s", buffer);
        DebugStringToFile(buffer, __LINE__, kLogModeOutOfMemory);
    }
    if (heapBuffer != nullptr)
        Deallocate(heapBuffer, kMemTempAlloc);
}

// ---------------------------------------------------------------------------------------
// Free functions

void* AllocateLabelledOutOfLine(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    if (void* p = MemoryManagerDetail::TryAllocateDirect(size, alignment, label))
        return p;
    return MemoryManagerDetail::AllocateFull(size, alignment, label, options, file, line);
}

void* AllocateLabelledZeroed(size_t count, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    size_t total = 0;
    // The product itself must fit before the manager's own check can mean anything.
    if (__builtin_mul_overflow(count, size, &total))
    {
        MemoryManagerDetail::ReportSizeOverflow(options);
        return nullptr;
    }
    void* p = GetMemoryManager().Allocate(total, alignment, label, options, file, line);
    if (p != nullptr)
        std::memset(p, 0, total);
    return p;
}

void* ReallocateLabelled(void* ptr, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void FreeLabelledOutOfLine(void* ptr, MemLabelId label) noexcept
{
    if (MemoryManagerDetail::TryFreeDirect(ptr, label))
        return;
    MemoryManagerDetail::DeallocateFull(ptr, label);
}

void AttachMainThreadMemory()
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsMainThreadInitialized())
        manager.AttachThread(MemoryManager::kMainThreadStackSize);
}

void DetachMainThreadMemory()
{
    GetMemoryManager().DetachThread();
}
