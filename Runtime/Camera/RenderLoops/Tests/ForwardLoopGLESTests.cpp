// The forward loop drawing on Mesa: a red unit cube seen by a camera at z -5 (field of view 60)
// in a blue frame, its silhouette against tools/fixtures/forward_loop_silhouettes.py, the
// frame against a committed golden PNG, and the depth test and a blended queue on top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/RenderLoops/Tests/AxisCamera.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/InstalledGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobSystem.h"

using namespace RenderLoopTestSupport;

namespace ForwardLoopGLESTestsDetail
{
constexpr int32_t kSize = 64;
constexpr int32_t kGles3ProgramType = 4;

using InstalledDevice = KelvoTesting::InstalledGfxDevice;

// The unit cube's 36 triangle-list vertices, uploaded once per device.
struct CubeGeometry
{
    explicit CubeGeometry(GfxDevice& gfx) : device(gfx)
    {
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        std::vector<float> vertices;
        for (const auto& q : faces)
            for (int corner : {q[0], q[1], q[2], q[0], q[2], q[3]})
                vertices.insert(vertices.end(),
                    {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f});
        GfxBufferDesc desc;
        desc.size = uint32_t(vertices.size() * sizeof(float));
        desc.target = kGfxBufferTargetVertex;
        desc.stride = 12;
        buffer = device.CreateGfxBuffer(desc);
        device.InitializeBuffer(buffer, vertices.data(), 0);
        VertexChannelsInfo layout;
        layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
        declaration = device.GetVertexDeclaration(layout);
        s_Current = this;
    }
    ~CubeGeometry()
    {
        device.DeleteBuffer(buffer);
        s_Current = nullptr;
    }
    CubeGeometry(const CubeGeometry&) = delete;
    CubeGeometry& operator=(const CubeGeometry&) = delete;

    // The node callback: the world matrix is set, the pass applied; one draw per item.
    static void Draw(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count)
    {
        GfxDevice& gfx = GetGfxDevice();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (count > 1)
                gfx.SetWorldMatrixAndType(queue.GetNode(items[i].nodeIndex).worldMatrix, 0);
            const VertexStream stream{s_Current->buffer, 12, 0};
            DrawBuffersRange range{};
            range.topology = kPrimitiveTriangles;
            range.vertexCount = 36;
            gfx.DrawBuffers(nullptr, &stream, 1, &range, 1, s_Current->declaration);
        }
    }

    GfxDevice& device;
    GfxBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    static inline CubeGeometry* s_Current = nullptr;
};


SerializedPass CubePass(bool blended)
{
    SerializedPass pass = Pass("P", "FORWARDBASE");
    pass.m_State.culling.val = 0.0f;
    if (blended)
    {
        pass.m_State.rtBlend[0].srcBlend.val = 5.0f; // source alpha
        pass.m_State.rtBlend[0].destBlend.val = 10.0f; // one minus source alpha
        pass.m_State.zWrite.val = 0.0f;
    }
    const std::string code = KelvoTesting::ReadSourceTreeFile("Runtime/Camera/RenderLoops/Tests/fixtures/UnlitCube300.glsl");
    for (SerializedProgram* program : {&pass.progVertex, &pass.progFragment})
        program->m_SubPrograms = {Variant(code.c_str(), {}, kGles3ProgramType)};
    return pass;
}

struct Box
{
    int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1;
    bool operator==(const Box&) const = default;
};

Box BoxOf(const KelvoTesting::Frame& frame, uint32_t rgb)
{
    Box box;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const uint8_t* p = &frame.rgba[size_t(y * frame.width + x) * 4];
            if ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != rgb)
                continue;
            box = Box{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
        }
    return box;
}

uint32_t RgbAt(const KelvoTesting::Frame& frame, int x, int y)
{
    const uint8_t* p = &frame.rgba[size_t(y * frame.width + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

Box ExpectedBox(const char* name)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Camera/RenderLoops/Tests/fixtures/ForwardLoopSilhouettes.txt"));
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string key;
        Box box;
        in >> key >> box.x0 >> box.y0 >> box.x1 >> box.y1;
        if (key == name)
            return box;
    }
    return Box{};
}

// Draws the scene's nodes through DoRenderLoop and reads the frame back.
KelvoTesting::Frame Render(KelvoTesting::GLESDeviceFixture& fixture, RenderLoopScene& s, AxisCamera& camera)
{
    fixture.device->SetViewport(RectInt{0, 0, kSize, kSize});
    RenderLoop loop(camera);
    CameraShadowCache cache;
    SetCameraMatricesForRender(camera, true);
    DoRenderLoop(loop, 1, s.cull, cache);
    return fixture.host.ReadColor();
}

SharedMaterialData* ColoredMaterial(RenderLoopScene& s, Shader* shader, const Vector4f& color)
{
    SharedMaterialData* material = s.MakeMaterial(shader);
    material->properties->SetVector(ShaderPropertyID("_Color"), color);
    return material;
}

uint32_t AddCube(RenderLoopScene& s, SharedMaterialData* material, int32_t queue, const Vector3f& position)
{
    const uint32_t node = s.AddNode(position, {{material, queue}});
    s.Node(node).drawCallback = &CubeGeometry::Draw;
    return node;
}
}

