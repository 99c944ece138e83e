#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"

#include <cstddef>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace AsyncUploadRequestPoolDetail
{
AsyncUploadRequestPool* g_Pool = nullptr; // created by the start-up run, label GfxDevice

void CreatePool(void*)
{
    g_Pool = KELVO_NEW(AsyncUploadRequestPool, kMemGfxDevice)();
}

void DestroyPool(void*)
{
    KELVO_DELETE(g_Pool, kMemGfxDevice);
}

StaticInitializeAndCleanup g_PoolRegistration(CreatePool, DestroyPool, 0);

AsyncTextureUploadCommand* FromNode(AtomicNode* node)
{
    static_assert(offsetof(AsyncTextureUploadCommand, link) == 0);
    return reinterpret_cast<AsyncTextureUploadCommand*>(node);
}
}

void AsyncTextureUploadCommand::Reset()
{
    textureID = unscaledTextureID = 0;
    dataSize = cubeFaceSize = sliceSize = 0;
    dataMultiplier = 1;
    cubemapCount = uploadWidth = uploadHeight = depth = dataWidth = dataHeight = 0;
    mipBias = 0.0f;
    format = fallbackFormat = 0;
    packedSettings = 0;
    flags = 0;
    readBuffer = convertedBuffer = nullptr;
    unscaledImage = AsyncTextureImageDesc();
    scaledImage = AsyncTextureImageDesc();
    fileOffset = bufferSize = 0;
    requestedMips = 0;
    filePath.clear();
    textureName.clear();
    jobKind = kJobNone;
    texture = nullptr;
}

AsyncUploadRequestPool::AsyncUploadRequestPool()
    : m_Free(CreateAtomicStack())
{
    for (int i = 0; i < kPreallocatedCount; ++i)
        m_Free->Push(&Allocate()->link);
}

AsyncUploadRequestPool::~AsyncUploadRequestPool()
{
    while (AtomicNode* node = m_Free->Pop())
    {
        AsyncTextureUploadCommand* command = AsyncUploadRequestPoolDetail::FromNode(node);
        KELVO_DELETE(command, kMemGfxDevice);
    }
    DestroyAtomicStack(m_Free);
}

AsyncTextureUploadCommand* AsyncUploadRequestPool::Allocate()
{
    m_Allocated.fetch_add(1, std::memory_order_relaxed);
    return KELVO_NEW(AsyncTextureUploadCommand, kMemGfxDevice)();
}

AsyncTextureUploadCommand* AsyncUploadRequestPool::Take()
{
    m_Taken.fetch_add(1, std::memory_order_acq_rel);
    if (AtomicNode* node = m_Free->Pop())
        return AsyncUploadRequestPoolDetail::FromNode(node);
    return Allocate();
}

void AsyncUploadRequestPool::Return(AsyncTextureUploadCommand* command)
{
    if (command == nullptr)
        return;
    command->Reset();
    m_Taken.fetch_sub(1, std::memory_order_acq_rel);
    m_Free->Push(&command->link);
}

AsyncUploadRequestPool* GetAsyncUploadRequestPool()
{
    return AsyncUploadRequestPoolDetail::g_Pool;
}
