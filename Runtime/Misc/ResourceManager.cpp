#include "Runtime/Misc/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Misc/UnusedAssetRoots.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/MapTransfer.h"
#include "serialize/PersistentManager.h"
#include "serialize/RemapReferencesTransfer.h"

namespace ResourceManagerDetail
{
// One stored entry of the container.
struct PathPair
{
    core::string first;
    PPtr<Object> second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

core::string LowerASCII(const core::string& path)
{
    core::string lowered(path.c_str(), path.size(), kMemResource);
    ToLowerASCII(lowered);
    return lowered;
}

bool DependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

// The class of an id without loading it: the live object's, else the one its file stores.
const RTTI* ClassWithoutLoading(int32_t instanceID)
{
    if (Object* live = Object::IDToPointer(instanceID))
        return &live->GetType();
    SerializedObjectPlace place;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->GetSerializedObjectPlace(instanceID, place);
    return place.type;
}
}

bool ResourceManager::PathLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int c = common != 0 ? std::memcmp(a.c_str(), b.c_str(), common) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

ResourceManager::ResourceManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), m_DependentAssets(label)
{
}

ResourceManager::~ResourceManager() = default;

ResourceManager::Range ResourceManager::GetPathRange(const core::string& path) const
{
    const std::pair<iterator, iterator> r = m_Container.equal_range(ResourceManagerDetail::LowerASCII(path));
    return Range{r.first, r.second};
}

void ResourceManager::AddResource(const core::string& path, PPtr<Object> object)
{
    // A multimap inserts after the entries of an equal key: the stored order is kept.
    m_Container.insert(std::make_pair(ResourceManagerDetail::LowerASCII(path), object));
}

void ResourceManager::SetDependentAssets(const dynamic_array<ResourceManager_Dependency>& dependencies)
{
    m_DependentAssets = dependencies;
    SortDependentAssets();
}

void ResourceManager::SortDependentAssets()
{
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(), &ResourceManagerDetail::DependencyLess);
}

int32_t ResourceManager::FindDependencyList(int32_t instanceID) const
{
    ResourceManager_Dependency key;
    key.m_Object.SetInstanceID(instanceID);
    const ResourceManager_Dependency* it =
        std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &ResourceManagerDetail::DependencyLess);
    if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != instanceID)
        return -1;
    return static_cast<int32_t>(it - m_DependentAssets.begin());
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    WalkDependencies(instanceID, true);
    WalkDependencies(instanceID, false);
}

void ResourceManager::WalkDependencies(int32_t instanceID, bool scriptsOnly)
{
    // An explicit stack in the order of the recursive walk: a long dependency chain would
    // otherwise take one native frame per link.
    struct Frame
    {
        int32_t list;
        size_t next;
    };
    InstanceIDSet visited(kMemTempAlloc);
    dynamic_array<Frame> stack(kMemTempAlloc);
    const RTTI& scriptType = GetEngineClassType(kClassIDMonoScript);
    auto enter = [&](int32_t id) {
        if (visited.contains(id))
            return;
        const int32_t list = FindDependencyList(id);
        if (list < 0)
            return;
        visited.insert(id);
        stack.push_back(Frame{list, 0});
    };
    enter(instanceID);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        const dynamic_array<PPtr<Object>>& dependencies = m_DependentAssets[static_cast<size_t>(top.list)].m_Dependencies;
        if (top.next == dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t dependency = dependencies[top.next++].GetInstanceID();
        if (!scriptsOnly)
            PPtr<Object>::Deref(dependency);
        else if (const RTTI* type = ResourceManagerDetail::ClassWithoutLoading(dependency); type != nullptr && type->IsDerivedFrom(scriptType))
            PPtr<Object>::Deref(dependency);
        enter(dependency);
    }
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    dynamic_array<ResourceManagerDetail::PathPair> pairs(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        pairs.resize(m_Container.size());
        size_t i = 0;
        for (const Container::value_type& entry : m_Container)
        {
            pairs[i].first = entry.first;
            pairs[i++].second = entry.second;
        }
    }
    MapTransfer<ResourceManagerDetail::PathPair> map{pairs};
    transfer.Transfer(map, "m_Container");
    if constexpr (TransferFunction::IsReading())
    {
        // An absent field (tolerant read) keeps the container.
        if (TransferDidRead(transfer))
        {
            m_Container.clear();
            for (const ResourceManagerDetail::PathPair& pair : pairs)
                m_Container.insert(std::make_pair(core::string(pair.first.c_str(), pair.first.size(), kMemResource), pair.second));
        }
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        if (transfer.IsWritingBack())
        {
            size_t i = 0;
            for (Container::iterator it = m_Container.begin(); it != m_Container.end(); ++it)
                it->second = pairs[i++].second;
        }
    }
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}

KELVO_IMPLEMENT_ENGINE_CLASS(ResourceManager, kClassIDResourceManager, "Core");

ResourceManager* GetResourceManager()
{
    return dynamic_kelvo_cast<ResourceManager>(GetManagerFromContext(kManagerResourceManager));
}

// ---- asset reference storage ---------------------------------------------------------

namespace ResourceManagerDetail
{
struct IDTraits
{
    static uint32_t Hash(const int32_t& key) { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
    static bool Equal(const int32_t& a, const int32_t& b) { return a == b; }
    static constexpr int kStartShift = 2;
};

RuntimeStatic<AssetReferenceStorage> g_AssetReferenceStorage(kMemAssetReference, "Managers", "AssetReferenceStorage");
}

struct AssetReferenceStorage::Table
{
    OpenAddressingTable<int32_t, uint32_t, ResourceManagerDetail::IDTraits> counts{kMemAssetReference};
};

AssetReferenceStorage::AssetReferenceStorage() : m_Table(KELVO_NEW(Table, kMemAssetReference)())
{
    RegisterUnusedAssetRootsCallback(&AssetReferenceStorage::MarkRoots, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    UnregisterUnusedAssetRootsCallback(&AssetReferenceStorage::MarkRoots, this);
    KELVO_DELETE(m_Table, kMemAssetReference);
}

void AssetReferenceStorage::Retain(int32_t instanceID)
{
    const std::pair<decltype(m_Table->counts)::Bucket*, bool> r = m_Table->counts.insert(instanceID, 1);
    if (!r.second)
        ++r.first->value;
}

void AssetReferenceStorage::Release(int32_t instanceID)
{
    auto* bucket = m_Table->counts.find(instanceID);
    if (bucket == nullptr)
        return;
    if (--bucket->value == 0)
        m_Table->counts.erase(bucket);
}

uint32_t AssetReferenceStorage::GetCount(int32_t instanceID) const
{
    const auto* bucket = m_Table->counts.find(instanceID);
    return bucket != nullptr ? bucket->value : 0;
}

size_t AssetReferenceStorage::GetEntryCount() const
{
    return m_Table->counts.size();
}

void AssetReferenceStorage::MarkRoots(const void* self, UnusedAssetRootMarker& marker)
{
    // The table skips its empty and deleted buckets.
    const AssetReferenceStorage* storage = static_cast<const AssetReferenceStorage*>(self);
    storage->m_Table->counts.for_each([&](const auto& bucket) { marker.MarkReachable(bucket.key); });
}

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return ResourceManagerDetail::g_AssetReferenceStorage.Get();
}
