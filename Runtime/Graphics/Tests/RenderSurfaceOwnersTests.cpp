// The render-surface owner map and the per-camera intermediate renderer lists.
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/RenderSurfaceOwners.h"
#include "Runtime/Memory/MemoryManager.h"

namespace RenderSurfaceOwnersTestsDetail
{
RenderSurfaceHandle FakeSurface(uintptr_t n)
{
    return reinterpret_cast<RenderSurfaceHandle>(0x10000 + n * 64);
}

RenderTexture* FakeOwner(uintptr_t n)
{
    return reinterpret_cast<RenderTexture*>(0x900000 + n * 16);
}

// Counts its deletions.
class CountedRenderer : public IntermediateRenderer
{
public:
    explicit CountedRenderer(int* deletions) : m_Deletions(deletions) {}
    void Delete() override
    {
        ++*m_Deletions;
        IntermediateRenderer::Delete();
    }

private:
    int* m_Deletions;
};

IntermediateRenderer* MakeCounted(int* deletions)
{
    IntermediateRenderer* renderer = KELVO_NEW(CountedRenderer, kMemRenderer)(deletions);
    renderer->Initialize(Matrix4x4f(), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 0, 1, true);
    return renderer;
}

class OwnerMap : public ::testing::Test
{
protected:
    void SetUp() override { RenderSurfaceOwners::Clear(); }
    void TearDown() override { RenderSurfaceOwners::Clear(); }
};

TEST_F(OwnerMap, TheFortyThirdInsertRebuildsAtTwiceTheSize)
{
    for (uintptr_t i = 0; i < 42; ++i)
        RenderSurfaceOwners::Set(FakeSurface(i), FakeOwner(i));
    EXPECT_EQ(64u, RenderSurfaceOwners::GetBucketCount());
    EXPECT_EQ(0u, RenderSurfaceOwners::GetFreeBudget());
    RenderSurfaceOwners::Set(FakeSurface(42), FakeOwner(42));
    EXPECT_EQ(128u, RenderSurfaceOwners::GetBucketCount());
    EXPECT_EQ(85u - 43u, RenderSurfaceOwners::GetFreeBudget());
    for (uintptr_t i = 0; i <= 42; ++i)
        EXPECT_EQ(FakeOwner(i), RenderSurfaceOwners::Find(FakeSurface(i)));
}

TEST_F(OwnerMap, ReinsertingAnErasedKeyReusesItsBucketAndKeepsTheBudget)
{
    RenderSurfaceOwners::Set(FakeSurface(1), FakeOwner(1));
    RenderSurfaceOwners::Set(FakeSurface(2), FakeOwner(2));
    const uint32_t budget = RenderSurfaceOwners::GetFreeBudget();
    EXPECT_TRUE(RenderSurfaceOwners::Erase(FakeSurface(1)));
    EXPECT_FALSE(RenderSurfaceOwners::Erase(FakeSurface(1)));
    RenderSurfaceOwners::Set(FakeSurface(1), FakeOwner(3));
    EXPECT_EQ(budget, RenderSurfaceOwners::GetFreeBudget());
    EXPECT_EQ(FakeOwner(3), RenderSurfaceOwners::Find(FakeSurface(1)));
    // Overwriting an existing key takes no bucket either.
    RenderSurfaceOwners::Set(FakeSurface(2), FakeOwner(4));
    EXPECT_EQ(budget, RenderSurfaceOwners::GetFreeBudget());
    EXPECT_EQ(FakeOwner(4), RenderSurfaceOwners::Find(FakeSurface(2)));
}

TEST_F(OwnerMap, NullSurfacesAreIgnoredAndUnknownOnesHaveNoOwner)
{
    RenderSurfaceOwners::Set(nullptr, FakeOwner(1));
    EXPECT_EQ(0u, RenderSurfaceOwners::GetCount());
    EXPECT_EQ(0u, RenderSurfaceOwners::GetBucketCount());
    EXPECT_EQ(nullptr, RenderSurfaceOwners::Find(FakeSurface(7)));
    EXPECT_EQ(nullptr, RenderSurfaceOwners::Find(nullptr));
}

TEST(CameraRendererListsTests, TruncatingACameraThatNeverDrewMakesNoList)
{
    CameraRendererLists lists;
    lists.Truncate(5, 0);
    lists.TruncateAll();
    EXPECT_EQ(nullptr, lists.Find(5));
    EXPECT_EQ(0u, lists.GetCount());
}

TEST(CameraRendererListsTests, TruncateAndRemoveDestroyTheirRenderers)
{
    int deletions = 0;
    CameraRendererLists lists;
    CameraIntermediateRendererLists* previous = lists.Install();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AddIntermediateRendererToCameraOrScene(*MakeCounted(&deletions), 9, 1));
    ASSERT_TRUE(lists.Get(4)->Add(*MakeCounted(&deletions), 1));
    EXPECT_EQ(3u, lists.Find(9)->GetCount());

    lists.Truncate(9, 1);
    EXPECT_EQ(2, deletions);
    EXPECT_EQ(1u, lists.Find(9)->GetCount());
    lists.Remove(9);
    EXPECT_EQ(3, deletions);
    EXPECT_EQ(nullptr, lists.Find(9));
    lists.Remove(9); // nothing left to remove
    SetCameraIntermediateRendererLists(previous);
    // The destructor removes the remaining list.
    {
        CameraRendererLists other;
        ASSERT_TRUE(other.Get(1)->Add(*MakeCounted(&deletions), 1));
    }
    EXPECT_EQ(4, deletions);
}

TEST(CameraRendererListsTests, ReinsertingARemovedCameraKeepsTheBudget)
{
    CameraRendererLists lists;
    lists.Get(1);
    lists.Get(2);
    const uint32_t budget = lists.GetFreeBudget();
    lists.Remove(1);
    lists.Get(1);
    EXPECT_EQ(budget, lists.GetFreeBudget());
    EXPECT_EQ(2u, lists.GetCount());
}
}
