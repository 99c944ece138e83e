// The Metal device's base class, constant buffers, buffer bindings and draws, read from the
// stand-in's journal.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/GfxDeviceEventSender.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

using MetalTests::MetalDeviceScope;

namespace GfxDeviceMetalDrawTestsDetail
{
const char kSource[] = "vertex float4 vert() { return 0; }\nfragment half4 frag() { return 1; }\n";

struct DeviceEvent
{
    bool hadDevice;
    int32_t renderer;
    int32_t event;
};
std::vector<DeviceEvent> g_Events;
void RecordEvent(void* device, int32_t renderer, int32_t event)
{
    g_Events.push_back({device != nullptr, renderer, event});
}

// A device with a vertex and a fragment program bound and a render pass open.
struct DrawScope
{
    explicit DrawScope(const MTLHostProfile& profile = MTLHostProfile())
    {
        console = std::make_unique<KelvoTesting::ConsoleCapture>();
        scope = std::make_unique<MetalDeviceScope>(profile);
        vertex = new GpuProgramMetal(scope->Metal());
        fragment = new GpuProgramMetal(scope->Metal());
        vertex->CreateFromSource(1, kSource, sizeof(kSource) - 1, "vert");
        fragment->CreateFromSource(2, kSource, sizeof(kSource) - 1, "frag");
        fragment->name = "Test/Draw";
        GfxDeviceMetal& d = device();
        GfxBlendState blend{};
        for (GfxBlendTargetState& target : blend.targets)
            target = GfxBlendTargetState{0xF, 1, 0, 1, 0, 0, 0, 0};
        d.SetBlendState(d.CreateBlendState(blend));
        GpuShaderStageProgram stages[kShaderStageCount];
        stages[kGpuProgramStageVertex].program = vertex;
        stages[kGpuProgramStageFragment].program = fragment;
        d.SetShadersThreadable(stages, nullptr, nullptr);
        VertexChannelsInfo channels{};
        channels.channels[0] = ChannelInfo{0, 0, 0, 3};
        declaration = d.GetVertexDeclaration(channels);
        d.EnsureRenderPass();
        scope->Metal().ClearJournal();
    }
    ~DrawScope()
    {
        for (GfxBuffer* buffer : buffers)
            device().DeleteBuffer(buffer);
        device().DestroyGpuProgram(vertex);
        device().DestroyGpuProgram(fragment);
        scope.reset();
    }
    GfxDeviceMetal& device() { return *scope->device; }
    size_t Count(const std::string& text) { return scope->Metal().JournalLinesWith(text).size(); }
    GfxBuffer* Buffer(GfxBufferTarget target, const std::vector<uint8_t>& data, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = data.size();
        desc.target = target;
        desc.usage = kGfxBufferUsageStatic;
        desc.stride = stride;
        GfxBuffer* buffer = device().CreateGfxBuffer(desc);
        device().InitializeBuffer(buffer, data.data(), 0);
        buffers.push_back(buffer);
        return buffer;
    }

    std::unique_ptr<KelvoTesting::ConsoleCapture> console;
    std::unique_ptr<MetalDeviceScope> scope;
    GpuProgramMetal* vertex;
    GpuProgramMetal* fragment;
    VertexDeclaration* declaration = nullptr;
    std::vector<GfxBuffer*> buffers;
};

DrawBuffersRange Range(int32_t topology, uint32_t vertexCount, uint32_t instanceCount)
{
    DrawBuffersRange range{};
    range.topology = topology;
    range.vertexCount = vertexCount;
    range.indexCount = vertexCount;
    range.instanceCount = instanceCount;
    return range;
}
}

using namespace GfxDeviceMetalDrawTestsDetail;

