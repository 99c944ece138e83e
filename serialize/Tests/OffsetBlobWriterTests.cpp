#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "serialize/OffsetBlobWriter.h"

namespace OffsetBlobWriterTests
{
// A pointer to count floats, then the count.
struct FloatList
{
    OffsetPtr<float> values;
    uint32_t count = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferOffsetArray(values, count, "values");
        transfer.Transfer(count, "count");
    }
};

struct TwoLists
{
    OffsetPtr<float> first;
    OffsetPtr<float> second;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferOffsetArray(first, 3, "first");
        transfer.TransferOffsetArray(second, 3, "second");
    }
};

// Two values, then a pointer to count ints.
struct Header
{
    uint32_t a = 1;
    uint32_t b = 2;
    OffsetPtr<uint32_t> ints;
    uint32_t count = 2;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.TransferOffsetArray(ints, count, "ints");
        transfer.Transfer(count, "count");
    }
};

struct Outer
{
    uint32_t tag = 9;
    OffsetPtr<FloatList> list;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tag, "tag");
        transfer.TransferOffsetPtr(list, "list");
    }
};

template<class T>
T At(const dynamic_array<uint8_t>& blob, size_t position)
{
    T value{};
    std::memcpy(&value, blob.data() + position, sizeof(T));
    return value;
}

std::vector<float> Floats(const dynamic_array<uint8_t>& blob, size_t position, size_t count)
{
    std::vector<float> values(count);
    std::memcpy(values.data(), blob.data() + position, count * sizeof(float));
    return values;
}
}

using namespace OffsetBlobWriterTests;

TEST(OffsetBlobWriterTests, APointerHoldsTheDistanceToItsTargetAfterTheStructure)
{
    float data[3] = {1.5f, 2.5f, 3.5f};
    FloatList list;
    list.values.Set(data);
    list.count = 3;
    struct Case
    {
        int32_t target;
        size_t width;
    };
    const Case cases[] = {{kBuildTargetRunningPlatform, 8}, {19, 8}, {24, 8}, {25, 8}, {9, 4}, {13, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        OffsetBlobWriter writer(blob, kNoTransferFlags, c.target);
        writer.Transfer(list, "Base");
        // The structure is the pointer and the count; the floats start right after it.
        const size_t structure = c.width + 4;
        ASSERT_EQ(structure + 12, blob.size());
        if (c.width == 8)
            EXPECT_EQ(static_cast<int64_t>(structure), At<int64_t>(blob, 0));
        else
            EXPECT_EQ(static_cast<int32_t>(structure), At<int32_t>(blob, 0));
        EXPECT_EQ(3u, At<uint32_t>(blob, c.width));
        EXPECT_EQ((std::vector<float>{1.5f, 2.5f, 3.5f}), Floats(blob, structure, 3));
    }
}

TEST(OffsetBlobWriterTests, ANullPointerWritesZeroAndAppendsNothing)
{
    FloatList list;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    OffsetBlobWriter writer(blob, kNoTransferFlags, kBuildTargetRunningPlatform);
    writer.Transfer(list, "Base");
    ASSERT_EQ(12u, blob.size());
    EXPECT_EQ(0, At<int64_t>(blob, 0));
}

TEST(OffsetBlobWriterTests, TargetsAreWrittenDepthFirstAtTheirAlignment)
{
    float data[2] = {4.0f, 5.0f};
    FloatList list;
    list.values.Set(data);
    list.count = 2;
    Outer outer;
    outer.list.Set(&list);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    OffsetBlobWriter writer(blob, kNoTransferFlags, kBuildTargetRunningPlatform);
    writer.Transfer(outer, "Base");
    // Outer: tag at 0, pointer at 8; the list at 16 (structures align to 8); its floats at 28.
    ASSERT_EQ(36u, blob.size());
    EXPECT_EQ(9u, At<uint32_t>(blob, 0));
    EXPECT_EQ(8, At<int64_t>(blob, 8));
    EXPECT_EQ(12, At<int64_t>(blob, 16));
    EXPECT_EQ(2u, At<uint32_t>(blob, 24));
    EXPECT_EQ((std::vector<float>{4.0f, 5.0f}), Floats(blob, 28, 2));
}

TEST(OffsetBlobWriterTests, ARootPointerGetsAnEightByteHolder)
{
    float data[3] = {1.0f, 2.0f, 3.0f};
    OffsetPtr<float> root;
    root.Set(data);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    OffsetBlobWriter writer(blob, kNoTransferFlags, kBuildTargetRunningPlatform);
    writer.TransferOffsetArray(root, 3, "Base");
    ASSERT_EQ(20u, blob.size());
    EXPECT_EQ(8, At<int64_t>(blob, 0));
}

TEST(OffsetBlobWriterTests, ReducedCopiesShareTheBytesOfAnEqualTarget)
{
    float a[3] = {1.0f, 2.0f, 3.0f};
    float b[3] = {1.0f, 2.0f, 3.0f};
    TwoLists lists;
    lists.first.Set(a);
    lists.second.Set(b);
    for (bool reduce : {false, true})
    {
        SCOPED_TRACE(reduce);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        OffsetBlobWriter writer(blob, kNoTransferFlags, kBuildTargetRunningPlatform);
        writer.SetReduceCopies(reduce);
        writer.Transfer(lists, "Base");
        EXPECT_EQ(16, At<int64_t>(blob, 0));
        // On: the second pointer leads to the first copy; off: the data is there twice.
        EXPECT_EQ(reduce ? 28u : 40u, blob.size());
        EXPECT_EQ(reduce ? 8 : 20, At<int64_t>(blob, 8));
    }

    // Bytes inside an earlier structure at an aligned position match too.
    uint32_t ints[2] = {1, 2};
    Header header;
    header.ints.Set(ints);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    OffsetBlobWriter writer(blob, kNoTransferFlags, kBuildTargetRunningPlatform);
    writer.SetReduceCopies(true);
    writer.Transfer(header, "Base");
    ASSERT_EQ(20u, blob.size());
    EXPECT_EQ(-8, At<int64_t>(blob, 8));
}

// A candidate overlapping the target used to be taken: the blob was then cut before the
// target and the pointer led past its end.
TEST(OffsetBlobWriterTests, ACandidateOverlappingTheTargetIsNotTaken)
{
    // The pointer's high half and the first element are both zero: bytes 4..12 equal the
    // target at 8..16, but they reach into it.
    uint32_t zeros[2] = {0, 0};
    OffsetPtr<uint32_t> root;
    root.Set(zeros);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    OffsetBlobWriter writer(blob, kNoTransferFlags, kBuildTargetRunningPlatform);
    writer.SetReduceCopies(true);
    writer.TransferOffsetArray(root, 2, "Base");
    ASSERT_EQ(16u, blob.size());
    EXPECT_EQ(8, At<int64_t>(blob, 0));
}
