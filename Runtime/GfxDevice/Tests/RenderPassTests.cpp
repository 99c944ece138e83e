#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

using KelvoTesting::JournalGfxDevice;

namespace RenderPassTestsDetail
{
// Surfaces made by the device and destroyed with the fixture.
class RenderPassTests : public ::testing::Test
{
protected:
    ~RenderPassTests() override
    {
        for (RenderSurfaceHandle surface : m_Surfaces)
        {
            RenderSurfaceHandle handle = surface;
            m_Device.DestroyRenderSurface(handle);
        }
    }

    RenderSurfaceHandle Color(int32_t width, int32_t height, TextureID texture = 100, int32_t samples = 1)
    {
        m_Surfaces.push_back(m_Device.CreateRenderColorSurface(texture, width, height, samples, 1, 2, 8, 0));
        return m_Surfaces.back();
    }

    RenderSurfaceHandle Depth(int32_t width, int32_t height, TextureID texture = 200)
    {
        m_Surfaces.push_back(m_Device.CreateRenderDepthSurface(texture, width, height, 1, 1, 2, 2, 0));
        return m_Surfaces.back();
    }

    static RenderPassAttachmentDesc Attachment(RenderSurfaceHandle surface, int32_t load, int32_t store)
    {
        RenderPassAttachmentDesc desc;
        desc.surface = surface;
        desc.loadAction = load;
        desc.storeAction = store;
        return desc;
    }

    static RenderSubPassDesc SubPass(std::vector<int32_t> colors, std::vector<int32_t> inputs = {})
    {
        RenderSubPassDesc desc;
        desc.colorAttachments = std::move(colors);
        desc.inputAttachments = std::move(inputs);
        return desc;
    }

