// Compute on the OpenGL ES device, run by Mesa: kernels write storage buffers that are read
// back, uniforms, constant buffers, append counters sharing a pool slot, indirect dispatch.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A device at context level 3 (ES 3.1): the shell reports rendering API 4.
struct ComputeDevice
{
    ComputeDevice() : host(16, 16, 4)
    {
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(kGfxRendererOpenGLES3x)));
    }
    KelvoTesting::ScopedGraphicsCaps savedCaps;
    KelvoTesting::GLTestHost host;
    std::unique_ptr<GfxDeviceGLES> device;
};

ComputeProgramHandle MakeProgram(GfxDeviceGLES& device, const std::string& source)
{
    return device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.c_str()), source.size() + 1, "Test");
}

GfxBuffer* MakeComputeBuffer(GfxDeviceGLES& device, uint64_t size, const void* data = nullptr)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kGfxBufferTargetCompute;
    desc.stride = 4;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    std::vector<uint8_t> zeros(size);
    device.InitializeBuffer(buffer, data != nullptr ? data : zeros.data(), 0);
    return buffer;
}

ComputeUniformGLES FindUniform(GfxDeviceGLES& device, ComputeProgramHandle program, const std::string& name)
{
    ComputeReflectionGLES reflection;
    device.ReflectComputeProgramGLES(program, reflection);
    for (const auto& entry : reflection.uniforms)
        if (entry.name == name)
            return entry.uniform;
    ADD_FAILURE() << "no uniform " << name;
    return ComputeUniformGLES();
}

template <typename T>
std::vector<T> ReadBack(GfxDeviceGLES& device, GfxBuffer* buffer, size_t count, uint64_t offset = 0)
{
    std::vector<T> values(count);
    device.GetComputeBufferData(buffer, values.data(), count * sizeof(T), offset);
    return values;
}

class ComputeGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        KELVO_REQUIRE_GL();
        compute = std::make_unique<ComputeDevice>();
        ASSERT_NE(nullptr, compute->device);
    }
    std::unique_ptr<ComputeDevice> compute;
};

const char* const kFillKernel = R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Output { uint values[]; };
uniform uint scale;
void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * scale + 7u; }
)";

const char* const kVectorKernel = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Output { vec4 values[2]; };
uniform vec4 inputs[2];
void main() { values[0] = inputs[0]; values[1] = inputs[1]; }
)";

const char* const kCounterKernel = R"(#version 310 es
layout(local_size_x = 4) in;
layout(binding = 0, offset = 0) uniform atomic_uint counter;
void main() { atomicCounterIncrement(counter); }
)";

const char* const kBlockKernel = R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 2) buffer Output { uint values[]; };
layout(std140, binding = 1) uniform Params { uvec4 add; };
void main() { uint i = gl_GlobalInvocationID.x; values[i] = add.x + add.y * i; }
)";
}

TEST(ComputeGLESLevels, LevelTwoHasNoComputeAndLevelThreeHas)
{
    KELVO_REQUIRE_GL();
    {
        KelvoTesting::GLESDeviceFixture fixture;
        ASSERT_NE(nullptr, fixture.device);
        EXPECT_EQ(0u, GetGraphicsCapsGLES().shaderCaps & kShaderCapsCompute);
        EXPECT_EQ(nullptr, MakeProgram(*fixture.device, kFillKernel));
        const int32_t sizes[] = {16};
        ConstantBufferHandle handle = reinterpret_cast<ConstantBufferHandle>(1);
        fixture.device->CreateComputeConstantBuffers(1, sizes, &handle);
        EXPECT_EQ(nullptr, handle);
        ComputeProgramHandle none = nullptr;
        fixture.device->DispatchComputeProgram(&none, 1, 1, 1); // nothing, no crash
    }
    ComputeDevice compute;
    ASSERT_NE(nullptr, compute.device);
    EXPECT_NE(0u, GetGraphicsCapsGLES().shaderCaps & kShaderCapsCompute);
}

