#pragma once
// ResourceManager: the project-wide manager (slot 12 of the manager table) that knows every
// asset scripts may load by path: it maps each resource path to its object and lists, per
// object, the objects it depends on, so that a load by path first brings the dependencies
// in. Read once at start-up, then only queried (main thread).
//
// Paths are stored lower case; every lookup lowers the asked path (ASCII A-Z only) and
// compares bytes as unsigned, a shorter prefix first. Equal paths keep the stored order.
//
// Stored form: "m_Container" ("map" of "pair" {"first" string, "second" PPtr<Object>}, in
// map order), "m_DependentAssets" (vector of "ResourceManager_Dependency" {"m_Object",
// "m_Dependencies" vector of PPtr<Object>}), aligned. Reading replaces both and sorts the
// dependency lists by object id.
//
// Beside it, the asset reference storage: counted asset references whose objects the
// unused-asset collector always keeps (UnusedAssetRoots.h).

#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    ResourceManager_Dependency() : m_Dependencies(kMemDynamicArray) {}
    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(ResourceManager, GlobalGameManager)
public:
    // Unsigned byte order, a prefix before the longer key.
    struct PathLess
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    typedef std::multimap<core::string, PPtr<Object>, PathLess,
        LabelledStlAllocator<std::pair<const core::string, PPtr<Object>>, kMemResourceId>>
        Container;
    typedef Container::const_iterator iterator;
    struct Range
    {
        iterator first, second;
        bool empty() const { return first == second; }
    };

    ResourceManager(MemLabelId label, CreationMode mode);

    bool HasClassFlag12() const override { return true; }

    // ---- queries
    // Every entry in map order.
    Range GetAll() const { return Range{m_Container.begin(), m_Container.end()}; }
    // The entries whose path equals the ASCII-lowered path, in stored order; empty when none.
    Range GetPathRange(const core::string& path) const;
    // Loads what the resource object needs: every MonoScript reachable through the
    // dependency lists first, then all the others, each object visited once per pass (so
    // cycles end). Objects that cannot be loaded are skipped.
    void PreloadDependencies(int32_t instanceID);

    // ---- filling (the read transfers, the content builder, tests)
    // Adds a path (stored lower-cased) after the entries of an equal path.
    void AddResource(const core::string& path, PPtr<Object> object);
    // Replaces the dependency lists and sorts them by object id.
    void SetDependentAssets(const dynamic_array<ResourceManager_Dependency>& dependencies);
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }

protected:
    ~ResourceManager() override;

private:
    // The dependency walk of one pass from one object.
    void WalkDependencies(int32_t instanceID, bool scriptsOnly);
    // Index of the dependency list of an object, -1 when it has none.
    int32_t FindDependencyList(int32_t instanceID) const;
    void SortDependentAssets();

    Container m_Container;
    dynamic_array<ResourceManager_Dependency> m_DependentAssets; // sorted by m_Object id
};

// Slot 12 of the manager table; null before the managers are loaded.
ResourceManager* GetResourceManager();

class UnusedAssetRootMarker;

// The asset reference storage: instance id -> reference count. While it lives, its root
// callback reports every counted id to the unused-asset collector. Main thread.
class AssetReferenceStorage
{
public:
    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    // One more reference to the id.
    void Retain(int32_t instanceID);
    // One reference fewer; the entry goes at zero. An id without references changes nothing.
    void Release(int32_t instanceID);
    // 0 when the id holds no reference.
    uint32_t GetCount(int32_t instanceID) const;
    size_t GetEntryCount() const;

private:
    static void MarkRoots(const void* self, UnusedAssetRootMarker& marker);

    struct Table;
    Table* m_Table; // owned; label AssetReference
};

// The process-wide storage (null outside the engine's start-up to shutdown window).
AssetReferenceStorage* GetAssetReferenceStorage();
