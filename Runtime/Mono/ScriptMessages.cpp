#include "Runtime/Mono/ScriptMessages.h"

#include <cstring>
#include "Platform/ScriptRuntime/Numbers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/CurrentThread.h"
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace SR = ScriptingRuntime;

namespace ScriptMessagesFile
{
constexpr uint32_t kNameHashSeed = 0x8f37154b;
constexpr uint32_t kEmptyBucket = 0xFFFFFFFFu;
constexpr uint32_t kDeletedBucket = 0xFFFFFFFEu;

// ECMA-335 element type codes of the parameter conversion.
enum ElementType : int32_t
{
    kElementBoolean = 2,
    kElementI4 = 8,
    kElementR4 = 12,
    kElementR8 = 13,
    kElementString = 14,
    kElementValueType = 17,
    kElementClass = 18,
    kElementObject = 28,
};

uint32_t RealHash(const char* name)
{
    return XXH32(name, std::strlen(name), kNameHashSeed);
}

MethodNameHashFunction g_HashFunction = &RealHash;

// Open addressing with growing probe steps. Each bucket also keeps the method's name (the
// class's own metadata, alive as long as the process), so that two names with one hash
// never answer each other's method.
struct Bucket
{
    uint32_t storedHash;
    ScriptingClassPtr klass;
    uint32_t nameHash;
    ScriptingMethodPtr method;
    const char* name;
    bool found;
};

struct MethodCache
{
    Bucket* buckets = nullptr;
    size_t bucketCount = 0;
    size_t liveCount = 0;
    size_t freeInsertions = 0;

    ~MethodCache() { Free(); }
    void Free()
    {
        if (buckets != nullptr)
        {
            for (size_t i = 0; i < bucketCount; ++i)
                FreeName(buckets[i]);
            KELVO_FREE(kMemLazyScriptCache, buckets);
        }
        buckets = nullptr;
        bucketCount = liveCount = freeInsertions = 0;
    }
    static void FreeName(Bucket& bucket)
    {
        if (bucket.name != nullptr)
            KELVO_FREE(kMemLazyScriptCache, const_cast<char*>(bucket.name));
        bucket.name = nullptr;
    }
    static uint32_t Stored(uint32_t hash) { return hash & ~3u; }
    static uint32_t KeyHash(ScriptingClassPtr klass, uint32_t nameHash)
    {
        const uint64_t k = reinterpret_cast<uint64_t>(klass) * 0x9E3779B97F4A7C15ull;
        return static_cast<uint32_t>(k >> 32) ^ nameHash;
    }

    Bucket* Find(ScriptingClassPtr klass, uint32_t nameHash, const char* name)
    {
        if (bucketCount == 0)
            return nullptr;
        const uint32_t stored = Stored(KeyHash(klass, nameHash));
        size_t index = stored & (bucketCount - 1);
        for (size_t step = 1; step <= bucketCount; ++step)
        {
            Bucket& bucket = buckets[index];
            if (bucket.storedHash == kEmptyBucket)
                return nullptr;
            if (bucket.storedHash == stored && bucket.klass == klass && bucket.nameHash == nameHash && bucket.name != nullptr &&
                std::strcmp(bucket.name, name) == 0)
                return &bucket;
            index = (index + step) & (bucketCount - 1);
        }
        return nullptr;
    }

    void Rebuild(size_t newCount)
    {
        Bucket* old = buckets;
        const size_t oldCount = bucketCount;
        buckets = static_cast<Bucket*>(KELVO_MALLOC(kMemLazyScriptCache, newCount * sizeof(Bucket)));
        bucketCount = newCount;
        for (size_t i = 0; i < newCount; ++i)
            buckets[i] = Bucket{kEmptyBucket, nullptr, 0, nullptr, nullptr, false};
        liveCount = 0;
        freeInsertions = newCount * 2 / 3;
        for (size_t i = 0; i < oldCount; ++i)
        {
            if (old[i].storedHash < kDeletedBucket)
                Place(old[i]);
        }
        if (old != nullptr)
            KELVO_FREE(kMemLazyScriptCache, old);
    }

    void Place(const Bucket& entry)
    {
        size_t index = entry.storedHash & (bucketCount - 1);
        for (size_t step = 1;; ++step)
        {
            Bucket& bucket = buckets[index];
            if (bucket.storedHash >= kDeletedBucket)
            {
                if (bucket.storedHash == kEmptyBucket)
                    --freeInsertions;
                bucket = entry;
                ++liveCount;
                return;
            }
            index = (index + step) & (bucketCount - 1);
        }
    }

