#pragma once
// MonoManager (class id 116): the scripting manager the player loads from the project's
// global managers file. It adds the map from assembly file names (and the same names without
// folder and extension, "KelvoEngine.CoreModule") to assembly indexes, and runs the start-up
// sequence once after it has been loaded: open the assemblies, start the script side's
// synchronization context and unhandled-exception catcher, rebuild the class caches, fill the
// common classes, hand the script side the project folder and build the native-type tables.
// It also keeps the registry of per-class script caches, which the loading thread uses too
// (script assets rebuild their caches there), so a lock guards it; the rest is main-thread only.

#include <map>
#include <string>
#include <unordered_map>
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CallbackArray.h"

class MonoScript;
struct MonoScriptCache;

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
    void LoadAssemblies() override;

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

    // ---- the per-class script caches, keyed by the complement of the class handle
    static uint64_t GetScriptCacheKey(ScriptingClassPtr klass) { return ~reinterpret_cast<uint64_t>(klass); }
    MonoScriptCache* FindScriptCache(uint64_t key) const;
    // Enters the cache when its key has no entry (or a null one); otherwise changes nothing.
    // False when the key was taken.
    bool RegisterScriptCache(uint64_t key, MonoScriptCache* cache);
    // Removes the key's entry; the cache's owner has already dropped the registry's reference.
    void RemoveScriptCache(uint64_t key);
    // Called by a cache's release when references are left: when only the map's reference
    // remains, the entry goes and the map's reference is released (which frees the cache).
    void ReleaseScriptCache(uint64_t key);
    // Drops the map's reference of every cache (the manager goes away).
    void ReleaseAllScriptCaches();
    // The registered cache of the key with one more reference taken under the map's lock (a
    // non-zero execution order is stored into it), or null.
    MonoScriptCache* AcquireScriptCache(uint64_t key, int32_t executionOrder);
    // Registers the cache unless the key has one; either way answers the registered cache with
    // one more reference for the caller.
    MonoScriptCache* RegisterAndAcquireScriptCache(uint64_t key, MonoScriptCache* cache);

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
    std::map<uint64_t, MonoScriptCache*, std::less<uint64_t>, LabelledStlAllocator<std::pair<const uint64_t, MonoScriptCache*>, kMemScriptManagerId>>
        m_ScriptCaches;
    mutable Mutex m_ScriptCacheLock;
    bool m_StartedUp = false;
};

// The manager of slot 5 as the script layer's manager; null without one.
MonoManager* GetMonoManagerPtr();

// Invoked at the end of the start-up, right after the converter tables of the engine's transfer
// kinds are registered: modules register the tables of their own kinds here. Process-wide,
// so modules can register before any manager exists; main thread only.
CallbackList<>& GetScriptingReadyCallbacks();
