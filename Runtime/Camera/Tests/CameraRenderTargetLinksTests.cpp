// The cameras and the render textures joined through their seams: a camera sizes itself after
// its target texture and creates it on demand, and a texture that goes takes itself out of
// every camera.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include "Runtime/Camera/CameraRenderTargetLinks.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/ImageReadback.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedColorSpace.h"
#include "Runtime/Testing/SourceTree.h"

namespace CameraRenderTargetLinksTestsDetail
{
struct LinksScope
{
    LinksScope() { InstallCameraRenderTargetLinks(); }
    ~LinksScope() { UninstallCameraRenderTargetLinks(); }
};
}

TEST(CameraRenderTargetLinks, ACameraFollowsItsTargetTextureUntilTheTextureGoes)
{
    using namespace CameraRenderTargetLinksTestsDetail;
    RenderTextureTests::JournalTargets targets;
    CameraTestSupport::ScopedRenderManager renderManager;
    LinksScope links;
    KelvoTesting::GameObjectWorld world;
    Camera& camera = world.AddComponent<Camera>(world.CreateGameObject("Camera", nullptr, true));
    EXPECT_EQ(640, camera.GetPixelWidth()) << "the screen without a target";
    {
        std::optional<SettingsTests::ObjectHolder> scoped(std::in_place);
        RenderTexture* texture = scoped->Make<RenderTexture>();
        texture->SetWidth(128);
        texture->SetHeight(64);
        texture->OnAfterLoad(kAfterLoadCreatedByCode);
        camera.SetTargetTexture(PPtr<RenderTexture>(texture));
        EXPECT_TRUE(texture->IsCreated()) << "taking a target creates its surfaces";
        EXPECT_TRUE(camera.HasTargetTexture());
        EXPECT_EQ(128, camera.GetPixelWidth());
        EXPECT_EQ(64, camera.GetPixelHeight());

        LogCapture log;
        scoped.reset();
        EXPECT_EQ(1, log.CountContaining("Releasing render texture that is set as Camera.targetTexture!"));
    }
    EXPECT_FALSE(camera.HasTargetTexture());
}

TEST(CameraRenderTargetLinks, ADisplayLettingGoOfItsBuffersTakesThemFromTheCamerasUsingThem)
{
    using namespace CameraRenderTargetLinksTestsDetail;
    RenderTextureTests::JournalTargets targets;
    CameraTestSupport::ScopedRenderManager renderManager;
    LinksScope links;
    KelvoTesting::GameObjectWorld world;
    Camera& onDisplay = world.AddComponent<Camera>(world.CreateGameObject("On the display", nullptr, true));
    Camera& elsewhere = world.AddComponent<Camera>(world.CreateGameObject("Elsewhere", nullptr, true));
    RenderSurfaceBase displayColor{}, displayDepth{}, otherColor{};
    RenderSurfaceHandle first[1] = {&displayColor};
    RenderSurfaceHandle second[1] = {&otherColor};
    ASSERT_TRUE(onDisplay.SetTargetBuffers(PPtr<RenderTexture>(), 1, first, &displayDepth, nullptr));
    ASSERT_TRUE(elsewhere.SetTargetBuffers(PPtr<RenderTexture>(), 1, second, nullptr, nullptr));

    GetDisplayCameras().ClearTargetsUsing(&displayColor, &displayDepth);
    EXPECT_NE(&displayColor, onDisplay.GetTargetColorBuffer(0));
    EXPECT_NE(&displayDepth, onDisplay.GetTargetDepthBuffer());
    EXPECT_EQ(&otherColor, elsewhere.GetTargetColorBuffer(0));
}

// ---- a camera's render in pixels, Mesa as the oracle -----------------------------------------
// Camera::StandaloneRender of a camera at (0, 0, -5) into a 64 x 64 target, with a perform-render
// function that clears through Camera::Clear and draws one triangle with the unlit program under
// the matrices Camera::SetupRender left on the device. Where the triangle lands comes from numpy
// (tools/fixtures/camera_render_values.py); pixels within one pixel of an edge are not judged.
namespace CameraRenderPixelsDetail
{
struct Pixel
{
    uint8_t r, g, b, a;
};

struct ProgramInstall
{
    ProgramInstall()
    {
        const std::string text = KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/opengles/Tests/fixtures/UnlitColor300.glsl");
        creation.name = "Test/Unlit";
        program.reset(GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(text.begin(), text.end()), creation));
    }
    GpuProgramCreationParams creation;
    std::unique_ptr<GpuProgram> program;
};