using namespace ForwardLoopGLESTestsDetail;

TEST(ForwardLoopGLES, TheFirstFrameDrawsTheRedCubeInTheBlueFrameAtItsProjectedPlace)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(kSize, kSize);
    ASSERT_NE(nullptr, fixture.device);
    InstalledDevice installed(fixture.device.get());
    KelvoTesting::Frame frames[2];
    const int workers[2] = {0, 4};
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(workers[run]);
        const int previousWorkers = SetJobQueueWorkerCount(workers[run]);
        {
            CubeGeometry cube(*fixture.device);
            RenderLoopScene s;
            InstalledDevice drawing(fixture.device.get()); // over the scene's journal device
            Shader* shader = s.MakeShader("Test/Unlit Cube", {CubePass(false)});
            ASSERT_TRUE(shader->IsSupported());
            AddCube(s, ColoredMaterial(s, shader, Vector4f(1, 0, 0, 1)), 2000, Vector3f(0, 0, 0));
            AxisCamera camera(5.0f, kSize);
            frames[run] = Render(fixture, s, camera);
        }
        SetJobQueueWorkerCount(previousWorkers);
        const KelvoTesting::Frame& frame = frames[run];
        EXPECT_EQ(0xFF0000u, RgbAt(frame, 32, 32));
        for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
            EXPECT_EQ(0x0000FFu, RgbAt(frame, x, y)) << x << ',' << y;
        const Box expected = ExpectedBox("unit_cube");
        const Box red = BoxOf(frame, 0xFF0000u);
        EXPECT_LE(std::abs(expected.x0 - red.x0), 1);
        EXPECT_LE(std::abs(expected.y0 - red.y0), 1);
        EXPECT_LE(std::abs(expected.x1 - red.x1), 1);
        EXPECT_LE(std::abs(expected.y1 - red.y1), 1);
    }
    EXPECT_EQ(frames[0].rgba, frames[1].rgba) << "the sort on a worker changes nothing";

    const std::string goldenPath = KelvoTesting::SourceTreePath("Runtime/Camera/RenderLoops/Tests/fixtures/ForwardLoopCube.png");
    if (std::getenv("KELVO_WRITE_GOLDEN") != nullptr)
    {
        ASSERT_TRUE(KelvoTesting::WritePng(goldenPath, frames[0]));
    }
    const std::string path = (std::filesystem::temp_directory_path() / "kelvo-forward-loop-cube.png").string();
    ASSERT_TRUE(KelvoTesting::WritePng(path, frames[0]));
    KelvoTesting::Frame written, golden;
    ASSERT_TRUE(KelvoTesting::ReadPng(path, written));
    ASSERT_TRUE(KelvoTesting::ReadPng(goldenPath, golden));
    std::remove(path.c_str());
    ASSERT_EQ(written.rgba.size(), golden.rgba.size());
    size_t close = 0;
    for (size_t p = 0; p < golden.rgba.size(); p += 4)
    {
        bool within = true;
        for (size_t c = 0; c < 4; ++c)
            within &= std::abs(int(written.rgba[p + c]) - int(golden.rgba[p + c])) <= 2;
        close += within ? 1 : 0;
    }
    EXPECT_GE(double(close), 0.999 * double(golden.rgba.size() / 4));
}

TEST(ForwardLoopGLES, DepthTestingAndTheTransparentQueueShapeTheFrame)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(kSize, kSize);
    ASSERT_NE(nullptr, fixture.device);
    InstalledDevice installed(fixture.device.get());
    struct Case
    {
        const char* name;
        bool behind; // a green cube behind the red one, drawn after it
        bool overlay; // a half-transparent green cube in front, queue 3000
        uint32_t centre;
    };
    const Case cases[] = {
        {"a second cube behind the first", true, false, 0xFF0000u},
        // Culling is off: the blended cube's back and front faces both blend, a quarter red stays.
        {"a half-transparent cube over the opaque one", false, true, 0x40C000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CubeGeometry cube(*fixture.device);
        RenderLoopScene s;
        InstalledDevice drawing(fixture.device.get()); // over the scene's journal device
        Shader* opaque = s.MakeShader("Test/Unlit Cube", {CubePass(false)});
        Shader* blended = s.MakeShader("Test/Blended Cube", {CubePass(true)});
        AddCube(s, ColoredMaterial(s, opaque, Vector4f(1, 0, 0, 1)), 2000, Vector3f(0, 0, 0));
        if (c.behind)
            AddCube(s, ColoredMaterial(s, opaque, Vector4f(0, 1, 0, 1)), 2001, Vector3f(0, 0, 2));
        if (c.overlay)
            AddCube(s, ColoredMaterial(s, blended, Vector4f(0, 1, 0, 0.5f)), 3000, Vector3f(0, 0, -1));
        AxisCamera camera(5.0f, kSize);
        const KelvoTesting::Frame frame = Render(fixture, s, camera);
        const uint32_t centre = RgbAt(frame, 32, 32);
        for (int shift : {16, 8, 0})
            EXPECT_LE(std::abs(int((centre >> shift) & 0xFF) - int((c.centre >> shift) & 0xFF)), 2) << std::hex << centre;
        EXPECT_EQ(0x0000FFu, RgbAt(frame, 0, 0));
    }
}
