#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace TagManagerTestsDetail
{
// The stored form as other data writes it (version 2).
struct StoredTags
{
    dynamic_array<core::string> tags;
    dynamic_array<core::string> layers;
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
};

// Version 1: one string field per layer.
struct StoredTagsV1
{
    dynamic_array<core::string> tags;
    core::string layers[32];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (int i = 0; i < 32; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name);
        }
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
};

dynamic_array<core::string> Strings(std::initializer_list<const char*> texts)
{
    dynamic_array<core::string> out;
    for (const char* t : texts)
        out.push_back(core::string(t));
    return out;
}

SortingLayerEntry Entry(const char* name, uint32_t id)
{
    SortingLayerEntry e;
    e.name = name;
    e.uniqueID = id;
    return e;
}

class TagManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        m_Manager = NewManager();
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        for (TagManager* m : m_Managers)
            Object::DestroyAndFree(m);
    }

    TagManager* NewManager()
    {
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &TagManager::GetTypeStatic(), 0, kMemBaseObject,
            kCreationModeDefault);
        TagManager* manager = dynamic_kelvo_cast<TagManager>(object);
        if (manager != nullptr)
        {
            manager->ResetToDefaults();
            m_Managers.push_back(manager);
        }
        return manager;
    }

    // Reads data through the fast reader (same layout as the running class).
    bool Read(StoredTags& data, TagManager& target)
    {
        dynamic_array<uint8_t> bytes = WriteToBuffer(data);
        return ReadObjectFromBuffer(target, bytes, kNoTransferFlags);
    }
    // Reads data of another layout through its type tree.
    template<class Data>
    bool SafeRead(Data& data, TagManager& target)
    {
        return SafeReadObjectFromValue(data, target);
    }
    StoredTags Written(TagManager& source, TransferFlags flags = kNoTransferFlags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(WriteObjectToBuffer(source, bytes, flags));
        StoredTags out;
        EXPECT_TRUE(ReadFromBuffer(out, bytes));
        return out;
    }
    static StoredTags DefaultData()
    {
        StoredTags data;
        data.layers.resize(32);
        data.m_SortingLayers.push_back(Entry("Default", 0));
        return data;
    }

    TagManager* m_Manager = nullptr;
    std::vector<TagManager*> m_Managers;
};

TEST_F(TagManagerTests, BuiltInTagsAndLayers)
{
    const struct
    {
        uint32_t id;
        const char* name;
    } tags[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {6, "Player"},
        {7, "GameController"}};
    for (const auto& t : tags)
    {
        const core::string* name = m_Manager->FindTagName(t.id);
        ASSERT_NE(nullptr, name) << t.id;
        EXPECT_STREQ(t.name, name->c_str());
        uint32_t id = 99;
        EXPECT_TRUE(m_Manager->FindTagID(core::string(t.name), id));
        EXPECT_EQ(t.id, id);
    }
    EXPECT_EQ(nullptr, m_Manager->FindTagName(4));
    const char* const layers[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_STREQ(layers[i] != nullptr ? layers[i] : "", m_Manager->LayerNameAt(i).c_str()) << i;
    EXPECT_EQ(4, m_Manager->LayerIndexOfName(core::string("Water")));
    EXPECT_EQ(2, m_Manager->LayerIndexOfName(core::string("Ignore Raycast")));
    EXPECT_EQ(-1, m_Manager->LayerIndexOfName(core::string("")));
    EXPECT_EQ(-1, m_Manager->LayerIndexOfName(core::string("water")));
    ASSERT_EQ(1u, m_Manager->GetSortingLayers().size());
    EXPECT_STREQ("Default", m_Manager->GetSortingLayers()[0].name.c_str());
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayerIndex());
    EXPECT_TRUE(m_Manager->HasClassFlag12());
    EXPECT_TRUE(TagManager::GetTypeStatic().isSealed);
}

TEST_F(TagManagerTests, LayerNameOutOfBoundsLogs)
{
    LogCapture log;
    EXPECT_STREQ("", m_Manager->LayerNameAt(31).c_str());
    EXPECT_FALSE(log.Contains("Layer index out of bounds"));
    for (uint32_t index : {32u, 33u, 1000u, 0xFFFFFFFFu})
        EXPECT_STREQ("", m_Manager->LayerNameAt(index).c_str()) << index;
    EXPECT_EQ(4, log.CountContaining("Layer index out of bounds"));
}

