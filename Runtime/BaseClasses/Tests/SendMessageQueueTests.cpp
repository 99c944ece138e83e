// The native send-message queue over a small world of game objects, with a recording
// script send in place of the scripting bridge's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ScriptRuntime/Array.h"
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/GameObjectWorld.h"

namespace SendMessageQueueTestsDetail
{
using KelvoTesting::GameObjectWorld;
typedef std::vector<std::string> Lines;

// "<game object> <method> <argument>" for every script send.
Lines g_Sent;
std::vector<std::string> g_Console;
// Names of game objects whose scripts have no receiver.
std::vector<std::string> g_Deaf;
std::function<void()> g_DuringSend;

std::string ToText(const ScriptingObjectRef& value)
{
    if (value.IsNull())
        return "null";
    const int32_t length = ScriptingRuntime::StringGetLength(value);
    const ScriptingUTF16Char* chars = ScriptingRuntime::StringGetChars(value);
    std::string text;
    for (int32_t i = 0; i < length; ++i)
        text.push_back(static_cast<char>(chars[i]));
    return "'" + text + "'";
}

bool RecordSend(GameObject& gameObject, const char* methodName, const ScriptingObjectRef& argument)
{
    const std::string name = gameObject.GetName();
    for (const std::string& deaf : g_Deaf)
    {
        if (deaf == name)
            return false;
    }
    g_Sent.push_back(name + " " + methodName + " " + ToText(argument));
    std::function<void()> during = g_DuringSend;
    if (during)
        during();
    return true;
}

bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[512];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    g_Console.push_back(buffer);
    return false;
}

class SendMessageQueueTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = std::make_unique<GameObjectWorld>();
        // Nothing left over from other tests.
        SendMessageQueue::Items stale;
        GetSendMessageQueue().TakeAll(stale);
        g_Sent.clear();
        g_Console.clear();
        g_Deaf.clear();
        g_DuringSend = nullptr;
        m_PreviousSend = SetSendScriptMessageFunction(&RecordSend);
        SetConsoleHook(&CaptureConsole);
    }
    void TearDown() override
    {
        SetConsoleHook(nullptr);
        SetSendScriptMessageFunction(m_PreviousSend);
        g_DuringSend = nullptr;
        SendMessageQueue::Items stale;
        GetSendMessageQueue().TakeAll(stale);
        world.reset();
    }

    std::unique_ptr<GameObjectWorld> world;

private:
    SendScriptMessageFunction m_PreviousSend = nullptr;
};

TEST_F(SendMessageQueueTests, MessagesGoOutAtTheNextDeliveryInCallOrder)
{
    world->CreateGameObject("Manager");
    world->CreateGameObject("Store");
    KelvoSendMessage("Manager", "OnLogin", "");
    KelvoSendMessage("Store", "OnPurchase", "gold:10");
    KelvoSendMessage("Manager", "OnLogout", "bye");
    // Nothing is delivered during the calls.
    EXPECT_TRUE(g_Sent.empty());
    EXPECT_EQ(3u, GetSendMessageQueue().GetCount());
    DeliverQueuedSendMessages();
    EXPECT_EQ((Lines{"Manager OnLogin ''", "Store OnPurchase 'gold:10'", "Manager OnLogout 'bye'"}), g_Sent);
    EXPECT_TRUE(g_Console.empty());
    // A pass always empties the queue.
    EXPECT_EQ(0u, GetSendMessageQueue().GetCount());
    DeliverQueuedSendMessages();
    EXPECT_EQ(3u, g_Sent.size());
}

TEST_F(SendMessageQueueTests, MissingObjectsAndReceiversAreReportedAndDropped)
{
    world->CreateGameObject("Manager");
    g_Deaf.push_back("Manager");
    KelvoSendMessage("Ghost", "OnLogin", "x");
    KelvoSendMessage("Manager", "NoSuchMethod", "x");
    DeliverQueuedSendMessages();
    EXPECT_TRUE(g_Sent.empty());
    EXPECT_EQ((Lines{"SendMessage: object Ghost not found!\n", "SendMessage: object Manager does not have receiver for function NoSuchMethod!\n"}),
        g_Console);
    EXPECT_EQ(0u, GetSendMessageQueue().GetCount());
}

