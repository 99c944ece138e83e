#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace VertexDeclarationTestsDetail
{
class CountingDeclarationCache final : public VertexDeclarationCache
{
public:
    explicit CountingDeclarationCache(bool lockFree) : VertexDeclarationCache(lockFree) {}
    ~CountingDeclarationCache() override { Clear(); }

    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override
    {
        ++created;
        owned.push_back(std::make_unique<VertexDeclaration>(info));
        return owned.back().get();
    }
    void DestroyVertexDeclaration(VertexDeclaration*) override {}

    int created = 0;
    std::vector<std::unique_ptr<VertexDeclaration>> owned;
};

// A layout with a position of `n` components (1-4) and the texture coordinate channel given.
VertexChannelsInfo Layout(uint8_t n, int texCoordChannel = -1)
{
    VertexChannelsInfo info;
    info.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, n};
    if (texCoordChannel >= 0)
        info.channels[texCoordChannel] = ChannelInfo{1, 0, 0, 2};
    return info;
}
}

using namespace VertexDeclarationTestsDetail;
using KelvoTesting::JournalGfxDevice;

TEST(VertexDeclarationTests, TheConstructorMarksTheStreamsOfPresentChannels)
{
    const VertexDeclaration declaration(Layout(3, VertexChannelsInfo::kChannelTexCoord0));
    EXPECT_TRUE(declaration.streamUsed[0]);
    EXPECT_TRUE(declaration.streamUsed[1]);
    EXPECT_FALSE(declaration.streamUsed[2]);
    EXPECT_FALSE(declaration.streamUsed[3]);
}

TEST(VertexDeclarationTests, TheSameLayoutIsCreatedOnceInBothForms)
{
    for (const bool lockFree : {false, true})
    {
        SCOPED_TRACE(lockFree ? "double cache (threading modes 2-5)" : "ordered map (modes 0 and 1)");
        CountingDeclarationCache cache(lockFree);
        EXPECT_EQ(lockFree, cache.IsLockFree());
        VertexDeclaration* first = cache.GetVertexDecl(Layout(3));
        EXPECT_EQ(first, cache.GetVertexDecl(Layout(3)));
        EXPECT_EQ(1, cache.created);
        EXPECT_NE(first, cache.GetVertexDecl(Layout(4)));
        EXPECT_EQ(2, cache.created);
    }
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

TEST(VertexDeclarationTests, LayoutsDifferingOnlyInADimensionsHighBitsAreDistinct)
{
    for (const bool lockFree : {false, true})
    {
        SCOPED_TRACE(lockFree ? "double cache" : "ordered map");
        CountingDeclarationCache cache(lockFree);
        VertexDeclaration* plain = cache.GetVertexDecl(Layout(3));
        VertexDeclaration* flagged = cache.GetVertexDecl(Layout(0x30 | 3));
        EXPECT_NE(plain, flagged);
        EXPECT_EQ(2, cache.created);
    }
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

TEST(VertexDeclarationTests, AfterClearAKnownLayoutIsCreatedAgain)
{
    for (const bool lockFree : {false, true})
    {
        SCOPED_TRACE(lockFree ? "double cache" : "ordered map");
        CountingDeclarationCache cache(lockFree);
        cache.GetVertexDecl(Layout(2));
        cache.Clear();
        cache.GetVertexDecl(Layout(2));
        EXPECT_EQ(2, cache.created);
    }
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

TEST(VertexDeclarationTests, AFrontCacheHoldsTheLastFourLayouts)
{
    JournalGfxDevice device;
    VertexDeclarationMRU mru;
    for (uint8_t n = 1; n <= 5; ++n)
        mru.Get(device, Layout(n, n));
    EXPECT_EQ(5, device.Count("GetVertexDeclaration"));
    // 2 to 5 are held: no request reaches the device.
    for (uint8_t n = 2; n <= 5; ++n)
        mru.Get(device, Layout(n, n));
    EXPECT_EQ(5, device.Count("GetVertexDeclaration"));
    // The first was dropped: asked again, the device answers with the declaration it made.
    VertexDeclaration* again = mru.Get(device, Layout(1, 1));
    EXPECT_EQ(6, device.Count("GetVertexDeclaration"));
    EXPECT_EQ(device.GetVertexDeclaration(Layout(1, 1)), again);
}

TEST(VertexDeclarationTests, AHitMovesItsSlotToTheFrontKeepingTheOthersInOrder)
{
    JournalGfxDevice device;
    VertexDeclarationMRU mru;
    const uint8_t* order = mru.GetOrder();
    EXPECT_EQ(VertexDeclarationMRU::kEmptySlot, order[0]);
    for (uint8_t n = 1; n <= 4; ++n)
        mru.Get(device, Layout(n));
    // Slots 0-3 hold layouts 1-4; most recent first.
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 0}), std::vector<uint8_t>(order, order + 4));
    // Layout 2 (slot 1) sits at position 2.
    mru.Get(device, Layout(2));
    EXPECT_EQ((std::vector<uint8_t>{1, 3, 2, 0}), std::vector<uint8_t>(order, order + 4));
    // A miss replaces the least recently used slot (0, layout 1).
    mru.Get(device, Layout(7));
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 3, 2}), std::vector<uint8_t>(order, order + 4));
    EXPECT_TRUE(mru.GetKey(0) == Layout(7));
}

TEST(VertexDeclarationTests, TheDeviceFrontCachesAnswerRepeatedRequests)
{
    JournalGfxDevice device;
    VertexDeclaration* first = device.GetVertexDeclarationCached(Layout(3), 2);
    EXPECT_EQ(first, device.GetVertexDeclarationCached(Layout(3), 2));
    EXPECT_EQ(1, device.Count("GetVertexDeclaration"));
    // Each front cache is separate; an index outside 0-3 goes to the device.
    EXPECT_EQ(first, device.GetVertexDeclarationCached(Layout(3), 0));
    EXPECT_EQ(first, device.GetVertexDeclarationCached(Layout(3), 4));
    EXPECT_EQ(3, device.Count("GetVertexDeclaration"));
}
