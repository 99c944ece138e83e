// The recording Metal stand-in: device profiles, the command-buffer status sequence on the
// host GPU thread, libraries and their reflection, CPU-memory resources, state snapshots.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include "Platform/iOS/Foundation/NSAutoreleasePool.h"
#include "Platform/iOS/Metal/CAMetalLayer.h"
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLLibrary.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/Testing/ScopedMetalProfile.h"

using KelvoTesting::ScopedMetalProfile;

TEST(MetalStandIn, TheDefaultProfileHasNoDeviceAndAMetalProfileHasOneWithItsQueries)
{
    EXPECT_EQ(nullptr, MTLCreateSystemDefaultDevice());
    MTLHostProfile profile;
    profile.name = "Test GPU";
    profile.featureSets = {MTLFeatureSet_iOS_GPUFamily1_v3};
    profile.sampleCounts = {1, 4};
    ScopedMetalProfile scope(profile);
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, MTLCreateSystemDefaultDevice());
    EXPECT_EQ("Test GPU", device->name());
    EXPECT_TRUE(device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily1_v3));
    EXPECT_FALSE(device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v2));
    EXPECT_TRUE(device->supportsTextureSampleCount(4));
    EXPECT_FALSE(device->supportsTextureSampleCount(2));
    EXPECT_EQ(512u, device->heapBufferSizeAndAlignWithLength(257).width);
}

TEST(MetalStandIn, ProtocolMethodsAndHeapDescriptorPropertiesAnswerPerProfile)
{
    for (bool present : {true, false})
    {
        SCOPED_TRACE(present);
        MTLHostProfile profile;
        profile.bufferOffsetSetters = profile.textureViews = profile.functionLabels = present;
        profile.heapDescriptorProperties = present;
        ScopedMetalProfile scope(profile);
        EXPECT_EQ(present, MTLProtocolHasMethod(MTLProtocolRenderCommandEncoder, "setVertexBufferOffset:atIndex:"));
        EXPECT_EQ(present, MTLProtocolHasMethod(MTLProtocolTexture,
            "newTextureViewWithPixelFormat:textureType:levels:slices:"));
        EXPECT_EQ(present, MTLProtocolHasMethod(MTLProtocolFunction, "setLabel:"));
        EXPECT_FALSE(MTLProtocolHasMethod(MTLProtocolFunction, "setName:"));
        MTLClass* heap = MTLClassNamed("MTLHeapDescriptor");
        ASSERT_NE(nullptr, heap);
        EXPECT_EQ(present, heap->instancesRespondToSelector("setStorageMode:"));
    }
}

TEST(MetalStandIn, TheTwentyDescriptorClassesAreFoundByNameAndNothingElse)
{
    for (const char* name : kMTLDescriptorClassNames)
    {
        SCOPED_TRACE(name);
        MTLClass* found = MTLClassNamed(name);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(name, found->name());
        EXPECT_EQ(found, MTLClassNamed(name));
    }
    EXPECT_EQ(nullptr, MTLClassNamed("MTLNoSuchDescriptor"));
    EXPECT_EQ(nullptr, MTLClassNamed(nullptr));
}

TEST(MetalStandIn, CommandBuffersGoThroughTheirStatusesOnTheHostGPUThread)
{
    ScopedMetalProfile scope;
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    MTLRef<MTLCommandQueue> queue = device->newCommandQueue();
    MTLRef<MTLCommandBuffer> buffer = queue->commandBuffer();
    std::atomic<bool> handlerRan{false};
    std::thread::id handlerThread;
    buffer->addCompletedHandler([&](MTLCommandBuffer& done) {
        handlerThread = std::this_thread::get_id();
        EXPECT_EQ(MTLCommandBufferStatusScheduled, done.status());
        handlerRan = true;
    });
    EXPECT_EQ(MTLCommandBufferStatusNotEnqueued, buffer->status());
    MTLHostGPU::Hold();
    buffer->enqueue();
    EXPECT_EQ(MTLCommandBufferStatusEnqueued, buffer->status());
    buffer->commit();
    EXPECT_EQ(MTLCommandBufferStatusCommitted, buffer->status());
    EXPECT_FALSE(handlerRan.load());
    buffer->addCompletedHandler([](MTLCommandBuffer&) {});
    MTLHostGPU::Release();
    buffer->waitUntilCompleted();
    EXPECT_EQ(MTLCommandBufferStatusCompleted, buffer->status());
    EXPECT_TRUE(handlerRan.load());
    EXPECT_NE(std::this_thread::get_id(), handlerThread);
    EXPECT_LT(0.0, buffer->GPUStartTime());
    EXPECT_LT(buffer->GPUStartTime(), buffer->GPUEndTime());
    const std::string name = buffer->journalName();
    EXPECT_EQ(1u, device->JournalLinesWith(name + " addCompletedHandler refused").size());
    EXPECT_EQ(1u, device->JournalLinesWith(name + " commit").size());
}