TEST_F(ComputeGLES, DispatchWritesAStorageBufferThatReadsBack)
{
    GfxDeviceGLES& device = *compute->device;
    ComputeProgramHandle program = MakeProgram(device, kFillKernel);
    ASSERT_NE(nullptr, program);

    ComputeReflectionGLES reflection;
    ASSERT_TRUE(device.ReflectComputeProgramGLES(program, reflection));
    EXPECT_EQ(4, reflection.threadGroupSize[0]);
    EXPECT_EQ(1, reflection.threadGroupSize[1]);
    ASSERT_EQ(1u, reflection.storageBuffers.size());
    EXPECT_EQ("Output", reflection.storageBuffers[0].name);
    EXPECT_EQ(0, reflection.storageBuffers[0].binding);

    GfxBuffer* buffer = MakeComputeBuffer(device, 8 * 4);
    const ComputeBufferID id = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(id, buffer);
    const uint32_t scale = 3;
    device.SetComputeUniform(program, FindUniform(device, program, "scale"), 4, &scale);
    device.BindComputeBuffer(id, 0, ComputeCounterInfoGLES(), true, true);
    device.DispatchComputeProgram(&program, 2, 1, 1);

    EXPECT_EQ((std::vector<uint32_t>{7, 10, 13, 16, 19, 22, 25, 28}), ReadBack<uint32_t>(device, buffer, 8));
    EXPECT_EQ((std::vector<uint32_t>{16, 19}), ReadBack<uint32_t>(device, buffer, 2, 12));

    // A partial CPU write keeps the kernel's other values.
    const uint32_t patch[] = {100, 101};
    device.SetComputeBufferData(buffer, patch, sizeof(patch), 8);
    EXPECT_EQ((std::vector<uint32_t>{7, 10, 100, 101, 19, 22, 25, 28}), ReadBack<uint32_t>(device, buffer, 8));

    device.DestroyComputeProgram(program);
    EXPECT_EQ(nullptr, program);
    device.DeleteBuffer(buffer);
    device.BindComputeBuffer(id, 0, ComputeCounterInfoGLES(), true, true); // forgotten with the buffer
}

TEST_F(ComputeGLES, BufferRangesPastTheEndAreRefused)
{
    GfxDeviceGLES& device = *compute->device;
    const uint32_t initial[] = {1, 2, 3, 4};
    GfxBuffer* buffer = MakeComputeBuffer(device, sizeof(initial), initial);
    struct Case
    {
        uint64_t size, offset;
    };
    for (const Case& c : {Case{8, 12}, Case{20, 0}, Case{4, 17}, Case{~0ull, 8}})
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset);
        LogCapture log;
        const uint32_t junk[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        device.SetComputeBufferData(buffer, junk, c.size, c.offset);
        EXPECT_TRUE(log.Contains("Compute buffer range out of bounds"));
        uint8_t destination[32];
        std::memset(destination, 0xAB, sizeof(destination));
        device.GetComputeBufferData(buffer, destination, std::min<uint64_t>(c.size, 32), c.offset);
        if (c.offset + std::min<uint64_t>(c.size, 32) > 16)
            EXPECT_EQ(0xAB, destination[0]);
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), ReadBack<uint32_t>(device, buffer, 4));
    // Size 0 reads from the offset to the end.
    std::vector<uint32_t> tail(2);
    device.GetComputeBufferData(buffer, tail.data(), 0, 8);
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), tail);
    device.DeleteBuffer(buffer);
}

TEST_F(ComputeGLES, UniformSizesAreCheckedAgainstTheDeclaration)
{
    GfxDeviceGLES& device = *compute->device;
    ComputeProgramHandle program = MakeProgram(device, kVectorKernel);
    ASSERT_NE(nullptr, program);
    const ComputeUniformGLES inputs = FindUniform(device, program, "inputs");
    EXPECT_EQ(2, inputs.arrayCount);
    EXPECT_EQ(4, inputs.rows);
    EXPECT_EQ(1, inputs.columns);
    GfxBuffer* buffer = MakeComputeBuffer(device, 32);
    const ComputeBufferID id = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(id, buffer);

    struct Case
    {
        uint32_t bytes;
        float first; // the first value written
        const char* message; // expected log text, or null
    };
    const Case cases[] = {
        {32, 1.0f, nullptr},
        {40, 10.0f, "ComputeShader: Trying to set uniform with 10 elements whereas only 8 were expected. The excess "
                    "data is being discarded."},
        {16, 100.0f, "ComputeShader: Trying to set uniform with 4 elements whereas 8 were expected. Could not set "
                     "uniform."},
    };
    float expectedFirst = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        float data[10];
        for (int i = 0; i < 10; ++i)
            data[i] = c.first + float(i);
        LogCapture log;
        ComputeUniformArgsGLES args{program, inputs, c.bytes, data};
        device.SetComputeUniform(&args);
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message));
        else
            EXPECT_TRUE(log.Messages().empty());
        if (c.bytes >= 32)
            expectedFirst = c.first;
        device.BindComputeBuffer(id, 0, ComputeCounterInfoGLES(), true, true);
        device.DispatchComputeProgram(&program, 1, 1, 1);
        const std::vector<float> values = ReadBack<float>(device, buffer, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(expectedFirst + float(i), values[i]) << i;
    }
    device.DestroyComputeProgram(program);
    device.DeleteBuffer(buffer);
}

