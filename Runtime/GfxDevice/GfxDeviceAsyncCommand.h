#pragma once
// The records of a device asynchronous command: the argument every job of the command reads
// (reference counted, deleted by whoever drops the last reference) and the per-job scratch
// the executor hands to the job function. The device fills in the scratch's device before the
// job runs and calls its release-references operation once the job is done.

#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class GfxDevice;

struct GfxDeviceAsyncArg
{
    explicit GfxDeviceAsyncArg(MemLabelId memoryLabel) : label(memoryLabel) {}
    virtual ~GfxDeviceAsyncArg() = default;
    GfxDeviceAsyncArg(const GfxDeviceAsyncArg&) = delete;
    GfxDeviceAsyncArg& operator=(const GfxDeviceAsyncArg&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the argument on this thread.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_acquire); }

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
};

struct GfxDeviceAsyncArgScratch
{
    explicit GfxDeviceAsyncArgScratch(MemLabelId memoryLabel) : label(memoryLabel) {}
    virtual ~GfxDeviceAsyncArgScratch() = default;
    GfxDeviceAsyncArgScratch(const GfxDeviceAsyncArgScratch&) = delete;
    GfxDeviceAsyncArgScratch& operator=(const GfxDeviceAsyncArgScratch&) = delete;

    // Drops what the job held (called by the executor after the job ran).
    virtual void ReleaseReferences() {}

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    GfxDevice* device = nullptr; // the executing device, set before the job runs
};

// Hands the caller's reference of a finished command's argument to the device: the base
// device drops it at once.
void ReleaseAsyncCommandArg(GfxDevice& device, GfxDeviceAsyncArg* arg);
