// Shaders drawing on Mesa: a loaded shader's pass applied through its runtime form (the
// prepared-values path of the OpenGL ES device), with Mesa's pixels as the oracle.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/RenderTargetEntry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/SourceTree.h"

using namespace RuntimeShaderFixture;
using SettingsTests::ObjectHolder;

namespace ShaderDrawGLESTestsDetail
{
std::string ReadGlsl(const char* name)
{
    return KelvoTesting::ReadSourceTreeFile(std::string("Runtime/GfxDevice/opengles/Tests/fixtures/") + name);
}

// The magenta error shader's sources.
const char* const kMagenta300 =
    "#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nlayout(location = 0) out mediump vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n";

// The clear passes' sources: the unit-square quad straight onto the viewport in the vertex
// colour, whatever the matrices (the clear sets its own).
const char* const kQuadClear300 =
    "#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin mediump vec4 in_COLOR0;\n"
    "out mediump vec4 vs_COLOR0;\n"
    "void main() { vs_COLOR0 = in_COLOR0; gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nin mediump vec4 vs_COLOR0;\n"
    "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main() { SV_Target0 = vs_COLOR0; }\n#endif\n";

// The device as the current and the real one while it lives.
class InstalledDevice
{
public:
    explicit InstalledDevice(GfxDevice* device) : m_Previous(SetGfxDevice(device)), m_PreviousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(device);
    }
    ~InstalledDevice()
    {
        SetRealGfxDevice(m_PreviousReal);
        SetGfxDevice(m_Previous);
    }
    InstalledDevice(const InstalledDevice&) = delete;
    InstalledDevice& operator=(const InstalledDevice&) = delete;

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
};

// Answers the built-in shader of one file name with the given shader while it lives.
class BuiltinShaderScope
{
public:
    BuiltinShaderScope(const char* file, Shader* shader)
    {
        s_File = file;
        s_Shader = shader;
        Shader::SetBuiltinShaderLoader(&Load);
    }
    ~BuiltinShaderScope()
    {
        Shader::ReleaseDefaults();
        Shader::SetBuiltinShaderLoader(nullptr);
        s_Shader = nullptr;
    }
    BuiltinShaderScope(const BuiltinShaderScope&) = delete;
    BuiltinShaderScope& operator=(const BuiltinShaderScope&) = delete;

private:
    static Shader* Load(const char* name) { return s_File == name ? s_Shader : nullptr; }
    static inline std::string s_File;
    static inline Shader* s_Shader = nullptr;
};

// A pass of one GLSL variant per stage, drawing over whatever is there.
SerializedPass GlslPass(const std::string& code, int32_t type, int32_t requirements = 0)
{
    SerializedPass pass = Pass("P");
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    for (SerializedProgram* program : {&pass.progVertex, &pass.progFragment})
    {
        program->m_SubPrograms = {Variant(code.c_str(), {}, type)};
        program->m_SubPrograms[0].m_ShaderRequirements = requirements;
    }
    return pass;
}

// The pixel as 0xRRGGBBAA.
uint32_t PixelAt(const KelvoTesting::Frame& frame, int x, int y)
{
    const uint8_t* p = &frame.rgba[size_t(y * frame.width + x) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0x0000FFFFu, kMagenta = 0xFF00FFFFu;

// Clears to blue, applies the shader's first pass with "_Color" red and draws a triangle.
KelvoTesting::Frame DrawWithShader(KelvoTesting::GLESDeviceFixture& fixture, Shader& shader)
{
    GfxDeviceGLES& device = *fixture.device;
    const float vertices[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};
    GfxBufferDesc desc;
    desc.size = sizeof(vertices);
    desc.target = kGfxBufferTargetVertex;
    desc.stride = 12;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, vertices, 0);
    device.SetViewport(RectInt{0, 0, 64, 64});
    device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    ShaderPropertySheet material;
    material.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 0, 0, 1));
    ShaderPassContext context;
    const RuntimeShader* form = shader.GetParsedShader();
    EXPECT_NE(nullptr, form);
    if (form != nullptr)
        EXPECT_NE(-1, form->subShaders[0]->GetPass(0)->Apply(0, &material, context, &shader, nullptr, nullptr, nullptr));
    VertexChannelsInfo layout;
    layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(layout));
    KelvoTesting::Frame frame = fixture.host.ReadColor();
    device.DeleteBuffer(buffer);
    return frame;
}
}

using namespace ShaderDrawGLESTestsDetail;

