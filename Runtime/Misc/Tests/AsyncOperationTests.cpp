#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace AsyncOperationTestsDetail
{
std::vector<std::string> g_Calls;

class Operation : public AsyncOperation
{
public:
    Operation() : AsyncOperation(kMemBaseObject) { ++s_Live; }
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
    static int s_Live;

protected:
    ~Operation() override { --s_Live; }
};
int Operation::s_Live = 0;

int32_t Completed(Object* object, void* userData)
{
    g_Calls.push_back(std::string("completed ") + static_cast<const char*>(userData));
    return 1;
}
void Cleaned(void* userData)
{
    g_Calls.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

// The script object that represents an operation; its event records the call.
class Wrapper : public System::Object
{
    KELVO_CLASS(Wrapper, System::Object)
public:
    void InvokeCompletionEvent()
    {
        g_Calls.push_back("event");
        if (throws)
            managed::Raise<System::InvalidOperationException>(managed::Str("event failed"));
    }
    bool throws = false;
};
}
using namespace AsyncOperationTestsDetail;

class AsyncOperationTests : public ::testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
};

KELVO_REFLECT_AS_IN(AsyncOperationTestsDetail::Wrapper, "", "AsyncOperationWrapper", "AsyncOperationTests.Tests.dll")
{
    KELVO_METHOD(InvokeCompletionEvent);
}

TEST_F(AsyncOperationTests, LastReleaseDestroys)
{
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    EXPECT_EQ(Operation::s_Live, 1);
    operation->Retain();
    EXPECT_EQ(operation->GetRefCount(), 2);
    operation->Release();
    EXPECT_EQ(Operation::s_Live, 1);
    operation->Release();
    EXPECT_EQ(Operation::s_Live, 0);
}

TEST_F(AsyncOperationTests, TheLastReleaseOnAnotherThreadFreesTheOperation)
{
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    operation->Retain();
    std::thread holder([operation] { operation->Release(); });
    operation->Release();
    holder.join();
    EXPECT_EQ(Operation::s_Live, 0);
}

TEST_F(AsyncOperationTests, TheBaseHasNoPriorityAndNeverHoldsSceneActivation)
{
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    operation->SetPriority(7);
    operation->SetAllowSceneActivation(false);
    EXPECT_EQ(0, operation->GetPriority());
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    operation->Release();
}

TEST_F(AsyncOperationTests, CompletionFiresTheScriptEventOnceAndLetsTheWrapperGo)
{
    Scripting::InstallScriptingGCHandleBackend();
    struct Case
    {
        const char* name;
        bool throws;
        int errors;
    };
    const Case cases[] = {{"quiet event", false, 0}, {"throwing event", true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Calls.clear();
        Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
        managed::Ref<Wrapper> wrapper = managed::New<Wrapper>();
        wrapper->throws = c.throws;
        operation->SetScriptWrapper(wrapper);
        EXPECT_EQ(kGCHandleStrong, operation->GetScriptWrapperHandle().GetWeakness());
        char data[] = "d";
        operation->SetCompletionCallback(&Completed, nullptr, data, &Cleaned);
        LogCapture log;
        operation->done = true;
        operation->InvokeCompletion();
        operation->InvokeCompletion();
        // The callback's object is none, so only the cleanup runs; the event still fires.
        EXPECT_EQ(g_Calls, (std::vector<std::string>{"cleanup d", "event"}));
        EXPECT_EQ(c.errors, log.CountContaining("event failed"));
        EXPECT_FALSE(operation->GetScriptWrapperHandle().HasTarget());
        operation->Release();
    }
}

TEST_F(AsyncOperationTests, AWrapperStillHeldAtTheLastReleaseIsLetGo)
{
    Scripting::InstallScriptingGCHandleBackend();
    managed::Ref<Wrapper> wrapper = managed::New<Wrapper>();
    const size_t handles = managed::GetGCHandleCount();
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    operation->SetScriptWrapper(wrapper);
    EXPECT_EQ(handles + 1, managed::GetGCHandleCount());
    operation->Release();
    EXPECT_EQ(handles, managed::GetGCHandleCount());
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(AsyncOperationTests, CompletionRunsCallbackThenCleanupOnce)
{
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    // Nothing set: completion has no effect.
    operation->InvokeCompletion();
    EXPECT_TRUE(g_Calls.empty());
    KelvoTesting::GameObjectWorld world;
    GameObject* owner = &world.CreateGameObject("Owner");
    char data[] = "a";
    operation->SetCompletionCallback(&Completed, owner, data, &Cleaned);
    EXPECT_TRUE(operation->HasCompletionCallback());
    operation->done = true;
    operation->InvokeCompletion();
    operation->InvokeCompletion();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"completed a", "cleanup a"}));
    EXPECT_FALSE(operation->HasCompletionCallback());
    operation->Release();
}

TEST_F(AsyncOperationTests, DestroyedOwnerSkipsCallbackButCleansUp)
{
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    KelvoTesting::GameObjectWorld world;
    GameObject& owner = world.CreateGameObject("Owner");
    char data[] = "b";
    operation->SetCompletionCallback(&Completed, &owner, data, &Cleaned);
    world.DestroyGameObject(owner);
    operation->InvokeCompletion();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"cleanup b"}));
    operation->Release();
}

TEST_F(AsyncOperationTests, CancelRunsCleanupOnce)
{
    Operation* operation = KELVO_NEW(Operation, kMemBaseObject)();
    char data[] = "c";
    operation->SetCompletionCallback(&Completed, nullptr, data, &Cleaned);
    operation->CancelCompletionCallback();
    operation->CancelCompletionCallback();
    operation->InvokeCompletion();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"cleanup c"}));
    operation->Release();
}
