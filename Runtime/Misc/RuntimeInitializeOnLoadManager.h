#pragma once
// RuntimeInitializeOnLoadManager: the project-wide manager (slot 16 of the manager table)
// that lists the static script methods to call around the load of the first scene, in two
// waves: before the scene's objects are awakened, and after the load is integrated. In each
// wave the engine's own list runs before the project's, each in stored order (the declared
// order numbers were applied by the build and are not read). Read once at start-up, then
// only executed (main thread).
//
// Stored form after the base: m_AssemblyNames, m_NamespaceNames (vector of string),
// m_ClassInfos (vector of "ClassInfo"), m_ClassMethodInfos (vector of "ClassMethodInfo"),
// then the four order lists (vector of int): the engine's before and after lists, then the
// project's before and after lists.
//
// Indices in the lists come from the file: an entry whose method, class, assembly or
// namespace index lies outside its array is skipped like a class that is not found.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    core::string m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0; // first of its methods in m_ClassMethodInfos
    bool m_IsKelvoClass = false;

    static const char* GetTypeString() { return "ClassInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
        transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
        transfer.Transfer(m_MethodIndex, "m_MethodIndex");
        transfer.Transfer(m_IsKelvoClass, "m_IsKelvoClass");
        transfer.Align();
    }
};

struct RuntimeInitializeMethodInfo
{
    int32_t m_ClassIndex = 0;
    core::string m_MethodName;
    int32_t m_OrderNumber = 0; // already applied by the build: never read

    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ClassIndex, "m_ClassIndex");
        transfer.Transfer(m_MethodName, "m_MethodName");
        transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    }
};

class RuntimeInitializeOnLoadManager final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(RuntimeInitializeOnLoadManager, GlobalGameManager)
public:
    // The load mode of the first scene, the only load that runs the waves.
    static constexpr int32_t kFirstSceneLoadMode = 2;

    RuntimeInitializeOnLoadManager(MemLabelId label, CreationMode mode);

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<RuntimeInitializeClassInfo> m_ClassInfos;
    dynamic_array<RuntimeInitializeMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeKelvoMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterKelvoMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;

protected:
    ~RuntimeInitializeOnLoadManager() override;
};

// Slot 16 of the manager table, or null.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// Runs one wave: the engine's list, then the project's (each copied first, so a method that
// changes the manager does not disturb the walk). Each method is looked up by assembly,
// namespace and class name and by method name with any parameter count, and called as a
// static method without arguments; a missing class or method is skipped silently, a
// script exception is logged and the wave goes on.
void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager& manager, bool before);

// The scene loader's call before it awakens a loaded scene's objects: only for the first
// scene (load mode 2), with a manager in slot 16. When the project's before list is not
// empty, the transform hierarchies of the loaded objects are built first; then the before
// wave runs.
void RuntimeInitializeOnLoadBeforeSceneAwake(Object* const* loadedObjects, size_t count, int32_t loadMode);