TEST_F(ComputeGLES, AppendCountersSharingAPoolSlotKeepTheirValues)
{
    GfxDeviceGLES& device = *compute->device;
    ComputeProgramHandle program = MakeProgram(device, kCounterKernel);
    ASSERT_NE(nullptr, program);
    GfxBuffer* a = MakeComputeBuffer(device, 16);
    GfxBuffer* b = MakeComputeBuffer(device, 16);
    GfxBuffer* result = MakeComputeBuffer(device, 8);
    const ComputeBufferID idA = device.CreateComputeBufferID(), idB = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(idA, a);
    device.RegisterComputeBuffer(idB, b);
    device.SetComputeBufferCounterValue(a, 10);
    device.SetComputeBufferCounterValue(b, 100);

    const ComputeCounterInfoGLES slotZero{0, 0};
    // Each dispatch of one group adds 4 to the bound counter; A, B, A, B, A.
    for (ComputeBufferID id : {idA, idB, idA, idB, idA})
    {
        device.BindComputeBuffer(id, kComputeNoBinding, slotZero, true, false);
        device.DispatchComputeProgram(&program, 1, 1, 1);
    }
    device.CopyComputeBufferCount(a, result, 0);
    device.CopyComputeBufferCount(b, result, 4);
    EXPECT_EQ((std::vector<uint32_t>{22, 108}), ReadBack<uint32_t>(device, result, 2));

    // Setting the value of the slot's owner reaches the slot too.
    device.SetComputeBufferCounterValue(a, 50);
    device.BindComputeBuffer(idA, kComputeNoBinding, slotZero, true, false);
    device.DispatchComputeProgram(&program, 1, 1, 1);
    device.CopyComputeBufferCount(a, result, 0);
    EXPECT_EQ(54u, ReadBack<uint32_t>(device, result, 1)[0]);

    LogCapture log;
    device.CopyComputeBufferCount(a, result, 6); // 6 + 4 > 8
    EXPECT_TRUE(log.Contains("Compute buffer counter copy past the destination's end"));

    device.DestroyComputeProgram(program);
    device.DeleteBuffer(a);
    device.DeleteBuffer(b);
    device.DeleteBuffer(result);
}