TEST(GfxDeviceMetalBase, BufferCallsOfTheBaseRefuseWithTheirMessagesAndReservedQueriesAnswerZero)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    LogCapture log;
    GfxBufferDesc desc;
    desc.size = 16;
    EXPECT_EQ(nullptr, device.GfxDeviceMetalBase::CreateGfxBuffer(desc));
    device.GfxDeviceMetalBase::InitializeBuffer(nullptr, nullptr, 0);
    device.GfxDeviceMetalBase::UpdateBuffer(nullptr, nullptr, 0);
    device.GfxDeviceMetalBase::DeleteBuffer(nullptr);
    EXPECT_TRUE(log.Contains("Can't allocate buffers from graphics jobs"));
    EXPECT_EQ(2, log.CountContaining("Can't initialize buffers from graphics jobs"));
    EXPECT_TRUE(log.Contains("Can't delete buffers from graphics jobs"));
    GfxDeviceMetalBase& base = device;
    EXPECT_EQ(0, base.GetMetalReservedA());
    EXPECT_EQ(0, base.GetMetalReservedB());
    EXPECT_EQ(0, base.GetMetalReservedC());
    EXPECT_EQ(0, base.GetMetalReservedD());
}

TEST(GfxDeviceMetalBase, PlugInsHearOfCreationWithTheDeviceAndOfDestructionWithout)
{
    KelvoTesting::ConsoleCapture console;
    g_Events.clear();
    SetGfxDeviceEventSender(&RecordEvent);
    {
        MetalDeviceScope scope;
        ASSERT_EQ(1u, g_Events.size());
    }
    SetGfxDeviceEventSender(nullptr);
    ASSERT_EQ(2u, g_Events.size());
    EXPECT_TRUE(g_Events[0].hadDevice);
    EXPECT_EQ(kGfxRendererMetal, g_Events[0].renderer);
    EXPECT_EQ(kGfxDeviceCreatedEvent, g_Events[0].event);
    EXPECT_FALSE(g_Events[1].hadDevice);
    EXPECT_EQ(kGfxDeviceDestroyedEvent, g_Events[1].event);
}

TEST(GfxDeviceMetalBase, TheStereoSupportReachesTheDeviceThroughTheMetalOperations)
{
    DrawScope draw;
    ISinglePassStereoImpl& stereo = draw.device();
    stereo.SetEyeViewport(RectInt{0, 0, 100, 50});
    EXPECT_EQ(1u, draw.Count("setViewport 0 50 100 50 0 1"));
    // A stereo draw is the device's draw: one instance per range, two when instanced.
    const DrawBuffersRange range = Range(kPrimitiveTriangles, 3, 0);
    VertexStream stream{draw.Buffer(kGfxBufferTargetVertex, std::vector<uint8_t>(36), 12), 12, 0};
    stereo.DrawStereo(nullptr, 2, &stream, 1, &range, 1, draw.declaration, false);
    stereo.DrawStereo(nullptr, 2, &stream, 1, &range, 1, draw.declaration, true);
    EXPECT_EQ(1u, draw.Count("drawPrimitives 3 0 3 1"));
    EXPECT_EQ(1u, draw.Count("drawPrimitives 3 0 3 2"));
}

