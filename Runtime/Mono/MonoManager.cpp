#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingCallOuts.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingProxyRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Platform/ScriptRuntime/Class.h"

namespace MonoManagerFile
{
// The engine's first assembly has no classes of its own: its lookups forward to the module
// assemblies, so it must be openable by name.
const bool g_EngineImageDeclared = managed::DeclareImage("KelvoEngine.dll") != nullptr;

// "Folder/KelvoEngine.CoreModule.dll" -> "KelvoEngine.CoreModule".
core::string ReduceAssemblyName(const core::string& name)
{
    const char* text = name.c_str();
    const char* start = std::strrchr(text, '/');
    start = start != nullptr ? start + 1 : text;
    const char* dot = std::strrchr(start, '.');
    const char* end = dot != nullptr ? dot : text + name.size();
    return core::string(start, static_cast<size_t>(end - start), kMemString);
}

void CallWithoutArguments(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception;
    invocation.Invoke(&exception);
}
}

MonoManager::MonoManager(MemLabelId label, CreationMode mode)
    : ScriptingManager(label, mode)
{
    Scripting::InstallScriptingGCHandleBackend();
    StoreManagerInContext(kManagerScriptingManager, this);
}

MonoManager::~MonoManager()
{
    // The proxies let go of their classes before the caches that found them are freed.
    if (ScriptingProxyRegistry* proxies = GetScriptingProxyRegistry())
        proxies->CleanupAll();
    ReleaseAllScriptCaches();
    Scripting::RemoveManagedStackTraceProvider();
    // The caches hold handles of this manager's assemblies: they go with it.
    RunClassCacheFrees();
    m_CommonClasses = CommonScriptingClasses();
    RemoveManagerFromContext(this);
}

size_t MonoManager::NameHash::operator()(const core::string& name) const
{
    // FNV-1a over the bytes.
    uint64_t hash = 14695981039346656037ull;
    for (char c : name)
    {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

int32_t MonoManager::LookupAssemblyIndex(const char* assembly) const
{
    if (assembly == nullptr)
        return -1;
    const core::string key(assembly, kMemTempAlloc);
    auto found = m_AssemblyNameToIndex.find(key);
    return found != m_AssemblyNameToIndex.end() ? found->second : -1;
}

void MonoManager::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    StartUp();
}

void MonoManager::LoadAssemblies()
{
    ScriptingManager::LoadAssemblies();
    m_AssemblyNameToIndex.clear();
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == nullptr)
            continue;
        const core::string& name = m_AssemblyNames[i];
        // The first assembly of a name keeps it.
        m_AssemblyNameToIndex.emplace(core::string(name, kMemHashMap), static_cast<int32_t>(i));
        m_AssemblyNameToIndex.emplace(MonoManagerFile::ReduceAssemblyName(name), static_cast<int32_t>(i));
    }
}

void MonoManager::SetupCommonClasses()
{
    CommonScriptingClasses& c = m_CommonClasses;
    c.system_Collections_IEnumerator = Scripting::RequireCorlibClass("System.Collections", "IEnumerator");
    c.system_Object = Scripting::RequireCorlibClass("System", "Object");
    c.system_Type = Scripting::RequireCorlibClass("System", "Type");
    c.system_ValueType = Scripting::RequireCorlibClass("System", "ValueType");
    c.system_Attribute = Scripting::RequireCorlibClass("System", "Attribute");
    c.system_String = Scripting::RequireCorlibClass("System", "String");
    c.system_Int32 = Scripting::RequireCorlibClass("System", "Int32");
    c.system_Single = Scripting::RequireCorlibClass("System", "Single");
    c.system_Double = Scripting::RequireCorlibClass("System", "Double");
    c.system_SByte = Scripting::RequireCorlibClass("System", "SByte");
    c.system_Byte = Scripting::RequireCorlibClass("System", "Byte");
    c.system_Char = Scripting::RequireCorlibClass("System", "Char");
    c.system_IntPtr = Scripting::RequireCorlibClass("System", "IntPtr");
    c.system_UInt16 = Scripting::RequireCorlibClass("System", "UInt16");
    c.system_UInt32 = Scripting::RequireCorlibClass("System", "UInt32");
    c.system_UInt64 = Scripting::RequireCorlibClass("System", "UInt64");
    c.system_Int16 = Scripting::RequireCorlibClass("System", "Int16");
    c.system_Int64 = Scripting::RequireCorlibClass("System", "Int64");
    c.system_Boolean = Scripting::RequireCorlibClass("System", "Boolean");
    c.system_MulticastDelegate = Scripting::RequireCorlibClass("System", "MulticastDelegate");
    c.system_AttributeUsageAttribute = Scripting::RequireCorlibClass("System", "AttributeUsageAttribute");
    c.system_Collections_Hashtable = Scripting::RequireCorlibClass("System.Collections", "Hashtable");
    c.system_Collections_ArrayList = Scripting::RequireCorlibClass("System.Collections", "ArrayList");
    c.system_Collections_IList = Scripting::RequireCorlibClass("System.Collections", "IList");
    c.system_Collections_IDictionary = Scripting::RequireCorlibClass("System.Collections", "IDictionary");
    c.system_DateTime = Scripting::RequireCorlibClass("System", "DateTime");
    c.system_Runtime_CompilerServices_FixedBufferAttribute = Scripting::RequireCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    c.IEnumerator_MoveNext = Scripting::RequireCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    c.IEnumerator_get_Current = Scripting::RequireCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    c.IDisposable_Dispose = Scripting::RequireCorlibMethod("System", "IDisposable", "Dispose");
    c.system_Enum = Scripting::RequireCorlibClass("System", "Enum");
    c.system_SingleArray = ScriptingRuntime::ClassGetArrayClass(c.system_Single);
}