TEST_F(TagManagerTests, SortingLayerValuesAroundDefault)
{
    dynamic_array<SortingLayerEntry> layers;
    layers.push_back(Entry("A", 7));
    layers.push_back(Entry("Default", 0));
    layers.push_back(Entry("B", 9));
    m_Manager->SetSortingLayers(layers);
    EXPECT_EQ(1, m_Manager->GetDefaultSortingLayerIndex());
    struct Case
    {
        uint32_t id;
        int32_t value;
    };
    const Case values[] = {{7, -1}, {0, 0}, {9, 1}, {42, 0}};
    for (const Case& c : values)
        EXPECT_EQ(c.value, m_Manager->SortingLayerValueOfId(c.id)) << c.id;
    const Case ids[] = {{7, -1}, {0, 0}, {9, 1}, {0, 2}, {0, -2}, {0, INT32_MIN}, {0, INT32_MAX}};
    for (const Case& c : ids)
        EXPECT_EQ(c.id, m_Manager->SortingLayerIdAtValue(c.value)) << c.value;
    EXPECT_EQ(9u, m_Manager->SortingLayerIdOfName(core::string("B")));
    EXPECT_EQ(0u, m_Manager->SortingLayerIdOfName(core::string("")));
    EXPECT_EQ(0u, m_Manager->SortingLayerIdOfName(core::string("C")));
    EXPECT_TRUE(m_Manager->HasSortingLayerId(0));
    EXPECT_TRUE(m_Manager->HasSortingLayerId(9));
    EXPECT_FALSE(m_Manager->HasSortingLayerId(42));
}