TEST(MetalConstantBuffers, BoundBlocksAreCopiedOnWriteAndUnchangedSmallWritesAreSkipped)
{
    DrawScope draw;
    MetalConstantBuffers& buffers = draw.device().GetConstantBuffers();
    const int32_t small = buffers.Register(uint64_t(16) << 32 | 7u, 16, 0, 1, 0);
    const int32_t large = buffers.Register(uint64_t(128) << 32 | 8u, 128, 0, 1, 1);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    std::vector<uint8_t> big(128, 9);
    ASSERT_TRUE(buffers.Write(small, 0, a, 16));
    buffers.BindGroups(draw.device());
    const uint8_t* first = buffers.GetEntryData(small);
    const uint32_t firstOffset = buffers.GetGroup(0).writeOffset;

    struct Case
    {
        const char* name;
        int32_t entry;
        const void* data;
        uint32_t size;
        bool newBlock;
    };
    ASSERT_TRUE(buffers.Write(large, 0, big.data(), 128)); // the block is bound: a new one
    buffers.BindGroups(draw.device());
    const Case cases[] = {
        {"same 16 bytes", small, a, 16, false},
        {"different 16 bytes", small, b, 16, true},
        {"same 128 bytes", large, big.data(), 128, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t before = buffers.GetGroup(0).writeOffset;
        const bool written = buffers.Write(c.entry, 0, c.data, c.size);
        EXPECT_EQ(c.newBlock, written);
        EXPECT_EQ(c.newBlock, buffers.GetGroup(0).writeOffset != before);
        buffers.BindGroups(draw.device());
    }
    // The first block still holds what its draws read.
    EXPECT_NE(firstOffset, buffers.GetGroup(0).writeOffset);
    EXPECT_EQ(0, std::memcmp(first, a, 16));
    EXPECT_EQ(0, std::memcmp(buffers.GetEntryData(small), b, 16));
}

TEST(GfxDeviceMetalDraws, BuffersAtTwoSlotsGoOutAsOneRangedCallAndALoneOffsetAtOnce)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    GfxBuffer* buffer = draw.Buffer(kGfxBufferTargetVertex, std::vector<uint8_t>(64), 4);
    const MTLRef<MTLBuffer>& native = static_cast<BufferMetal*>(buffer)->allocation.buffer;
    device.SetBuffer(1, 2, native, 0, false);
    device.SetBuffer(1, 5, native, 16, false);
    EXPECT_EQ(0u, draw.Count("setVertexBuffer"));
    device.FlushBuffers(1, 2);
    EXPECT_EQ(1u, draw.Count("setVertexBuffers 2 4 0 0 0 16"));
    // The same buffer with a new offset and nothing else pending reaches the encoder at once.
    device.SetBuffer(1, 5, native, 32, false);
    EXPECT_EQ(1u, draw.Count("setVertexBufferOffset 32 5"));
}

TEST(GfxDeviceMetalDraws, InstanceCountsTopologiesAndStatistics)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    VertexStream stream{draw.Buffer(kGfxBufferTargetVertex, std::vector<uint8_t>(96), 12), 12, 0};
    std::vector<uint8_t> indexBytes(16 * 2);
    GfxBuffer* indices = draw.Buffer(kGfxBufferTargetIndex, indexBytes, 2);
    device.ResetFrameStats();
    const DrawBuffersRange single = Range(kPrimitiveTriangles, 3, 0);
    device.DrawBuffers(nullptr, 2, &stream, 1, &single, 1, draw.declaration);
    EXPECT_EQ(1u, draw.Count("drawPrimitives 3 0 3 1"));
    // Quads come as a triangle list of 6 indices a quad: 10 indices count 4 primitives.
    const DrawBuffersRange quads = Range(kPrimitiveQuads, 10, 1);
    device.DrawBuffers(indices, 2, &stream, 1, &quads, 1, draw.declaration);
    EXPECT_EQ(1u, draw.Count("drawIndexedPrimitives 3 10 0 set 0 1"));
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(2u, stats.drawCalls);
    EXPECT_EQ(2u, stats.batches);
    EXPECT_EQ(1u + 4u, stats.triangles);
    // The pipeline is set once for both draws.
    EXPECT_EQ(1u, draw.Count("setRenderPipelineState"));
}