// Compute shares the device's barrier bookkeeping with draws: a kernel's writes are settled
// once, by the kind that reads them, and counter copies take the buffer-update kind along.
TEST_F(ComputeGLES, BarriersFollowTheDeviceTrackerAcrossDispatchesCopiesAndDraws)
{
    GfxDeviceGLES& device = *compute->device;
    ComputeProgramHandle fill = MakeProgram(device, kFillKernel);
    ComputeProgramHandle count = MakeProgram(device, kCounterKernel);
    ASSERT_NE(nullptr, fill);
    ASSERT_NE(nullptr, count);
    GfxBuffer* values = MakeComputeBuffer(device, 8 * 4);
    GfxBuffer* counted = MakeComputeBuffer(device, 16);
    GfxBuffer* result = MakeComputeBuffer(device, 8);
    const ComputeBufferID valuesId = device.CreateComputeBufferID(), countedId = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(valuesId, values);
    device.RegisterComputeBuffer(countedId, counted);
    const uint32_t scale = 1;
    device.SetComputeUniform(fill, FindUniform(device, fill, "scale"), 4, &scale);
    KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    auto barriers = [&recorder]() {
        std::vector<double> bits;
        for (const KelvoTesting::GLCall& call : recorder.Named("glMemoryBarrier"))
            bits.push_back(call.args[0]);
        return bits;
    };

    // The first kernel finds the buffer unwritten; each later one waits for the one before: the
    // barrier issued before a kernel does not settle that kernel's own writes.
    for (int pass = 0; pass < 3; ++pass)
    {
        device.BindComputeBuffer(valuesId, 0, ComputeCounterInfoGLES(), true, true);
        device.DispatchComputeProgram(&fill, 2, 1, 1);
    }
    EXPECT_EQ((std::vector<double>{GL_SHADER_STORAGE_BARRIER_BIT, GL_SHADER_STORAGE_BARRIER_BIT}), barriers());

    device.SetComputeBufferCounterValue(counted, 5);
    device.BindComputeBuffer(countedId, kComputeNoBinding, ComputeCounterInfoGLES{0, 0}, true, false);
    device.DispatchComputeProgram(&count, 1, 1, 1);
    device.CopyComputeBufferCount(counted, result, 0);
    device.CopyComputeBufferCount(counted, result, 4); // settled already
    EXPECT_EQ((std::vector<double>{GL_SHADER_STORAGE_BARRIER_BIT, GL_SHADER_STORAGE_BARRIER_BIT,
                  GL_ATOMIC_COUNTER_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT}),
        barriers());
    EXPECT_EQ((std::vector<uint32_t>{9, 9}), ReadBack<uint32_t>(device, result, 2));

    // A draw that has nothing of the kernels to read issues nothing.
    recorder.Clear();
    device.BeforeDrawCall();
    EXPECT_TRUE(barriers().empty());

    device.DestroyComputeProgram(fill);
    device.DestroyComputeProgram(count);
    device.DeleteBuffer(values);
    device.DeleteBuffer(counted);
    device.DeleteBuffer(result);
}

TEST_F(ComputeGLES, ConstantBuffersFeedTheKernel)
{
    GfxDeviceGLES& device = *compute->device;
    ComputeProgramHandle program = MakeProgram(device, kBlockKernel);
    ASSERT_NE(nullptr, program);
    ComputeReflectionGLES reflection;
    device.ReflectComputeProgramGLES(program, reflection);
    ASSERT_EQ(1u, reflection.uniformBlocks.size());
    EXPECT_EQ("Params", reflection.uniformBlocks[0].name);
    EXPECT_EQ(1, reflection.uniformBlocks[0].binding);
    EXPECT_EQ(16, reflection.uniformBlocks[0].size);

    const int32_t sizes[] = {16};
    ConstantBufferHandle handle = nullptr;
    device.CreateComputeConstantBuffers(1, sizes, &handle);
    ASSERT_NE(nullptr, handle);
    GfxBuffer* buffer = MakeComputeBuffer(device, 16);
    const ComputeBufferID id = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(id, buffer);

    // The block sits 16 bytes into the caller's data.
    uint32_t block[8] = {0, 0, 0, 0, 5, 2, 0, 0};
    const int32_t offsets[] = {16}, binds[] = {1};
    auto run = [&](uint32_t dirty) {
        device.UpdateComputeConstantBuffers(1, &handle, dirty, sizeof(block), reinterpret_cast<uint8_t*>(block), sizes,
            offsets, binds);
        device.BindComputeBuffer(id, 2, ComputeCounterInfoGLES(), true, true);
        device.DispatchComputeProgram(&program, 1, 1, 1);
        return ReadBack<uint32_t>(device, buffer, 4);
    };
    EXPECT_EQ((std::vector<uint32_t>{5, 7, 9, 11}), run(1));
    block[4] = 1; // not dirty: the buffer keeps the old values
    EXPECT_EQ((std::vector<uint32_t>{5, 7, 9, 11}), run(0));
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 5, 7}), run(1)); // in use by the GPU: fresh storage

    device.DestroyComputeConstantBuffers(1, &handle);
    EXPECT_EQ(nullptr, handle);
    device.DestroyComputeProgram(program);
    device.DeleteBuffer(buffer);
}

