// Draw-call submission on Mesa's OpenGL ES: a frame of 1,000 small indexed draws with a blend
// change every 10, issued as raw GL calls on the same context (the baseline), through
// GfxDeviceGLES directly, and through GfxDeviceClient with its worker thread over the same
// device. The client is measured twice: the main thread's time to record the frame, and the
// time until FinishRendering returns. Aims: the direct device within 1.5x raw GL per draw, the
// client's main-thread cost at most 0.5x raw GL.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Testing/BenchGLESShell.h"

namespace ThreadedSubmissionBenchDetail
{
constexpr int kDraws = 1000;
constexpr int kStateChangeEvery = 10;
constexpr int kSize = 64;

const char kProgram[] = "#version 300 es\n"
                        "#ifdef VERTEX\n"
                        "in highp vec4 in_POSITION0;\n"
                        "void main() { gl_Position = in_POSITION0; }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "layout(location = 0) out mediump vec4 SV_Target0;\n"
                        "void main() { SV_Target0 = vec4(1.0, 0.5, 0.0, 1.0); }\n"
                        "#endif\n";

// The shell side of the device: one master context drawing into an offscreen colour buffer.
class BenchShell : public KelvoTesting::BenchGLESShell
{
public:
    // An RGBA8 colour buffer as the device's default framebuffer.
    void InstallTarget(GfxDeviceGLES& device)
    {
        const GLESFunctions& gl = device.GetApiLayer().GL();
        gl.glGenRenderbuffers(1, &m_Color);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        gl.glGenFramebuffers(1, &m_Framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
        RenderSurfaceGLES color{};
        color.width = color.scaledWidth = kSize;
        color.height = color.scaledHeight = kSize;
        color.samples = 1;
        color.mipCount = 1;
        color.dim = 2;
        color.renderbuffer = m_Color;
        color.format = 8;
        device.SetBackBufferFramebuffer(color, color, m_Framebuffer);
    }
    uint32_t Framebuffer() const { return m_Framebuffer; }

private:
    uint32_t m_Color = 0;
    uint32_t m_Framebuffer = 0;
};

// The device, the program and the geometry of one benchmark.
struct Scene
{
    Scene()
    {
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(kGfxRendererOpenGLES3x)));
        if (device == nullptr)
            return;
        shell.InstallTarget(*device);
        creation.name = "Bench/Submit";
        program = GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(kProgram, kProgram + sizeof(kProgram) - 1),
            creation);
        const float vertices[] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0, 0.1f, 0};
        const uint16_t indices[] = {0, 1, 2};
        vertexBuffer = Make(kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
        indexBuffer = Make(kGfxBufferTargetIndex, indices, sizeof(indices), 2);
        VertexChannelsInfo layout;
        layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
        declaration = device->GetVertexDeclaration(layout);
        GfxBlendState blend{};
        blend.targets[0].writeMask = 15;
        blend.targets[0].srcColor = 1;
        blend.targets[0].dstColor = 0;
        blendOff = device->CreateBlendState(blend);
        blend.targets[0].dstColor = 1;
        blendOn = device->CreateBlendState(blend);
    }
    ~Scene()
    {
        if (device == nullptr)
            return;
        device->DeleteBuffer(vertexBuffer);
        device->DeleteBuffer(indexBuffer);
        device->DestroyGpuProgram(program);
    }
    GfxBuffer* Make(GfxBufferTarget target, const void* data, uint64_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.stride = stride;
        GfxBuffer* buffer = device->CreateGfxBuffer(desc);
        device->InitializeBuffer(buffer, data, 0);
        return buffer;
    }
    // The frame on `target` (the device itself or a client in front of it). State objects of
    // the client are its own.
    void Frame(GfxDevice& target, const DeviceBlendState* off, const DeviceBlendState* on, bool bindThreadable)
    {
        GpuShaderStageProgram stages[kShaderStageCount];
        stages[kGpuProgramStageVertex] = {creation.parameters, program};
        if (bindThreadable)
            device->SetShadersThreadable(stages, nullptr, nullptr);
        else
            target.SetShadersMainThread(stages, nullptr, nullptr);
        const VertexStream stream{vertexBuffer, 12, 0};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.indexCount = 3;
        range.vertexCount = 3;
        for (int i = 0; i < kDraws; ++i)
        {
            if (i % kStateChangeEvery == 0)
                target.SetBlendState((i / kStateChangeEvery) % 2 == 0 ? off : on);
            target.DrawBuffers(indexBuffer, 2, &stream, 1, &range, 1, declaration);
        }
    }

    BenchShell shell;
    std::unique_ptr<GfxDeviceGLES> device;
    GpuProgramCreationParams creation;
    GpuProgram* program = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    const DeviceBlendState* blendOff = nullptr;
    const DeviceBlendState* blendOn = nullptr;
};