TEST(ShaderDrawGLES, APassOfALoadedShaderDrawsTheTriangleAtBothLevels)
{
    KELVO_REQUIRE_GL();
    const struct
    {
        GraphicsDeviceType renderer;
        const char* source;
        int32_t type;
    } cases[] = {{kGfxRendererOpenGLES3x, "UnlitColor300.glsl", 4}, {kGfxRendererOpenGLES20, "UnlitColor100.glsl", 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        KelvoTesting::GLESDeviceFixture fixture(64, 64, c.renderer);
        ASSERT_NE(nullptr, fixture.device);
        InstalledDevice installed(fixture.device.get());
        {
            ObjectHolder objects;
            Shader* shader = objects.Make<Shader>();
            shader->GetOrCreateParsedForm() = ParsedShader("Test/Unlit Color", {SubShaderOf({GlslPass(ReadGlsl(c.source), c.type)})});
            shader->OnAfterLoad(kAfterLoadFromFile);
            ASSERT_TRUE(shader->IsSupported());
            const KelvoTesting::Frame frame = DrawWithShader(fixture, *shader);
            EXPECT_EQ(kRed, PixelAt(frame, 32, 28));
            EXPECT_EQ(kBlue, PixelAt(frame, 1, 1));
            EXPECT_EQ(kBlue, PixelAt(frame, 62, 62));
        }
    }
}

TEST(ShaderDrawGLES, AShaderNeedingAMissingCapabilityDrawsMagenta)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    InstalledDevice installed(fixture.device.get());
    {
        ObjectHolder objects;
        KelvoTesting::ConsoleCapture console;
        Shader* error = objects.Make<Shader>();
        error->GetOrCreateParsedForm() = ParsedShader("Hidden/InternalErrorShader", {SubShaderOf({GlslPass(kMagenta300, 4)})});
        BuiltinShaderScope builtin("Internal-ErrorShader.shader", error);
        ASSERT_EQ(error, Shader::GetErrorShader());
        Shader* shader = objects.Make<Shader>();
        shader->GetOrCreateParsedForm() = ParsedShader("Test/Demanding",
            {SubShaderOf({GlslPass(ReadGlsl("UnlitColor300.glsl"), 4, int32_t(1u << 30))})});
        shader->OnAfterLoad(kAfterLoadFromFile);
        EXPECT_FALSE(shader->IsSupported());
        const KelvoTesting::Frame frame = DrawWithShader(fixture, *shader);
        EXPECT_EQ(kMagenta, PixelAt(frame, 32, 28));
        EXPECT_EQ(kBlue, PixelAt(frame, 1, 1));
    }
}

TEST(ShaderDrawGLES, AQuadClearOfAPartialViewportChangesOnlyThatViewport)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    InstalledDevice installed(fixture.device.get());
    // Without a scissored device clear a partial viewport takes the quad.
    GetGraphicsCaps()->clearHonoursScissor = false;
    {
        ObjectHolder objects;
        std::vector<SerializedPass> passes;
        for (int i = 0; i < 8; ++i)
        {
            passes.push_back(GlslPass(kQuadClear300, 4));
            passes.back().progVertex.m_SubPrograms[0].m_Channels.m_SourceMap =
                (1u << VertexChannelsInfo::kChannelPosition) | (1u << VertexChannelsInfo::kChannelColor);
        }
        Shader* clear = objects.Make<Shader>();
        clear->GetOrCreateParsedForm() = ParsedShader("Hidden/InternalClear", {SubShaderOf(passes)});
        clear->OnAfterLoad(kAfterLoadFromFile);
        ASSERT_TRUE(clear->IsSupported());
        BuiltinShaderScope builtin("Internal-Clear.shader", clear);

        GfxDeviceGLES& device = *fixture.device;
        device.SetViewport(RectInt{0, 0, 64, 64});
        device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        // Rows 24 to 39 either way up.
        device.SetViewport(RectInt{16, 24, 32, 16});
        ShaderPassContext context;
        ClearActiveRenderTarget(1, ColorRGBAf(1, 0, 0, 1), 0, context, 1.0f);
        const KelvoTesting::Frame frame = fixture.host.ReadColor();
        const struct
        {
            int x, y;
            uint32_t expected;
        } pixels[] = {{16, 24, kRed}, {47, 39, kRed}, {32, 32, kRed}, {15, 24, kBlue}, {48, 39, kBlue}, {16, 23, kBlue},
            {47, 40, kBlue}, {1, 1, kBlue}, {62, 62, kBlue}};
        for (const auto& p : pixels)
            EXPECT_EQ(p.expected, PixelAt(frame, p.x, p.y)) << p.x << ", " << p.y;
    }
}
