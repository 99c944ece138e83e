#include "Runtime/Misc/PreloadData.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "serialize/PersistentManager.h"

namespace PreloadDataDetail
{
struct LoadOrderEntry
{
    int32_t instanceID;
    int32_t serializedFileIndex;
    int64_t localIdentifierInFile;
    int32_t scriptKey; // -1 for a MonoScript: scripts sort first
};

bool LoadOrderLess(const LoadOrderEntry& a, const LoadOrderEntry& b)
{
    if (a.scriptKey != b.scriptKey)
        return a.scriptKey < b.scriptKey;
    if (a.serializedFileIndex != b.serializedFileIndex)
        return a.serializedFileIndex < b.serializedFileIndex;
    return a.localIdentifierInFile < b.localIdentifierInFile;
}
}

PreloadData::PreloadData(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray), m_Dependencies(kMemDynamicArray), m_ExplicitDataLayout(false)
{
}

PreloadData::~PreloadData() = default;

void PreloadData::InitializeClass()
{
    SetPreloadDataAssetListFunction(&GetPreloadDataAssets);
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
}

KELVO_IMPLEMENT_ENGINE_CLASS(PreloadData, kClassIDPreloadData, "Core");

void GetPreloadDataAssets(Object& preloadData, dynamic_array<int32_t>& outInstanceIDs)
{
    outInstanceIDs.clear();
    const PreloadData* data = dynamic_kelvo_cast<PreloadData>(&preloadData);
    if (data == nullptr)
        return;
    outInstanceIDs.resize(data->m_Assets.size());
    for (size_t i = 0; i < data->m_Assets.size(); ++i)
        outInstanceIDs[i] = data->m_Assets[i].GetInstanceID();
}

void SortInstanceIDsByLoadOrder(dynamic_array<int32_t>& instanceIDs, bool onlyScripts)
{
    if (instanceIDs.empty())
        return;
    PersistentManager* manager = GetPersistentManagerPtr();
    const RTTI& scriptType = GetEngineClassType(kClassIDMonoScript);
    dynamic_array<PreloadDataDetail::LoadOrderEntry> entries(kMemTempAlloc);
    entries.reserve(instanceIDs.size());
    for (int32_t id : instanceIDs)
    {
        SerializedObjectPlace place;
        if (manager != nullptr)
            manager->GetSerializedObjectPlace(id, place);
        const bool isScript = place.type != nullptr && place.type->IsDerivedFrom(scriptType);
        if (onlyScripts && !isScript)
            continue;
        entries.push_back(PreloadDataDetail::LoadOrderEntry{id, place.serializedFileIndex, place.localIdentifierInFile, isScript ? -1 : 0});
    }
    std::sort(entries.begin(), entries.end(), &PreloadDataDetail::LoadOrderLess);
    instanceIDs.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        instanceIDs[i] = entries[i].instanceID;
}
