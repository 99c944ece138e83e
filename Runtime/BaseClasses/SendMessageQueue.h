#pragma once
// The native send-message queue: how code outside the script world (the shell's delegate
// callbacks, native plugins) calls a method of a script object it knows only by the name
// of its game object. KelvoSendMessage copies its three strings into a queue and returns
// at once, from any thread; once per frame the main thread delivers the queued calls in
// arrival order ("ProcessWebSendMessages" of the player loop's PostLateUpdate phase).
//
// Delivery takes the queue's items out under its lock and calls the scripts without it,
// so a native thread never waits for script code, and a script that queues another message
// during delivery sees it delivered in the next pass instead of looping within one frame.

#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threading/Mutex.h"

class GameObject;
class Transform;

// A copied text: length and a zero-terminated copy under the new/delete label. A null
// source gives length 0 and a null pointer.
class SendMessageString
{
public:
    SendMessageString() = default;
    // length -1 measures the text with strlen.
    explicit SendMessageString(const char* text, int64_t length = -1);
    SendMessageString(const SendMessageString& other);
    SendMessageString(SendMessageString&& other) noexcept;
    SendMessageString& operator=(const SendMessageString& other);
    SendMessageString& operator=(SendMessageString&& other) noexcept;
    ~SendMessageString();

    uint32_t length() const { return m_Length; }
    // Null when the source was null.
    const char* data() const { return m_Chars; }
    // The text, or the empty text when null.
    const char* c_str() const { return m_Chars != nullptr ? m_Chars : ""; }

private:
    void Assign(const char* text, size_t length);
    void Release();

    uint32_t m_Length = 0;
    char* m_Chars = nullptr;
};

enum SendMessageArgumentType : int32_t
{
    kSendMessageNone = 1,
    kSendMessageInt = 2,
    kSendMessageFloat = 3,
    kSendMessageString = 4,
    kSendMessageArray = 5,
};

// One argument value; arrays nest. Copies are deep.
struct SendMessageArgument
{
    int32_t type = kSendMessageNone; // any other value converts to null
    int32_t intValue = 0;
    float floatValue = 0.0f;
    SendMessageString stringValue;
    uint32_t arrayCount = 0;
    SendMessageArgument* arrayValue = nullptr; // one block of arrayCount elements (new/delete label)

    SendMessageArgument() = default;
    SendMessageArgument(const SendMessageArgument& other);
    SendMessageArgument(SendMessageArgument&& other) noexcept;
    SendMessageArgument& operator=(const SendMessageArgument& other);
    SendMessageArgument& operator=(SendMessageArgument&& other) noexcept;
    ~SendMessageArgument();

    // Replaces the array by count default elements (type none).
    void ResizeArray(uint32_t count);

private:
    void CopyArrayFrom(const SendMessageArgument& other);
    void ReleaseArray();
};

struct QueuedSendMessage
{
    SendMessageString objectName;
    SendMessageString methodName;
    SendMessageArgument argument;
};

class SendMessageQueue
{
public:
    typedef std::vector<QueuedSendMessage, LabelledStlAllocator<QueuedSendMessage, kMemNewDeleteId>> Items;

    // Appends a copy (any thread).
    void Append(const QueuedSendMessage& item);
    // Takes every queued item out, in arrival order (any thread).
    void TakeAll(Items& out);
    size_t GetCount();

private:
    Mutex m_Mutex;
    Items m_Items;
};

// The process's queue, created on first use (safe when two threads make the first call at
// once) and never destroyed.
SendMessageQueue& GetSendMessageQueue();

// Queues a call of methodName with the string message on the script behaviours of the
// game object named objectName. Null names are stored as empty names, a null message as
// the empty string.
extern "C" void KelvoSendMessage(const char* objectName, const char* methodName, const char* message);

// Delivers what was queued before this call, in order; main thread. An object that is not
// found prints "SendMessage: object %s not found!\n"; an object without a receiver prints
// "SendMessage: object %s does not have receiver for function %s!\n". Either way the call
// is dropped.
void DeliverQueuedSendMessages();

// The game object a send-message name leads to: a leading "/" limits the first component to
// root objects; the active game objects are tried in list order (tagged first), a name
// matching a whole first component, and the rest of the path is looked up below it among
// active children. Null for an empty path or when nothing matches.
Transform* FindSendMessageTarget(const char* path);

// The argument as a script value: boxed System.Int32 / System.Single, a script string, an
// object array of converted elements; null for type none, unknown types and arrays nested
// deeper than 10 levels.
ScriptingObjectRef ConvertSendMessageArgument(const SendMessageArgument& argument);

// The script message call delivery uses: (game object, method name, argument) -> true when
// at least one script behaviour received it. The scripting bridge installs its send; until
// one is installed nothing receives messages. Returns the previous function.
typedef bool (*SendScriptMessageFunction)(GameObject& gameObject, const char* methodName, const ScriptingObjectRef& argument);
SendScriptMessageFunction SetSendScriptMessageFunction(SendScriptMessageFunction function);
