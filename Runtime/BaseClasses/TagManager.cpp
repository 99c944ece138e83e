#include "Runtime/BaseClasses/TagManager.h"
#include "serialize/TransferBase.h"

#include <cstdio>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace TagManagerDetail
{
core::string Permanent(const core::string& text)
{
    return core::string(text.c_str(), text.size(), kMemPermanent);
}
}

TagManager::TagManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), m_TagToName(KELVO_NEW(TagToNameMap, kMemResource)()),
      m_NameToTag(KELVO_NEW(NameToIndexMap, kMemResource)()), m_LayerNameToIndex(KELVO_NEW(NameToIndexMap, kMemResource)()),
      m_SortingLayers(kMemDynamicArray), m_DefaultSortingLayerIndex(0)
{
    ResetToBuiltins();
}

TagManager::~TagManager()
{
    KELVO_DELETE(m_TagToName, kMemResource);
    KELVO_DELETE(m_NameToTag, kMemResource);
    KELVO_DELETE(m_LayerNameToIndex, kMemResource);
}

void TagManager::ResetToDefaults()
{
    Super::ResetToDefaults();
    ResetToBuiltins();
}

void TagManager::ResetToBuiltins()
{
    m_TagToName->clear();
    m_NameToTag->clear();
    m_LayerNameToIndex->clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    SortingLayerEntry& defaultLayer = m_SortingLayers.emplace_back();
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;

    RegisterTag(0, core::string("Untagged"));
    RegisterTag(1, core::string("Respawn"));
    RegisterTag(2, core::string("Finish"));
    RegisterTag(3, core::string("EditorOnly"));
    RegisterTag(5, core::string("MainCamera"));
    RegisterTag(7, core::string("GameController"));
    RegisterTag(6, core::string("Player"));

    RegisterLayer(0, core::string("Default"));
    RegisterLayer(1, core::string("TransparentFX"));
    RegisterLayer(2, core::string("Ignore Raycast"));
    RegisterLayer(4, core::string("Water"));
    RegisterLayer(5, core::string("UI"));
}

void TagManager::RegisterTag(uint32_t id, const core::string& name)
{
    if (!m_TagToName->emplace(id, TagManagerDetail::Permanent(name)).second && !name.empty())
    {
        core::string message = core::string("Default GameObject Tag: ") + name + " already registered";
        DebugStringToFile(message.c_str(), __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_NameToTag->emplace(TagManagerDetail::Permanent(name), id).second)
    {
        core::string message = core::string("Default GameObject Tag for name: ") + name + " already registered";
        DebugStringToFile(message.c_str(), __LINE__, kLogModeLog, GetInstanceID());
    }
}

void TagManager::RegisterLayer(uint32_t index, const core::string& name)
{
    if (index >= kLayerCount)
    {
        ErrorStringObject("Layer index out of bounds", GetInstanceID());
        return;
    }
    if (!m_LayerNameToIndex->emplace(TagManagerDetail::Permanent(name), index).second && !name.empty())
    {
        core::string message = core::string("Default GameObject BitMask: ") + name + " already registered";
        DebugStringToFile(message.c_str(), __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_LayerNames[index].empty())
    {
        core::string message = core::string("Default GameObject BitMask for name: ") + name + " already registered";
        DebugStringToFile(message.c_str(), __LINE__, kLogModeLog, GetInstanceID());
    }
    else
        m_LayerNames[index] = name;
}

core::string TagManager::LayerNameAt(uint32_t index) const
{
    if (index >= kLayerCount)
    {
        ErrorStringObject("Layer index out of bounds", GetInstanceID());
        return core::string();
    }
    return m_LayerNames[index];
}

int32_t TagManager::LayerIndexOfName(const core::string& name) const
{
    NameToIndexMap::const_iterator it = m_LayerNameToIndex->find(name);
    return it != m_LayerNameToIndex->end() ? static_cast<int32_t>(it->second) : -1;
}

const core::string* TagManager::FindTagName(uint32_t id) const
{
    TagToNameMap::const_iterator it = m_TagToName->find(id);
    return it != m_TagToName->end() ? &it->second : nullptr;
}

bool TagManager::FindTagID(const core::string& name, uint32_t& outID) const
{
    NameToIndexMap::const_iterator it = m_NameToTag->find(name);
    if (it == m_NameToTag->end())
        return false;
    outID = it->second;
    return true;
}

uint32_t TagManager::SortingLayerIdAtValue(int32_t value) const
{
    const int64_t position = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= static_cast<int64_t>(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[static_cast<size_t>(position)].uniqueID;
}

int32_t TagManager::SortingLayerValueOfId(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

uint32_t TagManager::SortingLayerIdOfName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.name == name)
            return entry.uniqueID;
    }
    return 0;
}

bool TagManager::HasSortingLayerId(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return true;
    }
    return false;
}

