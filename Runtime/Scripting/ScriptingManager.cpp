#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/CurrentThread.h"

namespace ScriptingManagerFile
{
// Kind-code bits of the assemblies that the fallback lookup searches.
constexpr int32_t kFallbackAssemblyKinds = 6;

CommonScriptingClasses g_EmptyCommonClasses = {};

// The script class of one native class, kept only when it is an engine object class.
ScriptingClassPtr FindEngineClassFor(const RTTI& type, ScriptingClassPtr engineObjectClass)
{
    if (engineObjectClass == nullptr)
        return nullptr;
    ScriptingClassPtr klass = Scripting::FindClassInModules(type.className, type.module);
    if (klass == nullptr || !ScriptingRuntime::ClassIsSubclassOf(klass, engineObjectClass, true))
        return nullptr;
    return klass;
}
}

ScriptingManager::ScriptingManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Scripts(kMemScriptManager)
    , m_CommonClasses()
    , m_AssemblyTypes(kMemDynamicArray)
{
}

ScriptingManager::~ScriptingManager() = default;

ScriptingClassPtr ScriptingManager::FindClassInAssembly(const char* assembly, const char* nameSpace, const char* name)
{
    if (assembly == nullptr || name == nullptr)
        return nullptr;
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return ScriptingRuntime::ClassFromName(ScriptingRuntime::GetCorlibImage(), nameSpace, name);

    const int32_t index = LookupAssemblyIndex(assembly);
    if (index < 0)
        return nullptr;
    if (ScriptingClassPtr klass = ScriptingRuntime::ClassFromName(GetAssemblyImage(index), nameSpace, name))
        return klass;
    if (index != 0)
        return nullptr;

    // The first assembly forwards to the module assemblies.
    const size_t count = std::min<size_t>(m_AssemblyNames.size(), m_AssemblyImages.size());
    for (size_t i = 1; i < count; ++i)
    {
        if (m_AssemblyImages[i] == nullptr || i >= m_AssemblyTypes.size() ||
            (m_AssemblyTypes[i] & ScriptingManagerFile::kFallbackAssemblyKinds) == 0)
            continue;
        if (ScriptingClassPtr klass = ScriptingRuntime::ClassFromName(m_AssemblyImages[i], nameSpace, name))
            return klass;
    }
    return nullptr;
}

ScriptingClassPtr ScriptingManager::GetClassForNativeType(uint32_t runtimeTypeIndex) const
{
    return runtimeTypeIndex < m_ClassByNativeType.size() ? m_ClassByNativeType[runtimeTypeIndex] : nullptr;
}

const RTTI* ScriptingManager::FindNativeTypeForClass(ScriptingClassPtr klass) const
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(klass);
    auto found = std::lower_bound(m_ClassToNativeType.begin(), m_ClassToNativeType.end(), key,
        [](const std::pair<ScriptingClassPtr, const RTTI*>& entry, uintptr_t value) { return reinterpret_cast<uintptr_t>(entry.first) < value; });
    if (found == m_ClassToNativeType.end() || found->first != klass)
        return nullptr;
    return found->second;
}

void ScriptingManager::BuildNativeTypeTables()
{
    RuntimeTypeRegistry& registry = GetRuntimeTypeRegistry();
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    registry.FindAllDerivedClasses(Object::GetTypeStatic(), types, false);

    m_ClassByNativeType.assign(registry.GetRuntimeTypeCount(), nullptr);
    m_ClassToNativeType.clear();

    ScriptingClassPtr engineObjectClass = FindClassInAssembly("KelvoEngine.dll", "KelvoEngine", "Object");
    for (const RTTI* type : types)
    {
        ScriptingClassPtr exact = ScriptingManagerFile::FindEngineClassFor(*type, engineObjectClass);
        ScriptingClassPtr stored = exact;
        for (const RTTI* base = type->base; stored == nullptr && base != nullptr; base = base->base)
            stored = ScriptingManagerFile::FindEngineClassFor(*base, engineObjectClass);
        if (type->runtimeTypeIndex < m_ClassByNativeType.size())
            m_ClassByNativeType[type->runtimeTypeIndex] = stored;
        if (exact != nullptr)
            m_ClassToNativeType.emplace_back(exact, type);
    }

    // Message parameter types that scripts see as classes of their own.
    struct PseudoPair
    {
        ScriptingClassPtr klass;
        int32_t persistentClassID;
    };
    const PseudoPair pseudoPairs[] = {
        {Scripting::FindClassInModules("Collision", "Physics"), kClassIDPseudoCollision},
        {Scripting::FindClassInModules("Collision2D", "Physics2D"), kClassIDPseudoCollision2D},
        {m_CommonClasses.system_Boolean, kClassIDPseudoBool},
        {m_CommonClasses.system_Int32, kClassIDPseudoInt},
        {m_CommonClasses.system_Single, kClassIDPseudoFloat},
    };
    for (const PseudoPair& pair : pseudoPairs)
    {
        const RTTI* record = FindEngineTypeRecord(pair.persistentClassID);
        if (pair.klass != nullptr && record != nullptr)
            m_ClassToNativeType.emplace_back(pair.klass, record);
    }

    // One pair per class, the first appended winning.
    std::stable_sort(m_ClassToNativeType.begin(), m_ClassToNativeType.end(),
        [](const std::pair<ScriptingClassPtr, const RTTI*>& a, const std::pair<ScriptingClassPtr, const RTTI*>& b) {
            return reinterpret_cast<uintptr_t>(a.first) < reinterpret_cast<uintptr_t>(b.first);
        });
    m_ClassToNativeType.erase(std::unique(m_ClassToNativeType.begin(), m_ClassToNativeType.end(),
                                  [](const std::pair<ScriptingClassPtr, const RTTI*>& a, const std::pair<ScriptingClassPtr, const RTTI*>& b) {
                                      return a.first == b.first;
                                  }),
        m_ClassToNativeType.end());
}