TEST_F(SendMessageQueueTests, WithoutAScriptSendNothingReceives)
{
    world->CreateGameObject("Manager");
    SetSendScriptMessageFunction(nullptr);
    KelvoSendMessage("Manager", "OnLogin", "");
    DeliverQueuedSendMessages();
    EXPECT_EQ((Lines{"SendMessage: object Manager does not have receiver for function OnLogin!\n"}), g_Console);
}

TEST_F(SendMessageQueueTests, NamesLeadToObjectsByPath)
{
    GameObject& canvas = world->CreateGameObject("Canvas");
    GameObject& panel = world->CreateGameObject("Panel", &GameObjectWorld::TransformOf(canvas));
    GameObject& root = world->CreateGameObject("Root");
    GameObject& nestedCanvas = world->CreateGameObject("Menu", &GameObjectWorld::TransformOf(root));
    GameObject& button = world->CreateGameObject("Button", &GameObjectWorld::TransformOf(nestedCanvas));
    GameObject& hidden = world->CreateGameObject("Hidden", nullptr, false);
    GameObject& hiddenChild = world->CreateGameObject("Inner", &GameObjectWorld::TransformOf(canvas), false);
    world->CreateGameObject("PlayerTwo");

    const struct
    {
        const char* path;
        GameObject* expected;
    } cases[] = {
        {"Canvas", &canvas},
        {"/Canvas", &canvas},
        {"Canvas/Panel", &panel},
        {"/Canvas/Panel", &panel},
        {"Panel", &panel}, // any active object, not only roots
        {"/Panel", nullptr}, // a leading "/" means roots only
        {"Menu/Button", &button}, // under a non-root object
        {"/Menu/Button", nullptr},
        {"/Root/Menu/Button", &button},
        {"Hidden", nullptr}, // inactive objects are not found
        {"Canvas/Inner", nullptr},
        {"Inner", nullptr},
        {"Player", nullptr}, // a name must match a whole component
        {"Canvas/Pan", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {"Nobody", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        Transform* found = FindSendMessageTarget(c.path);
        EXPECT_EQ(c.expected, found != nullptr ? found->GetGameObjectPtr() : nullptr);
    }
    (void)hidden;
    (void)hiddenChild;

    KelvoSendMessage("Canvas/Panel", "Show", "1");
    KelvoSendMessage("/Panel", "Show", "2");
    DeliverQueuedSendMessages();
    EXPECT_EQ((Lines{"Panel Show '1'"}), g_Sent);
    EXPECT_EQ((Lines{"SendMessage: object /Panel not found!\n"}), g_Console);
}

TEST_F(SendMessageQueueTests, AMessageQueuedDuringDeliveryWaitsForTheNextPass)
{
    world->CreateGameObject("Echo");
    int echoes = 0;
    g_DuringSend = [&]() {
        // A script that answers every message with another: without the cut-off this
        // would never leave the pass.
        ++echoes;
        KelvoSendMessage("Echo", "Again", "");
    };
    KelvoSendMessage("Echo", "First", "");
    DeliverQueuedSendMessages();
    EXPECT_EQ((Lines{"Echo First ''"}), g_Sent);
    EXPECT_EQ(1u, GetSendMessageQueue().GetCount());
    DeliverQueuedSendMessages();
    EXPECT_EQ((Lines{"Echo First ''", "Echo Again ''"}), g_Sent);
    EXPECT_EQ(2, echoes);
    g_DuringSend = nullptr;
    DeliverQueuedSendMessages();
    EXPECT_EQ(0u, GetSendMessageQueue().GetCount());
}

TEST_F(SendMessageQueueTests, ScriptsRunWithoutTheQueueLockHeld)
{
    world->CreateGameObject("Manager");
    std::atomic<bool> appended{false};
    std::thread other;
    g_DuringSend = [&]() {
        // Another thread queues while a script runs: it must not wait for the pass to end.
        other = std::thread([&]() {
            KelvoSendMessage("Manager", "FromThread", "");
            appended = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!appended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(appended.load()) << "the queue was locked during a script call";
        g_DuringSend = nullptr;
    };
    KelvoSendMessage("Manager", "OnLogin", "");
    DeliverQueuedSendMessages();
    // Joined after the pass: with a held lock the thread would finish only then.
    ASSERT_TRUE(other.joinable());
    other.join();
    ASSERT_TRUE(appended.load());
    DeliverQueuedSendMessages();
    EXPECT_EQ((Lines{"Manager OnLogin ''", "Manager FromThread ''"}), g_Sent);
}

TEST_F(SendMessageQueueTests, ManyThreadsQueueWithoutLosingOrReorderingTheirMessages)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    for (int t = 0; t < kThreads; ++t)
        world->CreateGameObject(("Sink" + std::to_string(t)).c_str());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t]() {
            const std::string name = "Sink" + std::to_string(t);
            for (int i = 0; i < kPerThread; ++i)
                KelvoSendMessage(name.c_str(), "Count", std::to_string(i).c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    DeliverQueuedSendMessages();
    ASSERT_EQ(static_cast<size_t>(kThreads * kPerThread), g_Sent.size());
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : g_Sent)
    {
        const int t = line[4] - '0';
        const std::string expected = "Sink" + std::to_string(t) + " Count '" + std::to_string(next[t]) + "'";
        ASSERT_EQ(expected, line);
        ++next[t];
    }
}

TEST_F(SendMessageQueueTests, NullNamesAndMessageAreStoredEmpty)
{
    KelvoSendMessage(nullptr, nullptr, nullptr);
    SendMessageQueue::Items items;
    GetSendMessageQueue().TakeAll(items);
    ASSERT_EQ(1u, items.size());
    EXPECT_STREQ("", items[0].objectName.c_str());
    EXPECT_STREQ("", items[0].methodName.c_str());
    EXPECT_EQ(kSendMessageString, items[0].argument.type);
    EXPECT_EQ(-1, items[0].argument.intValue);
    EXPECT_EQ(-1.0f, items[0].argument.floatValue);
    EXPECT_EQ(0u, items[0].argument.stringValue.length());
    // An empty name finds nothing.
    KelvoSendMessage(nullptr, "M", "");
    DeliverQueuedSendMessages();
    EXPECT_EQ((Lines{"SendMessage: object  not found!\n"}), g_Console);
}

TEST_F(SendMessageQueueTests, StringsAreDeepCopies)
{
    const SendMessageString null(nullptr);
    EXPECT_EQ(0u, null.length());
    EXPECT_EQ(nullptr, null.data());
    EXPECT_STREQ("", null.c_str());

    char text[] = "abc\0def";
    SendMessageString measured(text);
    SendMessageString counted(text, 7);
    EXPECT_EQ(3u, measured.length());
    EXPECT_EQ(7u, counted.length());
    EXPECT_EQ(0, std::memcmp("abc\0def", counted.data(), 8));
    text[0] = 'X';
    EXPECT_STREQ("abc", measured.c_str());

    SendMessageString copy(counted);
    EXPECT_NE(copy.data(), counted.data());
    SendMessageString& self = copy;
    copy = self;
    EXPECT_EQ(7u, copy.length());
    copy = null;
    EXPECT_EQ(nullptr, copy.data());
}

TEST_F(SendMessageQueueTests, ArgumentsConvertToScriptValues)
{
    SendMessageArgument none;
    EXPECT_TRUE(ConvertSendMessageArgument(none).IsNull());
    SendMessageArgument unknown;
    unknown.type = 99;
    EXPECT_TRUE(ConvertSendMessageArgument(unknown).IsNull());

    SendMessageArgument number;
    number.type = kSendMessageInt;
    number.intValue = -42;
    ScriptingObjectRef boxedInt = ConvertSendMessageArgument(number);
    ASSERT_FALSE(boxedInt.IsNull());
    EXPECT_EQ(-42, *static_cast<int32_t*>(ScriptingRuntime::ObjectUnbox(boxedInt)));

    SendMessageArgument real;
    real.type = kSendMessageFloat;
    real.floatValue = 2.5f;
    ScriptingObjectRef boxedFloat = ConvertSendMessageArgument(real);
    ASSERT_FALSE(boxedFloat.IsNull());
    EXPECT_EQ(2.5f, *static_cast<float*>(ScriptingRuntime::ObjectUnbox(boxedFloat)));

    SendMessageArgument text;
    text.type = kSendMessageString;
    text.stringValue = SendMessageString("hi");
    EXPECT_EQ("'hi'", ToText(ConvertSendMessageArgument(text)));

    SendMessageArgument array;
    array.type = kSendMessageArray;
    array.ResizeArray(3);
    array.arrayValue[0] = number;
    array.arrayValue[1] = text;
    // element 2 stays type none
    ScriptingObjectRef converted = ConvertSendMessageArgument(array);
    ASSERT_FALSE(converted.IsNull());
    ASSERT_EQ(3, ScriptingRuntime::ArrayGetLength(converted));

    // A deep copy of a nested array, assigned from inside itself.
    SendMessageArgument copy(array);
    EXPECT_NE(copy.arrayValue, array.arrayValue);
    copy.arrayValue[1].type = kSendMessageArray;
    copy.arrayValue[1].ResizeArray(1);
    copy.arrayValue[1].arrayValue[0] = number;
    copy = copy.arrayValue[1];
    EXPECT_EQ(1u, copy.arrayCount);
    EXPECT_EQ(kSendMessageInt, copy.arrayValue[0].type);
}

// The array nesting below `levels` arrays, innermost an integer.
SendMessageArgument Nested(int levels)
{
    SendMessageArgument inner;
    inner.type = kSendMessageInt;
    inner.intValue = 7;
    for (int i = 0; i < levels; ++i)
    {
        SendMessageArgument outer;
        outer.type = kSendMessageArray;
        outer.ResizeArray(1);
        outer.arrayValue[0] = std::move(inner);
        inner = std::move(outer);
    }
    return inner;
}

// Levels of arrays converted before an element came out null.
int ConvertedDepth(const ScriptingObjectRef& value)
{
    int depth = 0;
    ScriptingObjectRef current = value;
    while (!current.IsNull() && ScriptingRuntime::ArrayGetLength(current) == 1)
    {
        ++depth;
        ScriptingObjectRef element = managed::As<System::Array>(current)->GetReference(0);
        current = element;
    }
    return depth;
}

TEST_F(SendMessageQueueTests, ArraysNestedDeeperThanTenLevelsEndInNull)
{
    EXPECT_EQ(9, ConvertedDepth(ConvertSendMessageArgument(Nested(9))));
    EXPECT_EQ(10, ConvertedDepth(ConvertSendMessageArgument(Nested(15))));
}

TEST_F(SendMessageQueueTests, ThePlayerLoopSlotDeliversTheQueue)
{
    world->CreateGameObject("Manager");
    std::vector<PlayerLoopUpdateFunction> previous;
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        previous.push_back(GetPlayerLoopUpdateFunction(k));
    RegisterPlayerCallbacks();
    EXPECT_NE(nullptr, GetPlayerLoopUpdateFunction(kPlayerUpdateTime));
    EXPECT_NE(nullptr, GetPlayerLoopUpdateFunction(kUpdateScriptRunDelayedDynamicFrameRate));
    KelvoSendMessage("Manager", "OnLogin", "");
    RunPlayerLoopSystem(kPostLateUpdateProcessWebSendMessages);
    EXPECT_EQ((Lines{"Manager OnLogin ''"}), g_Sent);
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        SetPlayerLoopUpdateFunction(k, previous[k]);
    EXPECT_EQ(nullptr, GetPlayerLoopUpdateSlot(-1));
    EXPECT_EQ(nullptr, GetPlayerLoopUpdateSlot(kPlayerLoopSystemCount));
}
}
