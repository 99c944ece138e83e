#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace BatchAllocatorTestsDetail
{
struct Root
{
    uint64_t id;
    int32_t* values;
    uint64_t count;
};
static_assert(sizeof(Root) == 24, "the layout case needs a 24-byte root");

struct Node
{
    uint32_t tag;
    Root* child; // pointer at offset 8
    char* name; // pointer at offset 16
};
}

using BatchAllocatorTestsDetail::Node;
using BatchAllocatorTestsDetail::Root;

TEST(BatchAllocator, RootAndChildArrayShareOneBlock)
{
    Root* root = nullptr;
    BatchAllocator batch;
    int32_t rootIndex = batch.ReserveRoot(root, 1, 8);
    int32_t childIndex = batch.ReserveChild<int32_t>(rootIndex, offsetof(Root, values), 10, 16);
    ASSERT_EQ(rootIndex, 0);
    ASSERT_EQ(childIndex, 1);
    EXPECT_EQ(batch.GetEntryOffset(childIndex), 32u);
    EXPECT_EQ(batch.GetTotalSize(), 72u);
    EXPECT_EQ(batch.GetLargestAlignment(), 16u);

    void* block = batch.Commit(kMemTest);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(root), block);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<char*>(root->values), static_cast<char*>(block) + 32);
    for (int i = 0; i < 10; ++i)
        root->values[i] = i; // ASan: the whole array lies inside the block
    root->id = 1;
    FreeLabelled(root, kMemTest);
}

TEST(BatchAllocator, LargestAlignmentAndCacheLinePadding)
{
    const struct
    {
        size_t alignments[3];
        size_t largest;
    } cases[] = {
        {{1, 2, 2}, 4}, // starts at 4
        {{8, 4, 1}, 8},
        {{4, 32, 16}, 32},
    };
    for (const auto& c : cases)
    {
        BatchAllocator batch;
        void* slot = nullptr;
        for (size_t alignment : c.alignments)
            ASSERT_GE(batch.Reserve(reinterpret_cast<uintptr_t>(&slot), BatchAllocator::kNoParent, 3, 1, alignment), 0);
        EXPECT_EQ(batch.GetLargestAlignment(), c.largest);
    }

    Root* root = nullptr;
    BatchAllocator batch;
    int32_t rootIndex = batch.ReserveRoot(root);
    batch.ReserveChild<int32_t>(rootIndex, offsetof(Root, values), 10, 16);
    batch.PadToCacheLine();
    EXPECT_EQ(batch.GetTotalSize(), 128u);
    EXPECT_EQ(batch.GetLargestAlignment(), 64u);
    ASSERT_NE(batch.Commit(kMemTest), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root) % 64, 0u);
    std::memset(root, 0, 128);
    FreeLabelled(root, kMemTest);
}

TEST(BatchAllocator, CopyLengthsCloneAnObjectWithItsArrays)
{
    int32_t sourceValues[4] = {10, 20, 30, 40};
    Root source{7, sourceValues, 4};
    char sourceName[] = "node";
    Node sourceNode{99, &source, sourceName};

    Node* node = &sourceNode; // Commit copies from where the pointers point now
    BatchAllocator batch;
    int32_t nodeIndex = batch.ReserveRoot(node);
    int32_t rootIndex = batch.ReserveChild<Root>(nodeIndex, offsetof(Node, child), 1);
    int32_t nameIndex = batch.ReserveChild<char>(nodeIndex, offsetof(Node, name), sizeof(sourceName));
    int32_t valuesIndex = batch.ReserveChild<int32_t>(rootIndex, offsetof(Root, values), 4);
    ASSERT_TRUE(batch.SetCopyLength(nodeIndex, sizeof(Node)));
    ASSERT_TRUE(batch.SetCopyLength(rootIndex, sizeof(Root)));
    ASSERT_TRUE(batch.SetCopyLength(nameIndex, 1000)); // clamped to the entry's size
    ASSERT_TRUE(batch.SetCopyLength(valuesIndex, sizeof(sourceValues)));
    ASSERT_NE(batch.Commit(kMemTest), nullptr);

    ASSERT_NE(node, &sourceNode);
    EXPECT_EQ(node->tag, 99u);
    ASSERT_NE(node->child, &source);
    EXPECT_EQ(node->child->id, 7u);
    EXPECT_EQ(node->child->count, 4u);
    ASSERT_NE(node->child->values, sourceValues);
    EXPECT_EQ(node->child->values[3], 40);
    EXPECT_STREQ(node->name, "node");
    EXPECT_NE(node->name, sourceName);
    // Everything lies in the one block.
    char* begin = reinterpret_cast<char*>(node);
    char* end = begin + batch.GetTotalSize();
    EXPECT_TRUE(std::less_equal<char*>()(begin, reinterpret_cast<char*>(node->child->values)));
    EXPECT_TRUE(std::less<char*>()(reinterpret_cast<char*>(node->child->values + 3), end));
    FreeLabelled(node, kMemTest);
}

TEST(BatchAllocator, RefusedBatchesTouchNoPointer)
{
    const struct
    {
        const char* name;
        std::function<void(BatchAllocator&, Root*&)> reserve;
        const char* message;
    } cases[] = {
        {"alignment not a power of two",
            [](BatchAllocator& b, Root*& root) { b.ReserveRoot(root, 1, 12); }, "power of two"},
        {"parent reserved after its child",
            [](BatchAllocator& b, Root*& root) {
                b.ReserveRoot(root);
                b.ReserveChild<int32_t>(1, 8, 4);
            },
            "before its children"},
        {"pointer outside the parent",
            [](BatchAllocator& b, Root*& root) {
                int32_t r = b.ReserveRoot(root);
                b.ReserveChild<int32_t>(r, sizeof(Root) - 4, 4);
            },
            "outside its parent"},
        {"size overflow",
            [](BatchAllocator& b, Root*& root) { b.ReserveRoot(root, SIZE_MAX / 8); }, "too large"},
        {"too many entries",
            [](BatchAllocator& b, Root*& root) {
                for (size_t i = 0; i <= BatchAllocator::kMaxEntries; ++i)
                    b.ReserveRoot(root);
            },
            "too many entries"},
        {"child copies through an uncopied pointer",
            [](BatchAllocator& b, Root*& root) {
                int32_t r = b.ReserveRoot(root);
                b.SetCopyLength(b.ReserveChild<int32_t>(r, offsetof(Root, values), 4), 16);
            },
            "does not copy"},
    };
    for (const auto& c : cases)
    {
        MemoryTestSupport::LogCapture log;
        Root sentinel{};
        Root* root = &sentinel;
        BatchAllocator batch;
        c.reserve(batch, root);
        EXPECT_EQ(batch.Commit(kMemTest), nullptr) << c.name;
        EXPECT_EQ(root, &sentinel) << c.name;
        EXPECT_GE(log.CountContaining(c.message), 1) << c.name;
    }
}

TEST(BatchAllocator, EmptyBatchCommitsNothing)
{
    BatchAllocator batch;
    EXPECT_EQ(batch.Commit(kMemTest), nullptr);
}