    JournalGfxDevice m_Device;
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(RenderPassTests, SetRenderTargetsRefusesSurfacesOfTheWrongKind)
{
    LogCapture log;
    RenderTargetSetup setup{};
    setup.colors[0] = Depth(4, 4);
    setup.colorCount = 1;
    m_Device.SetRenderTargets(setup);
    setup.colors[0] = Color(4, 4);
    setup.depth = Color(4, 4);
    m_Device.SetRenderTargets(setup);
    const std::vector<std::string> expected = {
        "SetRenderTargets: Cannot set a depth surface as a color render target",
        "SetRenderTargets: Cannot set a color surface as a depth render target"};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_EQ(0, m_Device.Count("SetRenderTargetsImpl 1"));
    setup.depth = Depth(4, 4);
    setup.mipLevel = 2;
    setup.cubeFace = 3;
    setup.depthSlice = 1;
    m_Device.SetRenderTargets(setup);
    EXPECT_EQ(1, m_Device.Count("SetRenderTargetsImpl 1"));
    EXPECT_EQ(2, m_Device.GetActiveMipLevel());
    EXPECT_EQ(3, m_Device.GetActiveCubeFace());
    EXPECT_EQ(1, m_Device.GetActiveDepthSlice());
}

TEST_F(RenderPassTests, ValidationFailuresLogAndLeaveThePassClosed)
{
    struct Case
    {
        const char* name;
        RenderPassSetup setup;
        std::string message;
    };
    RenderSurfaceHandle big = Color(1024, 768);
    RenderSurfaceHandle small = Color(512, 512);
    RenderSurfaceHandle multi = Color(1024, 768, 101, 4);
    RenderSurfaceHandle depth = Depth(1024, 768);
    std::vector<Case> cases;
    cases.push_back({"no attachments", RenderPassSetup{{SubPass({})}, {}, -1}, "BeginRenderPass: No attachments specified"});
    cases.push_back({"no subpasses", RenderPassSetup{{}, {Attachment(big, 0, 0)}, -1}, "BeginRenderPass: No subpasses specified"});
    cases.push_back({"null surface", RenderPassSetup{{SubPass({0})}, {Attachment(big, 0, 0), Attachment(nullptr, 0, 0)}, -1},
        "BeginRenderPass: Attachment surface == NULL"});
    cases.push_back({"sizes", RenderPassSetup{{SubPass({0})}, {Attachment(big, 0, 0), Attachment(big, 0, 0), Attachment(small, 0, 0)}, -1},
        "BeginRenderPass: Attachment resolutions must match: (1024x768) vs (512x512) in attachment 2"});
    cases.push_back({"samples", RenderPassSetup{{SubPass({0})}, {Attachment(big, 0, 0), Attachment(multi, 0, 0)}, -1},
        "BeginRenderPass: Attachment AA sample counts must match"});
    cases.push_back({"colour as depth", RenderPassSetup{{SubPass({0})}, {Attachment(big, 0, 0)}, 0},
        "BeginRenderPass: Cannot use color surface as depth attachment"});
    cases.push_back({"depth as colour", RenderPassSetup{{SubPass({0, 1})}, {Attachment(big, 0, 0), Attachment(depth, 0, 0)}, 1},
        "BeginRenderPass: Cannot use depth surface as color attachment"});
    // Indices and counts the emulation would otherwise read or write out of bounds.
    cases.push_back({"colour index", RenderPassSetup{{SubPass({3})}, {Attachment(big, 0, 0)}, -1},
        "BeginRenderPass: Color attachment index out of range"});
    cases.push_back({"input index", RenderPassSetup{{SubPass({0}, {-1})}, {Attachment(big, 0, 0)}, -1},
        "BeginRenderPass: Input attachment index out of range"});
    cases.push_back({"depth index", RenderPassSetup{{SubPass({0})}, {Attachment(big, 0, 0)}, 5},
        "BeginRenderPass: Depth attachment index out of range"});
    cases.push_back({"nine colours", RenderPassSetup{{SubPass({0, 0, 0, 0, 0, 0, 0, 0, 0})}, {Attachment(big, 0, 0)}, -1},
        "BeginRenderPass: More than 8 color attachments in a subpass"});
    cases.push_back({"nine inputs", RenderPassSetup{{SubPass({0}, {0, 0, 0, 0, 0, 0, 0, 0, 0})}, {Attachment(big, 0, 0)}, -1},
        "BeginRenderPass: More than 8 input attachments in a subpass"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        m_Device.ClearJournal();
        m_Device.BeginRenderPass(c.setup);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(-1, m_Device.GetCurrentSubPass());
        EXPECT_TRUE(m_Device.Journal().empty());
    }
}

TEST_F(RenderPassTests, AnEmptyAttachmentBetweenMatchingOnesIsAccepted)
{
    LogCapture log;
    RenderPassSetup setup{{SubPass({0, 2})}, {Attachment(Color(1024, 768), 0, 0), Attachment(Color(0, 0), 0, 0),
        Attachment(Color(1024, 768), 0, 0)}, -1};
    m_Device.BeginRenderPass(setup);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(0, m_Device.GetCurrentSubPass());
    m_Device.EndRenderPass();
}

TEST_F(RenderPassTests, EmulationResolvesLoadAndStoreActionsPerSubpass)
{
    RenderSurfaceHandle depth = Depth(64, 64);
    RenderPassSetup setup;
    setup.attachments = {Attachment(Color(64, 64, 101), kLoadActionClear, kStoreActionDontCare),
        Attachment(Color(64, 64, 102), kLoadActionDontCare, kStoreActionDontCare),
        Attachment(depth, kLoadActionClear, kStoreActionDontCare)};
    setup.subPasses = {SubPass({0, 1}), SubPass({0}, {1})};
    setup.depthAttachment = 2;
    m_Device.BeginRenderPass(setup);
    const std::vector<SubPassActions>& actions = m_Device.GetSubPassActions();
    ASSERT_EQ(2u, actions.size());
    // Attachment 0: cleared in subpass 0, loaded in subpass 1; stored until its last use.
    EXPECT_EQ((std::vector<int32_t>{kLoadActionClear, kLoadActionDontCare}), actions[0].colorLoadActions);
    EXPECT_EQ((std::vector<int32_t>{kStoreActionStore, kStoreActionStore}), actions[0].colorStoreActions);
    EXPECT_EQ((std::vector<int32_t>{kLoadActionLoad}), actions[1].colorLoadActions);
    EXPECT_EQ((std::vector<int32_t>{kStoreActionDontCare}), actions[1].colorStoreActions);
    // The depth attachment is stored by the first subpass and left don't-care by the last.
    EXPECT_EQ(kLoadActionClear, actions[0].depthLoadAction);
    EXPECT_EQ(kStoreActionStore, actions[0].depthStoreAction);
    EXPECT_EQ(kLoadActionLoad, actions[1].depthLoadAction);
    EXPECT_EQ(kStoreActionDontCare, actions[1].depthStoreAction);
    EXPECT_EQ(1, m_Device.Count("Clear 7"));
    const RenderTargetSetup& bound = m_Device.GetBoundTargets();
    EXPECT_EQ(2, bound.colorCount);
    EXPECT_EQ(kRenderTargetFlagRenderPass, bound.flags);
    EXPECT_EQ(depth, bound.depth);
    m_Device.NextSubPass();
    EXPECT_EQ(1, m_Device.Count("Clear 7"));
    EXPECT_EQ(102u, m_Device.GetFramebufferInputTexture(0));
    m_Device.EndRenderPass();
    EXPECT_EQ(-1, m_Device.GetCurrentSubPass());
}

TEST_F(RenderPassTests, AnInputAttachmentIsAlwaysStored)
{
    RenderPassSetup setup;
    setup.attachments = {Attachment(Color(8, 8, 101), kLoadActionDontCare, kStoreActionDontCare),
        Attachment(Color(8, 8, 102), kLoadActionDontCare, kStoreActionDontCare)};
    setup.subPasses = {SubPass({0}), SubPass({1}, {0}), SubPass({0})};
    m_Device.BeginRenderPass(setup);
    for (const SubPassActions& actions : {m_Device.GetSubPassActions()[0], m_Device.GetSubPassActions()[2]})
        EXPECT_EQ(kStoreActionStore, actions.colorStoreActions[0]);
    m_Device.EndRenderPass();
}

TEST_F(RenderPassTests, SubpassSteppingAndEndingOutsideAPassAreReported)
{
    LogCapture log;
    m_Device.EndRenderPass();
    m_Device.NextSubPass();
    RenderPassSetup setup{{SubPass({0})}, {Attachment(Color(8, 8), 0, 0)}, -1};
    m_Device.BeginRenderPass(setup);
    m_Device.NextSubPass();
    EXPECT_EQ(1, m_Device.GetCurrentSubPass());
    m_Device.EndRenderPass();
    EXPECT_EQ(-1, m_Device.GetCurrentSubPass());
    const std::vector<std::string> expected = {"EndRenderPass: Not inside a renderpass",
        "NextSubPass: Not inside a renderpass", "NextSubPass: Already at the last subpass"};
    EXPECT_EQ(expected, log.Messages());
}

TEST_F(RenderPassTests, EndingAPassResolvesWhatAsksForIt)
{
    RenderSurfaceHandle target = Color(8, 8, 150);
    RenderSurfaceHandle multi = Color(8, 8, 101, 4);
    multi->resolveSurface = target;
    RenderSurfaceHandle single = Color(8, 8, 102, 1);
    single->resolveSurface = target;
    RenderSurfaceHandle noTarget = Color(8, 8, 103, 4);
    RenderPassSetup setup{{SubPass({0})}, {Attachment(multi, 0, kStoreActionResolve)}, -1};
    m_Device.BeginRenderPass(setup);
    m_Device.EndRenderPass();
    EXPECT_EQ(1, m_Device.Count("ResolveColorSurface 101 150"));

    LogCapture log;
    RenderPassSetup second{{SubPass({0})}, {Attachment(single, 0, kStoreActionStoreAndResolve)}, -1};
    m_Device.BeginRenderPass(second);
    m_Device.EndRenderPass();
    RenderPassSetup third{{SubPass({0})}, {Attachment(noTarget, 0, kStoreActionResolve)}, -1};
    m_Device.BeginRenderPass(third);
    m_Device.EndRenderPass();
    const std::vector<std::string> expected = {"Error: Attempting to resolve a render surface that isn't antialiased.",
        "Error: Attempting to resolve render surface with no resolve target specified."};
    EXPECT_EQ(expected, log.Messages());
}
}