void ScriptingManager::LoadAssemblies()
{
    m_AssemblyImages.assign(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const core::string& name = m_AssemblyNames[i];
        if (name.empty())
            continue;
        if (ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly(ScriptingRuntime::GetRootDomain(), name.c_str()))
            m_AssemblyImages[i] = ScriptingRuntime::GetAssemblyImage(assembly);
    }
}

core::string ScriptingManager::GetAssemblyName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyImages.size() || m_AssemblyImages[index] == nullptr ||
        static_cast<size_t>(index) >= m_AssemblyNames.size())
        return core::string(kMemString);
    return core::string(m_AssemblyNames[index], kMemString);
}

int32_t ScriptingManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == image)
            return static_cast<int32_t>(i);
    }
    return -1;
}

ScriptingImagePtr ScriptingManager::GetAssemblyImage(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_AssemblyImages.size() ? m_AssemblyImages[index] : nullptr;
}

void ScriptingManager::SetAssemblies(const std::vector<core::string>& names, const std::vector<int32_t>& kinds)
{
    m_AssemblyNames.clear();
    for (const core::string& name : names)
        m_AssemblyNames.emplace_back(name, kMemString);
    m_AssemblyTypes.clear();
    for (size_t i = 0; i < names.size(); ++i)
        m_AssemblyTypes.push_back(i < kinds.size() ? kinds[i] : 0);
}

ScriptingManager* GetScriptingManagerPtr()
{
    // Asked on every component query from script code: the class record is looked up once
    // (its address never changes; the type test reads its indexes each time).
    static const RTTI& s_MonoManagerType = GetEngineClassType(kClassIDMonoManager);
    Object* manager = GetManagerFromContext2(kManagerScriptingManager);
    if (manager == nullptr || !manager->IsDerivedFrom(s_MonoManagerType))
        return nullptr;
    return static_cast<ScriptingManager*>(manager);
}

ScriptingManager* GetScriptingManager()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        ErrorString("The scripting manager is missing");
    return manager;
}

CommonScriptingClasses& GetCommonScriptingClasses()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr)
        return manager->GetCommonClasses();
    ScriptingManagerFile::g_EmptyCommonClasses = CommonScriptingClasses();
    return ScriptingManagerFile::g_EmptyCommonClasses;
}

namespace Scripting
{
bool RegisterClassCacheBuilder(void (*builder)(), void (*freeFunction)())
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return false;
    bool registered = true;
    if (builder != nullptr && !manager->GetClassCacheBuilders().IsRegistered(builder))
        registered &= manager->GetClassCacheBuilders().Register(builder);
    if (freeFunction != nullptr && !manager->GetClassCacheFrees().IsRegistered(freeFunction))
        registered &= manager->GetClassCacheFrees().Register(freeFunction);
    return registered;
}
}

bool InitializeScriptingRuntime(const char* firstFolder, const char* secondFolder, int argc, const char* const* argv)
{
    RegisterAllInternalCalls();
    ScriptingRuntime::SetUnhandledExceptionPolicy(0);
    ScriptingRuntime::SetCommandLineArguments(argc, argv);
    ScriptingRuntime::SetFolders(firstFolder, secondFolder);
    ScriptingRuntime::StartRuntime("Kelvo Root Domain");
    ScriptingRuntime::SetConfigurationName("unused_application_configuration");
    return true;
}

void CleanupScriptingRuntime()
{
    Scripting::RemoveManagedStackTraceProvider();
    ScriptingRuntime::StopRuntime();
}

ScriptingThreadAttachScope::ScriptingThreadAttachScope()
    : m_TempMemScope(false)
{
    if (!IsMainThread() && !ScriptingRuntime::IsThreadAttached())
        ScriptingRuntime::AttachThread(ScriptingRuntime::GetRootDomain());
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope() = default;
