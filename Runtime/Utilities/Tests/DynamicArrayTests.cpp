#include <gtest/gtest.h>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{

// Counts live objects so that every construction is matched by one destruction.
struct Tracked
{
    static int s_Live;
    int value;
    Tracked() : value(-1) { ++s_Live; }
    Tracked(int v) : value(v) { ++s_Live; }
    Tracked(const Tracked& o) : value(o.value) { ++s_Live; }
    Tracked(Tracked&& o) noexcept : value(o.value) { o.value = -2; ++s_Live; }
    Tracked& operator=(const Tracked& o) { value = o.value; return *this; }
    Tracked& operator=(Tracked&& o) noexcept { value = o.value; o.value = -2; return *this; }
    ~Tracked() { --s_Live; }
};
int Tracked::s_Live = 0;

template<typename Array>
std::vector<int> ValuesOf(const Array& array)
{
    std::vector<int> values;
    for (const auto& item : array)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Tracked>)
            values.push_back(item.value);
        else
            values.push_back(static_cast<int>(item));
    }
    return values;
}
}

TEST(DynamicArray, LayoutIsDataLabelSizeCapacityWord)
{
    EXPECT_EQ(32u, sizeof(dynamic_array<int>));
    EXPECT_EQ(0u, offsetof(dynamic_array_data, m_Data));
    EXPECT_EQ(8u, offsetof(dynamic_array_data, m_Label));
    EXPECT_EQ(16u, offsetof(dynamic_array_data, m_Size));
    EXPECT_EQ(24u, offsetof(dynamic_array_data, m_CapacityWord));
    dynamic_array<int> array;
    EXPECT_EQ(kMemDynamicArray, array.get_memory_label());
    EXPECT_EQ(nullptr, array.data());
    EXPECT_EQ(0u, array.capacity());
}

TEST(DynamicArray, PushBackGrowsOneTwoFourEight)
{
    dynamic_array<int> array;
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        array.push_back(i);
        capacities.push_back(array.capacity());
    }
    EXPECT_EQ((std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}), capacities);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}), ValuesOf(array));
    EXPECT_EQ(32u, array.get_data().m_CapacityWord); // 16 << 1, owned
}

TEST(DynamicArray, DataReserveRules)
{
    const struct { size_t capacity; size_t count; bool exact; size_t expected; } cases[] = {
        {8, 10, false, 16},
        {8, 20, false, 20},
        {8, 9, true, 9},
        {8, 16, false, 16},
        {8, 5, false, 8},   // already enough: unchanged
        {0, 3, false, 3},
    };
    for (const auto& c : cases)
    {
        dynamic_array_data data = {nullptr, kMemDynamicArray, 0, 0};
        if (c.capacity != 0)
        {
            ASSERT_TRUE(data.set_capacity(c.capacity, sizeof(int), alignof(int)));
        }
        ASSERT_TRUE(data.reserve(c.count, c.exact, sizeof(int), alignof(int)));
        EXPECT_EQ(c.expected, data.capacity()) << c.capacity << " -> " << c.count << (c.exact ? " exact" : "");
        EXPECT_TRUE(data.owns_data());
        data.clear_dealloc();
        EXPECT_EQ(nullptr, data.m_Data);
        EXPECT_EQ(0u, data.m_CapacityWord);
    }
}

TEST(DynamicArray, GrowKeepsElementsAndSwapExchangesLabels)
{
    dynamic_array<int> a(kMemTest);
    dynamic_array<int> b(kMemString);
    a.push_back(1);
    a.push_back(2);
    b.push_back(9);
    a.swap(b);
    EXPECT_EQ(kMemString, a.get_memory_label());
    EXPECT_EQ(kMemTest, b.get_memory_label());
    EXPECT_EQ((std::vector<int>{9}), ValuesOf(a));
    EXPECT_EQ((std::vector<int>{1, 2}), ValuesOf(b));
}

TEST(DynamicArray, BorrowedStorageIsCopiedOnGrowthAndLeftUntouched)
{
    int external[4] = {10, 20, 30, 40};
    dynamic_array<int> array(kMemTest);
    array.assign_external(external, external + 4);
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(external, array.data());
    EXPECT_EQ(4u, array.size());
    EXPECT_EQ(4u, array.capacity());
    EXPECT_EQ(9u, array.get_data().m_CapacityWord);

    // Writing through the view writes the lender's memory; growing does not.
    array[0] = 11;
    EXPECT_EQ(11, external[0]);
    array.push_back(50);
    EXPECT_TRUE(array.owns_data());
    EXPECT_NE(external, array.data());
    EXPECT_EQ(8u, array.capacity());
    EXPECT_EQ((std::vector<int>{11, 20, 30, 40, 50}), ValuesOf(array));
    array[1] = 99;
    EXPECT_EQ(11, external[0]);
    EXPECT_EQ(20, external[1]);
    EXPECT_EQ(30, external[2]);
    EXPECT_EQ(40, external[3]);
}

TEST(DynamicArray, BorrowedStorageIsNeverFreed)
{
    // Under the address sanitizer, freeing the stack array would fail the test.
    int external[3] = {1, 2, 3};
    {
        dynamic_array<int> array;
        array.assign_external(external, 3);
        array.clear_dealloc();
        EXPECT_EQ(0u, array.size());
        array.assign_external(external, 3);
        array.resize_initialized(2);
        EXPECT_FALSE(array.owns_data());
    }
    {
        dynamic_array<Tracked> borrowedView;
        Tracked items[2] = {Tracked(1), Tracked(2)};
        borrowedView.assign_external(items, 2);
        borrowedView.push_back(Tracked(3)); // copies, the lender keeps its objects
        EXPECT_EQ(1, items[0].value);
        EXPECT_EQ(2, items[1].value);
        EXPECT_EQ((std::vector<int>{1, 2, 3}), ValuesOf(borrowedView));
    }
    EXPECT_EQ(0, Tracked::s_Live);
}