void TagManager::SetSortingLayers(const dynamic_array<SortingLayerEntry>& layers)
{
    m_SortingLayers = layers;
    EnsureDefaultSortingLayer();
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int32_t>(i);
            return;
        }
    }
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

// ---------------------------------------------------------------------------------------
// Serialization

template<class TransferFunction>
void TagManager::ReadFields(TransferFunction& transfer)
{
    ResetToBuiltins();

    dynamic_array<core::string> tags(kMemTempAlloc);
    transfer.Transfer(tags, "tags");
    if (TransferDidRead(transfer))
    {
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterTag(kFirstUserTag + static_cast<uint32_t>(i), tags[i]);
    }

    if (transfer.IsVersionSmallerOrEqual(1))
    {
        for (uint32_t i = 0; i < kLayerCount; ++i)
        {
            char fieldName[32];
            std::snprintf(fieldName, sizeof(fieldName), i < kFirstUserLayer ? "Builtin Layer %u" : "User Layer %u", i);
            core::string name(m_LayerNames[i], kMemTempAlloc);
            transfer.Transfer(name, fieldName);
            if (i >= kFirstUserLayer && TransferDidRead(transfer))
                RegisterLayer(i, name);
        }
    }
    else
    {
        dynamic_array<core::string> layers(kMemTempAlloc);
        layers.assign(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers");
        if (TransferDidRead(transfer))
        {
            // Built-in layers keep their names; stored lists longer than 32 are cut.
            const size_t count = layers.size() < kLayerCount ? layers.size() : kLayerCount;
            for (size_t i = kFirstUserLayer; i < count; ++i)
                RegisterLayer(static_cast<uint32_t>(i), layers[i]);
        }
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    EnsureDefaultSortingLayer();
}

template<class TransferFunction>
void TagManager::WriteFields(TransferFunction& transfer)
{
    dynamic_array<core::string> tags(kMemTempAlloc);
    const bool skipEmpty = transfer.HasFlag(kReadWriteFromSerializedFile);
    for (TagToNameMap::const_iterator it = m_TagToName->lower_bound(kFirstUserTag);
         it != m_TagToName->end() && it->first <= kLastStoredUserTag; ++it)
    {
        if (skipEmpty && it->second.empty())
            continue;
        tags.push_back(it->second);
    }
    transfer.Transfer(tags, "tags");

    dynamic_array<core::string> layers(kMemTempAlloc);
    layers.assign(m_LayerNames, m_LayerNames + kLayerCount);
    transfer.Transfer(layers, "layers");

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Names only: no object references to visit.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else if constexpr (TransferFunction::IsReading())
        ReadFields(transfer);
    else
        WriteFields(transfer);
}

KELVO_IMPLEMENT_ENGINE_CLASS(TagManager, kClassIDTagManager, "Core");

TagManager* GetTagManager()
{
    return dynamic_kelvo_cast<TagManager>(GetManagerFromContext(kManagerTagManager));
}