    void Insert(ScriptingClassPtr klass, uint32_t nameHash, const char* name, ScriptingMethodPtr method)
    {
        if (bucketCount == 0)
            Rebuild(64);
        else if (freeInsertions == 0)
            Rebuild(liveCount < bucketCount / 3 ? bucketCount : bucketCount * 2);
        const size_t length = std::strlen(name) + 1;
        char* copy = static_cast<char*>(KELVO_MALLOC(kMemLazyScriptCache, length));
        std::memcpy(copy, name, length);
        Place(Bucket{Stored(KeyHash(klass, nameHash)), klass, nameHash, method, copy, true});
    }
};

void NoBuild()
{
}

MethodCache& GetCache()
{
    static MethodCache s_Cache;
    return s_Cache;
}

void LogCallFailure(MonoBehaviour& behaviour, ScriptingMethodPtr method, const char* secondLineFormat, int32_t count)
{
    const char* methodName = SR::MethodGetName(method);
    ScriptingClassPtr klass = behaviour.GetClass();
    const char* className = klass != nullptr ? SR::ClassGetName(klass) : "";
    char first[512];
    std::snprintf(first, sizeof(first), "Failed to call function %s of class %s\n", methodName, className);
    char second[512];
    std::snprintf(second, sizeof(second), secondLineFormat, methodName, count);
    core::string message(first);
    message += second;
    ErrorStringObject(message.c_str(), behaviour.GetInstanceID());
}

ScriptingMethodPtr GetInvokeMember()
{
    if (CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses())
    {
        if (classes->setupCoroutine_InvokeMember != nullptr)
            return classes->setupCoroutine_InvokeMember;
    }
    return Scripting::FindMethod("KelvoEngine.CoreModule.dll", "KelvoEngine", "SetupCoroutine", "InvokeMember");
}

// Adds the argument converted to the parameter; false when nothing could be passed.
bool AddConvertedArgument(ScriptingInvocation& invocation, ScriptingClassPtr parameterClass, const ScriptingObjectPtr& argument,
    ScriptingObjectPtr& converted)
{
    if (argument.IsNull() || parameterClass == nullptr)
        return false;
    ScriptingClassPtr argumentClass = SR::ObjectGetClass(argument);
    const int32_t parameterCode = SR::ClassGetElementTypeCode(parameterClass);
    const int32_t argumentCode = SR::ClassGetElementTypeCode(argumentClass);
    if (parameterCode >= kElementBoolean && parameterCode <= kElementR8)
    {
        if (argumentCode == parameterCode)
        {
            invocation.AddStruct(SR::ObjectUnbox(argument));
            return true;
        }
        const void* data = SR::ObjectUnbox(argument);
        if (parameterCode == kElementR8 && (argumentCode == kElementR4 || argumentCode == kElementI4))
        {
            const double value = argumentCode == kElementR4 ? static_cast<double>(*static_cast<const float*>(data))
                                                            : static_cast<double>(*static_cast<const int32_t*>(data));
            converted = SR::BoxDouble(value);
        }
        else if (parameterCode == kElementR4 && (argumentCode == kElementR8 || argumentCode == kElementI4))
        {
            const float value = argumentCode == kElementR8 ? static_cast<float>(*static_cast<const double*>(data))
                                                           : static_cast<float>(*static_cast<const int32_t*>(data));
            converted = SR::BoxSingle(value);
        }
        else if (parameterCode == kElementI4 && (argumentCode == kElementR8 || argumentCode == kElementR4))
        {
            // Toward zero; values outside the int range saturate as the target hardware does.
            const int32_t value = argumentCode == kElementR8 ? managed::ToInt32(*static_cast<const double*>(data))
                                                             : managed::ToInt32(*static_cast<const float*>(data));
            converted = SR::BoxInt32(value);
        }
        if (converted.IsNull())
            return false;
        invocation.AddStruct(SR::ObjectUnbox(converted));
        return true;
    }
    switch (parameterCode)
    {
        case kElementString:
            if (argumentClass != GetCommonScriptingClasses().system_String)
                return false;
            invocation.AddObject(argument);
            return true;
        case kElementObject:
            invocation.AddObject(argument);
            return true;
        case kElementValueType:
            if (argumentClass != parameterClass)
                return false;
            invocation.AddStruct(SR::ObjectUnbox(argument));
            return true;
        case kElementClass:
            if (!SR::ClassIsSubclassOf(argumentClass, parameterClass, false))
                return false;
            invocation.AddObject(argument);
            return true;
        default:
            return false;
    }
}
}

