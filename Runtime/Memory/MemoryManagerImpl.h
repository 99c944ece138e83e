#pragma once
// The process-wide memory manager: owns the allocators, maps labels to them and serves
// the labelled allocation calls of MemoryManager.h. It lives in a fixed static area
// (never on the heap) and exists from the first allocation in the process on:
//
//   bootstrap  - until the main thread's set-up: every label goes to the bootstrap
//                allocator (plain system heap);
//   installed  - after InitializeAllocators: each label goes to its allocator;
//   torn down  - after the main thread's DetachThread: the bootstrap allocator again.
//
// A block may be freed in a later phase than it was taken in: the free is routed by its
// label and, when the routed allocator does not own it, by asking every allocator.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class BaseAllocator;
class Mutex;
class StackAllocator;
template<class T> class TLSAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomAllocators = 512;
    static constexpr size_t kAllocatorAreaSize = 21280;
    static constexpr size_t kMainThreadStackSize = 1048576;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line);
    void* Reallocate(void* p, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line);
    void Deallocate(void* p, MemLabelId label);

    // The allocator serving a label; null for a custom label without allocator.
    BaseAllocator* GetAllocator(MemLabelId label) const;
    // GetAllocator for a built-in label (0 <= id < kMemLabelCount), inline for the
    // entry points' common case.
    BaseAllocator* GetBuiltInLabelAllocator(MemLabelId label) const
    {
        if (m_SingleAllocatorMode)
            return m_Allocators[0];
        return __atomic_load_n(&m_Labels[label.identifier].allocator, __ATOMIC_ACQUIRE);
    }
    // TempAlloc maps to TempJobAlloc (memory of objects made under a temporary label);
    // every other label maps to itself.
    MemLabelId RemapLabel(MemLabelId label) const;
    // The allocator that owns p, or null.
    BaseAllocator* GetAllocatorContainingPtr(const void* p) const;
    // Frees p through whichever allocator owns it. A pointer nobody owns is never handed
    // to the system: it is reported (while the allocators are installed) and left alone.
    void DeallocateAnywhere(void* p);

    // Installed allocators first (installation order), then the custom slots; null for an
    // index past them or an empty custom slot.
    BaseAllocator* GetAllocatorAtIndex(int index) const;
    int GetAllocatorCount() const { return m_AllocatorCount; }
    int GetCustomAllocatorCount() const;
    BaseAllocator* GetBootstrapAllocator() const { return m_BootstrapAllocator; }

    // Per-thread set-up and tear-down; the first AttachThread on the main thread installs
    // the allocators, DetachThread on the main thread tears them down.
    void AttachThread(size_t stackSize);
    void DetachThread();
    void FrameMaintenance(bool cleanup);
    void ThreadFrameMaintenance();
    // Around the integration of a batch of loaded objects; nothing to do in this engine.
    void Pause() {}
    void Resume() {}

    // Custom labels (150 and up): a registered allocator gets the label of its slot;
    // {-1} when all slots are taken. Requests under a label whose slot is empty are served
    // by the Default label's allocator.
    MemLabelId RegisterCustomAllocator(BaseAllocator* allocator);
    bool UnregisterCustomAllocator(MemLabelId label);

    bool IsInitialized() const { return __atomic_load_n(&m_Initialized, __ATOMIC_ACQUIRE); }
    bool IsMainThreadInitialized() const { return m_MainThreadInitialized; }
    bool IsSingleAllocatorMode() const { return m_SingleAllocatorMode; }
    bool IsTornDown() const { return __atomic_load_n(&m_TornDown, __ATOMIC_ACQUIRE); }
    // Blocks of the bootstrap phase under temporary labels may still be live.
    bool HasBootstrapTempBlocks() const { return __atomic_load_n(&m_BootstrapTempBlocks, __ATOMIC_RELAXED) > 0; }

    // Block size of the job-temporary allocators: 256 KB on devices with less than 2 GB.
    static size_t GetTempJobBlockSize();
    // Bytes of the static allocator area in use (the manager and its allocators).
    static size_t GetAllocatorAreaUsed();

private:
    struct LabelEntry
    {
        BaseAllocator* allocator;
        int32_t remapLabel;
    };

    void InitializeAllocators();
    void InstallDebugAllocator();
    void InstallDefaultAllocators();
    void AddAllocator(BaseAllocator* allocator);
    void SetAllLabels(BaseAllocator* allocator);
    void SetLabel(MemLabelId label, BaseAllocator* allocator);

    BaseAllocator* GetCustomAllocator(int slot) const;
    BaseAllocator* GetAllocatorOrDefault(MemLabelId label) const;
    // A block taken under a temporary label during bootstrap is still the bootstrap
    // allocator's after the install; temporary allocators would not recognise it.
    bool IsBootstrapTempBlock(const void* p) const;
    void* MoveBlock(void* p, BaseAllocator* owner, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line);
    void ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file);

    bool m_Initialized;
    bool m_MainThreadInitialized;
    bool m_SingleAllocatorMode;
    bool m_TornDown;
    BaseAllocator* m_BootstrapAllocator;
    TLSAllocator<StackAllocator>* m_ThreadLocalAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    int m_AllocatorCount;
    LabelEntry m_Labels[kMemLabelCount];
    // Free slot: index of the next free slot (1..512, 512 = none); occupied: the allocator.
    uintptr_t m_CustomSlots[kMaxCustomAllocators];
    int m_CustomAllocatorCount;
    int m_FirstFreeCustomSlot;
    Mutex* m_Mutex;
    // Bootstrap-phase blocks under temporary labels not yet freed (an upper bound).
    int64_t m_BootstrapTempBlocks;
};