TEST_F(TagManagerTests, DataTagPlayerKeepsTheBuiltInName)
{
    StoredTags data = DefaultData();
    data.tags = Strings({"Player", "Pitcher", "Batter"});
    LogCapture log;
    ASSERT_TRUE(Read(data, *m_Manager));
    EXPECT_STREQ("Player", m_Manager->FindTagName(20000)->c_str());
    EXPECT_STREQ("Pitcher", m_Manager->FindTagName(20001)->c_str());
    EXPECT_STREQ("Batter", m_Manager->FindTagName(20002)->c_str());
    uint32_t id = 0;
    ASSERT_TRUE(m_Manager->FindTagID(core::string("Player"), id));
    EXPECT_EQ(6u, id);
    ASSERT_TRUE(m_Manager->FindTagID(core::string("Batter"), id));
    EXPECT_EQ(20002u, id);
    EXPECT_EQ(1, log.CountContaining("Default GameObject Tag for name: Player already registered"));
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_F(TagManagerTests, DuplicateTagIdLogsAndKeepsTheFirst)
{
    LogCapture log;
    m_Manager->RegisterTag(6, core::string("Umpire"));
    EXPECT_TRUE(log.Contains("Default GameObject Tag: Umpire already registered"));
    EXPECT_STREQ("Player", m_Manager->FindTagName(6)->c_str());
    // The name itself was new, so it now points at id 6.
    uint32_t id = 0;
    ASSERT_TRUE(m_Manager->FindTagID(core::string("Umpire"), id));
    EXPECT_EQ(6u, id);
    // An empty name for a taken id logs nothing for the id.
    m_Manager->RegisterTag(1, core::string(""));
    EXPECT_FALSE(log.Contains("Default GameObject Tag:  already registered"));
}

TEST_F(TagManagerTests, UserLayersFromData)
{
    StoredTags data = DefaultData();
    data.layers[3] = "Three";
    data.layers[4] = "Lava";
    data.layers[8] = "Field";
    data.layers[10] = "Field";
    data.layers[31] = "Last";
    LogCapture log;
    ASSERT_TRUE(Read(data, *m_Manager));
    EXPECT_STREQ("", m_Manager->LayerNameAt(3).c_str());
    EXPECT_STREQ("Water", m_Manager->LayerNameAt(4).c_str());
    EXPECT_STREQ("Field", m_Manager->LayerNameAt(8).c_str());
    EXPECT_STREQ("Field", m_Manager->LayerNameAt(10).c_str());
    EXPECT_STREQ("Last", m_Manager->LayerNameAt(31).c_str());
    EXPECT_EQ(8, m_Manager->LayerIndexOfName(core::string("Field")));
    EXPECT_EQ(31, m_Manager->LayerIndexOfName(core::string("Last")));
    EXPECT_EQ(-1, m_Manager->LayerIndexOfName(core::string("Three")));
    EXPECT_EQ(1, log.CountContaining("Default GameObject BitMask: Field already registered"));
    // The first user layer registered without a name answers for "".
    EXPECT_EQ(9, m_Manager->LayerIndexOfName(core::string("")));
}

TEST_F(TagManagerTests, StoredLayerCountsOtherThan32)
{
    struct Case
    {
        size_t count;
        int32_t lastNamed;
    };
    const Case cases[] = {{0, -1}, {9, 8}, {10, 9}, {32, 31}, {40, 31}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        StoredTags data = DefaultData();
        data.layers.resize(c.count);
        for (size_t i = 8; i < c.count; ++i)
            data.layers[i] = ("L" + std::to_string(i)).c_str();
        TagManager& target = *NewManager();
        ASSERT_TRUE(Read(data, target));
        int32_t lastNamed = -1;
        for (uint32_t i = 8; i < 32; ++i)
        {
            if (!target.LayerNameAt(i).empty())
                lastNamed = static_cast<int32_t>(i);
        }
        EXPECT_EQ(c.lastNamed, lastNamed);
        EXPECT_STREQ("UI", target.LayerNameAt(5).c_str());
    }
}

TEST_F(TagManagerTests, MissingDefaultSortingLayerIsInsertedAtTheFront)
{
    StoredTags data = DefaultData();
    data.m_SortingLayers.clear();
    data.m_SortingLayers.push_back(Entry("Background", 5));
    data.m_SortingLayers.push_back(Entry("Foreground", 6));
    ASSERT_TRUE(Read(data, *m_Manager));
    ASSERT_EQ(3u, m_Manager->GetSortingLayers().size());
    EXPECT_STREQ("Default", m_Manager->GetSortingLayers()[0].name.c_str());
    EXPECT_EQ(0u, m_Manager->GetSortingLayers()[0].uniqueID);
    EXPECT_EQ(1, m_Manager->SortingLayerValueOfId(5));
    EXPECT_EQ(2, m_Manager->SortingLayerValueOfId(6));
    // An empty stored list still leaves "Default".
    data.m_SortingLayers.clear();
    ASSERT_TRUE(Read(data, *m_Manager));
    ASSERT_EQ(1u, m_Manager->GetSortingLayers().size());
}

TEST_F(TagManagerTests, DefaultSortingLayerIndexIsTheFirstEntryOfIdZero)
{
    StoredTags data = DefaultData();
    data.m_SortingLayers.clear();
    data.m_SortingLayers.push_back(Entry("Sky", 3));
    data.m_SortingLayers.push_back(Entry("Ground", 4));
    data.m_SortingLayers.push_back(Entry("Default", 0));
    data.m_SortingLayers.push_back(Entry("Also zero", 0));
    ASSERT_TRUE(Read(data, *m_Manager));
    EXPECT_EQ(2, m_Manager->GetDefaultSortingLayerIndex());
    EXPECT_EQ(-2, m_Manager->SortingLayerValueOfId(3));
    EXPECT_EQ(3u, m_Manager->SortingLayerIdAtValue(-2));
}

TEST_F(TagManagerTests, EveryReadStartsFromTheBuiltIns)
{
    StoredTags data = DefaultData();
    data.tags = Strings({"Ball"});
    data.layers[8] = "Field";
    ASSERT_TRUE(Read(data, *m_Manager));
    StoredTags other = DefaultData();
    other.tags = Strings({"Glove"});
    LogCapture log;
    ASSERT_TRUE(Read(other, *m_Manager));
    EXPECT_STREQ("Glove", m_Manager->FindTagName(20000)->c_str());
    uint32_t id = 0;
    EXPECT_FALSE(m_Manager->FindTagID(core::string("Ball"), id));
    EXPECT_STREQ("", m_Manager->LayerNameAt(8).c_str());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TagManagerTests, VersionOneLayerFields)
{
    StoredTagsV1 data;
    data.tags = Strings({"Runner"});
    data.layers[4] = "Lava";
    data.layers[8] = "Pitch";
    data.layers[20] = "Stands";
    data.m_SortingLayers.push_back(Entry("Back", 2));
    ASSERT_TRUE(SafeRead(data, *m_Manager));
    EXPECT_STREQ("Water", m_Manager->LayerNameAt(4).c_str());
    EXPECT_STREQ("Pitch", m_Manager->LayerNameAt(8).c_str());
    EXPECT_STREQ("Stands", m_Manager->LayerNameAt(20).c_str());
    EXPECT_EQ(20, m_Manager->LayerIndexOfName(core::string("Stands")));
    EXPECT_STREQ("Runner", m_Manager->FindTagName(20000)->c_str());
    EXPECT_EQ(1, m_Manager->SortingLayerValueOfId(2));
}

TEST_F(TagManagerTests, TolerantReadOfVersionTwoData)
{
    StoredTags data = DefaultData();
    data.tags = Strings({"Coach"});
    data.layers[12] = "Dugout";
    ASSERT_TRUE(SafeRead(data, *m_Manager));
    EXPECT_STREQ("Coach", m_Manager->FindTagName(20000)->c_str());
    EXPECT_EQ(12, m_Manager->LayerIndexOfName(core::string("Dugout")));
}

TEST_F(TagManagerTests, WritesUserTagsInIdOrderAndAll32Layers)
{
    m_Manager->RegisterTag(20001, core::string("Second"));
    m_Manager->RegisterTag(20000, core::string("First"));
    m_Manager->RegisterTag(20002, core::string(""));
    m_Manager->RegisterTag(30000, core::string("Last kept"));
    m_Manager->RegisterTag(30001, core::string("Beyond"));
    m_Manager->RegisterTag(19999, core::string("Before"));
    m_Manager->RegisterLayer(9, core::string("Nine"));
    StoredTags written = Written(*m_Manager);
    ASSERT_EQ(4u, written.tags.size());
    EXPECT_STREQ("First", written.tags[0].c_str());
    EXPECT_STREQ("Second", written.tags[1].c_str());
    EXPECT_STREQ("", written.tags[2].c_str());
    EXPECT_STREQ("Last kept", written.tags[3].c_str());
    ASSERT_EQ(32u, written.layers.size());
    EXPECT_STREQ("Water", written.layers[4].c_str());
    EXPECT_STREQ("Nine", written.layers[9].c_str());
    ASSERT_EQ(1u, written.m_SortingLayers.size());
    // Files leave empty tag names out.
    StoredTags forFile = Written(*m_Manager, kReadWriteFromSerializedFile);
    ASSERT_EQ(3u, forFile.tags.size());
    EXPECT_STREQ("Last kept", forFile.tags[2].c_str());
}

TEST_F(TagManagerTests, RoundTrip)
{
    StoredTags data = DefaultData();
    data.tags = Strings({"Ball", "Bat"});
    data.layers[8] = "Field";
    data.layers[9] = "Crowd";
    data.m_SortingLayers.insert(data.m_SortingLayers.begin(), Entry("Far", 11));
    data.m_SortingLayers.push_back(Entry("Near", 12));
    ASSERT_TRUE(Read(data, *m_Manager));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*m_Manager, bytes, kNoTransferFlags));
    TagManager& copy = *NewManager();
    ASSERT_TRUE(ReadObjectFromBuffer(copy, bytes, kNoTransferFlags));
    EXPECT_STREQ("Bat", copy.FindTagName(20001)->c_str());
    EXPECT_EQ(9, copy.LayerIndexOfName(core::string("Crowd")));
    ASSERT_EQ(3u, copy.GetSortingLayers().size());
    EXPECT_EQ(-1, copy.SortingLayerValueOfId(11));
    EXPECT_EQ(1, copy.SortingLayerValueOfId(12));
}

