#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/TypeTreeTransfer.h"

namespace PreloadDataTestsDetail
{
using SettingsTests::ObjectHolder;

std::vector<int32_t> Ids(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}

dynamic_array<int32_t> IdArray(std::initializer_list<int32_t> ids)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    for (int32_t id : ids)
        out.push_back(id);
    return out;
}

void ExpectBytes(const dynamic_array<uint8_t>& expected, Object& object)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(object, written, kNoTransferFlags));
    ASSERT_EQ(expected.size(), written.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), written.data(), expected.size()));
}

TEST(PreloadDataTests, StoredFormsEqualTheIndependentLayout)
{
    ObjectHolder objects;
    PreloadData* empty = objects.Make<PreloadData>();
    // A count of 0 for the dependencies, and no alignment after the last byte.
    ExpectBytes(SettingsTests::ReadFixture("preload_data_empty.bin"), *empty);

    PreloadData* loaded = objects.Make<PreloadData>();
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("preload_data_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, values, kNoTransferFlags));
    EXPECT_STREQ("sharedassets0", loaded->GetName());
    ASSERT_EQ(3u, loaded->m_Assets.size());
    EXPECT_EQ(14, loaded->m_Assets[2].GetInstanceID());
    ASSERT_EQ(1u, loaded->m_Dependencies.size());
    EXPECT_STREQ("bundle-a", loaded->m_Dependencies[0].c_str());
    EXPECT_TRUE(loaded->m_ExplicitDataLayout);
    ExpectBytes(values, *loaded);

    TypeTree tree;
    GenerateTypeTree(*loaded, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("preload_data_tree.txt"), SettingsTests::TreeLines(tree));
    EXPECT_TRUE(loaded->HasClassFlag12());
}

TEST(PreloadDataTests, AssetListIsTheManagerTablesPreloadHook)
{
    ObjectHolder objects;
    PreloadData* data = objects.Make<PreloadData>();
    data->m_Assets.push_back(PPtr<Object>(8));
    data->m_Assets.push_back(PPtr<Object>(4));
    dynamic_array<int32_t> out = IdArray({99, 98, 97});
    GetPreloadDataAssets(*data, out);
    EXPECT_EQ((std::vector<int32_t>{8, 4}), Ids(out));

    PreloadDataAssetListFunction previous = SetPreloadDataAssetListFunction(nullptr);
    PreloadData::InitializeClass();
    EXPECT_EQ(&GetPreloadDataAssets, SetPreloadDataAssetListFunction(previous));
}

class LoadOrderTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        const RTTI* script = &GetEngineClassType(kClassIDMonoScript);
        const RTTI* texture = &GetEngineClassType(kClassIDTexture2D);
        m_Manager.AddFileObject(2, script, 3, 50);
        m_Manager.AddFileObject(4, texture, 1, 20);
        m_Manager.AddFileObject(6, texture, 1, 10);
        m_Manager.AddFileObject(8, texture, 0, 99);
        m_Manager.AddFileObject(10, script, 0, 7);
    }

    PersistentManagerDouble m_Manager;
};

TEST_F(LoadOrderTests, ScriptsFirstThenFileByFileInLocalIdentifierOrder)
{
    // 100 is not placed: no class, file 0, identifier 0.
    dynamic_array<int32_t> ids = IdArray({4, 2, 6, 100, 8, 10});
    SortInstanceIDsByLoadOrder(ids, false);
    EXPECT_EQ((std::vector<int32_t>{10, 2, 100, 8, 6, 4}), Ids(ids));

    dynamic_array<int32_t> scripts = IdArray({4, 2, 6, 10});
    SortInstanceIDsByLoadOrder(scripts, true);
    EXPECT_EQ((std::vector<int32_t>{10, 2}), Ids(scripts));
}

TEST_F(LoadOrderTests, OnlyScriptsOfAListWithoutScriptsLeavesItEmpty)
{
    dynamic_array<int32_t> ids = IdArray({4, 6, 8});
    SortInstanceIDsByLoadOrder(ids, true);
    EXPECT_TRUE(ids.empty());
}

TEST_F(LoadOrderTests, AnEmptyListAsksTheManagerNothing)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    SortInstanceIDsByLoadOrder(ids, false);
    SortInstanceIDsByLoadOrder(ids, true);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(m_Manager.GetPlaceRequests().empty());
}
}