TEST_F(ComputeGLES, IndirectDispatchReadsItsGroupCountsFromABuffer)
{
    GfxDeviceGLES& device = *compute->device;
    ComputeProgramHandle program = MakeProgram(device, kFillKernel);
    ASSERT_NE(nullptr, program);
    GfxBuffer* output = MakeComputeBuffer(device, 12 * 4);
    const uint32_t groups[] = {0, 3, 1, 1};
    GfxBuffer* arguments = MakeComputeBuffer(device, sizeof(groups), groups);
    const ComputeBufferID outputId = device.CreateComputeBufferID(), argumentsId = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(outputId, output);
    device.RegisterComputeBuffer(argumentsId, arguments);
    const uint32_t scale = 1;
    device.SetComputeUniform(program, FindUniform(device, program, "scale"), 4, &scale);
    device.BindComputeBuffer(outputId, 0, ComputeCounterInfoGLES(), true, true);
    device.DispatchComputeProgramIndirect(&program, argumentsId, 4);
    const std::vector<uint32_t> values = ReadBack<uint32_t>(device, output, 12);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(i + 7, values[i]) << i;

    LogCapture log;
    device.DispatchComputeProgramIndirect(&program, argumentsId, 8); // 8 + 12 > 16
    EXPECT_TRUE(log.Contains("Indirect dispatch arguments out of bounds"));
    device.DispatchComputeProgramIndirect(&program, 999999, 0); // unregistered: nothing
    device.DestroyComputeProgram(program);
    device.DeleteBuffer(output);
    device.DeleteBuffer(arguments);
}

TEST_F(ComputeGLES, LinkFailuresAndBadTargetsAreReported)
{
    GfxDeviceGLES& device = *compute->device;
    {
        LogCapture log;
        EXPECT_EQ(nullptr, MakeProgram(device, R"(#version 310 es
layout(local_size_x = 1) in;
void helper();
void main() { helper(); }
)"));
        EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!"));
    }
    {
        LogCapture log;
        EXPECT_EQ(nullptr, MakeProgram(device, "#version 310 es\nthis is not GLSL\n"));
        EXPECT_FALSE(log.Contains("ERROR: Unable to link compute shader!"));
    }
    {
        LogCapture log;
        device.SetRandomWriteTargetTexture(8, 5);
        device.SetRandomWriteTargetBuffer(-1, 5);
        EXPECT_EQ(2, log.CountContaining("Random write target index out of bounds"));
        EXPECT_FALSE(device.HasActiveRandomWriteTargets());
    }
    device.SetRandomWriteTargetTexture(3, 77);
    device.SetRandomWriteTargetBuffer(3, 12);
    EXPECT_EQ(0u, device.GetRandomWriteTexture(3));
    EXPECT_EQ(12u, device.GetRandomWriteBuffer(3));
    EXPECT_TRUE(device.HasActiveRandomWriteTargets());
    device.ClearRandomWriteTargets();
    EXPECT_FALSE(device.HasActiveRandomWriteTargets());
    EXPECT_EQ(0u, device.GetRandomWriteBuffer(3));
}

TEST_F(ComputeGLES, CopyBufferNeedsEqualSizes)
{
    GfxDeviceGLES& device = *compute->device;
    const uint32_t source[] = {1, 2, 3, 4};
    GfxBuffer* from = MakeComputeBuffer(device, 16, source);
    GfxBuffer* same = MakeComputeBuffer(device, 16);
    GfxBuffer* larger = MakeComputeBuffer(device, 32);
    device.CopyBuffer(from, same);
    device.CopyBuffer(from, larger);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), ReadBack<uint32_t>(device, same, 4));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), ReadBack<uint32_t>(device, larger, 4));
    device.DeleteBuffer(from);
    device.DeleteBuffer(same);
    device.DeleteBuffer(larger);
}

TEST_F(ComputeGLES, DrawsWriteTheRandomWriteBuffers)
{
    GfxDeviceGLES& device = *compute->device;
    compute->host.InstallDefaultFramebuffer(device);
    const std::string source = R"(#version 310 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
precision highp float;
layout(std430, binding = 1) buffer Hits { uint hits; };
layout(location = 0) out highp vec4 SV_Target0;
void main() { atomicAdd(hits, 1u); SV_Target0 = vec4(1.0); }
#endif
)";
    GpuProgramCreationParams creation;
    std::unique_ptr<GpuProgram> program(
        GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(source.begin(), source.end()), creation));
    ASSERT_TRUE(program->IsSupported());
    GfxBuffer* hits = MakeComputeBuffer(device, 4);
    const ComputeBufferID id = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(id, hits);
    device.SetRandomWriteTargetBuffer(1, id);

    const float vertices[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBufferDesc desc;
    desc.size = sizeof(vertices);
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, vertices, 0);
    VertexChannelsInfo layout;
    layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    GpuShaderStageProgram stages[kShaderStageCount];
    stages[kGpuProgramStageVertex] = {creation.parameters, program.get()};
    device.SetViewport(RectInt{0, 0, 16, 16});
    device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8}));
    device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
    device.SetShadersThreadable(stages, nullptr, nullptr);
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(layout));
    EXPECT_EQ(16u * 16u, ReadBack<uint32_t>(device, hits, 1)[0]); // one per fragment

    device.ClearRandomWriteTargets();
    device.DestroyGpuProgram(program.release());
    device.DeleteBuffer(buffer);
    device.DeleteBuffer(hits);
}

