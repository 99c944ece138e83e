#include <gtest/gtest.h>

#include <vector>
#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Testing/LogCapture.h"
#include "occlusion/UmbraModule.h"

namespace UmbraModuleTestsDetail
{
std::vector<uint8_t> SmallTome(uint32_t portals)
{
    std::vector<OcclusionKit::ObjectRecord> objects = {{{0, 0, 0}, {1, 1, 1}, 7}, {{2, 2, 2}, {3, 3, 3}, 9}};
    return OcclusionKit::Tome::Write(objects, 3, std::vector<uint32_t>(portals, 4), true);
}
}

using namespace UmbraModuleTestsDetail;

TEST(UmbraModuleTests, TomesLoadFromTheKitsFormatOnly)
{
    UmbraModule module;
    LogCapture log;
    const uint8_t byte = 1;
    EXPECT_EQ(nullptr, module.LoadTome(nullptr, 16));
    EXPECT_EQ(nullptr, module.LoadTome(&byte, 0));
    EXPECT_TRUE(log.Messages().empty());

    std::vector<uint8_t> old = SmallTome(0);
    old[4] = 0; // an older format version
    EXPECT_EQ(nullptr, module.LoadTome(old.data(), old.size()));
    EXPECT_EQ(1, log.CountContaining(
        "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."));

    const std::vector<uint8_t> block = SmallTome(1);
    OcclusionKit::Tome* tome = module.LoadTome(block.data(), block.size());
    ASSERT_NE(nullptr, tome);
    EXPECT_EQ(block.size(), module.GetTomeSize(tome));
    EXPECT_EQ(2, module.GetObjectCount(tome));
    EXPECT_EQ(9, module.GetObjectUserId(tome, 1));
    EXPECT_EQ(-1, module.GetObjectUserId(tome, 2));
    module.UnloadTome(tome);
    module.UnloadTome(nullptr);
}

TEST(UmbraModuleTests, PortalBitsFollowSetPortalOpenAndBadIndicesAreReported)
{
    UmbraModule module;
    LogCapture log;
    const std::vector<uint8_t> block = SmallTome(33);
    OcclusionKit::Tome* tome = module.LoadTome(block.data(), block.size());
    uint32_t states[2] = {0, 0};
    module.SetPortalOpen(tome, states, 32, true);
    module.SetPortalOpen(tome, states, 1, true);
    module.SetPortalOpen(tome, states, 1, false);
    EXPECT_EQ(0u, states[0]);
    EXPECT_EQ(1u, states[1]);
    module.SetPortalOpen(tome, states, 33, true);
    EXPECT_TRUE(log.Contains("Invalid portal index"));
    EXPECT_EQ(1u, states[1]);
    module.SetPortalOpen(nullptr, states, 0, true);
    EXPECT_EQ(0u, states[0]);
    module.UnloadTome(tome);
}

TEST(UmbraModuleTests, BoxAndSphereTestsKeepEverythingInOrder)
{
    UmbraModule module;
    const std::vector<uint8_t> block = SmallTome(0);
    OcclusionKit::Tome* tome = module.LoadTome(block.data(), block.size());
    OcclusionKit::Visibility* visibility = module.CreateVisibility(tome, nullptr, kMemTempAlloc);
    const uint8_t* buffer = module.GetOcclusionBuffer(visibility);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0, buffer[OcclusionKit::kOcclusionBufferSize - 1]);

    const float boxes[18] = {};
    int32_t empty[1] = {5};
    OcclusionKit::IndexList none{empty, 0, 1};
    module.CullBoxList(boxes, buffer, none);
    EXPECT_EQ(0, none.count);
    int32_t entries[3] = {2, 0, 1};
    OcclusionKit::IndexList list{entries, 3, 3};
    module.CullBoxList(boxes, buffer, list);
    EXPECT_EQ(3, list.count);
    EXPECT_EQ(2, entries[0]);

    const float spheres[8] = {};
    uint8_t flags[2] = {0, 0};
    module.MarkVisibleRange(spheres, buffer, 1, 1, flags, 128, true);
    EXPECT_EQ(0, flags[1]);
    module.MarkVisibleRange(spheres, buffer, 0, 2, flags, 128, true);
    EXPECT_EQ(128, flags[0]);
    EXPECT_EQ(128, flags[1]);
    module.DestroyVisibility(visibility, true, kMemTempAlloc);
    module.UnloadTome(tome);
}

TEST(UmbraModuleTests, MergingUnitesTheResults)
{
    UmbraModule module;
    const std::vector<uint8_t> block = SmallTome(0);
    OcclusionKit::Tome* tome = module.LoadTome(block.data(), block.size());
    OcclusionKit::Visibility* results[2] = {module.CreateVisibility(tome, nullptr, kMemTempAlloc),
        module.CreateVisibility(tome, nullptr, kMemTempAlloc)};
    results[0]->objects->entries[0] = 1;
    results[0]->objects->count = 1;
    results[1]->objects->entries[0] = 0;
    results[1]->objects->entries[1] = 1;
    results[1]->objects->count = 2;
    int32_t merged[2] = {};
    OcclusionKit::IndexList target{merged, 0, 2};
    module.MergeVisibility(&target, tome, results, 2);
    EXPECT_EQ(2, target.count);
    EXPECT_EQ(1, merged[0]);
    EXPECT_EQ(0, merged[1]);
    for (OcclusionKit::Visibility* result : results)
        module.DestroyVisibility(result, true, kMemTempAlloc);
    module.UnloadTome(tome);
}

TEST(UmbraModuleTests, TheModuleIsCreatedOnceAndOnlyItsOwnIsDestroyed)
{
    IUmbra* previous = GetIUmbra();
    SetIUmbra(nullptr);
    CreateUmbraModule();
    IUmbra* created = GetIUmbra();
    ASSERT_NE(nullptr, created);
    CreateUmbraModule();
    EXPECT_EQ(created, GetIUmbra());
    DestroyUmbraModule();
    EXPECT_EQ(nullptr, GetIUmbra());
    DestroyUmbraModule();
    SetIUmbra(previous);
}

// Culling output without a module installed calls nothing.
TEST(UmbraModuleTests, WithoutTheModuleCullingCallsNothing)
{
    IUmbra* previous = GetIUmbra();
    SetIUmbra(nullptr);
    {
        CullingOutput output;
        output.occlusionData = reinterpret_cast<OcclusionCullingData*>(uintptr_t(0x10));
    }
    EXPECT_EQ(nullptr, GetIUmbra());
    SetIUmbra(previous);
}