uint32_t HashMethodName(const char* name)
{
    return ScriptMessagesFile::g_HashFunction(name != nullptr ? name : "");
}

MethodNameHashFunction SetMethodNameHashFunction(MethodNameHashFunction function)
{
    MethodNameHashFunction previous = ScriptMessagesFile::g_HashFunction;
    ScriptMessagesFile::g_HashFunction = function != nullptr ? function : &ScriptMessagesFile::RealHash;
    ClearMethodByNameCache();
    return previous;
}

ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name)
{
    KELVO_ASSERT(IsMainThread());
    if (klass == nullptr || name == nullptr)
        return nullptr;
    ScriptMessagesFile::MethodCache& cache = ScriptMessagesFile::GetCache();
    // The answers go when the scripting caches are discarded.
    if (cache.bucketCount == 0)
        Scripting::RegisterClassCacheBuilder(&ScriptMessagesFile::NoBuild, &ClearMethodByNameCache);
    const uint32_t nameHash = HashMethodName(name);
    if (ScriptMessagesFile::Bucket* hit = cache.Find(klass, nameHash, name))
        return hit->method;
    ScriptingMethodPtr method = Scripting::FindMethodWithFlags(klass, name, kScriptingMethodInstanceOnly);
    cache.Insert(klass, nameHash, name, method);
    return method;
}

void ClearMethodByNameCache()
{
    KELVO_ASSERT(IsMainThread());
    ScriptMessagesFile::GetCache().Free();
}

size_t GetMethodByNameCacheSize()
{
    return ScriptMessagesFile::GetCache().liveCount;
}

ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, const ScriptingObjectPtr& argument,
    ScriptingExceptionPtr& exception)
{
    using namespace ScriptMessagesFile;
    exception.Reset();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance.IsNull() || method == nullptr)
        return ScriptingObjectPtr();
    ScriptingInvocation invocation(instance, method);
    invocation.logException = false;
    invocation.contextInstanceID = behaviour.GetInstanceID();
    const int32_t parameterCount = SR::MethodGetParameterCount(method);
    ScriptingObjectPtr converted;
    if (parameterCount > 0)
    {
        if (argument.IsNull())
        {
            LogCallFailure(behaviour, method, "Calling function %s with no parameters but the function requires %d.", parameterCount);
            return ScriptingObjectPtr();
        }
        if (parameterCount > 1)
        {
            LogCallFailure(behaviour, method, "Calling function %s with 1 parameter but the function requires %d.", parameterCount);
            return ScriptingObjectPtr();
        }
        if (!AddConvertedArgument(invocation, SR::MethodGetParameterType(method, 0), argument, converted))
        {
            // The script side converts what the engine can't (strings to numbers, ...).
            ScriptingInvocation member(GetInvokeMember());
            if (member.method == nullptr)
                return ScriptingObjectPtr();
            member.logException = false;
            member.contextInstanceID = behaviour.GetInstanceID();
            member.AddObject(instance);
            member.AddString(SR::MethodGetName(method));
            member.AddObject(argument);
            return member.Invoke(&exception);
        }
    }
    return invocation.Invoke(&exception);
}

Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodPtr method, const ScriptingObjectPtr& result)
{
    if (result.IsNull() || !IsCoroutineMethod(method))
        return nullptr;
    bool started = false;
    return StartCoroutineFromEnumerator(behaviour, result, method, &started);
}

Coroutine* CallMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method, const ScriptingObjectPtr& argument)
{
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result = CallMethodWithArgument(behaviour, method, argument, exception);
    if (!exception.IsNull())
    {
        Scripting::LogException(exception, behaviour.GetInstanceID(), nullptr, true);
        return nullptr;
    }
    if (result.IsNull())
        return nullptr;
    return StartCoroutineIfEnumerator(behaviour, method, result);
}

namespace Scripting
{
bool SendScriptingMessage(GameObject& gameObject, const char* methodName, const ScriptingObjectPtr& argument)
{
    if (!gameObject.IsActive() || methodName == nullptr)
        return false;
    if ((GetScriptExecutionRestrictions() & kScriptRestrictionNoMessages) != 0)
        WarningString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool hit = false;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kelvo::Component* component = gameObject.ComponentAt(i);
        if (component == nullptr || &component->GetTypeDescriptor() != &MonoBehaviour::GetTypeStatic())
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        if (behaviour.GetInstance().IsNull())
            continue;
        ScriptingMethodPtr method = FindMethodCached(behaviour.GetClass(), methodName);
        if (method == nullptr)
            continue;
        CallMethod(behaviour, method, argument);
        if (Object::IDToPointer(gameObjectID) != &gameObject)
            return true;
        hit = true;
    }
    return hit;
}

