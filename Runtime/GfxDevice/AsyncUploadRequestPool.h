#pragma once
// The pool of asynchronous texture-load commands. The start-up run creates it with 32 free
// commands; taking one pops it (a fresh command when none is free), giving it back pushes it.
// The free list is a lock-free stack, so the loading thread, the read thread and the device
// thread take and give back without waiting. The clean-up run frees every free command and the
// pool; commands still taken then belong to their holders.
//
// A command starts cleared (data multiplier 1, job kind none, texts empty with label String,
// no texture); the texture load (Runtime/Graphics/AsyncTextureLoad.h) fills and reads the rest.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Utilities/CoreString.h"

class Texture;

// Where one image of a load lies in its buffer.
struct AsyncTextureImageDesc
{
    uint8_t* data = nullptr;
    uint64_t size = 0; // bytes of one image with its mip chain
    int32_t width = 0;
    int32_t height = 0;
    int32_t count = 0;
    int32_t format = 0;
};

// One outstanding streamed texture load.
struct alignas(16) AsyncTextureUploadCommand
{
    // Bits of flags.
    static constexpr uint8_t kColorSpaceMask = 0x03;
    static constexpr uint8_t kNeedsNpotScaling = 0x04;
    static constexpr uint8_t kUploadUnscaledCopy = 0x08;
    static constexpr uint8_t kHasMips = 0x10;
    static constexpr uint8_t kDownscaleFallback = 0x20;
    // Job kinds run on the bytes between the read and the upload.
    static constexpr int32_t kJobNone = 0;
    static constexpr int32_t kJobNpotScaling = 1;
    static constexpr int32_t kJobCrunchDecoding = 2;
    static constexpr int32_t kJobCubeMipSkipping = 3;

    // Back to the state of a new command; the texts keep their buffers.
    void Reset();

    AtomicNode link; // the free list's link; the pool's alone
    TextureID textureID = 0;
    TextureID unscaledTextureID = 0;
    uint64_t dataSize = 0; // bytes to read (times the multiplier)
    uint64_t cubeFaceSize = 0;
    uint64_t sliceSize = 0; // one 2D-array slice or cube-array face
    int32_t dataMultiplier = 1;
    int32_t cubemapCount = 0;
    int32_t uploadWidth = 0;
    int32_t uploadHeight = 0;
    int32_t depth = 0; // 3D depth or slice / face count
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    float mipBias = 0.0f;
    int32_t format = 0;
    int32_t fallbackFormat = 0;
    // Bits 0-7 mip count, 8-13 anisotropy, 14-17 dimension, 18-21 usage mode, 22-24 filter,
    // 25-26 wrap U, 27-28 wrap V, 29-30 wrap W.
    uint32_t packedSettings = 0;
    uint8_t flags = 0;
    uint8_t* readBuffer = nullptr; // the upload manager's
    uint8_t* convertedBuffer = nullptr; // a job's output, label TempJobAlloc, or null
    AsyncTextureImageDesc unscaledImage;
    AsyncTextureImageDesc scaledImage;
    uint32_t fileOffset = 0;
    uint32_t bufferSize = 0;
    int32_t requestedMips = 0;
    core::string filePath{kMemString};
    core::string textureName{kMemString};
    int32_t jobKind = kJobNone;
    // Notified when the read ends; cleared (under the load's notify lock) when the texture goes.
    Texture* texture = nullptr;
};

class AsyncUploadRequestPool
{
public:
    static constexpr int kPreallocatedCount = 32;

    AsyncUploadRequestPool();
    ~AsyncUploadRequestPool();
    AsyncUploadRequestPool(const AsyncUploadRequestPool&) = delete;
    AsyncUploadRequestPool& operator=(const AsyncUploadRequestPool&) = delete;

    AsyncTextureUploadCommand* Take();
    // The command comes back cleared for its next user.
    void Return(AsyncTextureUploadCommand* command);
    // Commands this pool ever allocated.
    int32_t GetAllocatedCount() const { return m_Allocated.load(std::memory_order_relaxed); }
    // Commands taken and not given back.
    int32_t GetTakenCount() const { return m_Taken.load(std::memory_order_acquire); }

private:
    AsyncTextureUploadCommand* Allocate();

    AtomicStack* m_Free;
    std::atomic<int32_t> m_Allocated{0};
    std::atomic<int32_t> m_Taken{0};
};

// The process-wide pool between the start-up and clean-up runs; null outside them.
AsyncUploadRequestPool* GetAsyncUploadRequestPool();
