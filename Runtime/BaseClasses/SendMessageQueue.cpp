#include "Runtime/BaseClasses/SendMessageQueue.h"

#include <cstring>
#include <new>
#include <utility>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"

namespace SendMessageQueueFile
{
constexpr int32_t kMaxConversionDepth = 10;
// Nesting of the conversion (main thread only).
int32_t g_ConversionDepth = 0;
SendScriptMessageFunction g_SendScriptMessage = nullptr;

struct ConversionDepthGuard
{
    ConversionDepthGuard() { ++g_ConversionDepth; }
    ~ConversionDepthGuard() { --g_ConversionDepth; }
};

Transform* SearchActiveList(const GameObjectListNode* head, const char* path, bool rootsOnly)
{
    if (head == nullptr)
        return nullptr;
    for (const GameObjectListNode* node = head->next; node != nullptr && node != head; node = node->next)
    {
        GameObject* gameObject = node->gameObject;
        if (gameObject == nullptr)
            continue;
        const char* name = gameObject->GetName();
        const size_t nameLength = std::strlen(name);
        // The name must be a whole path component: "Player" does not lead into "PlayerTwo".
        if (std::strncmp(name, path, nameLength) != 0 || (path[nameLength] != '\0' && path[nameLength] != '/'))
            continue;
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
            continue;
        const char* rest = path + nameLength;
        if (*rest == '/')
            ++rest;
        if (*rest == '\0')
            return transform;
        if (Transform* found = FindRelativeTransformWithPath(*transform, rest, true))
            return found;
    }
    return nullptr;
}

SendMessageArgument* NewArguments(uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = KELVO_MALLOC_ALIGNED(kMemNewDelete, sizeof(SendMessageArgument) * count, alignof(SendMessageArgument) > 16 ? alignof(SendMessageArgument) : 16);
    SendMessageArgument* elements = static_cast<SendMessageArgument*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (&elements[i]) SendMessageArgument();
    return elements;
}

void DeleteArguments(SendMessageArgument* elements, uint32_t count)
{
    if (elements == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        elements[i].~SendMessageArgument();
    KELVO_FREE(kMemNewDelete, elements);
}

ScriptingClassPtr ObjectClass()
{
    static ScriptingClassPtr s_Class = ScriptingRuntime::ClassFromName(ScriptingRuntime::GetCorlibImage(), "System", "Object");
    return s_Class;
}
}

// ---- SendMessageString ---------------------------------------------------------------------

SendMessageString::SendMessageString(const char* text, int64_t length)
{
    if (text != nullptr)
        Assign(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
}

SendMessageString::SendMessageString(const SendMessageString& other)
{
    if (other.m_Chars != nullptr)
        Assign(other.m_Chars, other.m_Length);
}

SendMessageString::SendMessageString(SendMessageString&& other) noexcept : m_Length(other.m_Length), m_Chars(other.m_Chars)
{
    other.m_Length = 0;
    other.m_Chars = nullptr;
}

SendMessageString& SendMessageString::operator=(const SendMessageString& other)
{
    if (this == &other)
        return *this;
    Release();
    if (other.m_Chars != nullptr)
        Assign(other.m_Chars, other.m_Length);
    return *this;
}

SendMessageString& SendMessageString::operator=(SendMessageString&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    std::swap(m_Length, other.m_Length);
    std::swap(m_Chars, other.m_Chars);
    return *this;
}

SendMessageString::~SendMessageString()
{
    Release();
}

void SendMessageString::Assign(const char* text, size_t length)
{
    m_Chars = static_cast<char*>(KELVO_MALLOC(kMemNewDelete, length + 1));
    std::memcpy(m_Chars, text, length);
    m_Chars[length] = '\0';
    m_Length = static_cast<uint32_t>(length);
}

void SendMessageString::Release()
{
    if (m_Chars != nullptr)
        KELVO_FREE(kMemNewDelete, m_Chars);
    m_Chars = nullptr;
    m_Length = 0;
}

// ---- SendMessageArgument -------------------------------------------------------------------

SendMessageArgument::SendMessageArgument(const SendMessageArgument& other)
    : type(other.type)
    , intValue(other.intValue)
    , floatValue(other.floatValue)
    , stringValue(other.stringValue)
{
    CopyArrayFrom(other);
}

SendMessageArgument::SendMessageArgument(SendMessageArgument&& other) noexcept
    : type(other.type)
    , intValue(other.intValue)
    , floatValue(other.floatValue)
    , stringValue(std::move(other.stringValue))
    , arrayCount(other.arrayCount)
    , arrayValue(other.arrayValue)
{
    other.arrayCount = 0;
    other.arrayValue = nullptr;
}

SendMessageArgument& SendMessageArgument::operator=(const SendMessageArgument& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    intValue = other.intValue;
    floatValue = other.floatValue;
    stringValue = other.stringValue;
    // Copy before releasing: other may live inside this argument's own array.
    SendMessageArgument* oldArray = arrayValue;
    const uint32_t oldCount = arrayCount;
    arrayValue = nullptr;
    arrayCount = 0;
    CopyArrayFrom(other);
    SendMessageQueueFile::DeleteArguments(oldArray, oldCount);
    return *this;
}

SendMessageArgument& SendMessageArgument::operator=(SendMessageArgument&& other) noexcept
{
    if (this == &other)
        return *this;
    type = other.type;
    intValue = other.intValue;
    floatValue = other.floatValue;
    stringValue = std::move(other.stringValue);
    std::swap(arrayCount, other.arrayCount);
    std::swap(arrayValue, other.arrayValue);
    return *this;
}

SendMessageArgument::~SendMessageArgument()
{
    ReleaseArray();
}

void SendMessageArgument::ResizeArray(uint32_t count)
{
    ReleaseArray();
    arrayValue = SendMessageQueueFile::NewArguments(count);
    arrayCount = count;
}

void SendMessageArgument::CopyArrayFrom(const SendMessageArgument& other)
{
    arrayValue = SendMessageQueueFile::NewArguments(other.arrayCount);
    arrayCount = other.arrayCount;
    for (uint32_t i = 0; i < arrayCount; ++i)
        arrayValue[i] = other.arrayValue[i];
}

void SendMessageArgument::ReleaseArray()
{
    SendMessageQueueFile::DeleteArguments(arrayValue, arrayCount);
    arrayValue = nullptr;
    arrayCount = 0;
}

// ---- The queue ---------------------------------------------------------------------------

void SendMessageQueue::Append(const QueuedSendMessage& item)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Items.push_back(item);
}

void SendMessageQueue::TakeAll(Items& out)
{
    Mutex::AutoLock lock(m_Mutex);
    out.swap(m_Items);
    m_Items.clear();
}

size_t SendMessageQueue::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Items.size();
}

