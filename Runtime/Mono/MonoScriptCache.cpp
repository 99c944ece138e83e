#include "Runtime/Mono/MonoScriptCache.h"

#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace MonoScriptCacheFile
{
namespace SR = ScriptingRuntime;

// The log's source file for every message of the cache builder.
constexpr const char* kLogFile = "./Runtime/Mono/MonoScriptCache";

ScriptingMethodPtr CheckOnRenderImage(ScriptingMethodPtr found, ScriptingClassPtr klass, const char*, int32_t scriptInstanceID);
ScriptingMethodPtr CheckOnAudioFilterRead(ScriptingMethodPtr found, ScriptingClassPtr klass, const char*, int32_t scriptInstanceID);

// Names 0..28 and checkers 0..27; 21 to 27 are filled by the animation module.
const char* g_MessageNames[kFixedMessageMethodCount + 1] = {"Update", "LateUpdate", "FixedUpdate", "Awake", "__internalAwake", "Start",
    "Main", "OnRenderObject", "OnEnable", "OnEnableINTERNAL", "OnDisable", "OnDisableINTERNAL", "Start", "Main", "OnRenderImage",
    "OnDrawGizmos", "OnGUI", "OnValidate", "OnDestroy", "OnAudioFilterRead", "OnDidApplyAnimationProperties", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr};
ScriptMethodChecker g_MessageCheckers[kFixedMessageMethodCount] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &CheckOnRenderImage, nullptr, nullptr, nullptr, nullptr, &CheckOnAudioFilterRead,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

ScriptCacheCreatedCallbackList g_CreatedCallbacks;

void LogScriptMessage(const core::string& message, int line, uint32_t mode, int32_t instanceID)
{
    LogEntry entry;
    entry.message = message.c_str();
    entry.file = kLogFile;
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    WriteLogEntry(entry);
}

void LogScriptError(const core::string& message, int line, int32_t instanceID)
{
    LogScriptMessage(message, line, kLogModeScriptingError, instanceID);
}

const char* ClassName(ScriptingClassPtr klass)
{
    return klass != nullptr ? SR::ClassGetName(klass) : "";
}

core::string Concat(std::initializer_list<const char*> parts)
{
    core::string text(kMemTempAlloc);
    for (const char* part : parts)
        text.append(part != nullptr ? part : "");
    return text;
}

ScriptingMethodPtr CheckOnRenderImage(ScriptingMethodPtr found, ScriptingClassPtr klass, const char*, int32_t scriptInstanceID)
{
    if (found == nullptr)
        return nullptr;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr renderTexture = core != nullptr ? core->renderTexture : nullptr;
    return CheckMethodParameters(found, klass, renderTexture, renderTexture, scriptInstanceID, GetScriptingManagerPtr()) ? found : nullptr;
}

ScriptingMethodPtr CheckOnAudioFilterRead(ScriptingMethodPtr found, ScriptingClassPtr klass, const char*, int32_t scriptInstanceID)
{
    if (found == nullptr)
        return nullptr;
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    return CheckMethodParameters(found, klass, common.system_SingleArray, common.system_Int32, scriptInstanceID, GetScriptingManagerPtr()) ? found
                                                                                                                                            : nullptr;
}

struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, ScriptingMethodPtr, NameLess, LabelledStlAllocator<std::pair<const char* const, ScriptingMethodPtr>, kMemTempAllocId>>
    MethodsByName;

ScriptingMethodPtr Lookup(const MethodsByName& methods, const char* name)
{
    auto found = methods.find(name);
    return found != methods.end() ? found->second : nullptr;
}

// The native type a parameter class stands for: its own mapping or its nearest base's.
const RTTI* NativeTypeOfClass(ScriptingManager* manager, ScriptingClassPtr klass)
{
    if (manager == nullptr)
        return nullptr;
    for (ScriptingClassPtr current = klass; current != nullptr; current = SR::ClassGetParent(current))
    {
        if (const RTTI* type = manager->FindNativeTypeForClass(current))
            return type;
    }
    return nullptr;
}

// Messages whose parameter may be any managed object; the delivery checks it.
bool TakesAnyManagedObject(const RTTI* type)
{
    return type == FindEngineTypeRecord(kClassIDPseudoMonoObject) || type == &GetControllerColliderHitParameterType() ||
        (type != nullptr && type->className != nullptr && std::strcmp(type->className, "MonoObject") == 0);
}

ScriptingMethodPtr CheckMessageMethod(const MessageIdentifier& message, ScriptingMethodPtr method, ScriptingClassPtr klass, int32_t instanceID,
    ScriptingManager* manager)
{
    const char* name = message.messageName;
    if (std::strcmp(name, "OnLevelWasLoaded") == 0)
    {
        core::string text(kMemTempAlloc);
        text.append(name);
        text.append(" was found on ");
        text.append(ClassName(klass));
        text.append("\nThis message has been deprecated and will be removed in a later version of Kelvo.\nAdd a delegate to "
                    "SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
        LogScriptMessage(text, 0, kLogModeScriptingWarning, instanceID);
    }

    const int32_t parameterCount = SR::MethodGetParameterCount(method);
    if (parameterCount > 1)
    {
        LogScriptError(Concat({"Script error: ", name, "\nThe message must have 0 or 1 parameters.\nThe message will be ignored."}), 176, instanceID);
        return nullptr;
    }
    if (parameterCount == 0)
        return method;
    const RTTI* type = message.parameterType;
    if (type == nullptr)
    {
        LogScriptError(Concat({"Script error: ", name, "\nThe message may not have any parameters.\nThe message will be ignored."}), 185, instanceID);
        return nullptr;
    }

    ScriptingClassPtr parameter = SR::MethodGetParameterType(method, 0);
    if (message.scriptParameterClassName != nullptr &&
        Scripting::FindClass("KelvoEngine.dll", "KelvoEngine", message.scriptParameterClassName) == parameter && parameter != nullptr)
        return method;
    if (parameter != nullptr && parameter == GetCommonScriptingClasses().system_Object)
        return method;
    const char* typeName = type->className != nullptr ? type->className : "";
    if (SR::MethodParameterIsByRef(method, 0))
    {
        // The runtime does not tell out parameters apart: both are by-reference.
        LogScriptError(
            Concat({"Script error: ", name, "\nref keyword is not allowed in ", typeName, " parameter.\nThe message will be ignored."}), 216, instanceID);
        return nullptr;
    }
    const RTTI* native = NativeTypeOfClass(manager, parameter);
    if (native != nullptr && (native == type || type->IsDerivedFrom(*native)))
        return method;
    if (TakesAnyManagedObject(type))
        return method;
    LogScriptError(Concat({"Script error: ", name, "\nThis message parameter has to be of type: ", typeName, "\nThe message will be ignored."}), 252,
        instanceID);
    return nullptr;
}

int32_t ClassifyClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return kScriptMissing;
    // Interfaces are abstract to the runtime as well.
    if (SR::ClassIsAbstract(klass) || SR::ClassIsInterface(klass))
        return kScriptClassIsAbstract;
    if (SR::ClassIsGenericDefinition(klass) || SR::ClassIsGenericInstance(klass))
        return kScriptClassIsGeneric;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (core != nullptr && core->monoBehaviour != nullptr && SR::ClassIsSubclassOf(klass, core->monoBehaviour, false))
        return kComponentScript;
    if (core != nullptr && core->scriptableObject != nullptr && SR::ClassIsSubclassOf(klass, core->scriptableObject, false))
        return kAssetScript;
    return kScriptNotDerived;
}
}

