#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundleManifest.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace AssetBundleManifestTestsDetail
{
// What tools/fixtures/make_asset_bundle_manifests.py writes into manifest_le.bin.
struct ExpectedInfo
{
    int32_t index;
    uint8_t hash[16];
    std::vector<int32_t> dependencies;
};
const std::vector<std::pair<int32_t, std::string>> kNames = {{0, "base"}, {2, "levels/first-level"}, {1, "characters"}};
const std::vector<int32_t> kVariants = {2, 0, 2};
const std::vector<ExpectedInfo> kInfos = {
    {1, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, {0, 0}},
    {0, {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}, {}},
    {2, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}, {1, 0, 1}},
};

dynamic_array<uint8_t> ReadFixture(const char* name)
{
    const std::string path = KelvoTesting::SourceTreePath("Modules/AssetBundle/Tests/fixtures") + "/" + name;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        ADD_FAILURE() << "missing fixture " << path;
        return bytes;
    }
    uint8_t chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

// Stored manifest data without the variant set, as data of another build might be.
struct StoredWithoutVariants
{
    core::string name{"Partial", kMemTempAlloc};
    AssetBundleManifest::NameMap names{kMemTempAlloc};
    AssetBundleManifest::InfoMap infos{kMemTempAlloc};

    static const char* GetTypeString() { return "AssetBundleManifest"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.TransferWithTypeString(names, "AssetBundleNames", "map");
        transfer.TransferWithTypeString(infos, "AssetBundleInfos", "map");
    }
};

class AssetBundleManifestTests : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
    void TearDown() override
    {
        for (AssetBundleManifest* manifest : m_Made)
            Object::DestroyAndFree(manifest);
    }

    AssetBundleManifest& Make()
    {
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &AssetBundleManifest::GetTypeStatic(), 0,
            kMemBaseObject, kCreationModeDefault);
        EXPECT_NE(nullptr, object);
        m_Made.push_back(static_cast<AssetBundleManifest*>(object));
        return *m_Made.back();
    }

    // The manifest of the fixture, built in memory.
    AssetBundleManifest& MakeFixtureManifest()
    {
        AssetBundleManifest& manifest = Make();
        manifest.SetName("Bundles");
        for (const auto& [index, name] : kNames)
        {
            RefCountedString text;
            text.SetCString(name.c_str(), kMemString);
            manifest.GetBundleNames().push_back(std::make_pair(index, text));
        }
        for (int32_t index : kVariants)
            manifest.GetBundlesWithVariant().push_back(index);
        for (const ExpectedInfo& expected : kInfos)
        {
            std::pair<int32_t, AssetBundleInfo> entry(expected.index, AssetBundleInfo());
            std::memcpy(entry.second.hash.hashData.bytes, expected.hash, 16);
            for (int32_t dependency : expected.dependencies)
                entry.second.dependencies.push_back(dependency);
            manifest.GetBundleInfos().push_back(entry);
        }
        return manifest;
    }

    static void ExpectFixtureContents(AssetBundleManifest& manifest)
    {
        EXPECT_STREQ("Bundles", manifest.GetName());
        ASSERT_EQ(kNames.size(), manifest.GetBundleNames().size());
        for (size_t i = 0; i < kNames.size(); ++i)
        {
            EXPECT_EQ(kNames[i].first, manifest.GetBundleNames()[i].first) << i;
            EXPECT_EQ(kNames[i].second, manifest.GetBundleNames()[i].second.c_str()) << i;
        }
        const AssetBundleManifest::IndexSet& variants = manifest.GetBundlesWithVariant();
        EXPECT_EQ(kVariants, std::vector<int32_t>(variants.begin(), variants.end()));
        ASSERT_EQ(kInfos.size(), manifest.GetBundleInfos().size());
        for (size_t i = 0; i < kInfos.size(); ++i)
        {
            SCOPED_TRACE(i);
            const std::pair<int32_t, AssetBundleInfo>& entry = manifest.GetBundleInfos()[i];
            EXPECT_EQ(kInfos[i].index, entry.first);
            EXPECT_EQ(0, std::memcmp(kInfos[i].hash, entry.second.hash.hashData.bytes, 16));
            EXPECT_EQ(kInfos[i].dependencies,
                std::vector<int32_t>(entry.second.dependencies.begin(), entry.second.dependencies.end()));
        }
    }