TEST_F(ComputeGLES, BuffersBindAsSampledOrImageBufferTexturesBySignBits)
{
    GfxDeviceGLES& device = *compute->device;
    if (!GetGraphicsCapsGLES().hasTextureBuffer)
        GTEST_SKIP() << "no buffer textures";
    ComputeProgramHandle program = MakeProgram(device, R"(#version 310 es
#extension GL_EXT_texture_buffer : require
layout(local_size_x = 4) in;
layout(binding = 3) uniform highp samplerBuffer source;
layout(r32f, binding = 2) uniform highp writeonly imageBuffer destination;
void main()
{
    int i = int(gl_GlobalInvocationID.x);
    imageStore(destination, i, vec4(texelFetch(source, i).x * 2.0 + 1.0));
}
)");
    ASSERT_NE(nullptr, program);
    const float inputs[] = {1, 2, 3, 4};
    GfxBuffer* source = MakeComputeBuffer(device, sizeof(inputs), inputs);
    GfxBuffer* destination = MakeComputeBuffer(device, sizeof(inputs));
    const ComputeBufferID sourceId = device.CreateComputeBufferID(), destinationId = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(sourceId, source);
    device.RegisterComputeBuffer(destinationId, destination);
    auto run = [&] {
        device.BindComputeBuffer(sourceId, int32_t(kComputeBindingSampledBufferTexture | 3u),
            ComputeCounterInfoGLES(), true, false);
        device.BindComputeBuffer(destinationId, int32_t(kComputeBindingImageBufferTexture | 2u),
            ComputeCounterInfoGLES(), true, true);
        device.DispatchComputeProgram(&program, 1, 1, 1);
        return ReadBack<float>(device, destination, 4);
    };
    EXPECT_EQ((std::vector<float>{3, 5, 7, 9}), run());
    // New source values reach the same buffer texture.
    const float more[] = {10, 20, 30, 40};
    device.SetComputeBufferData(source, more, sizeof(more), 0);
    EXPECT_EQ((std::vector<float>{21, 41, 61, 81}), run());
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApiLayer().GL().glGetError());
    device.DestroyComputeProgram(program);
    device.DeleteBuffer(source);
    device.DeleteBuffer(destination);
}

TEST_F(ComputeGLES, SRGBTexturesBindAsImagesThroughALinearView)
{
    GfxDeviceGLES& device = *compute->device;
    if (!GetGraphicsCapsGLES().hasTextureView)
        GTEST_SKIP() << "no texture views";
    ComputeProgramHandle program = MakeProgram(device, R"(#version 310 es
layout(local_size_x = 2, local_size_y = 2) in;
layout(rgba8, binding = 1) uniform highp writeonly image2D target;
void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(0.5, 0.25, 1.0, 1.0)); }
)");
    ASSERT_NE(nullptr, program);
    const TextureID texture = device.AllocateTextureID();
    device.UploadTexture2D(texture, 2, nullptr, 0, 2, 2, kGraphicsFormatRGBA8SRGB, 1, 0, 0);
    TextureRecordGLES* record = GetTextureRecord(texture);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(uint32_t(GL_SRGB8_ALPHA8), record->internalFormat);
    device.BindComputeImage(texture, 1, 0);
    const uint32_t view = record->linearView;
    EXPECT_NE(0u, view);
    device.BindComputeImage(texture, 1, 0);
    EXPECT_EQ(view, record->linearView); // made once
    device.DispatchComputeProgram(&program, 1, 1, 1);
    device.GetApiLayer().GL().glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    // The bytes written are the linear ones; the sRGB texture holds them unchanged.
    EXPECT_EQ(0xFFFF4080u, KelvoTesting::ReadTexel(device.GetApiLayer(), record->name, GL_TEXTURE_2D, 0, 0, 1, 1));
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApiLayer().GL().glGetError());
    device.DestroyComputeProgram(program);
    device.DeleteTexture(texture);
    EXPECT_EQ(GLboolean(GL_FALSE), device.GetApiLayer().GL().glIsTexture(view));
    device.FreeTextureID(texture);
}

