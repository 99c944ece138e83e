#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialize/IdentifierTransfer.h"

namespace MonoScriptFile
{
constexpr TransferMetaFlags kScriptNameMetaFlags = static_cast<TransferMetaFlags>(16);
// The after-load mode bit that keeps the existing cache.
constexpr int32_t kKeepCacheFlag = 2;
}

MonoScript::MonoScript(MemLabelId label, CreationMode mode)
    : TextAsset(label, mode)
    , m_ExecutionOrder(0)
    , m_PropertiesHash()
    , m_ScriptCache(nullptr)
    , m_ClassName(kMemString)
    , m_Namespace(kMemString)
    , m_AssemblyName(kMemString)
{
}

MonoScript::~MonoScript()
{
    ReleaseCache();
}

void MonoScript::ReleaseMainThreadResources()
{
    ReleaseCache();
}

void MonoScript::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    if ((static_cast<int32_t>(mode) & MonoScriptFile::kKeepCacheFlag) == 0)
        RebuildCache();
}

void MonoScript::OnAfterLoadThreaded()
{
    Super::OnAfterLoadThreaded();
    RebuildCache();
}

core::string MonoScript::GetScriptFullName() const
{
    if (m_Namespace.empty())
        return core::string(m_ClassName, kMemString);
    core::string name(m_Namespace, kMemString);
    name.append(".");
    name.append(m_ClassName);
    return name;
}

void MonoScript::SetNames(const char* className, const char* nameSpace, const char* assemblyName)
{
    m_ClassName.assign(className != nullptr ? className : "");
    m_Namespace.assign(nameSpace != nullptr ? nameSpace : "");
    m_AssemblyName.assign(assemblyName != nullptr ? assemblyName : "");
}

core::string GetNestedScriptClassName(ScriptingClassPtr klass)
{
    core::string name(kMemString);
    if (klass == nullptr)
        return name;
    if (ScriptingClassPtr declaring = ScriptingRuntime::ClassGetDeclaringClass(klass))
    {
        name = GetNestedScriptClassName(declaring);
        name.append("/");
    }
    name.append(ScriptingRuntime::ClassGetName(klass));
    return name;
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    m_Script.assign("", 0);
    m_PropertiesHash.Reset();
    if (klass == nullptr)
    {
        SetNames("", "", "");
        return;
    }
    m_ClassName = GetNestedScriptClassName(klass);
    ScriptingClassPtr outermost = klass;
    while (ScriptingClassPtr declaring = ScriptingRuntime::ClassGetDeclaringClass(outermost))
        outermost = declaring;
    const char* nameSpace = ScriptingRuntime::ClassGetNamespace(outermost);
    m_Namespace.assign(nameSpace != nullptr ? nameSpace : "");
    ScriptingImagePtr image = ScriptingRuntime::ClassGetImage(klass);
    const char* imageName = image != nullptr ? ScriptingRuntime::GetImageName(image) : nullptr;
    m_AssemblyName.assign(imageName != nullptr ? imageName : "");
}

void MonoScript::RebuildCache()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return;
    bool anyLoaded = false;
    for (int32_t i = 0; i < manager->GetAssemblyCount() && !anyLoaded; ++i)
        anyLoaded = manager->GetAssemblyImage(i) != nullptr;
    if (!anyLoaded)
        return;

    ScriptingClassPtr klass = manager->FindClassInAssembly(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    if (klass == nullptr && m_ClassName.find('/') != core::string::npos)
        klass = Scripting::FindClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    ReleaseCache();
    m_ScriptCache = MonoScriptCache::Acquire(klass, GetInstanceID(), m_ExecutionOrder);
}

void MonoScript::ReleaseCache()
{
    if (m_ScriptCache == nullptr)
        return;
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    cache->Release();
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", MonoScriptFile::kScriptNameMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", MonoScriptFile::kScriptNameMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", MonoScriptFile::kScriptNameMetaFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", MonoScriptFile::kScriptNameMetaFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName");
}

KELVO_IMPLEMENT_ENGINE_CLASS(MonoScript, kClassIDMonoScript, "Core");