private:
    std::vector<AssetBundleManifest*> m_Made;
};

TEST_F(AssetBundleManifestTests, TypeRecordAndFactory)
{
    const RTTI* type = GetRuntimeTypeRegistry().FindTypeByPersistentClassId(kClassIDAssetBundleManifest);
    ASSERT_EQ(&AssetBundleManifest::GetTypeStatic(), type);
    EXPECT_EQ(290, kClassIDAssetBundleManifest);
    EXPECT_STREQ("AssetBundleManifest", type->className);
    EXPECT_STREQ("AssetBundle", type->module);
    EXPECT_EQ(&NamedObject::GetTypeStatic(), type->base);

    AssetBundleManifest& manifest = Make();
    EXPECT_EQ(61u, manifest.GetHideFlags());
    EXPECT_TRUE(manifest.GetBundleInfos().empty());
    EXPECT_TRUE(manifest.GetBundleNames().empty());
    EXPECT_TRUE(manifest.GetBundlesWithVariant().empty());
}

TEST_F(AssetBundleManifestTests, TypeTreeNodes)
{
    AssetBundleManifest& manifest = Make();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(manifest, tree, kNoTransferFlags);

    const struct
    {
        int level;
        const char* type;
        const char* name;
        int32_t byteSize;
    } expected[] = {
        {0, "AssetBundleManifest", "Base", -1},
        {1, "string", "m_Name", -1},
        {2, "Array", "Array", -1},
        {3, "int", "size", 4},
        {3, "char", "data", 1},
        {1, "map", "AssetBundleNames", -1},
        {2, "Array", "Array", -1},
        {3, "int", "size", 4},
        {3, "pair", "data", -1},
        {4, "int", "first", 4},
        {4, "string", "second", -1},
        {5, "Array", "Array", -1},
        {6, "int", "size", 4},
        {6, "char", "data", 1},
        {1, "set", "AssetBundlesWithVariant", -1},
        {2, "Array", "Array", -1},
        {3, "int", "size", 4},
        {3, "int", "data", 4},
        {1, "map", "AssetBundleInfos", -1},
        {2, "Array", "Array", -1},
        {3, "int", "size", 4},
        {3, "pair", "data", -1},
        {4, "int", "first", 4},
        {4, "AssetBundleInfo", "second", -1},
        {5, "Hash128", "AssetBundleHash", 16},
        // bytes[0] to bytes[15] follow: checked below.
    };
    const size_t listed = sizeof(expected) / sizeof(expected[0]);
    ASSERT_EQ(listed + 16 + 4, tree.GetNodeCount());
    for (size_t i = 0; i < listed; ++i)
    {
        SCOPED_TRACE(i);
        const TypeTreeIterator node(&tree, i);
        EXPECT_EQ(expected[i].level, node.GetNode().m_Level);
        EXPECT_STREQ(expected[i].type, node.Type());
        EXPECT_STREQ(expected[i].name, node.Name());
        EXPECT_EQ(expected[i].byteSize, node.GetNode().m_ByteSize);
    }
    for (size_t b = 0; b < 16; ++b)
    {
        const TypeTreeIterator node(&tree, listed + b);
        EXPECT_EQ(6, node.GetNode().m_Level);
        EXPECT_STREQ("UInt8", node.Type());
        EXPECT_EQ("bytes[" + std::to_string(b) + "]", node.Name());
    }
    const struct
    {
        int level;
        const char* type;
        const char* name;
    } dependencies[] = {
        {5, "set", "AssetBundleDependencies"},
        {6, "Array", "Array"},
        {7, "int", "size"},
        {7, "int", "data"},
    };
    for (size_t i = 0; i < 4; ++i)
    {
        const TypeTreeIterator node(&tree, listed + 16 + i);
        EXPECT_EQ(dependencies[i].level, node.GetNode().m_Level) << i;
        EXPECT_STREQ(dependencies[i].type, node.Type());
        EXPECT_STREQ(dependencies[i].name, node.Name());
    }
}