SendMessageQueue& GetSendMessageQueue()
{
    // A function-local static is constructed exactly once even when threads race here.
    static SendMessageQueue* s_Queue = KELVO_NEW(SendMessageQueue, kMemNewDelete)();
    return *s_Queue;
}

extern "C" void KelvoSendMessage(const char* objectName, const char* methodName, const char* message)
{
    QueuedSendMessage item;
    item.objectName = SendMessageString(objectName != nullptr ? objectName : "");
    item.methodName = SendMessageString(methodName != nullptr ? methodName : "");
    item.argument.type = kSendMessageString;
    item.argument.intValue = -1;
    item.argument.floatValue = -1.0f;
    item.argument.stringValue = SendMessageString(message != nullptr ? message : "");
    GetSendMessageQueue().Append(item);
}

Transform* FindSendMessageTarget(const char* path)
{
    using namespace SendMessageQueueFile;
    if (path == nullptr)
        return nullptr;
    bool rootsOnly = false;
    if (*path == '/')
    {
        rootsOnly = true;
        ++path;
    }
    if (*path == '\0')
        return nullptr;
    if (Transform* found = SearchActiveList(GameObject::GetTaggedActiveGameObjects(), path, rootsOnly))
        return found;
    return SearchActiveList(GameObject::GetUntaggedActiveGameObjects(), path, rootsOnly);
}

ScriptingObjectRef ConvertSendMessageArgument(const SendMessageArgument& argument)
{
    using namespace SendMessageQueueFile;
    const ConversionDepthGuard guard;
    if (g_ConversionDepth > kMaxConversionDepth)
        return ScriptingObjectRef();
    switch (argument.type)
    {
        case kSendMessageInt:
            return ScriptingRuntime::BoxInt32(argument.intValue);
        case kSendMessageFloat:
            return ScriptingRuntime::BoxSingle(argument.floatValue);
        case kSendMessageString:
            return ScriptingRuntime::NewStringWithLength(argument.stringValue.c_str(), argument.stringValue.length());
        case kSendMessageArray:
        {
            // The runtime's arrays are indexed by int32: a larger count cannot be made.
            if (argument.arrayCount > static_cast<uint32_t>(INT32_MAX))
                return ScriptingObjectRef();
            ScriptingArrayPtr array = ScriptingRuntime::NewArray(ObjectClass(), static_cast<int32_t>(argument.arrayCount));
            if (array.IsNull())
                return ScriptingObjectRef();
            for (uint32_t i = 0; i < argument.arrayCount; ++i)
                ScriptingRuntime::ArraySetReference(array, static_cast<int32_t>(i), ConvertSendMessageArgument(argument.arrayValue[i]));
            return array;
        }
        default:
            return ScriptingObjectRef();
    }
}

void DeliverQueuedSendMessages()
{
    using namespace SendMessageQueueFile;
    // Taken out under the lock, delivered without it: scripts run unlocked, and whatever
    // they (or other threads) queue meanwhile waits for the next pass.
    SendMessageQueue::Items items;
    GetSendMessageQueue().TakeAll(items);
    for (const QueuedSendMessage& item : items)
    {
        const char* objectName = item.objectName.c_str();
        Transform* target = FindSendMessageTarget(objectName);
        if (target == nullptr || target->GetGameObjectPtr() == nullptr)
        {
            PrintfConsole("SendMessage: object %s not found!\n", objectName);
            continue;
        }
        ScriptingObjectRef value = ConvertSendMessageArgument(item.argument);
        const char* methodName = item.methodName.c_str();
        const bool received = g_SendScriptMessage != nullptr && g_SendScriptMessage(*target->GetGameObjectPtr(), methodName, value);
        if (!received)
            PrintfConsole("SendMessage: object %s does not have receiver for function %s!\n", objectName, methodName);
    }
    // Every item is freed, delivered or not, last first.
    while (!items.empty())
        items.pop_back();
}

SendScriptMessageFunction SetSendScriptMessageFunction(SendScriptMessageFunction function)
{
    SendScriptMessageFunction previous = SendMessageQueueFile::g_SendScriptMessage;
    SendMessageQueueFile::g_SendScriptMessage = function;
    return previous;
}
