#pragma once
// The runtime type registry: collects the type records of all classes, indexes them by
// persistent class id and by name, numbers them so that a class and its subclasses form
// one contiguous range of runtime type indices (pre-order of the class tree, siblings by
// name), runs the class hooks and hands out placeholder records for unknown class ids.
//
// Life: the object system creates the process-wide instance at start-up and registers
// Object; engine initialisation registers every other class (InitializeRuntimeTypes in
// EngineClassTable.h) and calls Initialize. Registration, initialisation and the hooks run
// on the main thread before other threads use the registry; afterwards the tables are read
// without locks. Only the placeholder table changes later, under the reader-writer lock.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/File/ReadWriteLock.h"
#include "Runtime/Utilities/dynamic_array.h"

// What a class hands to RuntimeTypeRegistry::RegisterType: its complete record, where the
// record goes (the class's own static record) and its optional hooks.
struct TypeRegistrationInfo
{
    RTTI record;
    RTTI* destination = nullptr;
    TypeHookFunction initialize = nullptr;
    TypeHookFunction postInitialize = nullptr;
    TypeHookFunction cleanup = nullptr;
};

class RuntimeTypeRegistry
{
public:
    // Runtime type indices (and the per-type object sets) range over 0..1023.
    static constexpr uint32_t kMaxRuntimeTypes = 1024;

    explicit RuntimeTypeRegistry(MemLabelId label = kMemBaseObject);
    // Frees the placeholder records; the registered records belong to their classes.
    ~RuntimeTypeRegistry();
    RuntimeTypeRegistry(const RuntimeTypeRegistry&) = delete;
    RuntimeTypeRegistry& operator=(const RuntimeTypeRegistry&) = delete;

    // Copies info.record into *info.destination and enters it under its class id (a
    // duplicate id logs the conflict and the later class wins), its hooks, and, unless it is
    // stripped, its name (a duplicate name silently replaces the earlier entry).
    void RegisterType(const TypeRegistrationInfo& info);

    const RTTI* FindTypeByPersistentClassId(int32_t persistentClassID) const;
    const RTTI* FindByPersistentClassId(int32_t persistentClassID) const { return FindTypeByPersistentClassId(persistentClassID); }

    // The shared placeholder of a class id that no registered class has ("[UNREGISTERED]",
    // size -1, no index, base or factory). Safe from any thread.
    const RTTI* GetUnregisteredPlaceholder(int32_t persistentClassID);
    const RTTI* GetOrCreateUnknownType(int32_t persistentClassID) { return GetUnregisteredPlaceholder(persistentClassID); }

    // Exact lookup; with caseInsensitive a linear walk comparing under ASCII case folding.
    // Stripped classes are not found by name.
    const RTTI* FindTypeByName(const char* name, bool caseInsensitive = false) const;

    // Appends the type and all its subclasses in runtime-type-index order (the type first),
    // skipping abstract ones when asked. Stripped classes never appear.
    void FindAllDerivedClasses(const RTTI& type, dynamic_array<const RTTI*>& out, bool onlyNonAbstract) const;

    // Numbers every non-stripped class: Object gets 0 and its subtree 0..count-1; other roots
    // (the pseudo types) follow. Fills the runtime type table and, for the process-wide
    // registry, the attribute kinds' sets. False (logged) when the classes do not fit into
    // kMaxRuntimeTypes; the first kMaxRuntimeTypes indices are then still usable.
    bool Initialize();
    bool IsInitialized() const { return m_Initialized; }

    void CallInitializeHooks();
    void CallPostInitializeHooks();
    void CallCleanupHooks();

    // The runtime type table.
    uint32_t GetRuntimeTypeCount() const { return m_RuntimeTypeCount; }
    const RTTI* GetRuntimeType(uint32_t index) const { return index < m_RuntimeTypeCount ? m_RuntimeTypes[index] : nullptr; }

    size_t GetRegisteredTypeCount() const { return m_ClassIDTable.size(); }
    // Visits every registered record in class-id-table order: fn(const RTTI&).
    template<typename Fn>
    void ForEachRegisteredType(Fn&& fn) const
    {
        m_ClassIDTable.for_each([&](const ClassIDTable::Bucket& b) { fn(static_cast<const RTTI&>(*b.value)); });
    }

private:
    struct NameTraits
    {
        static uint32_t Hash(const char* name) { return FNV1aHash(name); }
        static bool Equal(const char* a, const char* b);
        static constexpr int kStartShift = 3;
    };
    struct ClassIDTraits
    {
        static uint32_t Hash(int32_t id) { return JenkinsIntegerHash(static_cast<uint32_t>(id)); }
        static bool Equal(int32_t a, int32_t b) { return a == b; }
        static constexpr int kStartShift = 3;
    };
    typedef OpenAddressingTable<const char*, RTTI*, NameTraits> NameTable;
    typedef OpenAddressingTable<int32_t, RTTI*, ClassIDTraits> ClassIDTable;

    struct HookEntry
    {
        int32_t persistentClassID;
        TypeHookFunction initialize;
        TypeHookFunction postInitialize;
        TypeHookFunction cleanup;
    };

    struct TreeNode
    {
        RTTI* record;
        int32_t firstChild;
        int32_t nextSibling;
    };

    int32_t PlaceInTree(RTTI* record, dynamic_array<TreeNode>& nodes, int depth);
    int32_t NumberSubtree(dynamic_array<TreeNode>& nodes, int32_t node, uint32_t index);
    void FillAttributeSets();

    uint32_t m_RuntimeTypeCount;
    const RTTI* m_RuntimeTypes[kMaxRuntimeTypes];
    dynamic_array<HookEntry> m_Hooks; // sorted by class id
    NameTable m_NameTable;
    ClassIDTable m_ClassIDTable;
    ReadWriteLock m_PlaceholderLock;
    ClassIDTable m_Placeholders;
    MemLabelId m_Label;
    bool m_Initialized;
};

// The process-wide registry: null before the object system's start-up and after its
// shut-down.
RuntimeTypeRegistry* GetRuntimeTypeRegistryPtr();
RuntimeTypeRegistry& GetRuntimeTypeRegistry();
// Used by the object system's start-up and shut-down only.
void SetRuntimeTypeRegistry(RuntimeTypeRegistry* registry);