TEST(MetalStandIn, BuffersRunInEnqueueOrderNotCommitOrder)
{
    ScopedMetalProfile scope;
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    MTLRef<MTLCommandQueue> queue = device->newCommandQueue();
    MTLRef<MTLCommandBuffer> first = queue->commandBuffer();
    MTLRef<MTLCommandBuffer> second = queue->commandBuffer();
    std::vector<int> order;
    std::mutex mutex;
    first->addCompletedHandler([&](MTLCommandBuffer&) { std::lock_guard<std::mutex> l(mutex); order.push_back(1); });
    second->addCompletedHandler([&](MTLCommandBuffer&) { std::lock_guard<std::mutex> l(mutex); order.push_back(2); });
    second->enqueue();
    first->commit(); // enqueued after second, so it waits for it
    MTLHostGPU::WaitIdle();
    EXPECT_EQ(MTLCommandBufferStatusCommitted, first->status());
    second->commit();
    first->waitUntilCompleted();
    second->waitUntilCompleted();
    EXPECT_EQ((std::vector<int>{2, 1}), order);
}

TEST(MetalStandIn, EncodersJournalEveryCall)
{
    ScopedMetalProfile scope;
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    MTLRef<MTLCommandBuffer> buffer = device->newCommandQueue()->commandBuffer();
    device->ClearJournal();
    MTLRenderPassDescriptor pass;
    MTLRef<MTLRenderCommandEncoder> render = buffer->renderCommandEncoderWithDescriptor(pass);
    render->setViewport(MTLViewport{0, 50, 100, 50, 0, 1});
    render->setScissorRect(MTLScissorRect{1, 2, 3, 4});
    render->endEncoding();
    const std::string r = render->journalName();
    EXPECT_EQ((std::vector<std::string>{buffer->journalName() + " renderCommandEncoder " + r,
                  r + " setViewport 0 50 100 50 0 1", r + " setScissorRect 1 2 3 4", r + " endEncoding"}),
        device->Journal());
}