TEST_F(ComputeGLES, KernelRecordsFromReflectionBindTexturesBuffersAndImages)
{
    GfxDeviceGLES& device = *compute->device;
    ComputeProgramHandle program = MakeProgram(device, R"(#version 310 es
layout(local_size_x = 2, local_size_y = 1) in;
layout(binding = 2) uniform highp sampler2D source;
layout(std430, binding = 1) buffer Output { uint values[]; };
layout(rgba8, binding = 3) uniform highp writeonly image2D target;
uniform uint scale;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec4 c = texelFetch(source, p, 0);
    values[p.x] = uint(c.r * 255.0 + 0.5) * scale;
    imageStore(target, p, c.bgra);
}
)");
    ASSERT_NE(nullptr, program);
    ComputeProgramReflection kernel;
    device.ReflectComputeProgram(&program, &kernel, nullptr, nullptr, false);
    EXPECT_EQ(2u, kernel.threadGroupSize[0]);
    EXPECT_EQ(1u, kernel.threadGroupSize[1]);
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(FastPropertyName("source").index, kernel.textures[0].nameID);
    EXPECT_EQ(2, kernel.textures[0].binding);
    EXPECT_EQ((std::vector<int32_t>{2}), kernel.samplers);
    ASSERT_EQ(1u, kernel.buffers.size());
    EXPECT_EQ(FastPropertyName("Output").index, kernel.buffers[0].nameID);
    EXPECT_EQ(1, kernel.buffers[0].binding);
    ASSERT_EQ(1u, kernel.randomWrites.size());
    EXPECT_EQ(int32_t(3u | ComputeProgramReflection::kRandomWriteImageBit), kernel.randomWrites[0].binding);
    ASSERT_EQ(1u, kernel.uniforms.size());
    EXPECT_EQ(FastPropertyName("scale").index, kernel.uniforms[0].nameID);

    // Keeping the lists: known entries take their bindings again, a texture the program lacks goes.
    kernel.textures.push_back({FastPropertyName("gone").index, 5, -1, -1});
    kernel.samplers.push_back(5);
    kernel.buffers[0].binding = -1;
    device.ReflectComputeProgram(&program, &kernel, nullptr, nullptr, true);
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(FastPropertyName("source").index, kernel.textures[0].nameID);
    EXPECT_EQ((std::vector<int32_t>{2}), kernel.samplers);
    EXPECT_EQ(1, kernel.buffers[0].binding);
    EXPECT_EQ(1u, kernel.uniforms.size());

    const uint32_t texels[2] = {0xFF302010u, 0xFF605040u};
    const TextureID source = device.AllocateTextureID(), target = device.AllocateTextureID();
    device.UploadTexture2D(source, 2, reinterpret_cast<const uint8_t*>(texels), 8, 2, 1, kGraphicsFormatRGBA8UNorm, 1,
        0, 0);
    device.UploadTexture2D(target, 2, nullptr, 0, 2, 1, kGraphicsFormatRGBA8UNorm, 1, 0, 0);
    GfxBuffer* output = MakeComputeBuffer(device, 8);
    const ComputeBufferID outputId = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(outputId, output);
    ComputeResourceBindings resources;
    resources.textures.push_back({source, kernel.textures[0].binding, -1});
    resources.buffers.push_back({outputId, kernel.buffers[0].binding, -1, -1});
    ComputeResourceBindings::RandomWrite image;
    image.texture = target;
    image.binding = kernel.randomWrites[0].binding;
    resources.randomWrites.push_back(image);
    const uint32_t scale = 2;
    device.SetComputeUniform(program, FindUniform(device, program, "scale"), 4, &scale);
    device.UpdateComputeResources(resources);
    device.DispatchComputeProgram(&program, 1, 1, 1);
    EXPECT_EQ((std::vector<uint32_t>{0x20, 0x80}), ReadBack<uint32_t>(device, output, 2));
    device.GetApiLayer().GL().glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    EXPECT_EQ(0xFF102030u,
        KelvoTesting::ReadTexel(device.GetApiLayer(), GetTextureRecord(target)->name, GL_TEXTURE_2D, 0, 0, 0, 0));
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApiLayer().GL().glGetError());
    device.DestroyComputeProgram(program);
    device.DeleteBuffer(output);
    for (TextureID id : {source, target})
    {
        device.DeleteTexture(id);
        device.FreeTextureID(id);
    }
}

