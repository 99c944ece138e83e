#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundleManifest.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/Tests/FuzzTestSupport.h"
#include "serialize/Tests/TransferTestSupport.h"

// Damaged manifests: both readers take seeded random mutations of a valid manifest without
// reading outside the data (the sanitizers watch) and leave a manifest that can be written
// again.
namespace AssetBundleManifestFuzzTestsDetail
{
std::vector<uint8_t> ReadFixtureBytes(const char* name)
{
    const std::string path = KelvoTesting::SourceTreePath("Modules/AssetBundle/Tests/fixtures") + "/" + name;
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

TEST(AssetBundleManifestFuzz, RandomMutationsNeverOverrun)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    const std::vector<uint8_t> original = ReadFixtureBytes("manifest_le.bin");
    ASSERT_FALSE(original.empty());
    Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &AssetBundleManifest::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, object);
    AssetBundleManifest& manifest = *static_cast<AssetBundleManifest*>(object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(manifest, tree, kNoTransferFlags);

    FuzzTestSupport::Mutator mutator(20261217u);
    FuzzTestSupport::QuietLog quiet;
    size_t accepted = 0;
    size_t refused = 0;
    for (int i = 0; i < 2000; ++i)
    {
        std::vector<uint8_t> mutated = original;
        mutator.Mutate(mutated);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(mutated.data(), mutated.data() + mutated.size());
        const TransferFlags flags = (i & 1) != 0 ? kSwapEndianess : kNoTransferFlags;
        const bool fast = ReadObjectFromBuffer(manifest, bytes, flags);
        const bool safe = SafeReadObjectFromBuffer(manifest, tree, bytes, flags);
        (fast ? accepted : refused) += 1;
        (safe ? accepted : refused) += 1;
        dynamic_array<uint8_t> written(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(manifest, written, kNoTransferFlags)) << i;
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
    Object::DestroyAndFree(object);
}
}