uint32_t Compile(const GLESFunctions& gl, uint32_t kind, const char* source)
{
    const uint32_t shader = gl.glCreateShader(kind);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

// Raw GL on the device's context, through the same entry table the device uses.
void BM_SubmitRawGL(benchmark::State& state)
{
    Scene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    const GLESFunctions& gl = scene.device->GetApiLayer().GL();
    const uint32_t vertex = Compile(gl, GL_VERTEX_SHADER,
        "#version 300 es\nin highp vec4 p;\nvoid main() { gl_Position = p; }\n");
    const uint32_t fragment = Compile(gl, GL_FRAGMENT_SHADER,
        "#version 300 es\nlayout(location = 0) out mediump vec4 c;\n"
        "void main() { c = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    const uint32_t program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    uint32_t buffers[2], vao;
    const float vertices[] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0, 0.1f, 0};
    const uint16_t indices[] = {0, 1, 2};
    gl.glBindFramebuffer(GL_FRAMEBUFFER, scene.shell.Framebuffer());
    gl.glGenVertexArrays(1, &vao);
    gl.glBindVertexArray(vao);
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    gl.glViewport(0, 0, kSize, kSize);
    for (auto _ : state)
    {
        gl.glUseProgram(program);
        for (int i = 0; i < kDraws; ++i)
        {
            if (i % kStateChangeEvery == 0)
            {
                if ((i / kStateChangeEvery) % 2 == 0)
                    gl.glDisable(GL_BLEND);
                else
                {
                    gl.glEnable(GL_BLEND);
                    gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
                }
            }
            // The vertex layout is set per draw as a device does for a new stream.
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            gl.glEnableVertexAttribArray(0);
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            gl.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    state.counters["ns_per_draw"] =
        benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vao);
    gl.glDeleteProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    scene.device->InvalidateState();
}
BENCHMARK(BM_SubmitRawGL)->Unit(benchmark::kMicrosecond);

void BM_SubmitGfxDeviceGLES(benchmark::State& state)
{
    Scene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    GfxDeviceGLES& device = *scene.device;
    device.SetViewport(RectInt{0, 0, kSize, kSize});
    for (auto _ : state)
    {
        scene.Frame(device, scene.blendOff, scene.blendOn, true);
        device.FinishRendering();
    }
    state.counters["ns_per_draw"] =
        benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SubmitGfxDeviceGLES)->Unit(benchmark::kMicrosecond);

// arg 0: the main thread's recording time only; arg 1: until FinishRendering returns.
void BM_SubmitGfxDeviceClient(benchmark::State& state)
{
    Scene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    const bool untilFinished = state.range(0) != 0;
    GfxDeviceClient client(kMemGfxDevice, 0, GfxDeviceClient::kDefaultStreamSize, nullptr, true);
    client.AttachRealDevice(scene.device.get(), false);
    client.StartWorkerThread();
    GfxBlendState blend{};
    blend.targets[0].writeMask = 15;
    blend.targets[0].srcColor = 1;
    const DeviceBlendState* off = client.CreateBlendState(blend);
    blend.targets[0].dstColor = 1;
    const DeviceBlendState* on = client.CreateBlendState(blend);
    client.SetViewport(RectInt{0, 0, kSize, kSize});
    client.FinishRendering();
    for (auto _ : state)
    {
        scene.Frame(client, off, on, false);
        if (untilFinished)
            client.FinishRendering();
        else
        {
            state.PauseTiming();
            client.FinishRendering();
            state.ResumeTiming();
        }
    }
    state.counters["ns_per_draw"] =
        benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    client.ShutdownWorker();
    // The scene's device goes with the scene: the process keeps no pointer to it.
    SetRealGfxDevice(nullptr);
}
BENCHMARK(BM_SubmitGfxDeviceClient)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}