TEST_F(TagManagerTests, StoredLayout)
{
    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("TagManager", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    const char* const fields[] = {"tags", "layers", "m_SortingLayers"};
    size_t i = 0;
    for (TypeTreeIterator f = root.Children(); !f.IsNull(); f = f.Next(), ++i)
    {
        ASSERT_LT(i, 3u);
        EXPECT_STREQ(fields[i], f.Name());
        EXPECT_STREQ("vector", f.Type());
    }
    EXPECT_EQ(3u, i);
    EXPECT_STREQ("string", root.FindByPath("tags.Array.data").Type());
    const TypeTreeIterator entry = root.FindByPath("m_SortingLayers.Array.data");
    EXPECT_STREQ("SortingLayerEntry", entry.Type());
    EXPECT_STREQ("string", entry.FindByPath("name").Type());
    EXPECT_STREQ("unsigned int", entry.FindByPath("uniqueID").Type());
    EXPECT_TRUE(entry.FindByPath("uniqueID").Next().IsNull());
}

TEST_F(TagManagerTests, DamagedDataLeavesTheBuiltIns)
{
    StoredTags data = DefaultData();
    data.tags = Strings({"Ball"});
    dynamic_array<uint8_t> bytes = WriteToBuffer(data);
    // A tag count far beyond the stream.
    const int32_t huge = 0x40000000;
    std::memcpy(bytes.data(), &huge, sizeof(huge));
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromBuffer(*m_Manager, bytes, kNoTransferFlags));
    EXPECT_EQ(nullptr, m_Manager->FindTagName(20000));
    EXPECT_STREQ("Water", m_Manager->LayerNameAt(4).c_str());
    ASSERT_FALSE(m_Manager->GetSortingLayers().empty());
    EXPECT_TRUE(m_Manager->HasSortingLayerId(0));
    EXPECT_EQ(0u, m_Manager->SortingLayerIdAtValue(0));
}

TEST_F(TagManagerTests, GetTagManagerReadsSlotTwo)
{
    Object* previous = GetManagerFromContext(kManagerTagManager);
    StoreManagerInContext(kManagerTagManager, m_Manager);
    EXPECT_EQ(m_Manager, GetTagManager());
    StoreManagerInContext(kManagerTagManager, nullptr);
    EXPECT_EQ(nullptr, GetTagManager());
    StoreManagerInContext(kManagerTagManager, previous);
}
}