const char* GetScriptClassKindErrorFormat(int32_t kind)
{
    switch (kind)
    {
        case kScriptNotInitialized: return "The class named '%s' is not yet initialized!";
        case kScriptNotDerived: return "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!";
        case kScriptClassNotFound: return "The class named '%s' does not exist!";
        case kScriptClassIsAbstract: return "The class named '%s' is abstract. The script class can't be abstract!";
        case kScriptClassIsInterface: return "The class named '%s' is an interface. The script can't be an interface!";
        case kScriptClassIsGeneric: return "The class named '%s' is generic. Generic MonoBehaviours are not supported!";
        case kScriptMissing: return "The referenced script (%s) on this Behaviour is missing!";
        default: return nullptr;
    }
}

void SetMessageNameAndChecker(int32_t index, ScriptMethodChecker checker, const char* name)
{
    if (index < 0 || index >= kFixedMessageMethodCount)
        return;
    MonoScriptCacheFile::g_MessageNames[index] = name;
    MonoScriptCacheFile::g_MessageCheckers[index] = checker;
}

const char* GetMessageMethodName(int32_t index)
{
    return index >= 0 && index <= kFixedMessageMethodCount ? MonoScriptCacheFile::g_MessageNames[index] : nullptr;
}

ScriptCacheCreatedCallbackList& GetScriptCacheCreatedCallbacks()
{
    return MonoScriptCacheFile::g_CreatedCallbacks;
}