TEST(GfxDeviceMetalDraws, IndirectArgumentsAreReadOnTheCPUWithoutGPUIndirectDraws)
{
    MTLHostProfile family2; // a GPU family without indirect draws
    family2.featureSets.erase(MTLFeatureSet_iOS_GPUFamily3_v1);
    family2.featureSets.erase(MTLFeatureSet_iOS_GPUFamily3_v2);
    DrawScope draw(family2);
    GfxDeviceMetal& device = draw.device();
    ASSERT_FALSE(GetGraphicsCapsMetal().metalHasIndirectDraw);
    const uint32_t arguments[4] = {6, 2, 3, 0};
    std::vector<uint8_t> bytes(sizeof(arguments));
    std::memcpy(bytes.data(), arguments, sizeof(arguments));
    GfxBuffer* args = draw.Buffer(kGfxBufferTargetCompute, bytes, 4);
    const ComputeBufferID id = static_cast<BufferMetal*>(args)->computeID;
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, id, 0);
    EXPECT_EQ(1u, draw.Count("drawPrimitives 3 3 6 2"));
    // Arguments that would lie past the buffer are refused.
    LogCapture log;
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, id, 8);
    EXPECT_TRUE(log.Contains("Metal: indirect arguments out of bounds"));
    EXPECT_EQ(1u, draw.Count("drawPrimitives"));
}

TEST(GfxDeviceMetalDraws, AnIndirectDrawWithoutDeclarationDrawsAndBindsNothing)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    const uint32_t arguments[4] = {3, 1, 0, 0};
    std::vector<uint8_t> bytes(sizeof(arguments));
    std::memcpy(bytes.data(), arguments, sizeof(arguments));
    GfxBuffer* args = draw.Buffer(kGfxBufferTargetCompute, bytes, 4);
    VertexStream stream{draw.Buffer(kGfxBufferTargetVertex, std::vector<uint8_t>(36), 12), 12, 0};
    draw.scope->Metal().ClearJournal();
    device.DrawBuffersIndirect(nullptr, &stream, 1, nullptr, kPrimitiveTriangles,
        int32_t(static_cast<BufferMetal*>(args)->computeID), 0);
    EXPECT_TRUE(draw.scope->Metal().Journal().empty());
    device.DrawBuffersIndirect(nullptr, &stream, 1, draw.declaration, kPrimitiveTriangles,
        int32_t(static_cast<BufferMetal*>(args)->computeID), 0);
    // This GPU family reads the arguments itself.
    EXPECT_EQ(1u, draw.Count("drawPrimitivesIndirect 3 set "));
}

TEST(GfxDeviceMetalDraws, DrawsWithoutGeometryReachTheEncoder)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    std::vector<uint8_t> indexBytes(12 * 2);
    GfxBuffer* indices = draw.Buffer(kGfxBufferTargetIndex, indexBytes, 2);
    device.DrawNullGeometry(kPrimitiveTriangles, 6, 0);
    device.DrawIndexedNullGeometry(kPrimitiveLines, indices, 4, 3, 2);
    EXPECT_EQ(1u, draw.Count("drawPrimitives 3 0 6 1"));
    EXPECT_EQ(1u, draw.Count("drawIndexedPrimitives 1 4 0 set 4 3"));
}

namespace GfxDeviceMetalDrawTestsDetail
{
std::vector<uint8_t> ComputeCode(const char* source, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> code(source, source + std::strlen(source));
    for (uint32_t value : {x, y, z})
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        code.insert(code.end(), bytes, bytes + 4);
    }
    return code;
}
const char kKernel[] = "kernel void computeMain() {}\n";
}

