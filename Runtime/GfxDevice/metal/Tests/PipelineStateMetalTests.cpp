// Render pipeline states of the Metal device and the pass-formats registry.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Testing/ConsoleCapture.h"

using MetalTests::MetalDeviceScope;

namespace
{
const char kSource[] = "vertex float4 vert() { return 0; }\nfragment half4 frag() { return 1; }\n";

struct Programs
{
    explicit Programs(MTLDevice& device) : vertex(device), fragment(device)
    {
        vertex.CreateFromSource(1, kSource, sizeof(kSource) - 1, "vert");
        fragment.CreateFromSource(2, kSource, sizeof(kSource) - 1, "frag");
        fragment.name = "Test/Shader";
        vertex.name = "Test/Vertex";
    }
    GpuProgramMetal vertex, fragment;
};

RenderPassFormats Formats(uint16_t color, uint8_t samples, uint8_t count = 1)
{
    RenderPassFormats formats;
    std::memset(&formats, 0, sizeof(formats));
    formats.colorFormats[0] = color;
    formats.colorFormats[1] = color;
    formats.sampleCount = samples;
    formats.colorCount = count;
    return formats;
}

metal::PipeKey Key(Programs& programs, const DeviceBlendState* blend, uint16_t formatsIndex)
{
    metal::PipeKey key;
    std::memset(&key, 0, sizeof(key));
    key.vertexProgram = &programs.vertex;
    key.fragmentProgram = &programs.fragment;
    key.blendState = blend;
    key.attachmentRemap = kMetalDefaultRemap;
    key.renderPassFormatsIndex = formatsIndex;
    std::memset(key.streamStrides, 0xFF, sizeof(key.streamStrides));
    return key;
}

GfxBlendState DefaultBlend()
{
    GfxBlendState blend{};
    for (GfxBlendTargetState& target : blend.targets)
        target = GfxBlendTargetState{0xF, 1, 0, 1, 0, 0, 0, 0};
    return blend;
}
}

TEST(PipelineStateMetal, TheFormatsRegistryGivesIndicesInOrderOfFirstUse)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    const size_t before = device.GetRenderPassFormatsCount();
    const uint16_t a = device.GetRenderPassFormatsIndex(Formats(70, 1));
    const uint16_t b = device.GetRenderPassFormatsIndex(Formats(80, 4));
    EXPECT_EQ(a, device.GetRenderPassFormatsIndex(Formats(70, 1)));
    EXPECT_EQ(before, size_t(a)); // a new combination takes the next index
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(80, device.GetRenderPassFormats(b).colorFormats[0]);
}

TEST(PipelineStateMetal, EqualKeysShareOneStateAndBlendingFollowsTheEntryAndFormat)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    Programs programs(scope.Metal());
    GfxBlendState masked = DefaultBlend();
    masked.targets[0].writeMask = 0;
    masked.alphaToCoverage = 1;
    const DeviceBlendState* blend = device.CreateBlendState(masked);
    const uint16_t single = device.GetRenderPassFormatsIndex(Formats(70, 1, 2));
    const metal::PipeKey key = Key(programs, blend, single);
    const metal::PipeKey same = Key(programs, blend, single);
    EXPECT_EQ(0, std::memcmp(&key, &same, sizeof(key)));
    const int created = scope.Metal().pipelineStatesCreated();
    MTLRef<MTLRenderPipelineState> state = device.GetRenderPipelineState(programs.vertex, key);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(state, device.GetRenderPipelineState(programs.vertex, same));
    EXPECT_EQ(created + 1, scope.Metal().pipelineStatesCreated());
    const MTLRenderPipelineDescriptor& d = state->descriptor();
    EXPECT_EQ("Test/Shader", d.label);
    // Mask 0 with default factors: blending on, One/Zero, no channel written; entry 0 for both.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(d.colorAttachments[i].blendingEnabled);
        EXPECT_EQ(0u, d.colorAttachments[i].writeMask);
        EXPECT_EQ(MTLBlendFactorOne, d.colorAttachments[i].sourceRGBBlendFactor);
        EXPECT_EQ(MTLBlendFactorZero, d.colorAttachments[i].destinationRGBBlendFactor);
    }
    EXPECT_FALSE(d.alphaToCoverageEnabled); // one sample

    const uint16_t multi = device.GetRenderPassFormatsIndex(Formats(70, 4));
    EXPECT_TRUE(device.GetRenderPipelineState(programs.vertex, Key(programs, blend, multi))->descriptor().alphaToCoverageEnabled);
    // No pixel format: never blended; an integer format: not blended, one console line.
    const uint16_t none = device.GetRenderPassFormatsIndex(Formats(0, 1));
    EXPECT_FALSE(device.GetRenderPipelineState(programs.vertex, Key(programs, blend, none))->descriptor().colorAttachments[0].blendingEnabled);
    const uint16_t integer = device.GetRenderPassFormatsIndex(Formats(123, 1));
    EXPECT_FALSE(device.GetRenderPipelineState(programs.vertex, Key(programs, blend, integer))->descriptor().colorAttachments[0].blendingEnabled);
    EXPECT_EQ(std::string(MetalTests::kInitLine) + "Metal: Blending not supported for format 123\n", console.Text());
    // The default entry leaves blending off and writes every channel.
    const DeviceBlendState* plain = device.CreateBlendState(DefaultBlend());
    const MTLRenderPipelineColorAttachmentDescriptor& off =
        device.GetRenderPipelineState(programs.vertex, Key(programs, plain, single))->descriptor().colorAttachments[0];
    EXPECT_FALSE(off.blendingEnabled);
    EXPECT_EQ(0xFu, off.writeMask);
}