TEST(MetalStandIn, BlitCopiesAreByteExactAndTextureViewsShareTheBytes)
{
    ScopedMetalProfile scope;
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    const uint8_t pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MTLRef<MTLBuffer> source = device->newBufferWithBytes(pattern, 8);
    MTLRef<MTLBuffer> destination = device->newBufferWithLength(8);
    MTLTextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 2;
    MTLRef<MTLTexture> texture = device->newTextureWithDescriptor(descriptor);
    MTLRef<MTLTexture> copy = device->newTextureWithDescriptor(descriptor);
    uint8_t texels[32];
    for (int i = 0; i < 32; ++i)
        texels[i] = uint8_t(i * 7);
    ASSERT_TRUE(texture->replaceRegion(MTLRegion{{0, 0, 0}, {4, 2, 1}}, 0, 0, texels, 16));
    EXPECT_FALSE(texture->replaceRegion(MTLRegion{{1, 0, 0}, {4, 2, 1}}, 0, 0, texels, 16));

    MTLRef<MTLCommandBuffer> buffer = device->newCommandQueue()->commandBuffer();
    MTLRef<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
    blit->copyFromBuffer(source, 2, destination, 0, 6);
    blit->copyFromBuffer(source, 4, destination, 0, 6); // past the end: refused
    blit->copyFromTexture(texture, 0, 0, {1, 1, 0}, {2, 1, 1}, copy, 0, 0, {0, 0, 0});
    blit->endEncoding();
    EXPECT_EQ(0, static_cast<uint8_t*>(destination->contents())[0]); // nothing before the GPU runs it
    buffer->commit();
    buffer->waitUntilCompleted();
    EXPECT_EQ(0, std::memcmp(pattern + 2, destination->contents(), 6));
    uint8_t row[8];
    ASSERT_TRUE(copy->getBytes(row, 8, MTLRegion{{0, 0, 0}, {2, 1, 1}}, 0, 0));
    EXPECT_EQ(0, std::memcmp(texels + 20, row, 8));

    MTLRef<MTLTexture> view = texture->newTextureViewWithPixelFormat(MTLPixelFormatRGBA8Unorm_sRGB);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm_sRGB, view->pixelFormat());
    const uint8_t white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(view->replaceRegion(MTLRegion{{0, 0, 0}, {1, 1, 1}}, 0, 0, white, 4));
    uint8_t seen[4];
    ASSERT_TRUE(texture->getBytes(seen, 4, MTLRegion{{0, 0, 0}, {1, 1, 1}}, 0, 0));
    EXPECT_EQ(0, std::memcmp(white, seen, 4));
    EXPECT_EQ(nullptr, texture->newTextureViewWithPixelFormat(MTLPixelFormatRGBA32Float));
}

TEST(MetalStandIn, LibrariesHaveFunctionsOnlyForIdentifiersOfTheSourceAndReflectTheirDeclarations)
{
    ScopedMetalProfile scope;
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    const std::string source = "struct ControlPoint { float4 position [[attribute(0)]]; half3 normal [[attribute(2)]]; };\n"
                               "struct PatchIn { patch_control_point<ControlPoint> points; };\n"
                               "struct Extra { uint id [[attribute(4)]]; };\n"
                               "[[patch(triangle, 3)]] vertex float4 tessVertex(PatchIn in [[stage_in]]) { }\n"
                               "fragment half4 shade() { }\n"
                               "kernel void patchKernel() { }\n";
    MTLError error;
    MTLRef<MTLLibrary> library = device->newLibraryWithSource(source, MTLCompileOptions(), &error);
    ASSERT_NE(nullptr, library);
    EXPECT_EQ(nullptr, library->newFunctionWithName("missing"));
    EXPECT_EQ(nullptr, library->newFunctionWithName("tessVert"));
    MTLRef<MTLFunction> vertex = library->newFunctionWithName("tessVertex");
    ASSERT_NE(nullptr, vertex);
    EXPECT_EQ(MTLFunctionTypeVertex, vertex->functionType());
    EXPECT_EQ(MTLPatchTypeTriangle, vertex->patchType());
    EXPECT_EQ(3, vertex->patchControlPointCount());
    ASSERT_EQ(3u, vertex->stageInputAttributes().size());
    const MTLVertexAttribute& normal = vertex->stageInputAttributes()[1];
    EXPECT_EQ(2u, normal.attributeIndex);
    EXPECT_EQ(18u, normal.attributeType); // half3
    EXPECT_TRUE(normal.patchControlPointData);
    EXPECT_TRUE(vertex->stageInputAttributes()[2].patchData);
    EXPECT_EQ(MTLFunctionTypeFragment, library->newFunctionWithName("shade")->functionType());
    EXPECT_EQ(MTLPatchTypeNone, library->newFunctionWithName("shade")->patchType());
    EXPECT_EQ(MTLFunctionTypeKernel, library->newFunctionWithName("patchKernel")->functionType());

    EXPECT_EQ(nullptr, device->newLibraryWithSource("#error broken\n", MTLCompileOptions(), &error));
    EXPECT_EQ("Compilation failed", error.localizedDescription);
}