// Clears through the camera, then the triangle (-1,-1,0) (1,-1,0) (0,1.5,0) in orange.
struct TriangleRender final : Camera::PerformRenderFunction
{
    TriangleRender(GfxDeviceGLES& device, ProgramInstall& program) : m_Device(device), m_Program(program) {}
    void operator()(Camera* camera, int32_t, CullingOutput*) override
    {
        camera->Clear(GetGlobalShaderState());
        GfxDeviceGLES& device = m_Device;
        device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8})); // always passes, no writes
        device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
        const float vertices[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.5f, 0.0f};
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.target = kGfxBufferTargetVertex;
        desc.stride = 12;
        GfxBuffer* buffer = device.CreateGfxBuffer(desc);
        device.InitializeBuffer(buffer, vertices, 0);
        GpuShaderStageProgram stages[kShaderStageCount];
        stages[kGpuProgramStageVertex] = {m_Program.creation.parameters, m_Program.program.get()};
        device.SetShadersThreadable(stages, nullptr, nullptr);
        ShaderPropertySheet sheet;
        sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1.0f, 0.5f, 0.0f, 1.0f));
        device.SetShaderPropertiesCopied(sheet);
        // The program knows one matrix: it gets the device's view-projection as set up.
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
        device.SetWorldMatrix(viewProjection);
        VertexChannelsInfo layout;
        layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
        const VertexStream stream{buffer, 12, 0};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(layout));
        device.DeleteBuffer(buffer);
        device.SetWorldMatrix(Matrix4x4f());
    }
    GfxDeviceGLES& m_Device;
    ProgramInstall& m_Program;
};

struct TriangleCase
{
    Rectf viewport;
    float x[3], y[3];
};

TriangleCase ReadTriangle(const std::string& name)
{
    std::istringstream in(CameraTestSupport::ReadFixtureText("CameraRender.txt"));
    std::string line;
    TriangleCase c{};
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind, caseName;
        words >> kind >> caseName;
        if (kind != "triangle" || caseName != name)
            continue;
        int width, height;
        words >> c.viewport.x >> c.viewport.y >> c.viewport.width >> c.viewport.height >> width >> height;
        for (int i = 0; i < 3; ++i)
            words >> c.x[i] >> c.y[i];
        return c;
    }
    ADD_FAILURE() << "no triangle " << name;
    return c;
}

bool InsideTriangle(const TriangleCase& t, float px, float py)
{
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const int j = (i + 1) % 3;
        const float edge = (t.x[j] - t.x[i]) * (py - t.y[i]) - (t.y[j] - t.y[i]) * (px - t.x[i]);
        if (edge != 0.0f && sign != 0.0f && (edge > 0.0f) != (sign > 0.0f))
            return false;
        if (edge != 0.0f)
            sign = edge;
    }
    return true;
}

bool Near(const Pixel& actual, const Pixel& expected)
{
    return std::abs(actual.r - expected.r) <= 1 && std::abs(actual.g - expected.g) <= 1 && std::abs(actual.b - expected.b) <= 1
        && std::abs(actual.a - expected.a) <= 1;
}

