#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryManagerImpl.h"

namespace InputEventQueueTestsDetail
{
GuiEvent MakeEvent(int32_t type, int32_t display = 0, int32_t button = 0)
{
    GuiEvent event(display);
    event.type = type;
    event.button = button;
    return event;
}

TEST(GuiEventTests, FreshEventIsIgnoreTypeAndZero)
{
    const GuiEvent event(3);
    EXPECT_EQ(kGuiEventIgnore, event.type);
    EXPECT_EQ(3, event.displayIndex);
    EXPECT_EQ(0, event.modifiers);
    EXPECT_EQ(0.0f, event.mousePosition[0]);
    EXPECT_EQ(0.0f, event.delta[1]);
    EXPECT_EQ(0, event.button);
    EXPECT_EQ(0.0f, event.pressure);
    EXPECT_EQ(0, event.clickCount);
    EXPECT_EQ(0, event.character);
    EXPECT_EQ(0, event.keyCode);
    EXPECT_EQ(nullptr, event.GetCommandName());
}

TEST(GuiEventTests, CopiesOwnTheirCommandName)
{
    GuiEvent a(0);
    a.SetCommandName("Copy");
    GuiEvent b(a);
    ASSERT_NE(nullptr, b.GetCommandName());
    EXPECT_NE(a.GetCommandName(), b.GetCommandName());
    EXPECT_STREQ("Copy", b.GetCommandName());
    a.SetCommandName("Paste");
    EXPECT_STREQ("Copy", b.GetCommandName());
    GuiEvent c(1);
    c = a;
    EXPECT_STREQ("Paste", c.GetCommandName());
    c = c;
    EXPECT_STREQ("Paste", c.GetCommandName());
    GuiEvent d(std::move(c));
    EXPECT_STREQ("Paste", d.GetCommandName());
    EXPECT_EQ(nullptr, c.GetCommandName());
    d.SetCommandName(nullptr);
    EXPECT_EQ(nullptr, d.GetCommandName());
}

TEST(InputEventQueueTests, DropsTheTypesNoGuiHandles)
{
    InputEventQueue queue;
    for (int32_t type = 0; type < 32; ++type)
    {
        const bool dropped = type == 9 || type == 10 || type == 11 || type == 15 || type == 16 || type == 20 || type == 21;
        EXPECT_EQ(!dropped, queue.Push(MakeEvent(type))) << type;
        EXPECT_EQ(dropped, InputEventQueue::IsDroppedType(type)) << type;
    }
    EXPECT_EQ(25, queue.GetCount());
    GuiEvent out;
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(0, out.type);
}

TEST(InputEventQueueTests, FirstInFirstOutAcrossBlocks)
{
    // Checked against std::deque through a fixed-seed mix of pushes, pops and erases.
    InputEventQueue queue;
    std::deque<int32_t> reference;
    std::mt19937 random(1234);
    int32_t next = 0;
    for (int step = 0; step < 5000; ++step)
    {
        const uint32_t r = random() % 10;
        if (r < 6)
        {
            GuiEvent event = MakeEvent(kGuiEventMouseMove, next % 3, next);
            if (next % 7 == 0)
                event.SetCommandName("SelectAll");
            ASSERT_TRUE(queue.Push(event));
            reference.push_back(next++);
        }
        else if (r < 9)
        {
            GuiEvent out;
            ASSERT_EQ(!reference.empty(), queue.Pop(out));
            if (!reference.empty())
            {
                EXPECT_EQ(reference.front(), out.button);
                EXPECT_EQ(out.button % 7 == 0, out.GetCommandName() != nullptr);
                reference.pop_front();
            }
        }
        else if (!reference.empty())
        {
            const size_t index = random() % reference.size();
            queue.RemoveAt(static_cast<int32_t>(index));
            reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(index));
        }
        ASSERT_EQ(reference.size(), static_cast<size_t>(queue.GetCount()));
    }
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(reference[i], queue.GetAt(static_cast<int32_t>(i)).button);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    GuiEvent out;
    EXPECT_FALSE(queue.Pop(out));
}

