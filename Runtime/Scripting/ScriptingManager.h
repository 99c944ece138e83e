#pragma once
// The scripting manager: what the engine knows about the loaded script assemblies. It holds
// the assemblies (names, kind codes, images), the tables between native classes and script
// classes, the common class-library classes and the lists of class-cache builders and frees.
// The concrete manager is the script layer's MonoManager (a layer above this one), which adds
// the map from assembly names to indexes, the registry of per-class script caches and the
// start-up sequence; it lives in manager slot 5.
//
// Everything here runs on the main thread.

#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// The class-library classes the engine tests objects against and makes arrays of, in this
// order (33 pointer-sized entries).
struct CommonScriptingClasses
{
    ScriptingImagePtr engineImage; // the image of the script class KelvoEngine.Object
    ScriptingClassPtr system_Enum;
    ScriptingClassPtr system_Collections_IEnumerator;
    ScriptingClassPtr system_Object;
    ScriptingClassPtr system_Type;
    ScriptingClassPtr system_ValueType;
    ScriptingClassPtr system_Attribute;
    ScriptingClassPtr system_Runtime_CompilerServices_FixedBufferAttribute;
    ScriptingClassPtr system_IntPtr;
    ScriptingClassPtr system_UInt16;
    ScriptingClassPtr system_UInt32;
    ScriptingClassPtr system_UInt64;
    ScriptingClassPtr system_Int16;
    ScriptingClassPtr system_Int32;
    ScriptingClassPtr system_Int64;
    ScriptingClassPtr system_Boolean;
    ScriptingClassPtr system_MulticastDelegate;
    ScriptingClassPtr system_AttributeUsageAttribute;
    ScriptingClassPtr system_Collections_Hashtable;
    ScriptingClassPtr system_Collections_ArrayList;
    ScriptingClassPtr system_DateTime;
    ScriptingClassPtr system_Collections_IDictionary;
    ScriptingClassPtr system_Collections_IList;
    ScriptingClassPtr system_SByte;
    ScriptingClassPtr system_Byte;
    ScriptingClassPtr system_Char;
    ScriptingClassPtr system_String;
    ScriptingClassPtr system_Single;
    ScriptingClassPtr system_SingleArray; // the one-dimensional array class of System.Single
    ScriptingClassPtr system_Double;
    ScriptingMethodPtr IEnumerator_MoveNext;
    ScriptingMethodPtr IEnumerator_get_Current;
    ScriptingMethodPtr IDisposable_Dispose;
};
static_assert(sizeof(CommonScriptingClasses) == 33 * sizeof(void*), "33 pointer-sized entries");

typedef CallbackArray<> ClassCacheCallbackList;

class ScriptingManager : public GlobalGameManager
{
public:
    // Shares MonoManager's type record: the scripting manager is never made on its own.
    ScriptingManager(MemLabelId label, CreationMode mode);

    // Assembly file name, namespace, class name: the base lookup (never logs).
    ScriptingClassPtr FindClassInAssembly(const char* assembly, const char* nameSpace, const char* name);

    // The script class that stands for a native class (its own or its nearest base's).
    ScriptingClassPtr GetClassForNativeType(uint32_t runtimeTypeIndex) const;
    // The native class whose own script class this is; null when it has none.
    const RTTI* FindNativeTypeForClass(ScriptingClassPtr klass) const;
    // Fills both tables from the loaded assemblies (after loading them).
    void BuildNativeTypeTables();

    // Assemblies.
    // Opens every named assembly (an empty name or one the runtime lacks leaves a null image).
    virtual void LoadAssemblies();
    core::string GetAssemblyName(int32_t index) const;
    int32_t GetAssemblyIndex(ScriptingImagePtr image) const;
    ScriptingImagePtr GetAssemblyImage(int32_t index) const;
    int32_t GetAssemblyCount() const { return static_cast<int32_t>(m_AssemblyNames.size()); }
    // The serialized lists (names and kind codes, parallel); used by loading and by tests.
    void SetAssemblies(const std::vector<core::string>& names, const std::vector<int32_t>& kinds);
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    dynamic_array<int32_t>& GetScripts() { return m_Scripts; }

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    // The class-cache lists (at most 128 entries each).
    ClassCacheCallbackList& GetClassCacheBuilders() { return m_ClassCacheBuilders; }
    ClassCacheCallbackList& GetClassCacheFrees() { return m_ClassCacheFrees; }
    void RunClassCacheBuilders() { m_ClassCacheBuilders.Invoke(); }
    void RunClassCacheFrees() { m_ClassCacheFrees.Invoke(); }

protected:
    ~ScriptingManager() override;
    // The index of an assembly name (MonoManager's map); -1 when unknown.
    virtual int32_t LookupAssemblyIndex(const char* assembly) const { return -1; }

    dynamic_array<int32_t> m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClassPtr, LabelledStlAllocator<ScriptingClassPtr, kMemScriptManagerId>> m_ClassByNativeType;
    std::vector<std::pair<ScriptingClassPtr, const RTTI*>, LabelledStlAllocator<std::pair<ScriptingClassPtr, const RTTI*>, kMemScriptManagerId>>
        m_ClassToNativeType;
    std::vector<core::string, LabelledStlAllocator<core::string, kMemScriptManagerId>> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    std::vector<ScriptingImagePtr, LabelledStlAllocator<ScriptingImagePtr, kMemScriptManagerId>> m_AssemblyImages;
    ClassCacheCallbackList m_ClassCacheBuilders;
    ClassCacheCallbackList m_ClassCacheFrees;
};

// The manager of slot 5. The first form expects it (a missing manager is logged); the second
// is for code that may run before the managers exist. Both answer null without one.
ScriptingManager* GetScriptingManager();
ScriptingManager* GetScriptingManagerPtr();
// The manager's table; an all-null table without a manager.
CommonScriptingClasses& GetCommonScriptingClasses();

namespace Scripting
{
// Adds the builder and the free function to the manager's lists unless already there. Without
// a manager nothing is registered (false).
bool RegisterClassCacheBuilder(void (*builder)(), void (*freeFunction)());
}

// Starting and stopping the managed runtime (the iOS shell and the player shutdown).
bool InitializeScriptingRuntime(const char* firstFolder, const char* secondFolder, int argc, const char* const* argv);
void CleanupScriptingRuntime();

// Native threads that call into scripts hold one for the duration: it opens a managed
// temporary-memory scope and attaches the thread to the runtime (never detaches it).
class ScriptingThreadAttachScope
{
public:
    ScriptingThreadAttachScope();
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

private:
    ManagedTempMemScope m_TempMemScope;
};