TEST(MetalStandIn, DataTypeSpellingsGiveThePlatformNumbers)
{
    const std::pair<const char*, MTLDataType> cases[] = {{"float", 3}, {"float3", 5}, {"float2x2", 7}, {"float4x4", 15},
        {"half", 16}, {"half4", 19}, {"half3x2", 23}, {"int2", 30}, {"uint4", 36}, {"short", 37}, {"ushort3", 43},
        {"char2", 46}, {"uchar4", 52}, {"bool", 53}, {"double", 0}, {"float5", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second, MTLDataTypeOfSpelling(c.first));
    }
}

TEST(MetalStandIn, StatesKeepASnapshotAndCreationFailsWhenInjected)
{
    ScopedMetalProfile scope;
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    MTLDepthStencilDescriptor descriptor;
    descriptor.depthCompareFunction = MTLCompareFunctionGreater;
    descriptor.frontFaceStencil = std::make_shared<MTLStencilDescriptor>();
    descriptor.label = "DepthState";
    MTLRef<MTLDepthStencilState> state = device->newDepthStencilStateWithDescriptor(descriptor);
    ASSERT_NE(nullptr, state);
    descriptor.depthCompareFunction = MTLCompareFunctionLess;
    descriptor.frontFaceStencil->stencilCompareFunction = MTLCompareFunctionNever;
    EXPECT_EQ(MTLCompareFunctionGreater, state->descriptor().depthCompareFunction);
    EXPECT_EQ(MTLCompareFunctionAlways, state->descriptor().frontFaceStencil->stencilCompareFunction);
    EXPECT_EQ("DepthState", state->label());

    device->failDepthStencilStates = [](const MTLDepthStencilDescriptor&) { return true; };
    EXPECT_EQ(nullptr, device->newDepthStencilStateWithDescriptor(descriptor));
    device->failDepthStencilStates = nullptr;

    MTLRef<MTLLibrary> library = device->newLibraryWithSource("vertex v() {} fragment f() {}", MTLCompileOptions(), nullptr);
    MTLRenderPipelineDescriptor pipeline;
    pipeline.vertexFunction = library->newFunctionWithName("v");
    MTLError error;
    EXPECT_EQ(nullptr, device->newRenderPipelineStateWithDescriptor(pipeline, &error));
    EXPECT_EQ("No fragment function", error.localizedDescription);
    pipeline.fragmentFunction = library->newFunctionWithName("f");
    EXPECT_NE(nullptr, device->newRenderPipelineStateWithDescriptor(pipeline, &error));
    device->failPipelineStates = [](const MTLRenderPipelineDescriptor&) { return true; };
    EXPECT_EQ(nullptr, device->newRenderPipelineStateWithDescriptor(pipeline, &error));
    device->failPipelineStates = nullptr;
}

TEST(MetalStandIn, LayersHandOutARingOfThreeDrawables)
{
    ScopedMetalProfile scope;
    CAMetalLayer layer;
    EXPECT_EQ(nullptr, layer.nextDrawable());
    layer.device = MTLCreateSystemDefaultDevice();
    layer.drawableWidth = 8;
    layer.drawableHeight = 4;
    MTLRef<CAMetalDrawable> first = layer.nextDrawable();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(8u, first->texture()->width());
    EXPECT_NE(first, layer.nextDrawable());
    layer.nextDrawable();
    EXPECT_EQ(first, layer.nextDrawable());
}

TEST(MetalStandIn, AutoreleasePoolsAreCountedPerThread)
{
    const int created = NSAutoreleasePool::CreatedCount();
    EXPECT_EQ(0, NSAutoreleasePool::Depth());
    {
        NSAutoreleasePool outer;
        NSAutoreleasePool inner;
        EXPECT_EQ(2, NSAutoreleasePool::Depth());
        int other = -1;
        std::thread([&other] { other = NSAutoreleasePool::Depth(); }).join();
        EXPECT_EQ(0, other);
    }
    EXPECT_EQ(0, NSAutoreleasePool::Depth());
    EXPECT_EQ(created + 2, NSAutoreleasePool::CreatedCount());
}