void MonoManager::StartUp()
{
    if (m_StartedUp)
        return;
    m_StartedUp = true;

    LoadAssemblies();
    ScriptingCallOuts::KelvoSynchronizationContext_InitializeSynchronizationContext();
    // The class library's console output goes to the engine console from here on.
    MonoManagerFile::CallWithoutArguments(GetCoreModuleScriptingClasses()->classLibraryInitializer_Init);
    ScriptingClassPtr catcher = FindClassInAssembly("KelvoEngine.dll", "KelvoEngine", "UnhandledExceptionHandler");
    MonoManagerFile::CallWithoutArguments(Scripting::FindMethodByName(catcher, "RegisterUECatcher"));

    // Caches used before the load are filled again against the loaded assemblies.
    RunClassCacheBuilders();
    ScriptingClassPtr engineObject = GetCoreModuleScriptingClasses()->object;
    m_CommonClasses.engineImage = engineObject != nullptr ? ScriptingRuntime::ClassGetImage(engineObject) : nullptr;
    SetupCommonClasses();
    if (ScriptingProxyRegistry* proxies = GetScriptingProxyRegistry())
        proxies->InitializeAll();

    if (ScriptingMethodPtr setProjectFolder = GetCoreModuleScriptingClasses()->stackTraceUtility_SetProjectFolder)
    {
        core::string folder = GetFileSystemCurrentDirectory();
        if (!folder.empty())
            folder.append("/");
        ScriptingInvocation invocation(setProjectFolder);
        invocation.AddString(folder.c_str());
        ScriptingExceptionPtr exception;
        invocation.Invoke(&exception);
    }

    BuildNativeTypeTables();
    Scripting::InstallManagedStackTraceProvider();
    // The script classes the converter tables name are loaded now.
    RegisterManagedFieldConverterTables(GetManagedBuiltInClasses());
    GetScriptingReadyCallbacks().Invoke();
}

CallbackList<>& GetScriptingReadyCallbacks()
{
    static CallbackList<> s_Callbacks;
    return s_Callbacks;
}

bool MonoManager::InsertScript(int32_t instanceID)
{
    int32_t* place = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    if (place != m_Scripts.end() && *place == instanceID)
        return false;
    m_Scripts.insert(place, instanceID);
    return true;
}

MonoScript* MonoManager::FindScriptForClass(ScriptingClassPtr klass)
{
    for (int32_t instanceID : m_Scripts)
    {
        MonoScript* script = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(instanceID));
        if (script != nullptr && script->GetScriptCache() != nullptr && script->GetScriptCache()->klass == klass)
            return script;
    }
    return nullptr;
}

MonoScript* MonoManager::FindScriptByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    const core::string nameSpace = dot != nullptr ? core::string(name, static_cast<size_t>(dot - name), kMemTempAlloc) : core::string(kMemTempAlloc);
    const char* className = dot != nullptr ? dot + 1 : name;
    for (int32_t instanceID : m_Scripts)
    {
        MonoScript* script = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(instanceID));
        if (script == nullptr || std::strcmp(script->GetScriptClassName().c_str(), className) != 0)
            continue;
        if (dot == nullptr || std::strcmp(script->GetNameSpace().c_str(), nameSpace.c_str()) == 0)
            return script;
    }
    return nullptr;
}