// Every pixel whose neighbourhood (one pixel each way) lies wholly inside the triangle is
// orange; wholly outside it and inside the viewport, `background`; outside the viewport, `outside`.
void ExpectFrame(const KelvoTesting::Frame& frame, const TriangleCase& t, const Pixel& background, const Pixel& outside)
{
    const Pixel orange{255, 128, 0, 255};
    const float vx0 = t.viewport.x * frame.width, vx1 = (t.viewport.x + t.viewport.width) * frame.width;
    int triangle = 0, cleared = 0, wrong = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            int inside = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside += InsideTriangle(t, x + 0.5f + dx, y + 0.5f + dy) ? 1 : 0;
            const float cx = x + 0.5f;
            const bool inViewport = cx > vx0 + 1.0f && cx < vx1 - 1.0f;
            const bool outViewport = cx < vx0 - 1.0f || cx > vx1 + 1.0f;
            const uint8_t* p = &frame.rgba[size_t(y * frame.width + x) * 4];
            const Pixel actual{p[0], p[1], p[2], p[3]};
            const Pixel* expected = nullptr;
            if (inside == 9)
                expected = &orange, ++triangle;
            else if (inside == 0 && inViewport)
                expected = &background, ++cleared;
            else if (inside == 0 && outViewport)
                expected = &outside;
            if (expected != nullptr && !Near(actual, *expected) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(actual.r) << "," << int(actual.g) << ","
                              << int(actual.b) << "," << int(actual.a) << " not " << int(expected->r) << "," << int(expected->g)
                              << "," << int(expected->b) << "," << int(expected->a);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(triangle, 100);
    EXPECT_GT(cleared, 100);
}

struct ImageTarget
{
    ImageReadbackTarget target;
};
bool DescribeImageTarget(ImageReference* image, ImageReadbackTarget& out)
{
    out = reinterpret_cast<ImageTarget*>(image)->target;
    return true;
}

class CameraPixelTest : public ::testing::Test
{
protected:
    CameraPixelTest()
        : fixture(64, 64), previousDevice(SetGfxDevice(fixture.device.get())), previousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(fixture.device.get());
        InstallCameraRenderTargetLinks();
        if (GetGlobalShaderState().properties == nullptr)
            CreateGlobalShaderProperties();
    }
    ~CameraPixelTest() override
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve);
        // The pooled temporaries go while the device that made them lives.
        GetRenderBufferManager().Cleanup();
        objects.reset();
        UninstallCameraRenderTargetLinks();
        SetRealGfxDevice(previousReal);
        SetGfxDevice(previousDevice);
    }
    Camera& MakeCamera(const Rectf& viewport, uint32_t clearFlags, const ColorRGBAf& background)
    {
        Camera& camera = world.AddComponent<Camera>(world.CreateGameObject("Pixels", nullptr, true));
        KelvoTesting::GameObjectWorld::TransformOf(camera.GetGameObject()).SetPosition(Vector3f(0.0f, 0.0f, -5.0f));
        // The display gives screen cameras its framebuffer's surfaces, as the shell does.
        FramebufferManagerGLES& framebuffers = fixture.device->GetFramebufferManager();
        RenderSurfaceHandle color = &framebuffers.GetDefaultColor();
        camera.SetTargetBuffers(PPtr<RenderTexture>(), 1, &color, &framebuffers.GetDefaultDepth(), nullptr);
        camera.SetNormalizedViewportRect(viewport);
        camera.SetClearFlags(clearFlags);
        camera.SetBackgroundColor(background);
        return camera;
    }
    // The target filled green first, so that what the camera leaves alone shows.
    void PreFill()
    {
        // The player's frame is open while cameras render (beginning one discards the back buffer).
        if (!fixture.device->IsInsideFrame())
            fixture.device->BeginFrame();
        RenderTexture::SetActive(nullptr);
        RenderSurfaceHandle color = &fixture.device->GetFramebufferManager().GetDefaultColor();
        RenderTexture::SetActiveSurfaces(1, &color, &fixture.device->GetFramebufferManager().GetDefaultDepth(), nullptr, 0, -1,
            0, 0);
        fixture.device->SetViewport(RectInt{0, 0, 64, 64});
        fixture.device->DisableScissor();
        fixture.device->Clear(7, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    }

    KelvoTesting::GLESDeviceFixture fixture;
    GfxDevice* previousDevice;
    GfxDevice* previousReal;
    CameraTestSupport::ScopedRenderManager renderManager;
    CameraTestSupport::FixedScreen screen{64, 64};
    KelvoTesting::GameObjectWorld world;
    std::optional<SettingsTests::ObjectHolder> objects{std::in_place};
};