bool IsCoroutineMethod(ScriptingMethodPtr method)
{
    ScriptingClassPtr enumerator = GetCommonScriptingClasses().system_Collections_IEnumerator;
    return method != nullptr && enumerator != nullptr && ScriptingRuntime::MethodGetReturnType(method) == enumerator;
}

bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count, int32_t scriptInstanceID,
    ScriptingManager* manager)
{
    using namespace MonoScriptCacheFile;
    if (count == 0 || method == nullptr)
        return true;
    const char* methodName = SR::MethodGetName(method);
    if (SR::MethodGetParameterCount(method) != count)
    {
        char first[512];
        std::snprintf(first, sizeof(first), "Script error (%s): %s.\n", ClassName(klass), methodName);
        char text[1024];
        std::snprintf(text, sizeof(text), "%sThe function must have exactly %i parameters.\n%s", first, count, "The function will be ignored.");
        LogScriptError(core::string(text, kMemTempAlloc), 88, scriptInstanceID);
        return false;
    }
    ScriptingClassPtr objectClass = GetCommonScriptingClasses().system_Object;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = SR::MethodGetParameterType(method, i);
        if (parameter != nullptr && parameter == objectClass)
            continue;
        if (parameter != nullptr && expected[i] != nullptr && SR::ClassIsSubclassOf(expected[i], parameter, true))
            continue;
        char first[512];
        std::snprintf(first, sizeof(first), "Script error(%s): %s.\n", ClassName(klass), methodName);
        core::string text(first, kMemTempAlloc);
        text.append("The function parameters have to be of type: ");
        for (int32_t j = 0; j < count; ++j)
        {
            if (j != 0)
                text.append(" and ");
            text.append(ClassName(expected[j]));
        }
        text.append(".\nThe function will be ignored.");
        LogScriptError(text, 117, scriptInstanceID);
        return false;
    }
    return true;
}

bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, int32_t scriptInstanceID,
    ScriptingManager* manager)
{
    const ScriptingClassPtr expected[] = {a, b};
    return CheckMethodParameters(method, klass, expected, 2, scriptInstanceID, manager);
}

bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    int32_t scriptInstanceID, ScriptingManager* manager)
{
    const ScriptingClassPtr expected[] = {a, b, c};
    return CheckMethodParameters(method, klass, expected, 3, scriptInstanceID, manager);
}

bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    ScriptingClassPtr d, int32_t scriptInstanceID, ScriptingManager* manager)
{
    const ScriptingClassPtr expected[] = {a, b, c, d};
    return CheckMethodParameters(method, klass, expected, 4, scriptInstanceID, manager);
}

MonoScriptCache::MonoScriptCache()
    : referenceCount(1)
    , klass(nullptr)
    , methods(kMemDynamicArray)
    , scriptKind(kScriptNotInitialized)
    , classKey(0)
    , executionOrder(0)
    , serializationCommands(nullptr)
{
}

MonoScriptCache::~MonoScriptCache()
{
    DestroyScriptSerializationCommands(serializationCommands.exchange(nullptr));
}

void MonoScriptCache::Destroy(MonoScriptCache* cache)
{
    cache->~MonoScriptCache();
    KELVO_FREE(kMemScriptManager, cache);
}

