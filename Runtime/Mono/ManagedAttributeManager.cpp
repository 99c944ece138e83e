#include "Runtime/Mono/ManagedAttributeManager.h"

#include <map>
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace ManagedAttributeManagerFile
{
typedef std::vector<ScriptingClassPtr, LabelledStlAllocator<ScriptingClassPtr, kMemScriptingNativeRuntimeId>> ClassList;
template<class Value>
using ClassMap = std::map<ScriptingClassPtr, Value, std::less<ScriptingClassPtr>,
    LabelledStlAllocator<std::pair<ScriptingClassPtr const, Value>, kMemScriptingNativeRuntimeId>>;

struct Caches
{
    ClassMap<ClassList> requiredComponents;
    ClassMap<ScriptingClassPtr> disallowMultiple;
    ClassMap<int32_t> executionOrder;
};

ManagedAttributeManager* g_Manager = nullptr;
Caches* g_Caches = nullptr;

Caches& GetCaches()
{
    if (g_Caches == nullptr)
        g_Caches = KELVO_NEW(Caches, kMemScriptingNativeRuntime)();
    return *g_Caches;
}

// Calls an AttributeHelperEngine method with the class's type object; null when it is missing
// or throws (the exception is logged).
ScriptingObjectPtr AskScriptSide(ScriptingMethodPtr method, ScriptingClassPtr klass)
{
    if (method == nullptr || klass == nullptr)
        return ScriptingObjectPtr();
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingRuntime::ClassGetTypeObject(klass));
    ScriptingExceptionPtr exception;
    return invocation.Invoke(&exception);
}
}

void ManagedAttributeManager::GetRequiredComponentClasses(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out)
{
    using namespace ManagedAttributeManagerFile;
    Caches& caches = GetCaches();
    auto found = caches.requiredComponents.find(klass);
    if (found == caches.requiredComponents.end())
    {
        ClassList classes;
        ScriptingArrayPtr types = AskScriptSide(GetCoreModuleScriptingClasses()->attributeHelperEngine_GetRequiredComponents, klass);
        const int32_t length = Scripting::GetArrayLength(types);
        classes.reserve(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i)
        {
            ScriptingObjectPtr type = Scripting::GetArrayElementObject(types, i);
            if (!type.IsNull())
                classes.push_back(ScriptingRuntime::TypeObjectGetClass(type));
        }
        found = caches.requiredComponents.emplace(klass, std::move(classes)).first;
    }
    out.assign(found->second.begin(), found->second.end());
}

ScriptingClassPtr ManagedAttributeManager::GetParentClassDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    using namespace ManagedAttributeManagerFile;
    Caches& caches = GetCaches();
    auto found = caches.disallowMultiple.find(klass);
    if (found != caches.disallowMultiple.end())
        return found->second;
    ScriptingObjectPtr type = AskScriptSide(GetCoreModuleScriptingClasses()->attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, klass);
    ScriptingClassPtr parent = type.IsNull() ? nullptr : ScriptingRuntime::TypeObjectGetClass(type);
    caches.disallowMultiple.emplace(klass, parent);
    return parent;
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrder(ScriptingClassPtr klass)
{
    using namespace ManagedAttributeManagerFile;
    Caches& caches = GetCaches();
    auto found = caches.executionOrder.find(klass);
    if (found != caches.executionOrder.end())
        return found->second;
    ScriptingObjectPtr boxed = AskScriptSide(GetCoreModuleScriptingClasses()->attributeHelperEngine_GetDefaultExecutionOrderFor, klass);
    const int32_t order = boxed.IsNull() ? 0 : *static_cast<const int32_t*>(ScriptingRuntime::ObjectUnbox(boxed));
    caches.executionOrder.emplace(klass, order);
    return order;
}

void ManagedAttributeManager::ClearCaches()
{
    using namespace ManagedAttributeManagerFile;
    if (g_Caches == nullptr)
        return;
    g_Caches->requiredComponents.clear();
    g_Caches->disallowMultiple.clear();
    g_Caches->executionOrder.clear();
}

void CreateManagedAttributeManager()
{
    using namespace ManagedAttributeManagerFile;
    if (g_Manager == nullptr)
        g_Manager = new (KELVO_MALLOC_ALIGNED(kMemManagedAttributeManager, sizeof(ManagedAttributeManager), 16)) ManagedAttributeManager();
}

void DestroyManagedAttributeManager()
{
    using namespace ManagedAttributeManagerFile;
    if (g_Manager != nullptr)
    {
        g_Manager->~ManagedAttributeManager();
        KELVO_FREE(kMemManagedAttributeManager, g_Manager);
        g_Manager = nullptr;
    }
    KELVO_DELETE(g_Caches, kMemScriptingNativeRuntime);
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return ManagedAttributeManagerFile::g_Manager;
}