TEST_F(AssetBundleManifestTests, EmptyManifestWritesThreeZeroCountsAfterTheName)
{
    AssetBundleManifest& manifest = Make();
    manifest.SetName("Empty");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(manifest, bytes, kNoTransferFlags));
    const dynamic_array<uint8_t> expected = ReadFixture("empty_manifest.bin");
    EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(AssetBundleManifestTests, BinaryFormMatchesTheIndependentLayout)
{
    AssetBundleManifest& manifest = MakeFixtureManifest();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(manifest, bytes, kNoTransferFlags));
    const dynamic_array<uint8_t> expected = ReadFixture("manifest_le.bin");
    EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(AssetBundleManifestTests, ReadingKeepsFileOrderAndDuplicatesInEitherByteOrder)
{
    const struct
    {
        const char* fixture;
        TransferFlags flags;
    } cases[] = {
        {"manifest_le.bin", kNoTransferFlags},
        {"manifest_be.bin", kSwapEndianess},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        const dynamic_array<uint8_t> bytes = ReadFixture(c.fixture);

        AssetBundleManifest& fast = Make();
        ASSERT_TRUE(ReadObjectFromBuffer(fast, bytes, c.flags));
        ExpectFixtureContents(fast);

        // The reader through a stored tree: the same tree, but every value taken from its
        // computed place (and swapped when the file's byte order differs).
        AssetBundleManifest& safe = Make();
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(safe, tree, kNoTransferFlags);
        ASSERT_TRUE(SafeReadObjectFromBuffer(safe, tree, bytes, c.flags));
        ExpectFixtureContents(safe);
    }
}

TEST_F(AssetBundleManifestTests, ReadingReplacesEveryCollection)
{
    AssetBundleManifest& manifest = MakeFixtureManifest();
    manifest.GetBundlesWithVariant().push_back(7);
    manifest.GetBundleInfos().push_back(std::make_pair(9, AssetBundleInfo()));
    ASSERT_TRUE(ReadObjectFromBuffer(manifest, ReadFixture("empty_manifest.bin"), kNoTransferFlags));
    EXPECT_STREQ("Empty", manifest.GetName());
    EXPECT_TRUE(manifest.GetBundleNames().empty());
    EXPECT_TRUE(manifest.GetBundlesWithVariant().empty());
    EXPECT_TRUE(manifest.GetBundleInfos().empty());
}

TEST_F(AssetBundleManifestTests, DamagedCountIsRefusedAndLeavesTheRestAlone)
{
    // A variant count far beyond the stream: the read fails instead of allocating it.
    dynamic_array<uint8_t> bytes = ReadFixture("empty_manifest.bin");
    ASSERT_EQ(24u, bytes.size());
    const int32_t huge = 0x10000000;
    std::memcpy(bytes.data() + 16, &huge, 4);
    AssetBundleManifest& manifest = MakeFixtureManifest();
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromBuffer(manifest, bytes, kNoTransferFlags));
    EXPECT_EQ(1, log.CountContaining("Error while reading serialized data."));
    const AssetBundleManifest::IndexSet& variants = manifest.GetBundlesWithVariant();
    EXPECT_EQ(kVariants, std::vector<int32_t>(variants.begin(), variants.end()));
}

TEST_F(AssetBundleManifestTests, AFieldMissingFromTheStoredTreeLeavesItsCollectionAsItWas)
{
    StoredWithoutVariants stored;
    RefCountedString text;
    text.SetCString("only", kMemString);
    stored.names.push_back(std::make_pair(5, text));
    TypeTree tree;
    BuildTypeTree(stored, tree);
    const dynamic_array<uint8_t> bytes = WriteToBuffer(stored);

    AssetBundleManifest& manifest = MakeFixtureManifest();
    ASSERT_TRUE(SafeReadObjectFromBuffer(manifest, tree, bytes));
    EXPECT_STREQ("Partial", manifest.GetName());
    ASSERT_EQ(1u, manifest.GetBundleNames().size());
    EXPECT_EQ(5, manifest.GetBundleNames()[0].first);
    EXPECT_STREQ("only", manifest.GetBundleNames()[0].second.c_str());
    EXPECT_TRUE(manifest.GetBundleInfos().empty());
    const AssetBundleManifest::IndexSet& variants = manifest.GetBundlesWithVariant();
    EXPECT_EQ(kVariants, std::vector<int32_t>(variants.begin(), variants.end()));
}
}
