#pragma once
// TagManager: the project-wide manager (slot 2 of the manager table) that names tags,
// the 32 layers and the sorting layers.
//
// Tags: built in are 0 "Untagged", 1 "Respawn", 2 "Finish", 3 "EditorOnly", 5 "MainCamera",
// 6 "Player", 7 "GameController"; tags from data get 20000, 20001, ... in stored order.
// Layers: 0-7 are built in (0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water",
// 5 "UI"), 8-31 are named by data. Data cannot rename built-in tags or layers: the first
// registration of a name or index wins and later ones are logged.
//
// Sorting layers are kept in draw order; "Default" (unique id 0) always exists. A layer's
// value is its position minus the position of "Default".
//
// Stored form (version 2): "tags" (vector of string: the names of tags 20000-30000),
// "layers" (vector of 32 strings), "m_SortingLayers" (vector of SortingLayerEntry).
// Version 1 data stored the layers as "Builtin Layer %d" (0-7) and "User Layer %d" (8-31).
//
// Main thread only.

#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 0;
    // Copied with the entry; neither stored nor read.
    uint8_t flag = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(TagManager, GlobalGameManager)
public:
    static constexpr uint32_t kLayerCount = 32;
    static constexpr uint32_t kFirstUserLayer = 8;
    static constexpr uint32_t kFirstUserTag = 20000;
    static constexpr uint32_t kLastStoredUserTag = 30000;

    TagManager(MemLabelId label, CreationMode mode);

    void ResetToDefaults() override;
    bool HasClassFlag12() const override { return true; }

    // Back to the built-in tags and layers and the single "Default" sorting layer.
    void ResetToBuiltins();
    void RegisterTag(uint32_t id, const core::string& name);
    void RegisterLayer(uint32_t index, const core::string& name);

    // "" for unnamed layers; indices 32 and above log "Layer index out of bounds".
    core::string LayerNameAt(uint32_t index) const;
    // -1 when no layer was registered with that name.
    int32_t LayerIndexOfName(const core::string& name) const;

    // Tags: the name of an id (null when unregistered) and the id of a name.
    const core::string* FindTagName(uint32_t id) const;
    bool FindTagID(const core::string& name, uint32_t& outID) const;

    // Sorting layers. Unknown ids and names fall back to "Default" (id 0, value 0).
    uint32_t SortingLayerIdAtValue(int32_t value) const;
    int32_t SortingLayerValueOfId(uint32_t uniqueID) const;
    uint32_t SortingLayerIdOfName(const core::string& name) const;
    bool HasSortingLayerId(uint32_t uniqueID) const;
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    // Replaces the list, inserting "Default" at the front when it has no entry of id 0.
    void SetSortingLayers(const dynamic_array<SortingLayerEntry>& layers);
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

protected:
    ~TagManager() override;

private:
    template<class Key, class Value>
    using PermanentMap = std::map<Key, Value, std::less<Key>, LabelledStlAllocator<std::pair<const Key, Value>, kMemPermanentId>>;
    typedef PermanentMap<uint32_t, core::string> TagToNameMap;
    typedef PermanentMap<core::string, uint32_t> NameToIndexMap;

    template<class TransferFunction>
    void ReadFields(TransferFunction& transfer);
    template<class TransferFunction>
    void WriteFields(TransferFunction& transfer);
    void EnsureDefaultSortingLayer();

    TagToNameMap* m_TagToName;
    NameToIndexMap* m_NameToTag;
    NameToIndexMap* m_LayerNameToIndex;
    core::string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};

// Slot 2 of the manager table; null before the manager exists.
TagManager* GetTagManager();