// A compressed format the context samples (ETC2) used to upload nothing: the per-pixel size
// check returned before any level was sent; later, levels under one block were sent to storage
// that has none (a GL error, and those levels sampled stale texels). Mesa's decode of every
// stored level must equal ours.
TEST_F(ComputeGLES, Etc2LevelsUploadAndSampleAsTheSoftwareDecode)
{
    GfxDeviceGLES& device = *compute->device;
    const uint32_t format = GetGraphicsFormat(kTexFormatETC2_RGB, false);
    ASSERT_TRUE(IsCompressedFormat(format));
    // One kernel per level: the level is a constant of the source.
    const auto kernelFor = [&device](uint32_t level) {
        return MakeProgram(device, R"(#version 310 es
layout(local_size_x = 1) in;
layout(binding = 0) uniform highp sampler2D source;
layout(std430, binding = 1) buffer Output { uint values[]; };
const int lod = )" + std::to_string(level) + R"(;
void main()
{
    ivec2 size = textureSize(source, lod);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            values[y * size.x + x] = packUnorm4x8(texelFetch(source, ivec2(x, y), lod));
}
)");
    };
    // 8 x 8 with its chain (4 + 1 + 1 + 1 blocks) of fixed bytes (individual and differential modes).
    constexpr int32_t kLevels = 4;
    std::vector<uint8_t> blocks(7 * 8);
    uint32_t state = 0x9E3779B9u;
    for (uint8_t& byte : blocks)
    {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    const TextureID texture = device.AllocateTextureID();
    device.UploadTexture2D(texture, 2, blocks.data(), int32_t(blocks.size()), 8, 8, int32_t(format), kLevels, 0, 0);
    const TextureRecordGLES* record = GetTextureRecord(texture);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(0u, record->name);
    EXPECT_EQ(format, record->format);
    GfxBuffer* output = MakeComputeBuffer(device, 64 * 4);
    const ComputeBufferID outputId = device.CreateComputeBufferID();
    device.RegisterComputeBuffer(outputId, output);
    ComputeResourceBindings resources;
    resources.textures.push_back({texture, 0, -1});
    resources.buffers.push_back({outputId, 1, -1, -1});
    const uint8_t* levelBlocks = blocks.data();
    // Levels under one block get no storage on this context: the device sends only the others.
    const int32_t storedLevels = device.GetApiLayer().StorageLevelCount(format, kLevels);
    EXPECT_EQ(2, storedLevels);
    for (uint32_t level = 0; level < uint32_t(storedLevels); ++level)
    {
        SCOPED_TRACE(level);
        const int32_t side = 8 >> level;
        // Levels under one block decode the whole 4 x 4 block; the level keeps its top-left corner.
        const int32_t blockSide = std::max(side, 4);
        std::vector<uint32_t> decoded(size_t(blockSide * blockSide));
        DecodeETCRGBToRGBA32(reinterpret_cast<uint8_t*>(decoded.data()), levelBlocks, blockSide, blockSide, blockSide,
            blockSide);
        std::vector<uint32_t> expected;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                expected.push_back(decoded[size_t(y * blockSide + x)]);
        levelBlocks += ComputeImageSize(side, side, format);
        ComputeProgramHandle program = kernelFor(level);
        ASSERT_NE(nullptr, program);
        device.UpdateComputeResources(resources);
        device.DispatchComputeProgram(&program, 1, 1, 1);
        EXPECT_EQ(expected, ReadBack<uint32_t>(device, output, expected.size()));
        device.DestroyComputeProgram(program);
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApiLayer().GL().glGetError());
    device.DeleteBuffer(output);
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}
