#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterDelivery.h"

#include <atomic>
#include <deque>
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Numbers.h"
#include "Platform/iOS/UIKit/UIImage.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/Mutex.h"

namespace GameCenterDeliveryFile
{
constexpr int32_t kPlaceholderSide = 76;

std::atomic<GameCenterTextures*> g_Textures{nullptr};

struct PendingEntry
{
    const char* method = nullptr;
    GameCenterCallbackRef callback;
    std::vector<GameCenterQueuedArgument> arguments;
};

// Made with the first entry, lives until exit. The mutex is recursive: a callback run by the
// dispatcher may queue another on the same thread.
struct PendingQueue
{
    Mutex mutex;
    std::deque<PendingEntry> entries;
};

PendingQueue& Pending()
{
    static PendingQueue s_Queue;
    return s_Queue;
}

void Deliver(const PendingEntry& entry)
{
    ScriptingClassPtr klass = GameCenterCallbackClass();
    if (klass == nullptr)
        return;
    ScriptingInvocation invocation(klass, entry.method);
    for (const GameCenterQueuedArgument& argument : entry.arguments)
    {
        switch (argument.kind)
        {
            case GameCenterQueuedArgument::kInt: invocation.AddInt(argument.number); break;
            case GameCenterQueuedArgument::kText: invocation.AddString(argument.text.c_str()); break;
            case GameCenterQueuedArgument::kNoText: invocation.AddManagedString(ScriptingStringPtr()); break;
            case GameCenterQueuedArgument::kCallbackObject:
                invocation.AddObject(entry.callback != nullptr ? entry.callback->Target() : ScriptingObjectPtr());
                break;
        }
    }
    invocation.InvokeChecked();
}
}

// ---- records

ScriptingArrayPtr GameCenterRecordArray(ScriptingClassPtr recordClass, int32_t recordSize, int32_t count)
{
    if (recordClass == nullptr)
        return ScriptingArrayPtr();
    if (recordClass->GetStorageSize() != recordSize)
    {
        ErrorStringMsg("Game Center records of %s take %d bytes, not %d: none are sent", recordClass->GetName(), recordClass->GetStorageSize(), recordSize);
        return ScriptingArrayPtr();
    }
    return Scripting::NewArray(recordClass, recordSize, count);
}

void* GameCenterRecordAddress(const ScriptingArrayPtr& records, int32_t index, int32_t recordSize)
{
    return Scripting::GetArrayElementPtr(records, index, recordSize);
}

// ---- images

GameCenterTextures* SetGameCenterTextures(GameCenterTextures* textures)
{
    return GameCenterDeliveryFile::g_Textures.exchange(textures);
}

ScriptingObjectPtr GameCenterPlaceholderImage()
{
    using namespace GameCenterDeliveryFile;
    GameCenterTextures* textures = g_Textures.load();
    return textures != nullptr ? textures->CreateTexture(kPlaceholderSide, kPlaceholderSide, GameCenterTextures::kFormat, nullptr) : ScriptingObjectPtr();
}

ScriptingObjectPtr GameCenterPhotoResult(const UIImage* image)
{
    GameCenterTextures* textures = GameCenterDeliveryFile::g_Textures.load();
    if (image == nullptr || textures == nullptr)
        return GameCenterPlaceholderImage();
    return textures->CreateTexture(managed::ToInt32(image->width()), managed::ToInt32(image->height()), GameCenterTextures::kFormat,
        &image->pngRepresentation());
}

// ---- callback objects

GameCenterCallback::GameCenterCallback(const ScriptingObjectPtr& object)
    : m_Handle(object.IsNull() ? 0 : ScriptingRuntime::NewStrongGCHandle(object))
{
}

GameCenterCallback::~GameCenterCallback()
{
    if (m_Handle != 0)
        ScriptingRuntime::FreeGCHandle(m_Handle);
}

ScriptingObjectPtr GameCenterCallback::Target() const
{
    return m_Handle != 0 ? ScriptingRuntime::GetGCHandleTarget(m_Handle) : ScriptingObjectPtr();
}

GameCenterCallbackRef HoldGameCenterCallback(const ScriptingObjectPtr& object)
{
    return std::make_shared<GameCenterCallback>(object);
}

// ---- delivery

void GameCenterAttachThread()
{
    if (!IsMainThread() && !ScriptingRuntime::IsThreadAttached())
        ScriptingRuntime::AttachThread(ScriptingRuntime::GetRootDomain());
}

ScriptingClassPtr GameCenterCallbackClass()
{
    return GetGameCenterModuleScriptingClasses()->gameCenterPlatform;
}

void GameCenterCallNow(const char* method, ScriptingArguments& arguments)
{
    GameCenterAttachThread();
    ScriptingClassPtr klass = GameCenterCallbackClass();
    if (klass == nullptr)
        return;
    ScriptingInvocation invocation(klass, method);
    invocation.CopyFrom(arguments);
    invocation.InvokeChecked();
}

void GameCenterCallOn(const ScriptingObjectPtr& target, const char* method, ScriptingArguments& arguments)
{
    GameCenterAttachThread();
    if (target.IsNull())
        return;
    ScriptingInvocation invocation(target, method);
    invocation.CopyFrom(arguments);
    invocation.InvokeChecked();
}

GameCenterQueuedArgument QueuedInt(int32_t value)
{
    GameCenterQueuedArgument argument;
    argument.number = value;
    return argument;
}

GameCenterQueuedArgument QueuedText(const char* utf8)
{
    GameCenterQueuedArgument argument;
    argument.kind = utf8 != nullptr ? GameCenterQueuedArgument::kText : GameCenterQueuedArgument::kNoText;
    if (utf8 != nullptr)
        argument.text = utf8;
    return argument;
}

GameCenterQueuedArgument QueuedCallbackObject()
{
    GameCenterQueuedArgument argument;
    argument.kind = GameCenterQueuedArgument::kCallbackObject;
    return argument;
}

void GameCenterQueue(const char* method, GameCenterCallbackRef callback, std::vector<GameCenterQueuedArgument> arguments)
{
    using namespace GameCenterDeliveryFile;
    Mutex::AutoLock lock(Pending().mutex);
    Pending().entries.push_back(PendingEntry{method, std::move(callback), std::move(arguments)});
}

size_t GameCenterPendingCount()
{
    using namespace GameCenterDeliveryFile;
    Mutex::AutoLock lock(Pending().mutex);
    return Pending().entries.size();
}

void GameCenterClearPending()
{
    using namespace GameCenterDeliveryFile;
    std::deque<PendingEntry> dropped;
    {
        Mutex::AutoLock lock(Pending().mutex);
        dropped.swap(Pending().entries);
    }
}

void GameCenterDispatchPending()
{
    using namespace GameCenterDeliveryFile;
    // The entry leaves the queue before its call: a dispatch nested in the callback then sees
    // the next entry instead of delivering this one twice, and the script call runs without
    // the lock that completion threads need to queue.
    PendingEntry entry;
    {
        Mutex::AutoLock lock(Pending().mutex);
        if (Pending().entries.empty())
            return;
        entry = std::move(Pending().entries.front());
        Pending().entries.pop_front();
    }
    Deliver(entry);
}

int32_t GameCenterSeconds(double secondsSince1970)
{
    return managed::ToInt32(secondsSince1970);
}