TEST(DynamicArray, NonTrivialElementsAreConstructedAndDestroyedOnce)
{
    Tracked::s_Live = 0;
    {
        dynamic_array<Tracked> array;
        for (int i = 0; i < 5; ++i)
            array.emplace_back(i);
        EXPECT_EQ(5, Tracked::s_Live);
        array.insert(array.begin() + 1, 2, Tracked(7));
        EXPECT_EQ((std::vector<int>{0, 7, 7, 1, 2, 3, 4}), ValuesOf(array));
        array.erase(array.begin() + 2, array.begin() + 4);
        EXPECT_EQ((std::vector<int>{0, 7, 2, 3, 4}), ValuesOf(array));
        array.erase_swap_back(array.begin());
        EXPECT_EQ((std::vector<int>{4, 7, 2, 3}), ValuesOf(array));
        array.resize_initialized(6);
        EXPECT_EQ((std::vector<int>{4, 7, 2, 3, -1, -1}), ValuesOf(array));
        array.resize_initialized(2, Tracked(5));
        EXPECT_EQ((std::vector<int>{4, 7}), ValuesOf(array));
        EXPECT_EQ(2, Tracked::s_Live);
        array.shrink_to_fit();
        EXPECT_EQ(2u, array.capacity());
        dynamic_array<Tracked> copy(array);
        EXPECT_EQ(4, Tracked::s_Live);
        array.clear_dealloc();
        EXPECT_EQ(2, Tracked::s_Live);
        EXPECT_EQ((std::vector<int>{4, 7}), ValuesOf(copy));
    }
    EXPECT_EQ(0, Tracked::s_Live);
}

TEST(DynamicArray, ElementsWithSelfPointersSurviveGrowth)
{
    // Short std::strings point into themselves: they must be moved, not copied as bytes.
    dynamic_array<std::string> array;
    for (int i = 0; i < 40; ++i)
        array.push_back(std::to_string(i));
    array.insert(array.begin(), std::string("first"));
    ASSERT_EQ(41u, array.size());
    EXPECT_EQ("first", array[0]);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(std::to_string(i), array[i + 1]);
}

TEST(DynamicArray, AddingItsOwnElementWhileGrowing)
{
    dynamic_array<Tracked> tracked;
    tracked.emplace_back(42);
    ASSERT_EQ(tracked.size(), tracked.capacity());
    tracked.push_back(tracked[0]);
    tracked.emplace_back(tracked[1]);
    EXPECT_EQ((std::vector<int>{42, 42, 42}), ValuesOf(tracked));

    dynamic_array<int> ints;
    ints.push_back(5);
    ints.push_back(6);
    ASSERT_EQ(ints.size(), ints.capacity());
    ints.insert(ints.begin(), ints.begin(), ints.end());
    EXPECT_EQ((std::vector<int>{5, 6, 5, 6}), ValuesOf(ints));
    ints.resize_initialized(9, ints[1]);
    EXPECT_EQ((std::vector<int>{5, 6, 5, 6, 6, 6, 6, 6, 6}), ValuesOf(ints));
    ints.assign(ints.begin() + 2, ints.begin() + 4);
    EXPECT_EQ((std::vector<int>{5, 6}), ValuesOf(ints));
}

TEST(DynamicArray, CopiesKeepTheLabelAndMovesEmptyTheSource)
{
    dynamic_array<int> source{1, 2, 3};
    source.set_memory_label(kMemTest); // refused: the array owns storage
    EXPECT_EQ(kMemDynamicArray, source.get_memory_label());

    dynamic_array<int> labelled(kMemTest);
    labelled = source;
    EXPECT_EQ(kMemTest, labelled.get_memory_label());
    dynamic_array<int> copy(labelled);
    EXPECT_EQ(kMemTest, copy.get_memory_label());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ValuesOf(copy));

    dynamic_array<int> moved(std::move(copy));
    EXPECT_EQ(kMemTest, moved.get_memory_label());
    EXPECT_EQ(0u, copy.size());
    EXPECT_EQ(nullptr, copy.data());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ValuesOf(moved));
}

TEST(DynamicArray, ImpossibleSizeIsLoggedAndLeavesTheArrayIntact)
{
    dynamic_array<int> array{1, 2};
    LogCapture log;
    EXPECT_FALSE(array.reserve(SIZE_MAX / 2));
    EXPECT_FALSE(log.Messages().empty());
    EXPECT_EQ(2u, array.capacity());
    EXPECT_EQ((std::vector<int>{1, 2}), ValuesOf(array));
    array.resize_initialized(SIZE_MAX / 2);
    EXPECT_EQ(2u, array.size());
}

TEST(DynamicArray, ResizeUninitializedKeepsStorageContents)
{
    dynamic_array<uint8_t> bytes;
    bytes.resize_initialized(4, 7);
    bytes.resize_uninitialized(2);
    bytes.resize_uninitialized(4);
    EXPECT_EQ((std::vector<int>{7, 7, 7, 7}), ValuesOf(bytes));
    bytes.clear();
    EXPECT_EQ(4u, bytes.capacity());
}

TEST(DynamicArray, RespectsTheAlignmentParameter)
{
    dynamic_array<float, 64> aligned;
    for (int i = 0; i < 20; ++i)
    {
        aligned.push_back(static_cast<float>(i));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned.data()) % 64);
    }
}
