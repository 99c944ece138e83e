#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include "Runtime/Input/GUIEventManager.h"

namespace GUIEventManagerTestsDetail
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

TEST(GUIEventManagerTests, DropsTheTypesNoGuiHandles)
{
    GUIEventManager queue;
    for (int32_t type = 0; type < 32; ++type)
    {
        const bool dropped = type == 9 || type == 10 || type == 11 || type == 15 || type == 16 || type == 20 || type == 21;
        EXPECT_EQ(!dropped, queue.QueueEvent(MakeEvent(type))) << type;
        EXPECT_EQ(dropped, GUIEventManager::IsDroppedType(type)) << type;
    }
    EXPECT_EQ(25u, queue.GetEventCount());
    GuiEvent out;
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(0, out.type);
}

TEST(GUIEventManagerTests, FirstInFirstOutAcrossBlocks)
{
    // Checked against std::deque through a fixed-seed mix of pushes, pops and erases.
    GUIEventManager queue;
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
            ASSERT_TRUE(queue.QueueEvent(event));
            reference.push_back(next++);
        }
        else if (r < 9)
        {
            GuiEvent out;
            ASSERT_EQ(!reference.empty(), queue.PopEvent(out));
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
            queue.EraseEvent(index);
            reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(index));
        }
        ASSERT_EQ(reference.size(), queue.GetEventCount());
    }
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(reference[i], queue.GetEvent(i).button);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    GuiEvent out;
    EXPECT_FALSE(queue.PopEvent(out));
}

TEST(GUIEventManagerTests, ManyEventsThenEmptyAgain)
{
    GUIEventManager queue;
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(queue.QueueEvent(MakeEvent(kGuiEventKeyDown, 0, i)));
    GuiEvent out;
    for (int32_t i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(queue.PopEvent(out));
        ASSERT_EQ(i, out.button);
    }
    EXPECT_FALSE(queue.PopEvent(out));
    // Pushes after emptying start over.
    ASSERT_TRUE(queue.QueueEvent(MakeEvent(kGuiEventKeyUp, 0, 7)));
    EXPECT_EQ(7, queue.GetEvent(0).button);
}

TEST(GUIEventManagerTests, EraseOutOfRangeDoesNothing)
{
    GUIEventManager queue;
    queue.EraseEvent(0);
    queue.QueueEvent(MakeEvent(kGuiEventMouseDown));
    queue.EraseEvent(1);
    EXPECT_EQ(1u, queue.GetEventCount());
    queue.EraseEvent(0);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(GUIEventManagerTests, FindLastEventForDisplay)
{
    GUIEventManager queue;
    EXPECT_EQ(-1, queue.FindLastEventForDisplay(0));
    queue.QueueEvent(MakeEvent(kGuiEventMouseDown, 0));
    queue.QueueEvent(MakeEvent(kGuiEventMouseDown, 1));
    queue.QueueEvent(MakeEvent(kGuiEventMouseUp, 0));
    queue.QueueEvent(MakeEvent(kGuiEventMouseUp, 2));
    EXPECT_EQ(2, queue.FindLastEventForDisplay(0));
    EXPECT_EQ(1, queue.FindLastEventForDisplay(1));
    EXPECT_EQ(3, queue.FindLastEventForDisplay(2));
    EXPECT_EQ(-1, queue.FindLastEventForDisplay(5));
}

TEST(GUIEventManagerTests, TheProcessWideQueueExists)
{
    GUIEventManager* queue = GetGUIEventManager();
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(queue, GetGUIEventManager());
}
}