TEST(GfxDeviceMetalCompute, ProgramsAreMadeFromSourceAndThreadGroupSizeWithTheirMessages)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    KelvoTesting::ConsoleCapture& console = *draw.console;
    const std::vector<uint8_t> code = ComputeCode(kKernel, 8, 8, 1);
    ComputeProgramHandle program = device.CreateComputeProgram(code.data(), code.size(), "Blur");
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(1u, device.GetComputePipelineCacheSize());
    // Too many threads: the message, and the program all the same.
    const std::vector<uint8_t> wide = ComputeCode("kernel void computeMain() { }\n", 32, 32, 1);
    ComputeProgramHandle large = device.CreateComputeProgram(wide.data(), wide.size(), "Wide");
    EXPECT_NE(nullptr, large);
    EXPECT_NE(std::string::npos, console.Text().find("Metal: Compute shader (Wide) has 1024 threads in a threadgroup "
                                                     "which is more than the supported max of 512 in this device\n"));
    const std::vector<uint8_t> missing = ComputeCode("kernel void other() {}\n", 1, 1, 1);
    EXPECT_EQ(nullptr, device.CreateComputeProgram(missing.data(), missing.size(), "Missing"));
    EXPECT_NE(std::string::npos, console.Text().find("Metal: Failed to get shader entry point\n"));
    // Code shorter than its thread-group size is refused before any subtraction.
    const uint8_t tiny[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(nullptr, device.CreateComputeProgram(tiny, sizeof(tiny), "Tiny"));
    device.DestroyComputeProgram(program);
    EXPECT_EQ(nullptr, program);
    EXPECT_EQ(1u, device.GetComputePipelineCacheSize());
    device.DestroyComputeProgram(large);
    EXPECT_EQ(0u, device.GetComputePipelineCacheSize());
}

TEST(GfxDeviceMetalCompute, AFailedPipelineIsRememberedAsNil)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    KelvoTesting::ConsoleCapture& console = *draw.console;
    int attempts = 0;
    draw.scope->Metal().failComputePipelineStates = [&attempts](const MTLComputePipelineDescriptor&) {
        ++attempts;
        return true;
    };
    const std::vector<uint8_t> code = ComputeCode(kKernel, 1, 1, 1);
    EXPECT_EQ(nullptr, device.CreateComputeProgram(code.data(), code.size(), "Fails"));
    EXPECT_NE(std::string::npos, console.Text().find("Metal: Error creating compute pipeline state: "));
    draw.scope->Metal().failComputePipelineStates = nullptr;
    EXPECT_EQ(1, attempts);
}

TEST(GfxDeviceMetalCompute, DispatchesAndTheIndirectFallback)
{
    MTLHostProfile family2;
    family2.featureSets.erase(MTLFeatureSet_iOS_GPUFamily3_v1);
    family2.featureSets.erase(MTLFeatureSet_iOS_GPUFamily3_v2);
    DrawScope draw(family2);
    GfxDeviceMetal& device = draw.device();
    const std::vector<uint8_t> code = ComputeCode(kKernel, 4, 2, 1);
    ComputeProgramHandle program = device.CreateComputeProgram(code.data(), code.size(), "K");
    ASSERT_NE(nullptr, program);
    device.DispatchComputeProgram(&program, 3, 2, 1);
    EXPECT_EQ(1u, draw.Count("dispatchThreadgroups 3 2 1 4 2 1"));
    const uint32_t zeros[3] = {0, 0, 0};
    std::vector<uint8_t> bytes(sizeof(zeros));
    std::memcpy(bytes.data(), zeros, sizeof(zeros));
    GfxBuffer* args = draw.Buffer(kGfxBufferTargetCompute, bytes, 4);
    const size_t ended = draw.Count("endEncoding");
    device.DispatchComputeProgramIndirect(&program, static_cast<BufferMetal*>(args)->computeID, 0);
    EXPECT_EQ(1u, draw.Count("dispatchThreadgroups"));
    EXPECT_EQ(ended + 1, draw.Count("endEncoding"));
    device.DestroyComputeProgram(program);
}

TEST(GfxDeviceMetalCompute, RandomWriteTargets)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    LogCapture log;
    device.SetRandomWriteTargetBuffer(8, 5);
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_FALSE(device.HasActiveRandomWriteTargets());
    device.SetRandomWriteTargetBuffer(7, 5);
    EXPECT_EQ(7, device.GetRandomWriteHighest());
    device.SetRandomWriteTargetTexture(3, 9);
    device.SetRandomWriteTargetBuffer(3, 6);
    EXPECT_EQ(0, int(device.GetRandomWriteTexture(3)));
    EXPECT_EQ(6, int(device.GetRandomWriteBuffer(3)));
    device.ClearRandomWriteTargets();
    EXPECT_FALSE(device.HasActiveRandomWriteTargets());
}