MonoScriptCache* MonoScriptCache::Build(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder)
{
    using namespace MonoScriptCacheFile;
    void* memory = KELVO_MALLOC_ALIGNED(kMemScriptManager, sizeof(MonoScriptCache), alignof(MonoScriptCache));
    MonoScriptCache* cache = new (memory) MonoScriptCache();
    cache->klass = klass;
    cache->classKey = MonoManager::GetScriptCacheKey(klass);
    cache->executionOrder = executionOrder;
    cache->scriptKind = ClassifyClass(klass);
    if (!cache->IsUsable())
        return cache;

    const MessageIdentifierList* messages = GetMessageIdentifiersPtr();
    const size_t messageCount = messages != nullptr ? messages->size() : 0;
    cache->methods.resize(kFixedMessageMethodCount + messageCount, nullptr);

    // The class's methods, then its bases', up to and including the engine's Object class.
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr engineObject = core != nullptr ? core->object : nullptr;
    dynamic_array<ScriptingMethodPtr> all(kMemTempAlloc);
    for (ScriptingClassPtr current = klass; current != nullptr; current = SR::ClassGetParent(current))
    {
        const int32_t count = SR::ClassGetMethodCount(current);
        for (int32_t i = 0; i < count; ++i)
            all.push_back(SR::ClassGetMethod(current, i));
        if (current == engineObject)
            break;
    }
    // Walking backwards, later stores win: derived classes replace their bases, and within one
    // class the first-listed method of a name wins.
    MethodsByName byName;
    for (size_t i = all.size(); i-- > 0;)
    {
        ScriptingMethodPtr method = all[i];
        if (!SR::MethodIsStatic(method))
            byName[SR::MethodGetName(method)] = method;
    }

    const char* className = ClassName(klass);
    for (int32_t index = 0; index < kFixedMessageMethodCount; ++index)
    {
        const char* name = g_MessageNames[index];
        if (name == nullptr)
            continue;
        ScriptingMethodPtr method = Lookup(byName, name);
        if (ScriptMethodChecker checker = g_MessageCheckers[index])
        {
            cache->methods[index] = checker(method, klass, name, scriptInstanceID);
            continue;
        }
        if (method == nullptr)
            continue;
        if (SR::MethodGetParameterCount(method) != 0)
        {
            LogScriptError(Concat({"Script error (", className, "): ", name, "() can not take parameters."}), 443, scriptInstanceID);
            continue;
        }
        if (IsCoroutineMethod(method))
        {
            if (index == kScriptMethodStart || index == kScriptMethodMain)
                continue;
            if (index != kScriptMethodCoroutineStart && index != kScriptMethodCoroutineMain)
            {
                LogScriptError(Concat({"Script error (", className, "): ", name, "() can not be a coroutine."}), 453, scriptInstanceID);
                continue;
            }
        }
        cache->methods[index] = method;
    }

    ScriptingManager* manager = GetScriptingManagerPtr();
    for (size_t i = 0; i < messageCount; ++i)
    {
        const MessageIdentifier* message = (*messages)[i];
        if (message == nullptr || !message->HasOption(MessageIdentifier::kSendToScripts))
            continue;
        // Entries are indexed by the message's id; ids exist once the list is numbered.
        const int32_t id = message->messageID;
        if (id < 0 || static_cast<size_t>(id) >= messageCount)
            continue;
        ScriptingMethodPtr method = Lookup(byName, message->messageName);
        if (method == nullptr)
            continue;
        cache->methods[kFixedMessageMethodCount + id] = CheckMessageMethod(*message, method, klass, scriptInstanceID, manager);
    }

    if (cache->executionOrder == 0)
    {
        if (ManagedAttributeManager* attributes = GetManagedAttributeManager())
            cache->executionOrder = attributes->GetDefaultExecutionOrder(klass);
    }

    g_CreatedCallbacks.Invoke(cache);
    return cache;
}

MonoScriptCache* MonoScriptCache::GetOrBuild(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder)
{
    if (MonoManager* manager = GetMonoManagerPtr())
    {
        if (MonoScriptCache* cache = manager->FindScriptCache(MonoManager::GetScriptCacheKey(klass)))
        {
            if (executionOrder != 0)
                cache->executionOrder = executionOrder;
            return cache;
        }
    }
    return Build(klass, scriptInstanceID, executionOrder);
}

MonoScriptCache* MonoScriptCache::Acquire(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder)
{
    MonoManager* manager = GetMonoManagerPtr();
    const uint64_t key = MonoManager::GetScriptCacheKey(klass);
    if (manager != nullptr)
    {
        if (MonoScriptCache* cache = manager->AcquireScriptCache(key, executionOrder))
            return cache;
    }
    // Built outside the lock: building may call into script code.
    MonoScriptCache* built = Build(klass, scriptInstanceID, executionOrder);
    if (manager == nullptr)
        return built;
    // The build reference becomes the map's; a cache another thread registered meanwhile wins.
    MonoScriptCache* registered = manager->RegisterAndAcquireScriptCache(key, built);
    if (registered != built)
        built->Release();
    return registered;
}

void MonoScriptCache::AddReference()
{
    referenceCount.fetch_add(1, std::memory_order_acq_rel);
    // The map holds the reference taken when the cache was built.
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->RegisterScriptCache(classKey, this);
}

void MonoScriptCache::Release()
{
    const int32_t left = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
    {
        Destroy(this);
        return;
    }
    // Only the map's entry for this very cache may let go of it: another cache of the same
    // class (built while this one was not registered) keeps its own entry.
    MonoManager* manager = GetMonoManagerPtr();
    if (manager != nullptr && manager->FindScriptCache(classKey) == this)
        manager->ReleaseScriptCache(classKey);
}