TEST(InputEventQueueTests, ManyEventsThenEmptyAgain)
{
    InputEventQueue queue;
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(queue.Push(MakeEvent(kGuiEventKeyDown, 0, i)));
    GuiEvent out;
    for (int32_t i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(queue.Pop(out));
        ASSERT_EQ(i, out.button);
    }
    EXPECT_FALSE(queue.Pop(out));
    // Pushes after emptying start over.
    ASSERT_TRUE(queue.Push(MakeEvent(kGuiEventKeyUp, 0, 7)));
    EXPECT_EQ(7, queue.GetAt(0).button);
}

TEST(InputEventQueueTests, EraseOutOfRangeDoesNothing)
{
    InputEventQueue queue;
    queue.RemoveAt(0);
    queue.Push(MakeEvent(kGuiEventMouseDown));
    queue.RemoveAt(1);
    queue.RemoveAt(-1);
    EXPECT_EQ(1, queue.GetCount());
    queue.RemoveAt(0);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(InputEventQueueTests, FindLastWithIdGivesTheNewestEventOfTheDisplay)
{
    InputEventQueue queue;
    EXPECT_EQ(nullptr, queue.FindLastWithId(0));
    queue.Push(MakeEvent(kGuiEventMouseDown, 0, 1));
    queue.Push(MakeEvent(kGuiEventMouseDown, 1, 2));
    queue.Push(MakeEvent(kGuiEventMouseUp, 0, 3));
    queue.Push(MakeEvent(kGuiEventMouseUp, 2, 4));
    const struct
    {
        int32_t display;
        int32_t button; // 0: none
    } cases[] = {{0, 3}, {1, 2}, {2, 4}, {5, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.display);
        GuiEvent* found = queue.FindLastWithId(c.display);
        if (c.button == 0)
            EXPECT_EQ(nullptr, found);
        else
        {
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(c.button, found->button);
            EXPECT_EQ(c.display, found->displayIndex);
        }
    }
}

TEST(InputEventQueueTests, PopOnAnEmptyQueueLeavesOutUntouched)
{
    InputEventQueue queue;
    GuiEvent out = MakeEvent(kGuiEventKeyDown, 3, 9);
    out.SetCommandName("Copy");
    EXPECT_FALSE(queue.Pop(out));
    EXPECT_EQ(kGuiEventKeyDown, out.type);
    EXPECT_EQ(3, out.displayIndex);
    EXPECT_EQ(9, out.button);
    EXPECT_STREQ("Copy", out.GetCommandName());
}

TEST(InputEventQueueTests, RemoveAtNearEitherEndKeepsTheOrderOfTheRest)
{
    const struct
    {
        int32_t count;
        int32_t index;
    } cases[] = {
        {1, 0}, {2, 0}, {2, 1}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4},
        // Across block boundaries, near the front and near the back.
        {150, 1}, {150, 63}, {150, 64}, {150, 74}, {150, 75}, {150, 128}, {150, 149},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " events, index " << c.index);
        InputEventQueue queue;
        std::deque<int32_t> reference;
        // Start mid-block, as after a Clear.
        queue.Push(MakeEvent(kGuiEventKeyDown));
        queue.Clear();
        for (int32_t i = 0; i < c.count; ++i)
        {
            queue.Push(MakeEvent(kGuiEventKeyDown, 0, i));
            reference.push_back(i);
        }
        queue.RemoveAt(c.index);
        reference.erase(reference.begin() + c.index);
        ASSERT_EQ(static_cast<int32_t>(reference.size()), queue.GetCount());
        for (int32_t i = 0; i < queue.GetCount(); ++i)
            ASSERT_EQ(reference[static_cast<size_t>(i)], queue.GetAt(i).button) << i;
    }
}

TEST(InputEventQueueTests, ClearKeepsAtMostTwoBlocksAndStartsInTheirMiddle)
{
    const struct
    {
        int32_t pushed;
        size_t blocksBefore;
        size_t blocksAfter;
        size_t frontAfter;
    } cases[] = {
        {0, 0, 0, 0},
        {10, 1, 1, 32},
        {64, 1, 1, 32},
        {65, 2, 2, 64},
        {300, 5, 2, 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pushed);
        InputEventQueue queue;
        for (int32_t i = 0; i < c.pushed; ++i)
            queue.Push(MakeEvent(kGuiEventKeyDown, 0, i));
        EXPECT_EQ(c.blocksBefore, queue.GetBlockCount());
        queue.Clear();
        EXPECT_EQ(0, queue.GetCount());
        EXPECT_EQ(c.blocksAfter, queue.GetBlockCount());
        EXPECT_EQ(c.frontAfter, queue.GetFrontIndex());
        // The queue works on from there.
        queue.Push(MakeEvent(kGuiEventKeyUp, 0, 77));
        EXPECT_EQ(77, queue.GetAt(0).button);
    }
}