bool SendScriptingMessage(GameObject& gameObject, const core::string& methodName, const ScriptingObjectPtr& argument)
{
    return SendScriptingMessage(gameObject, methodName.c_str(), argument);
}

void InstallSendScriptingMessage()
{
    SetSendScriptMessageFunction(
        [](GameObject& gameObject, const char* methodName, const ScriptingObjectRef& argument) { return SendScriptingMessage(gameObject, methodName, argument); });
}
}

bool CanHandleMessage(Object* receiver, int32_t messageID, MessageData&)
{
    MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(receiver);
    if (behaviour == nullptr || behaviour->GetInstance().IsNull() || behaviour->GetScriptCache() == nullptr)
        return false;
    return behaviour->GetScriptCache()->GetMethod(kFixedMessageMethodCount + messageID) != nullptr;
}

void DeliverMessage(Object* receiver, int32_t messageID, MessageData& data)
{
    MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(receiver);
    if (behaviour == nullptr || behaviour->GetScriptCache() == nullptr)
        return;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = behaviour->GetScriptCache()->GetMethod(kFixedMessageMethodCount + messageID);
    if (instance.IsNull() || method == nullptr)
        return;
    const MessageIdentifier* message = GetMessageIdentifier(messageID);
    if (!behaviour->GetEnabled() && message != nullptr && message->HasOption(MessageIdentifier::kDontSendToDisabled))
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.contextInstanceID = behaviour->GetInstanceID();
    invocation.logException = true;
    ScriptingObjectPtr objectArgument;
    if (data.type != nullptr && data.value != nullptr)
    {
        const char* typeName = data.type->className != nullptr ? data.type->className : "";
        if (std::strcmp(typeName, "int") == 0)
            invocation.AddInt(data.GetData<int32_t>());
        else if (std::strcmp(typeName, "float") == 0)
            invocation.AddFloat(data.GetData<float>());
        else if (std::strcmp(typeName, "bool") == 0)
            invocation.AddBoolean(data.GetData<bool>() ? 1 : 0);
        else if (std::strcmp(typeName, "MonoObject") == 0)
        {
            objectArgument = ScriptingObjectPtr(reinterpret_cast<System::Object*>(data.scriptingObjectData));
            ScriptingClassPtr parameterClass = SR::MethodGetParameterCount(method) > 0 ? SR::MethodGetParameterType(method, 0) : nullptr;
            if (!objectArgument.IsNull() && parameterClass != nullptr)
            {
                ScriptingClassPtr objectClass = SR::ObjectGetClass(objectArgument);
                if (!SR::ClassIsSubclassOf(objectClass, parameterClass, false))
                {
                    char text[768];
                    std::snprintf(text, sizeof(text), "%s couldn't be called because the expected parameter %s doesn't match %s.",
                        SR::MethodGetName(method), SR::ClassGetName(parameterClass), SR::ClassGetName(objectClass));
                    ErrorStringObject(text, behaviour->GetInstanceID());
                    return;
                }
            }
            invocation.AddObject(objectArgument);
        }
        else
        {
            // A native object travels as a pointer to it.
            objectArgument = Scripting::GetOrCreateScriptingWrapper(data.GetData<Object*>());
            invocation.AddObject(objectArgument);
        }
    }
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception.IsNull() && !result.IsNull())
        StartCoroutineIfEnumerator(*behaviour, method, result);
}

uint32_t GetSupportedMessageMask(const MonoBehaviour& behaviour)
{
    if (behaviour.GetInstance().IsNull() || behaviour.GetScriptCache() == nullptr)
        return 0;
    uint32_t mask = 0;
    MessageIdentifierList* messages = GetMessageIdentifiersPtr();
    if (messages == nullptr)
        return 0;
    for (MessageIdentifier* message : *messages)
    {
        if (message == nullptr || message->messageID < 0)
            continue;
        if (!message->HasOption(MessageIdentifier::kSendToScripts) || !message->HasOption(MessageIdentifier::kUseMessageMask))
            continue;
        if (behaviour.GetScriptCache()->GetMethod(kFixedMessageMethodCount + message->messageID) != nullptr)
            mask |= 1u << (message->messageID % 32);
    }
    return mask;
}
