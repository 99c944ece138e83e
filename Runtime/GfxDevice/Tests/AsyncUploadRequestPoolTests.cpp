#include <gtest/gtest.h>

#include <vector>
#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"
#include "Runtime/GfxDevice/IntermediateRendererPools.h"
#include "Runtime/Memory/FixedSizeAllocator.h"

namespace AsyncUploadRequestPoolTestsDetail
{
TEST(AsyncUploadRequestPoolTests, The33rdRequestTakenIsFreshlyAllocated)
{
    AsyncUploadRequestPool pool;
    EXPECT_EQ(32, pool.GetAllocatedCount());
    std::vector<AsyncTextureUploadCommand*> taken;
    for (int i = 0; i < 32; ++i)
        taken.push_back(pool.Take());
    EXPECT_EQ(32, pool.GetAllocatedCount());
    taken.push_back(pool.Take());
    EXPECT_EQ(33, pool.GetAllocatedCount());
    for (AsyncTextureUploadCommand* request : taken)
        pool.Return(request);
    pool.Take();
    EXPECT_EQ(33, pool.GetAllocatedCount());
}

TEST(AsyncUploadRequestPoolTests, ReturnedRecordsComeBackCleared)
{
    AsyncUploadRequestPool pool;
    AsyncTextureUploadCommand* request = pool.Take();
    request->dataSize = 7;
    request->dataMultiplier = 3;
    request->readBuffer = reinterpret_cast<uint8_t*>(request);
    request->jobKind = AsyncTextureUploadCommand::kJobCrunchDecoding;
    request->filePath = "some/long/path/that/needs/its/own/heap/buffer/to/hold/it.tex";
    pool.Return(request);
    AsyncTextureUploadCommand* again = pool.Take();
    EXPECT_EQ(request, again);
    EXPECT_EQ(0u, again->dataSize);
    EXPECT_EQ(1, again->dataMultiplier);
    EXPECT_EQ(nullptr, again->readBuffer);
    EXPECT_EQ(AsyncTextureUploadCommand::kJobNone, again->jobKind);
    EXPECT_EQ(0u, again->filePath.size());
    pool.Return(again);
}

TEST(AsyncUploadRequestPoolTests, TheStartUpRunCreatesTheProcessPool)
{
    ASSERT_NE(nullptr, GetAsyncUploadRequestPool());
    EXPECT_GE(GetAsyncUploadRequestPool()->GetAllocatedCount(), AsyncUploadRequestPool::kPreallocatedCount);
}

TEST(AsyncUploadRequestPoolTests, TheIntermediateRendererPoolsServe328ByteBlocks)
{
    for (FixedSizeAllocator* pool : {GetInstancedMeshRendererPool(), GetIndirectMeshRendererPool()})
    {
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(kIntermediateRendererBlockSize, pool->GetBlockSize());
        void* block = pool->AllocateBlock();
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        pool->Deallocate(block);
    }
    EXPECT_NE(GetInstancedMeshRendererPool(), GetIndirectMeshRendererPool());
}
}