TEST(GfxDeviceMetalCompute, TheCurrentProgramBindsItsPipelineConstantsAndResourcesOnTheComputeStage)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    const std::vector<uint8_t> code = ComputeCode(kKernel, 4, 1, 1);
    ComputeProgramHandle program = device.CreateComputeProgram(code.data(), code.size(), "K");
    ASSERT_NE(nullptr, program);
    GfxBuffer* input = draw.Buffer(kGfxBufferTargetCompute, std::vector<uint8_t>(16), 4);
    GfxBuffer* output = draw.Buffer(kGfxBufferTargetCompute, std::vector<uint8_t>(16), 4);

    device.SetComputeProgram(nullptr); // nothing for null
    EXPECT_EQ(nullptr, device.GetCurrentComputeProgram());
    device.SetComputeProgram(program);
    EXPECT_EQ(program, device.GetCurrentComputeProgram());
    EXPECT_EQ(1u, draw.Count("computeCommandEncoder"));

    // Every bind point negative: the constant-buffer list stays as it was.
    MetalConstantBuffers& buffers = device.GetConstantBuffers();
    const size_t listed = buffers.GetEntries().size();
    const int32_t sizes[2] = {16, 32}, offsets[2] = {0, 16}, unbound[2] = {-1, -1}, bound[2] = {-1, 3};
    std::vector<uint8_t> shadow(48);
    for (size_t i = 0; i < shadow.size(); ++i)
        shadow[i] = uint8_t(i);
    device.UpdateComputeConstantBuffers(2, nullptr, 3, shadow.size(), shadow.data(), sizes, offsets, unbound);
    EXPECT_EQ(listed, buffers.GetEntries().size());
    device.UpdateComputeConstantBuffers(2, nullptr, 3, shadow.size(), shadow.data(), sizes, offsets, bound);
    ASSERT_EQ(1u, buffers.GetEntries().size());
    EXPECT_EQ((uint64_t(32) << 32) | 1u, buffers.GetEntries()[0].id);
    EXPECT_EQ(3, buffers.GetEntries()[0].bindIndex[0]);
    EXPECT_EQ(0, std::memcmp(buffers.GetEntryData(0), shadow.data() + 16, 32));

    ComputeResourceBindings resources;
    resources.buffers.push_back({static_cast<BufferMetal*>(input)->computeID, 1, -1, -1});
    resources.randomWrites.push_back({0, static_cast<BufferMetal*>(output)->computeID, 2, 0, -1, -1});
    device.UpdateComputeResources(resources);
    EXPECT_EQ(1u, draw.Count("setComputePipelineState"));
    // The constant buffer (index 3) and both buffers reach the encoder at the flush.
    EXPECT_EQ(1u, draw.Count("setBuffers 1 3"));
    device.UpdateComputeResources(resources); // the same pipeline is not set again
    EXPECT_EQ(1u, draw.Count("setComputePipelineState"));
    device.DispatchComputeProgram(&program, 2, 1, 1);
    EXPECT_EQ(1u, draw.Count("dispatchThreadgroups 2 1 1 4 1 1"));
    EXPECT_EQ(1u, draw.Count("setComputePipelineState"));

    // Without a current program resources bind nothing.
    device.InvalidateState();
    const size_t states = draw.Count("setComputePipelineState");
    device.UpdateComputeResources(resources);
    EXPECT_EQ(states, draw.Count("setComputePipelineState"));
    device.DestroyComputeProgram(program);
}

