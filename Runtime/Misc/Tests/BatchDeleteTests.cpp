#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Threading/Mutex.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"

namespace BatchDeleteTestsDetail
{
std::atomic<int> g_Live{0};
std::atomic<int> g_DestroyedOnTheThread{0};
std::atomic<int> g_StillInTheMap{0};
std::mutex g_CommandsMutex;
std::vector<int32_t> g_Commands;
std::string g_ThreadName;

// Records where and when it is destroyed.
class Doomed : public EditorExtension
{
    KELVO_DECLARE_OBJECT(Doomed, EditorExtension)
public:
    Doomed(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) { ++g_Live; }
    int32_t savedID = 0;

protected:
    ~Doomed() override
    {
        --g_Live;
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        if (std::strcmp(name, "BatchDeleteObje") == 0 || std::strcmp(name, "BatchDeleteObjects") == 0)
            ++g_DestroyedOnTheThread;
        Mutex::AutoLock lock(Object::GetObjectLock());
        if (Object::IDToPointer(savedID) != nullptr)
            ++g_StillInTheMap;
    }
};

void RecordCommand(int32_t count)
{
    std::lock_guard<std::mutex> lock(g_CommandsMutex);
    g_Commands.push_back(count);
}

std::vector<int32_t> MakeObjects(int count)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
    {
        Object* object = Object::CreateFromType(nullptr, &Doomed::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
        static_cast<Doomed*>(object)->savedID = object->GetInstanceID();
        ids.push_back(object->GetInstanceID());
    }
    return ids;
}
}
using namespace BatchDeleteTestsDetail;

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(Doomed)
KELVO_IMPLEMENT_CLASS(Doomed, 903201, "BatchDeleteTests", false);

class BatchDeleteTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        ASSERT_FALSE(IsBatchDeleteThreadRunning());
        g_Live = 0;
        g_DestroyedOnTheThread = 0;
        g_StillInTheMap = 0;
        g_Commands.clear();
        SetBatchDeleteCommandObserver(&RecordCommand);
    }
    void TearDown() override
    {
        StopBatchDeleteThread();
        SetBatchDeleteCommandObserver(nullptr);
        SetPhysicalMemoryMBOverride(0);
    }
};

TEST_F(BatchDeleteTests, SixHundredObjectsGoOutInCommandsOf256And256And88)
{
    StartBatchDeleteThread();
    const std::vector<int32_t> ids = MakeObjects(600);
    DeleteObjectsBatched(ids.data(), ids.size());
    // Out of the map at once, on the calling thread.
    for (int32_t id : ids)
        ASSERT_EQ(nullptr, Object::IDToPointer(id));
    StopBatchDeleteThread();
    EXPECT_EQ(g_Commands, (std::vector<int32_t>{256, 256, 88}));
    EXPECT_EQ(0, g_Live.load());
    EXPECT_EQ(600, g_DestroyedOnTheThread.load());
    EXPECT_EQ(0, g_StillInTheMap.load());
}

TEST_F(BatchDeleteTests, IdsNoLongerLiveBecomeNullSlots)
{
    StartBatchDeleteThread();
    std::vector<int32_t> ids = MakeObjects(3);
    Object::DestroyAndFree(Object::IDToPointer(ids[1]));
    // A dead id, an id listed twice and the id 0.
    ids.push_back(ids[0]);
    ids.push_back(0);
    DeleteObjectsBatched(ids.data(), ids.size());
    StopBatchDeleteThread();
    EXPECT_EQ(g_Commands, (std::vector<int32_t>{5}));
    EXPECT_EQ(0, g_Live.load());
    EXPECT_EQ(2, g_DestroyedOnTheThread.load());
}

TEST_F(BatchDeleteTests, TheStreamIsSizedByPhysicalMemory)
{
    struct Case
    {
        int megabytes;
        uint32_t size;
    };
    const Case cases[] = {{1024, 262144}, {2047, 262144}, {2048, 1048576}, {8192, 1048576}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.megabytes);
        SetPhysicalMemoryMBOverride(c.megabytes);
        StartBatchDeleteThread();
        EXPECT_TRUE(IsBatchDeleteThreadRunning());
        EXPECT_EQ(c.size, GetBatchDeleteStreamSize());
        StopBatchDeleteThread();
        EXPECT_FALSE(IsBatchDeleteThreadRunning());
        EXPECT_EQ(0u, GetBatchDeleteStreamSize());
    }
}

TEST_F(BatchDeleteTests, CommitNullsTheUnusedSlots)
{
    StartBatchDeleteThread();
    const std::vector<int32_t> ids = MakeObjects(2);
    BatchDelete batch = BeginBatchDelete(1000);
    EXPECT_EQ(kMaxBatchDeleteObjects, batch.capacity);
    EXPECT_EQ(0, batch.length);
    for (int32_t id : ids)
        batch.objects[batch.length++] = Object::IDToPointer(id);
    CommitBatchDelete(batch);
    for (int32_t i = 2; i < batch.capacity; ++i)
        ASSERT_EQ(nullptr, batch.objects[i]);
    StopBatchDeleteThread();
    EXPECT_EQ(g_Commands, (std::vector<int32_t>{256}));
    EXPECT_EQ(0, g_Live.load());
}

TEST_F(BatchDeleteTests, WithoutTheThreadTheCallerDestroysTheObjects)
{
    const std::vector<int32_t> ids = MakeObjects(300);
    DeleteObjectsBatched(ids.data(), ids.size());
    EXPECT_EQ(0, g_Live.load());
    EXPECT_EQ(0, g_DestroyedOnTheThread.load());
    EXPECT_TRUE(g_Commands.empty());
}
