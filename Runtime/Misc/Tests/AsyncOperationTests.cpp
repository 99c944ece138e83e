#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Testing/GameObjectWorld.h"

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
}
using namespace AsyncOperationTestsDetail;

class AsyncOperationTests : public ::testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
};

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
