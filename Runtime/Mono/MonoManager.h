#pragma once
// MonoManager (class id 116): the scripting manager the player loads from the project's
// global managers file. It adds the map from assembly file names (and the same names without
// folder and extension, "KelvoEngine.CoreModule") to assembly indexes, and runs the start-up
// sequence once after it has been loaded: open the assemblies, start the script side's
// synchronization context and unhandled-exception catcher, rebuild the class caches, fill the
// common classes, hand the script side the project folder and build the native-type tables.

#include <string>
#include <unordered_map>
#include "Runtime/Scripting/ScriptingManager.h"

class MonoScript;

class MonoManager : public ScriptingManager
{
    KELVO_DECLARE_OBJECT(MonoManager, GlobalGameManager)
public:
    MonoManager(MemLabelId label, CreationMode mode);

    void OnAfterLoad(AfterLoadMode mode) override;
    // The start-up sequence (run once by OnAfterLoad).
    void StartUp();
    bool HasStartedUp() const { return m_StartedUp; }
    // The start-up's first step: opens the assemblies by name and fills the name map.
    void LoadAssemblies();

    // The script list (m_Scripts: instance ids of the script assets, ascending, no duplicates).
    // The first live script whose cache holds the class, or null.
    MonoScript* FindScriptForClass(ScriptingClassPtr klass);
    // "Name" matches the class name alone (any namespace); "A.B.Name" namespace "A.B" and
    // class name "Name". The first live match in list order, or null.
    MonoScript* FindScriptByName(const char* name);
    // A new run-time script asset for the class, entered in the list, its cache built.
    MonoScript* CreateScriptForClass(ScriptingClassPtr klass);
    // Keeps the list sorted; false when the id was already there.
    bool InsertScript(int32_t instanceID);

protected:
    ~MonoManager() override;
    int32_t LookupAssemblyIndex(const char* assembly) const override;

private:
    void SetupCommonClasses();

    struct NameHash
    {
        size_t operator()(const core::string& name) const;
    };
    std::unordered_map<core::string, int32_t, NameHash, std::equal_to<core::string>,
        LabelledStlAllocator<std::pair<const core::string, int32_t>, kMemHashMapId>>
        m_AssemblyNameToIndex;
    bool m_StartedUp = false;
};