TEST_F(CameraPixelTest, TheClearColourSurroundsTheTriangleWhereNumpyProjectsIt)
{
    KELVO_REQUIRE_GL();
    ASSERT_NE(nullptr, fixture.device);
    ProgramInstall program;
    ASSERT_TRUE(program.program->IsSupported());
    TriangleRender render(*fixture.device, program);
    const Pixel blue{0, 0, 255, 255}, green{0, 255, 0, 255};
    struct Case
    {
        const char* name;
        const char* triangle;
        uint32_t clearFlags;
        Pixel background, outside;
    };
    const Case cases[] = {
        {"full viewport", "full", Camera::kClearSolidColor, blue, blue},
        {"left half", "left_half", Camera::kClearSolidColor, blue, green},
        {"depth only keeps the colour", "full", Camera::kClearDepthOnly, green, green},
        {"nothing cleared", "full", Camera::kClearNothing, green, green},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TriangleCase triangle = ReadTriangle(c.triangle);
        Camera& camera = MakeCamera(triangle.viewport, c.clearFlags, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
        PreFill();
        camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", render);
        const KelvoTesting::Frame frame = fixture.host.ReadColor();
        ExpectFrame(frame, triangle, c.background, c.outside);
        if (std::string(c.triangle) == "full" && c.clearFlags == Camera::kClearSolidColor)
        {
            const std::string path = (std::filesystem::temp_directory_path() / "kelvo-camera-render.png").string();
            ASSERT_TRUE(KelvoTesting::WritePng(path, frame));
            KelvoTesting::Frame reread;
            ASSERT_TRUE(KelvoTesting::ReadPng(path, reread));
            EXPECT_EQ(frame.rgba, reread.rgba);
            std::remove(path.c_str());
        }
        world.DestroyGameObject(camera.GetGameObject());
    }
}

TEST_F(CameraPixelTest, AHalfGreyBackgroundClearsToItsLinearValueInLinearSpace)
{
    KELVO_REQUIRE_GL();
    ASSERT_NE(nullptr, fixture.device);
    KelvoTesting::ScopedColorSpace linear(1);
    ProgramInstall program;
    TriangleRender render(*fixture.device, program);
    std::istringstream in(CameraTestSupport::ReadFixtureText("CameraRender.txt"));
    std::string line, kind;
    double gamma = 0.0, expectedLinear = 0.0;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        words >> kind;
        if (kind == "linear")
            words >> gamma >> expectedLinear;
    }
    ASSERT_NEAR(0.214, expectedLinear, 0.001);
    const TriangleCase triangle = ReadTriangle("full");
    Camera& camera = MakeCamera(triangle.viewport, Camera::kClearSolidColor, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    PreFill();
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", render);
    const uint8_t grey = uint8_t(std::lround(expectedLinear * 255.0));
    const Pixel background{grey, grey, grey, 128};
    ExpectFrame(fixture.host.ReadColor(), triangle, background, background);
}

TEST_F(CameraPixelTest, ARenderTextureTargetHoldsTheSameImageReadBack)
{
    KELVO_REQUIRE_GL();
    ASSERT_NE(nullptr, fixture.device);
    ProgramInstall program;
    TriangleRender render(*fixture.device, program);
    RenderTexture* texture = objects->Make<RenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(64);
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    const TriangleCase triangle = ReadTriangle("full");
    Camera& camera = MakeCamera(triangle.viewport, Camera::kClearSolidColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetTargetTexture(PPtr<RenderTexture>(texture));
    camera.StandaloneRender(Camera::kRenderBindTargetAndViewport, nullptr, "", render);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0)) << "the back buffer is bound again afterwards";

    ImageReadbackHooks hooks;
    hooks.describe = &DescribeImageTarget;
    const ImageReadbackHooks previous = SetImageReadbackHooks(hooks);
    KelvoTesting::Frame frame;
    frame.width = frame.height = 64;
    frame.rgba.assign(64 * 64 * 4, 0);
    ImageTarget image{ImageReadbackTarget{frame.rgba.data(), 64, 64, 64 * 4, 4}};
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(fixture.device->ReadbackImage(reinterpret_cast<ImageReference*>(&image), 0, 0, 64, 64, 0, 0));
    SetImageReadbackHooks(previous);
    const Pixel blue{0, 0, 255, 255};
    ExpectFrame(frame, triangle, blue, blue);
}
}
