#include "Runtime/Threading/BlockRange.h"
#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/JobQueue.h"

int CalculateJobCountForWorkers(int workerCount, int itemCount, int minimumItemsPerJob)
{
    if (workerCount <= 0)
        return 1;
    if (itemCount <= 0)
        return 0;
    // A minimum of 0 would divide by zero: every item may then be its own job.
    int64_t minimum = std::max(minimumItemsPerJob, 1);
    int64_t jobs = (static_cast<int64_t>(itemCount) + minimum - 1) / minimum;
    jobs = std::min<int64_t>(jobs, 2 * static_cast<int64_t>(workerCount) + 2);
    return static_cast<int>(std::min<int64_t>(jobs, 16));
}

int CalculateJobCountWithWorkerLimitForWorkers(int workerCount, int itemCount, int minimumItemsPerJob)
{
    int jobs = CalculateJobCountForWorkers(workerCount, itemCount, minimumItemsPerJob);
    if (workerCount > 0)
        jobs = std::min(jobs, workerCount);
    return std::max(jobs, 1);
}

int CalculateJobCount(int itemCount, int minimumItemsPerJob)
{
    return CalculateJobCountForWorkers(GetJobQueueThreadCount(), itemCount, minimumItemsPerJob);
}

int CalculateJobCountWithWorkerLimit(int itemCount, int minimumItemsPerJob)
{
    return CalculateJobCountWithWorkerLimitForWorkers(GetJobQueueThreadCount(), itemCount, minimumItemsPerJob);
}

int ConfigureBlockRangesWithJobCount(BlockRange* ranges, int itemCount, int jobCount)
{
    if (itemCount <= 0 || jobCount <= 0)
        return 0;
    int64_t blockSize = (static_cast<int64_t>(itemCount) + jobCount - 1) / jobCount;
    int64_t rangeCount = (itemCount + blockSize - 1) / blockSize;
    for (int64_t i = 0; i < rangeCount; ++i)
    {
        ranges[i].startIndex = i * blockSize;
        ranges[i].rangeSize = i == rangeCount - 1 ? itemCount - i * blockSize : blockSize;
        ranges[i].rangesTotal = rangeCount;
    }
    return static_cast<int>(rangeCount);
}

int ConfigureBlockRanges(BlockRange* ranges, int itemCount, int minimumItemsPerJob)
{
    return ConfigureBlockRangesWithJobCount(ranges, itemCount, CalculateJobCount(itemCount, minimumItemsPerJob));
}

void InitializeBlockRangeAllocator(BlockRangeAllocator& state, BlockRangeBlock* blocks, int64_t blockCapacity, int64_t blockSize)
{
    state.currentBlock = -1;
    state.blockSize = std::max<int64_t>(blockSize, 1);
    state.usedInCurrentBlock = state.blockSize;
    state.requestCount = 0;
    state.blocks = blocks;
    state.blockCapacity = blockCapacity;
}

BlockRangeAllocation AllocateBlockRanges(BlockRangeAllocator& state, int64_t itemCount, dynamic_array<BlockRange>& ranges, dynamic_array<int64_t>& owners)
{
    BlockRangeAllocation result = {static_cast<int64_t>(ranges.size()), 0};
    int64_t offset = 0;
    while (offset < itemCount)
    {
        if (state.usedInCurrentBlock >= state.blockSize)
        {
            if (state.currentBlock + 1 >= state.blockCapacity)
            {
                ErrorString("AllocateBlockRanges: more items than the block table can hold");
                break;
            }
            ++state.currentBlock;
            state.blocks[state.currentBlock].firstRangeIndex = static_cast<int64_t>(ranges.size());
            state.blocks[state.currentBlock].rangeCount = 0;
            state.usedInCurrentBlock = 0;
        }
        int64_t size = std::min(state.blockSize - state.usedInCurrentBlock, itemCount - offset);
        BlockRange range = {offset, size, 0};
        ranges.push_back(range);
        owners.push_back(state.requestCount);
        ++state.blocks[state.currentBlock].rangeCount;
        state.usedInCurrentBlock += size;
        offset += size;
        ++result.rangeCount;
    }
    ++state.requestCount;
    return result;
}

int64_t GetBlockRangeCount(const BlockRangeBlock* blocks, int64_t blockCount)
{
    for (int64_t i = blockCount - 1; i >= 0; --i)
    {
        if (blocks[i].rangeCount > 0)
            return blocks[i].firstRangeIndex + blocks[i].rangeCount;
    }
    return 0;
}

int64_t StealBlockRange(BlockRangeBlock* blocks, int64_t blockCount, int64_t afterBlock)
{
    for (int64_t i = blockCount - 1; i > afterBlock && i >= 0; --i)
    {
        if (blocks[i].rangeCount > 0)
        {
            --blocks[i].rangeCount;
            return blocks[i].firstRangeIndex + blocks[i].rangeCount;
        }
    }
    return -1;
}
