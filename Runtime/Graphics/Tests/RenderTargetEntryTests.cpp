#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Graphics/RenderTargetEntry.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"

using namespace RuntimeShaderFixture;
using SettingsTests::ObjectHolder;

namespace RenderTargetEntryTestsDetail
{
RenderSurfaceBase Surface(bool color, uint16_t width, uint16_t height, uint32_t flags, uint8_t load, uint8_t store)
{
    RenderSurfaceBase surface;
    std::memset(&surface, 0, sizeof(surface));
    surface.colorSurface = color ? 1 : 0;
    surface.width = width;
    surface.height = height;
    surface.flags = flags;
    surface.loadAction = load;
    surface.storeAction = store;
    return surface;
}

// "Internal-Clear.shader" with eight passes, installed as the built-in one while it lives.
class ClearShaderScope
{
public:
    explicit ClearShaderScope(ObjectHolder& objects)
    {
        s_Clear = objects.Make<Shader>();
        std::vector<SerializedPass> passes;
        for (int i = 0; i < 8; ++i)
            passes.push_back(Pass(("CLEAR" + std::to_string(i)).c_str()));
        s_Clear->GetOrCreateParsedForm() = ParsedShader("Hidden/InternalClear", {SubShaderOf(passes)});
        s_Clear->OnAfterLoad(kAfterLoadFromFile);
        Shader::SetBuiltinShaderLoader(&Load);
    }
    ~ClearShaderScope()
    {
        Shader::ReleaseDefaults();
        Shader::SetBuiltinShaderLoader(nullptr);
    }

private:
    static Shader* Load(const char* name) { return std::string(name) == "Internal-Clear.shader" ? s_Clear : nullptr; }
    static inline Shader* s_Clear = nullptr;
};
}

using namespace RenderTargetEntryTestsDetail;

TEST(RenderTargetEntryTests, MemorylessSurfacesNeitherLoadNorStoreAndKeepTheirActions)
{
    ShaderDevice device;
    ClearLogMessagesOnce();
    LogCapture log;
    RenderSurfaceBase color = Surface(true, 64, 64, kSurfaceCreateMemoryless, 0, 0);
    RenderSurfaceHandle colors[] = {&color};
    for (int run = 0; run < 2; ++run)
    {
        SetRenderTargets(device.device, 1, colors, nullptr, 0, -1, 0, 0);
        const RenderTargetSetup& bound = device.device.GetBoundTargets();
        EXPECT_EQ(2, bound.colorLoadActions[0]);
        EXPECT_EQ(3, bound.colorStoreActions[0]);
        EXPECT_EQ(0, color.loadAction);
        EXPECT_EQ(0, color.storeAction);
    }
    EXPECT_EQ(1, log.CountContaining("Ignoring color surface load action as it is memoryless"));
    EXPECT_EQ(1, log.CountContaining("Ignoring color surface store action as it is memoryless"));

    RenderSurfaceBase depth = Surface(false, 64, 64, kSurfaceCreateMemoryless, kRenderTargetClear, kRenderTargetDontCareStore);
    SetRenderTargets(device.device, 1, colors, &depth, 0, -1, 0, 0);
    EXPECT_EQ(1, device.device.GetBoundTargets().depthLoadAction) << "only load 0 is corrected";
    EXPECT_EQ(3, device.device.GetBoundTargets().depthStoreAction);
}

TEST(RenderTargetEntryTests, AnOrdinarySurfacesPendingActionsApplyToOneBinding)
{
    ShaderDevice device;
    RenderSurfaceBase color = Surface(true, 64, 64, 0, kRenderTargetClear, kRenderTargetResolve);
    RenderSurfaceHandle colors[] = {&color};
    SetRenderTargets(device.device, 1, colors, nullptr, 2, 3, 4, 0);
    const RenderTargetSetup& bound = device.device.GetBoundTargets();
    EXPECT_EQ(1, bound.colorLoadActions[0]);
    EXPECT_EQ(1, bound.colorStoreActions[0]);
    EXPECT_EQ(2, bound.mipLevel);
    EXPECT_EQ(3, bound.cubeFace);
    EXPECT_EQ(4, bound.depthSlice);
    EXPECT_EQ(0, color.loadAction);
    EXPECT_EQ(0, color.storeAction);
}

TEST(RenderTargetEntryTests, APartialViewportIsClearedByADeviceClearOnlyWhenItCoversTheMip)
{
    ShaderDevice device;
    ObjectHolder objects;
    ClearShaderScope clear(objects);
    GetGraphicsCaps()->clearHonoursScissor = false;
    RenderSurfaceBase color = Surface(true, 512, 256, 0, 0, 0);
    RenderSurfaceHandle colors[] = {&color};
    ShaderPassContext context;
    for (int32_t mip : {1, 0})
    {
        SCOPED_TRACE(mip);
        SetRenderTargets(device.device, 1, colors, nullptr, mip, -1, 0, 0);
        device.device.SetViewport(RectInt{0, 0, 256, 128});
        device.device.ClearJournal();
        ClearActiveRenderTarget(7, ColorRGBAf(0, 0, 0, 1), 0, context, 1.0f);
        EXPECT_EQ(mip == 1 ? 1 : 0, device.device.Count("Clear 7"));
        EXPECT_EQ(mip == 1 ? 0u : 1u, device.device.LinesStartingWith("SetShadersThreadable").size());
        EXPECT_EQ(0, context.drawingQuadClear) << "the flag is put back";
    }
}

TEST(RenderTargetEntryTests, AFlippedBlitQuadSwapsTheVerticalTextureCoordinates)
{
    ShaderDevice device;
    ASSERT_TRUE(FillFullScreenQuad(device.device, true, BlitRect{0.0f, 0.0f, 1.0f, 1.0f}));
    DrawFullScreenQuad(device.device, 17);
    ASSERT_EQ(1u, device.device.DrawnVertices().size());
    const std::vector<uint8_t>& bytes = device.device.DrawnVertices()[0];
    ASSERT_EQ(80u, bytes.size());
    float vertex[4][5];
    std::memcpy(vertex, bytes.data(), sizeof(vertex));
    const float expected[4][5] = {{0, 0, 0.1f, 0, 1}, {0, 1, 0.1f, 0, 0}, {1, 1, 0.1f, 1, 0}, {1, 0, 0.1f, 1, 1}};
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(expected[v][i], vertex[v][i]) << v << " " << i;
}
