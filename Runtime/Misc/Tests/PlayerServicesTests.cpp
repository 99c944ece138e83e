// The player's small services: platform answers, vertex welding and the shared helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSharedHelpers.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/WeldVertices.h"

TEST(PlayerPlatformInfoTests, FixedAnswers)
{
    EXPECT_EQ(8, GetRuntimePlatform());
    EXPECT_STREQ("dOvivuZivove", GetPlatformName().c_str());
    EXPECT_EQ(0, GetOperatingSystemFamily());
    EXPECT_EQ(1, GetPlatformCapabilityA());
    EXPECT_EQ(1, GetPlatformCapabilityB());
    if (GetPlayerSettingsPtr() == nullptr)
        EXPECT_FALSE(PlayerRunInBackground());
}

TEST(PlayerPlatformInfoTests, SystemLanguageCodes)
{
    const struct
    {
        int32_t value;
        const char* code;
    } cases[] = {
        {0, "af"}, {6, "zh"}, {10, "en"}, {31, "hr"}, {39, "vi"}, {40, "zh-hans"}, {41, "zh-hant"}, {42, ""}, {-1, ""}, {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.code, GetSystemLanguageCode(c.value)) << c.value;
}

namespace WeldVerticesTestsDetail
{
bool Identical(const Vector3f& a, const Vector3f& b, const WeldVertexExtra* ea, const WeldVertexExtra* eb)
{
    if (!(a == b))
        return false;
    if (ea == nullptr)
        return true;
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(ea->nearValues[i] - eb->nearValues[i]) <= kWeldNearTolerance) || ea->exactValues[i] != eb->exactValues[i])
            return false;
    }
    return true;
}

// Brute force: every vertex maps to the kept index of the first vertex identical to it.
struct Reference
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    std::vector<int32_t> remap;
};

Reference Weld(const dynamic_array<Vector3f>& positions, const dynamic_array<WeldVertexExtra>* extra, const dynamic_array<uint32_t>& indices)
{
    Reference out;
    std::vector<size_t> keptFrom;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        int32_t found = -1;
        for (size_t k = 0; k < keptFrom.size() && found == -1; ++k)
        {
            const size_t g = keptFrom[k];
            if (Identical(positions[g], positions[i], extra ? &(*extra)[g] : nullptr, extra ? &(*extra)[i] : nullptr))
                found = static_cast<int32_t>(k);
        }
        if (found == -1)
        {
            found = static_cast<int32_t>(keptFrom.size());
            keptFrom.push_back(i);
            out.positions.push_back(positions[i]);
        }
        out.remap.push_back(found);
    }
    for (uint32_t index : indices)
        out.indices.push_back(static_cast<uint32_t>(out.remap[index]));
    return out;
}
}

TEST(WeldVerticesTests, MergesIntoTheFirstAndAgreesWithABruteForceReference)
{
    using namespace WeldVerticesTestsDetail;
    std::mt19937 random(7);
    for (bool withExtra : {false, true})
    {
        SCOPED_TRACE(withExtra);
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<WeldVertexExtra> extra(kMemTempAlloc);
        // Few distinct coordinates, so that many vertices repeat; extra data differs for some.
        for (int i = 0; i < 500; ++i)
        {
            positions.push_back(Vector3f(static_cast<float>(random() % 4), static_cast<float>(random() % 3), static_cast<float>(random() % 2)));
            WeldVertexExtra e = {};
            // Apart by more than the tolerance, so that matching stays an equivalence.
            e.nearValues[0] = (random() % 2) != 0 ? 0.5f : 0.50001f;
            e.exactValues[3] = random() % 2;
            extra.push_back(e);
        }
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (int i = 0; i < 900; ++i)
            indices.push_back(random() % 500);
        const Reference expected = Weld(positions, withExtra ? &extra : nullptr, indices);

        dynamic_array<int32_t> remap(kMemTempAlloc);
        ASSERT_TRUE(WeldVertices(positions, withExtra ? &extra : nullptr, indices, remap));
        EXPECT_EQ(expected.remap, std::vector<int32_t>(remap.begin(), remap.end()));
        EXPECT_EQ(expected.indices, std::vector<uint32_t>(indices.begin(), indices.end()));
        ASSERT_EQ(expected.positions.size(), positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_TRUE(expected.positions[i] == positions[i]) << i;
        if (withExtra)
            EXPECT_EQ(positions.size(), extra.size());
    }
}

TEST(WeldVerticesTests, TwoEqualPositionsMergeIntoTheFirst)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.push_back(Vector3f(1, 2, 3));
    positions.push_back(Vector3f(4, 5, 6));
    positions.push_back(Vector3f(1, 2, 3));
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    for (uint32_t i : {2u, 1u, 0u})
        indices.push_back(i);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(WeldVertices(positions, nullptr, indices, remap));
    EXPECT_EQ(2u, positions.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), std::vector<uint32_t>(indices.begin(), indices.end()));
}

TEST(WeldVerticesTests, NothingToMergeOrAnIndexOutsideTheVerticesChangesNothing)
{
    for (uint32_t badIndex : {1u, 3u})
    {
        SCOPED_TRACE(badIndex);
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.push_back(Vector3f(1, 2, 3));
        positions.push_back(Vector3f(1, 2, badIndex == 1u ? 4.0f : 3.0f)); // duplicates only with the bad index
        positions.push_back(Vector3f(7, 8, 9));
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t i : {0u, badIndex, 2u})
            indices.push_back(i);
        dynamic_array<int32_t> remap(kMemTempAlloc);
        EXPECT_FALSE(WeldVertices(positions, nullptr, indices, remap));
        EXPECT_EQ(3u, positions.size());
        EXPECT_TRUE(positions[1] == Vector3f(1, 2, badIndex == 1u ? 4.0f : 3.0f));
        EXPECT_EQ((std::vector<uint32_t>{0, badIndex, 2}), std::vector<uint32_t>(indices.begin(), indices.end()));
    }
}

TEST(PlayerSharedHelpersTests, ReleasingAnAssetReferenceDropsOneCount)
{
    AssetReferenceStorage* storage = GetAssetReferenceStorage();
    ASSERT_NE(nullptr, storage);
    constexpr int32_t kID = 987654;
    storage->Retain(kID);
    storage->Retain(kID);
    AssetReferenceHandle handle;
    handle.instanceID = kID;
    ReleaseAssetReference(handle);
    EXPECT_EQ(1u, storage->GetCount(kID));
    ReleaseAssetReference(handle);
    EXPECT_EQ(0u, storage->GetCount(kID));
    ResetAssetReference(handle);
    EXPECT_EQ(0, handle.instanceID);
    ReleaseAssetReference(handle); // none: nothing to drop
    EXPECT_EQ(0u, storage->GetCount(kID));
}

TEST(PlayerSharedHelpersTests, ANullScriptStringHasNoPropertyID)
{
    EXPECT_EQ(-1, ScriptStringToPropertyID(ScriptingStringPtr()));
}