TEST(PipelineStateMetal, AFailedCreationIsPrintedOnceAndNotRetried)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    Programs programs(scope.Metal());
    scope.Metal().failPipelineStates = [](const MTLRenderPipelineDescriptor&) { return true; };
    const metal::PipeKey key = Key(programs, nullptr, device.GetRenderPassFormatsIndex(Formats(70, 1)));
    EXPECT_EQ(nullptr, device.GetRenderPipelineState(programs.vertex, key));
    EXPECT_EQ(nullptr, device.GetRenderPipelineState(programs.vertex, key));
    EXPECT_EQ(std::string(MetalTests::kInitLine)
            + "Metal: Error creating pipeline state (Test/Vertex): Pipeline creation failed\ninjected failure",
        console.Text());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("newRenderPipelineState").size());
    scope.Metal().failPipelineStates = nullptr;

    metal::PipeKey missing = key;
    missing.fragmentProgram = nullptr;
    EXPECT_EQ(nullptr, device.GetRenderPipelineState(programs.vertex, missing));
}

TEST(PipelineStateMetal, VertexLayoutsComeFromTheDeclarationAndStreamStrides)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    Programs programs(scope.Metal());
    programs.vertex.vertexChannelMask = 0x9; // position and colour
    std::fill(std::begin(programs.vertex.vertexInputBindings), std::end(programs.vertex.vertexInputBindings), -1);
    programs.vertex.vertexInputBindings[0] = 0;
    programs.vertex.vertexInputBindings[3] = 3;
    VertexChannelsInfo channels;
    channels.channels[0] = ChannelInfo{0, 0, 0, 3};
    channels.channels[3] = ChannelInfo{1, 4, 2, 4};
    channels.channels[4] = ChannelInfo{2, 0, 0, 2}; // not read by the program
    metal::PipeKey key = Key(programs, nullptr, device.GetRenderPassFormatsIndex(Formats(70, 1)));
    key.vertexDeclaration = device.GetVertexDeclaration(channels);
    key.firstVertexBufferIndex = 2;
    key.streamStrides[0] = 12;
    key.streamStrides[1] = 0;
    key.streamStrides[2] = 8;
    MTLRef<MTLRenderPipelineState> state = device.GetRenderPipelineState(programs.vertex, key);
    ASSERT_NE(nullptr, state);
    const MTLVertexDescriptor& v = *state->descriptor().vertexDescriptor;
    EXPECT_EQ(30u, v.attributes[0].format);
    EXPECT_EQ(2u, v.attributes[0].bufferIndex);
    EXPECT_EQ(9u, v.attributes[3].format);
    EXPECT_EQ(4u, v.attributes[3].offset);
    EXPECT_EQ(3u, v.attributes[3].bufferIndex);
    EXPECT_EQ(12u, v.layouts[2].stride);
    EXPECT_EQ(MTLVertexStepFunctionPerVertex, v.layouts[2].stepFunction);
    EXPECT_EQ(16u, v.layouts[3].stride); // stride 0: one value for every vertex
    EXPECT_EQ(MTLVertexStepFunctionConstant, v.layouts[3].stepFunction);
    EXPECT_EQ(0u, v.layouts[3].stepRate);
    EXPECT_EQ(0u, v.layouts[4].stride); // a stream without attributes gets no layout
}

TEST(PipelineStateMetal, TessellatedPipelinesLimitTheFactorAndLayOutPatchData)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    const std::string source = "struct CP { float3 p [[attribute(0)]]; half2 uv [[attribute(1)]]; };\n"
                               "struct PatchIn { float4 factor [[attribute(2)]]; patch_control_point<CP> cp; };\n"
                               "[[patch(triangle, 3)]] vertex float4 tess(PatchIn in [[stage_in]]) { }\n"
                               "fragment half4 frag() { }\n";
    GpuProgramMetal vertex(scope.Metal()), fragment(scope.Metal());
    ASSERT_TRUE(vertex.CreateFromSource(1, source.c_str(), source.size(), "tess"));
    ASSERT_TRUE(fragment.CreateFromSource(2, source.c_str(), source.size(), "frag"));
    EXPECT_EQ(64u, vertex.maxTessellationFactor);
    metal::PipeKey key;
    std::memset(&key, 0, sizeof(key));
    key.vertexProgram = &vertex;
    key.fragmentProgram = &fragment;
    key.attachmentRemap = kMetalDefaultRemap;
    key.renderPassFormatsIndex = device.GetRenderPassFormatsIndex(Formats(70, 1));
    key.firstVertexBufferIndex = 1;
    key.tessellated = 1;
    MTLRef<MTLRenderPipelineState> state = device.GetRenderPipelineState(vertex, key);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(16u, state->descriptor().maxTessellationFactor);
    const MTLVertexDescriptor& v = *state->descriptor().vertexDescriptor;
    // Control points: float3 (16 bytes) at 0, half2 (4 bytes) at 16; stride 32.
    EXPECT_EQ(0u, v.attributes[0].offset);
    EXPECT_EQ(16u, v.attributes[1].offset);
    EXPECT_EQ(1u, v.attributes[1].bufferIndex);
    EXPECT_EQ(32u, v.layouts[1].stride);
    EXPECT_EQ(MTLVertexStepFunctionPerPatchControlPoint, v.layouts[1].stepFunction);
    EXPECT_EQ(2u, v.attributes[2].bufferIndex);
    EXPECT_EQ(MTLVertexStepFunctionPerPatch, v.layouts[2].stepFunction);
    EXPECT_EQ(32u, vertex.controlPointStride);
    EXPECT_EQ(16u, vertex.patchDataStride);
}