TEST(MetalConstantBuffers, SizesChangeTheIdAndSavedGroupsComeBack)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    MetalConstantBuffers& buffers = device.GetConstantBuffers();
    buffers.Clear();
    const uint64_t id = uint64_t(16) << 32 | 7u;
    const int32_t entry = buffers.Register(id, 16, 0, 1, 0);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    ASSERT_TRUE(buffers.Write(entry, 0, a, 16));
    buffers.BindGroups(device);
    const MetalConstantBuffers::SavedGroups saved = buffers.SaveGroups();
    ASSERT_NE(nullptr, saved.block[0]);
    EXPECT_EQ(64u, saved.size[0]);
    ASSERT_TRUE(buffers.Write(entry, 0, b, 16)); // copy-on-write: a new block
    buffers.RestoreGroups(saved);
    EXPECT_EQ(0, std::memcmp(buffers.GetEntryData(entry), a, 16));

    const int32_t pair[2] = {0, 96};
    device.SetConstantBufferSizes(&id, pair, 1);
    EXPECT_EQ(96u, buffers.GetEntries()[size_t(entry)].size);
    EXPECT_EQ(uint64_t(96) << 32 | 7u, buffers.GetEntries()[size_t(entry)].id);
    // The group was laid out again with another block size: the saved block no longer fits.
    buffers.RestoreGroups(saved);
    EXPECT_EQ(2, buffers.GetGroup(0).state);
}

TEST(GfxDeviceMetalCompute, AComputeShaderAssetJournalsProgramConstantsResourcesAndDispatch)
{
    DrawScope draw;
    GfxDeviceMetal& device = draw.device();
    GfxDevice* previous = SetGfxDevice(&device);
    {
        SettingsTests::ObjectHolder objects;
        ComputeShader* shader = objects.Make<ComputeShader>();
        shader->SetName("Fill");
        ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
        variant.targetRenderer = kGfxRendererMetal;
        variant.resourcesResolved = true;
        ComputeShaderCB& cb = variant.constantBuffers.emplace_back();
        cb.name = FastPropertyName(ShaderPropertyID("Globals"));
        cb.byteSize = 16;
        ComputeShaderParam& scale = cb.params.emplace_back();
        scale.name = FastPropertyName(ShaderPropertyID("_Scale"));
        scale.rowCount = scale.colCount = 1;
        ComputeShaderKernel& kernel = variant.kernels.emplace_back();
        kernel.name = FastPropertyName(ShaderPropertyID("CSMain"));
        kernel.code = ComputeCode(kKernel, 4, 1, 1);
        ComputeShaderResource globals, result;
        globals.name = cb.name;
        globals.bindPoint = 0;
        result.name = FastPropertyName(ShaderPropertyID("_Result"));
        result.bindPoint = 1;
        kernel.cbs = {globals};
        kernel.outBuffers = {result};
        shader->OnAfterLoad(kAfterLoadFromFile);
        GfxBuffer* output = draw.Buffer(kGfxBufferTargetCompute, std::vector<uint8_t>(16), 4);

        ShaderPropertySheet sheet;
        sheet.SetFloat(ShaderPropertyID("_Scale"), 3.0f);
        sheet.SetBufferID(ShaderPropertyID("_Result"), static_cast<BufferMetal*>(output)->computeID);
        draw.scope->Metal().ClearJournal();
        ASSERT_TRUE(shader->Dispatch(0, 2, 1, 1, &sheet));
        EXPECT_EQ(1u, draw.Count("computeCommandEncoder"));
        EXPECT_EQ(1u, draw.Count("setComputePipelineState"));
        EXPECT_EQ(1u, draw.Count("setBuffers 0 2"));
        EXPECT_EQ(1u, draw.Count("dispatchThreadgroups 2 1 1 4 1 1"));
        const MetalConstantBuffers& buffers = device.GetConstantBuffers();
        ASSERT_EQ(1u, buffers.GetEntries().size());
        float written = 0;
        std::memcpy(&written, buffers.GetEntryData(0), 4);
        EXPECT_EQ(3.0f, written);
    }
    SetGfxDevice(previous);
}