TEST(InputEventQueueTests, PoppingFreesTheFirstBlockWhenTheFrontReaches128)
{
    InputEventQueue queue;
    for (int32_t i = 0; i < 65; ++i)
        queue.Push(MakeEvent(kGuiEventKeyDown));
    queue.Clear();
    ASSERT_EQ(64u, queue.GetFrontIndex());
    // Positions 64 to 143: three blocks.
    for (int32_t i = 0; i < 80; ++i)
        queue.Push(MakeEvent(kGuiEventKeyDown, 0, i));
    ASSERT_EQ(3u, queue.GetBlockCount());
    GuiEvent out;
    for (int32_t i = 0; i < 63; ++i)
        ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(127u, queue.GetFrontIndex());
    EXPECT_EQ(3u, queue.GetBlockCount());
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(63, out.button);
    EXPECT_EQ(64u, queue.GetFrontIndex());
    EXPECT_EQ(2u, queue.GetBlockCount());
    EXPECT_EQ(64, queue.GetAt(0).button);
}

// Allocations live after each step of one sequence of queue operations, counted from its
// start. Blocks come from the same allocator as texts, so the sequence runs once with named
// events and once without, and the difference is the texts alone.
std::vector<int64_t> LiveAllocationsThrough(bool named)
{
    BaseAllocator* strings = GetMemoryManager().GetAllocator(kMemString);
    const int64_t start = strings->GetAllocationCount();
    std::vector<int64_t> live;
    {
        InputEventQueue queue;
        GuiEvent event = MakeEvent(kGuiEventKeyDown);
        if (named)
            event.SetCommandName("SelectAll");
        for (int32_t i = 0; i < 100; ++i)
            queue.Push(event);
        live.push_back(strings->GetAllocationCount() - start);
        GuiEvent out;
        queue.Pop(out);
        queue.RemoveAt(3);
        queue.RemoveAt(90);
        live.push_back(strings->GetAllocationCount() - start);
        queue.Clear();
        live.push_back(strings->GetAllocationCount() - start);
        for (int32_t i = 0; i < 10; ++i)
            queue.Push(event);
        live.push_back(strings->GetAllocationCount() - start);
    }
    live.push_back(strings->GetAllocationCount() - start);
    return live;
}

TEST(InputEventQueueTests, OwnedTextsAreCopiedInAndFreedOnTheWayOut)
{
    // The event's own text plus: 100 copies; 97 after a pop (its text moved out) and two
    // removals; none after Clear; 10 pushed again; and nothing once all is gone.
    const std::vector<int64_t> texts = {101, 99, 2, 12, 0};
    // The count is process-wide and threads that earlier tests left behind may allocate
    // strings meanwhile, so a run that disagrees is measured again a few times.
    std::vector<int64_t> difference;
    for (int32_t attempt = 0; attempt < 5 && difference != texts; ++attempt)
    {
        const std::vector<int64_t> named = LiveAllocationsThrough(true);
        const std::vector<int64_t> plain = LiveAllocationsThrough(false);
        ASSERT_EQ(named.size(), plain.size());
        difference.clear();
        for (size_t i = 0; i < named.size(); ++i)
            difference.push_back(named[i] - plain[i]);
    }
    EXPECT_EQ(texts, difference);

    InputEventQueue queue;
    GuiEvent event = MakeEvent(kGuiEventKeyDown);
    event.SetCommandName("SelectAll");
    queue.Push(event);
    EXPECT_NE(event.GetCommandName(), queue.GetAt(0).GetCommandName());
    EXPECT_STREQ("SelectAll", queue.GetAt(0).GetCommandName());
}

TEST(InputEventQueueTests, TheProcessWideQueueExists)
{
    InputEventQueue* queue = GetInputEventQueue();
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(queue, GetInputEventQueue());
}
}
