#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace RuntimeInitializeOnLoadDetail
{
template<class T>
const T* At(const dynamic_array<T>& array, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < array.size() ? &array[static_cast<size_t>(index)] : nullptr;
}

void RunMethod(const RuntimeInitializeOnLoadManager& manager, int32_t methodIndex)
{
    const RuntimeInitializeMethodInfo* method = At(manager.m_ClassMethodInfos, methodIndex);
    const RuntimeInitializeClassInfo* info = method != nullptr ? At(manager.m_ClassInfos, method->m_ClassIndex) : nullptr;
    const core::string* assembly = info != nullptr ? At(manager.m_AssemblyNames, info->m_AssemblyNameIndex) : nullptr;
    const core::string* nameSpace = info != nullptr ? At(manager.m_NamespaceNames, info->m_NamespaceIndex) : nullptr;
    if (assembly == nullptr || nameSpace == nullptr)
        return;
    ScriptingClassPtr klass = Scripting::FindClass(assembly->c_str(), nameSpace->c_str(), info->m_ClassName.c_str());
    if (klass == nullptr)
        return;
    ScriptingMethodPtr target = Scripting::FindMethodInClass(klass, method->m_MethodName.c_str(), -1, 0);
    if (target == nullptr)
        return;
    ScriptingInvocation invocation(target);
    invocation.Invoke();
}

void RunList(const RuntimeInitializeOnLoadManager& manager, const dynamic_array<int32_t>& list)
{
    const dynamic_array<int32_t> order(list.begin(), list.end(), kMemTempAlloc);
    for (int32_t methodIndex : order)
        RunMethod(manager, methodIndex);
}
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), m_AssemblyNames(label), m_NamespaceNames(label), m_ClassInfos(label),
      m_ClassMethodInfos(label), m_BeforeKelvoMethodExecutionOrders(label), m_AfterKelvoMethodExecutionOrders(label),
      m_BeforeMethodExecutionOrders(label), m_AfterMethodExecutionOrders(label)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Transfer(m_BeforeKelvoMethodExecutionOrders, "m_BeforeKelvoMethodExecutionOrders");
    transfer.Transfer(m_AfterKelvoMethodExecutionOrders, "m_AfterKelvoMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
}

KELVO_IMPLEMENT_ENGINE_CLASS(RuntimeInitializeOnLoadManager, kClassIDRuntimeInitializeOnLoadManager, "Core");

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return dynamic_kelvo_cast<RuntimeInitializeOnLoadManager>(GetManagerFromContext(kManagerRuntimeInitializeOnLoadManager));
}

void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager& manager, bool before)
{
    RuntimeInitializeOnLoadDetail::RunList(manager, before ? manager.m_BeforeKelvoMethodExecutionOrders : manager.m_AfterKelvoMethodExecutionOrders);
    RuntimeInitializeOnLoadDetail::RunList(manager, before ? manager.m_BeforeMethodExecutionOrders : manager.m_AfterMethodExecutionOrders);
}

void RuntimeInitializeOnLoadBeforeSceneAwake(Object* const* loadedObjects, size_t count, int32_t loadMode)
{
    if (loadMode != RuntimeInitializeOnLoadManager::kFirstSceneLoadMode)
        return;
    RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager();
    if (manager == nullptr)
        return;
    if (!manager->m_BeforeMethodExecutionOrders.empty())
    {
        // The project's methods may look at the scene: its transforms must be usable.
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = dynamic_kelvo_cast<Transform>(loadedObjects[i]);
            if (transform == nullptr || transform->GetHierarchyNoSync() != nullptr)
                continue;
            Transform* root = transform->GetRoot();
            if (root != nullptr && root->GetHierarchyNoSync() == nullptr)
                BuildTransformHierarchy(*root);
        }
    }
    ExecuteInitializeOnLoad(*manager, true);
}