MonoScript* MonoManager::CreateScriptForClass(ScriptingClassPtr klass)
{
    Object* created = Object::CreateFromType(&Object::GetTypeStatic(), &MonoScript::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    MonoScript* script = dynamic_kelvo_cast<MonoScript>(created);
    if (script == nullptr)
        return nullptr;
    script->ResetToDefaults();
    script->InitFromClass(klass);
    InsertScript(script->GetInstanceID());
    script->OnAfterLoad(kAfterLoadCreatedByCode);
    return script;
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);

    dynamic_array<PPtr<MonoScript>> scripts(kMemTempAlloc);
    scripts.resize(m_Scripts.size());
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        scripts[i].SetInstanceID(m_Scripts[i]);
    transfer.TransferWithTypeString(scripts, "m_Scripts", "set");

    dynamic_array<core::string> names(kMemTempAlloc);
    for (const core::string& name : m_AssemblyNames)
        names.push_back(core::string(name, kMemString));
    transfer.Transfer(names, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");

    bool storeScripts = TransferFunction::IsReading();
    if constexpr (TransferFunction::IsRemapping())
        storeScripts = transfer.IsWritingBack();
    if (storeScripts)
    {
        // Whatever the stream held, the list stays sorted and free of duplicates.
        m_Scripts.clear();
        for (const PPtr<MonoScript>& script : scripts)
            m_Scripts.push_back(script.GetInstanceID());
        std::sort(m_Scripts.begin(), m_Scripts.end());
        m_Scripts.erase(std::unique(m_Scripts.begin(), m_Scripts.end()), m_Scripts.end());
    }
    if constexpr (TransferFunction::IsReading())
    {
        m_AssemblyNames.clear();
        for (const core::string& name : names)
            m_AssemblyNames.emplace_back(name, kMemString);
        // The kind codes run parallel to the names.
        m_AssemblyTypes.resize(names.size(), 0);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(MonoManager, kClassIDMonoManager, "Core");

MonoScriptCache* MonoManager::FindScriptCache(uint64_t key) const
{
    Mutex::AutoLock lock(m_ScriptCacheLock);
    auto found = m_ScriptCaches.find(key);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

bool MonoManager::RegisterScriptCache(uint64_t key, MonoScriptCache* cache)
{
    Mutex::AutoLock lock(m_ScriptCacheLock);
    auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end())
    {
        m_ScriptCaches.emplace(key, cache);
        return true;
    }
    if (found->second != nullptr)
        return false;
    found->second = cache;
    return true;
}

void MonoManager::RemoveScriptCache(uint64_t key)
{
    Mutex::AutoLock lock(m_ScriptCacheLock);
    m_ScriptCaches.erase(key);
}

void MonoManager::ReleaseScriptCache(uint64_t key)
{
    // Held across the count test and the removal, so no one takes the cache in between.
    Mutex::AutoLock lock(m_ScriptCacheLock);
    auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end() || found->second == nullptr)
        return;
    MonoScriptCache* cache = found->second;
    if (cache->GetReferenceCount() > 1)
        return;
    m_ScriptCaches.erase(found);
    cache->Release();
}

void MonoManager::ReleaseAllScriptCaches()
{
    std::vector<MonoScriptCache*, LabelledStlAllocator<MonoScriptCache*, kMemTempAllocId>> caches;
    {
        Mutex::AutoLock lock(m_ScriptCacheLock);
        for (const auto& entry : m_ScriptCaches)
        {
            if (entry.second != nullptr)
                caches.push_back(entry.second);
        }
        m_ScriptCaches.clear();
    }
    for (MonoScriptCache* cache : caches)
        cache->Release();
}

MonoScriptCache* MonoManager::AcquireScriptCache(uint64_t key, int32_t executionOrder)
{
    Mutex::AutoLock lock(m_ScriptCacheLock);
    auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end() || found->second == nullptr)
        return nullptr;
    MonoScriptCache* cache = found->second;
    if (executionOrder != 0)
        cache->executionOrder = executionOrder;
    cache->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    return cache;
}

MonoScriptCache* MonoManager::RegisterAndAcquireScriptCache(uint64_t key, MonoScriptCache* cache)
{
    Mutex::AutoLock lock(m_ScriptCacheLock);
    auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end())
        found = m_ScriptCaches.emplace(key, cache).first;
    else if (found->second == nullptr)
        found->second = cache;
    found->second->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    return found->second;
}

MonoManager* GetMonoManagerPtr()
{
    // Slot 5 holds only a manager of this type (GetScriptingManagerPtr checks it).
    return static_cast<MonoManager*>(GetScriptingManagerPtr());
}
