#pragma once
// How many jobs to cut some work into, which items each job takes, and block
// ranges with stealing for work that arrives in several requests.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

struct BlockRange
{
    int64_t startIndex;
    int64_t rangeSize;
    int64_t rangesTotal;
};

// Jobs for itemCount items of at least minimumItemsPerJob each: 1 with no worker
// threads; otherwise the ceiling of the division, at most 2 x workers + 2 and at most 16.
int CalculateJobCount(int itemCount, int minimumItemsPerJob);
// The same, further limited to the worker count, and at least 1.
int CalculateJobCountWithWorkerLimit(int itemCount, int minimumItemsPerJob);
// The same arithmetic for a given worker count.
int CalculateJobCountForWorkers(int workerCount, int itemCount, int minimumItemsPerJob);
int CalculateJobCountWithWorkerLimitForWorkers(int workerCount, int itemCount, int minimumItemsPerJob);

// Fills ranges (room for at least 16) and returns how many there are.
int ConfigureBlockRanges(BlockRange* ranges, int itemCount, int minimumItemsPerJob);
int ConfigureBlockRangesWithJobCount(BlockRange* ranges, int itemCount, int jobCount);

// One entry per block of the allocator below.
struct BlockRangeBlock
{
    int64_t firstRangeIndex;
    int64_t rangeCount;
};

// State of AllocateBlockRanges. The block table is the caller's; blockCapacity bounds it.
struct BlockRangeAllocator
{
    int64_t currentBlock;
    int64_t usedInCurrentBlock;
    int64_t requestCount;
    BlockRangeBlock* blocks;
    int64_t blockSize;
    int64_t blockCapacity;
};

// Empty state: the first request opens block 0.
void InitializeBlockRangeAllocator(BlockRangeAllocator& state, BlockRangeBlock* blocks, int64_t blockCapacity, int64_t blockSize);

struct BlockRangeAllocation
{
    int64_t firstRange;
    int64_t rangeCount;
};

// Cuts one request of itemCount items into ranges that fill the blocks in order; each
// range gets the request's number in owners. Items that would need a block past the
// table are refused (logged) and not allocated.
BlockRangeAllocation AllocateBlockRanges(BlockRangeAllocator& state, int64_t itemCount, dynamic_array<BlockRange>& ranges, dynamic_array<int64_t>& owners);

// Number of ranges up to the end of the last block that has any.
int64_t GetBlockRangeCount(const BlockRangeBlock* blocks, int64_t blockCount);
// Takes the last range of the last block after afterBlock that has one; -1 when none.
int64_t StealBlockRange(BlockRangeBlock* blocks, int64_t blockCount, int64_t afterBlock);
