#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdPool.h"
#include "Runtime/GfxDevice/Tests/DeviceTransformsFixture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"

using KelvoTesting::JournalGfxDevice;

namespace GfxDeviceTestsDetail
{
// Sets a capability for the length of a test and puts the old value back.
template<typename T>
class ScopedCaps
{
public:
    ScopedCaps(T GraphicsCaps::*field, T value) : m_Field(field), m_Old(GetGraphicsCaps()->*field)
    {
        GetGraphicsCaps()->*field = value;
    }
    ~ScopedCaps() { GetGraphicsCaps()->*m_Field = m_Old; }

private:
    T GraphicsCaps::*m_Field;
    T m_Old;
};

using DeviceTransformsFixture::ExpectNear;
using DeviceTransformsFixture::FixtureLines;
using DeviceTransformsFixture::MatrixFrom;

const std::vector<uint8_t>& BytesOf(GfxBuffer* buffer)
{
    return static_cast<JournalGfxDevice::Buffer*>(buffer)->bytes;
}

// ---- defaults of a device that implements only what a concrete device must

TEST(GfxDeviceTests, ADeviceWithOnlyTheRequiredOperationsShowsTheBaseDefaults)
{
    JournalGfxDevice device;
    EXPECT_EQ(0u, device.InsertCPUFence());
    EXPECT_TRUE(device.HasCPUFencePassed(5));
    EXPECT_EQ(1, device.GetMaxParallelRenderJobs(10000));
    EXPECT_EQ(128, device.GetMinItemsPerRenderJob());
    EXPECT_EQ(0, device.GetGraphicsApiLevel());
    const SparseTextureInfo sparse = device.CreateSparseTexture(12, 256, 256, 8, 1);
    EXPECT_EQ(1, sparse.tileWidth);
    EXPECT_EQ(1, sparse.tileHeight);
    EXPECT_TRUE(device.IsDeviceIdle());
    EXPECT_EQ(0, device.GetDeviceStateSerial());
    EXPECT_EQ(0, device.GetDefaultGfxJobsSyncPoint());
    EXPECT_EQ(nullptr, device.GetNativeGfxDevice());
    EXPECT_EQ(nullptr, device.GetNativeBufferPointer(nullptr));
    EXPECT_EQ(nullptr, device.ReservedHook5());
    EXPECT_EQ(0, device.ReservedHook9());
    EXPECT_FALSE(device.HasActiveRandomWriteTargets());
    EXPECT_EQ(nullptr, device.CreateComputeProgram(nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, device.AllocRenderSurface());
    EXPECT_TRUE(device.IsThreadable());
}

TEST(GfxDeviceTests, UnsupportedOptionalFeaturesLogTheirErrors)
{
    JournalGfxDevice device;
    LogCapture log;
    // The journal records buffer copies; the base device's own answer is the one under test.
    device.GfxDevice::CopyBuffer(nullptr, nullptr);
    device.IssuePluginCustomTextureUpdate(nullptr, nullptr);
    GfxAsyncReadbackData readback;
    device.RequestAsyncReadback(&readback, nullptr);
    device.RequestAsyncReadback(nullptr, nullptr);
    const std::vector<std::string> expected = {"CopyBuffer is not supported by this GfxDevice",
        "IssuePluginCustomTextureUpdate is not supported by this GfxDevice",
        "This GfxDevice does not support asynchronous readback",
        "This GfxDevice does not support asynchronous readback"};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_EQ(2147483647, readback.status);
}

TEST(GfxDeviceTests, AThreadableDeviceRefusesMainThreadShaderBinding)
{
    JournalGfxDevice device;
    LogCapture log;
    GpuShaderStageProgram stages[kShaderStageCount];
    device.SetShadersMainThread(stages, nullptr, nullptr);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead", log.Messages()[0]);
}

TEST(GfxDeviceTests, PluginEventsAreBracketedByTheDeviceStateHooks)
{
    JournalGfxDevice device;
    static int s_Received = -1;
    device.IssuePluginEventWithCallback([](int32_t eventId) { s_Received = eventId; }, 42);
    EXPECT_EQ(42, s_Received);
    const std::vector<std::string> expected = {"BeforePluginEvent", "AfterPluginEvent"};
    EXPECT_EQ(expected, device.Journal());
    static int s_ExtensionEvent = -1;
    device.IssuePluginExtensionEvent([](int32_t eventId, void*) { s_ExtensionEvent = eventId; }, nullptr);
    EXPECT_EQ(6, s_ExtensionEvent);
}

TEST(GfxDeviceTests, StateObjectsAreSharedPerByteIdenticalKey)
{
    JournalGfxDevice device;
    GfxDepthState a{1, 4};
    GfxDepthState b{1, 4};
    GfxDepthState c{0, 4};
    EXPECT_EQ(device.CreateDepthState(a), device.CreateDepthState(b));
    EXPECT_NE(device.CreateDepthState(a), device.CreateDepthState(c));
}

TEST(GfxDeviceTests, InvalidateStateResetsWindingCullModeAndMarksStateDirty)
{
    JournalGfxDevice device;
    device.ClearStateDirty();
    device.InvalidateState();
    EXPECT_EQ(-1, device.GetForcedCullMode());
    EXPECT_FALSE(device.GetUserInvertedWinding());
    EXPECT_TRUE(device.IsStateDirty());
}

TEST(GfxDeviceTests, SyncGeometryJobLeavesMinusOneAlone)
{
    JournalGfxDevice device;
    int32_t job = -1;
    device.SyncGeometryJob(job);
    EXPECT_EQ(-1, job);
    job = 3;
    device.SyncGeometryJob(job);
    EXPECT_EQ(-1, job);
}

TEST(GfxDeviceTests, CopyStateFromItselfChangesNothingAndFromAnotherTakesItsState)
{
    JournalGfxDevice first;
    JournalGfxDevice second(kGfxRendererMetal);
    first.SetGlobalDepthBias(1.0f, 2.0f);
    first.CopyStateFrom(&first);
    second.CopyStateFrom(&first);
    float bias = 0.0f, slope = 0.0f;
    second.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(1.0f, bias);
    EXPECT_EQ(2.0f, slope);
}

TEST(GfxDeviceTests, FrameCallbacksRunInOrderWithFalseThenTrue)
{
    JournalGfxDevice device;
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    device.RegisterFrameCallback([](GfxDevice&, bool second) { s_Calls.push_back(second ? "a1" : "a0"); });
    device.RegisterFrameCallback([](GfxDevice&, bool second) { s_Calls.push_back(second ? "b1" : "b0"); });
    device.RunFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"a0", "a1", "b0", "b1"}), s_Calls);
}

// ---- transforms, against the committed reference results

TEST(GfxDeviceTests, DeviceProjectionMatchesTheReference)
{
    JournalGfxDevice device;
    int cases = 0;
    for (const std::string& line : FixtureLines())
    {
        std::istringstream in(line);
        std::string kind;
        int reversed = 0, invert = 0;
        in >> kind;
        if (kind != "device")
            continue;
        in >> reversed >> invert;
        const Matrix4x4f projection = MatrixFrom(in);
        const Matrix4x4f expected = MatrixFrom(in);
        ScopedCaps<bool> reversedZ(&GraphicsCaps::usesReversedZBuffer, reversed != 0);
        device.SetInvertProjectionMatrix(invert != 0);
        device.SetProjectionMatrix(projection);
        ExpectNear(expected, device.GetDeviceProjectionMatrix(), line);
        EXPECT_EQ(0, std::memcmp(&projection, &device.GetProjectionMatrix(), sizeof(projection)));
        ++cases;
    }
    EXPECT_EQ(16, cases);
}

TEST(GfxDeviceTests, ViewProjectionAndInverseViewMatchTheReference)
{
    JournalGfxDevice device;
    int cases = 0;
    for (const std::string& line : FixtureLines())
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        if (kind == "viewproj")
        {
            int reversed = 0, invert = 0;
            in >> reversed >> invert;
            const Matrix4x4f projection = MatrixFrom(in);
            const Matrix4x4f view = MatrixFrom(in);
            ScopedCaps<bool> reversedZ(&GraphicsCaps::usesReversedZBuffer, reversed != 0);
            device.SetInvertProjectionMatrix(invert != 0);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            ExpectNear(MatrixFrom(in), builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection], line);
            ++cases;
        }
        else if (kind == "inverse")
        {
            device.SetViewMatrix(MatrixFrom(in));
            ExpectNear(MatrixFrom(in), builtins.matrices[BuiltinShaderParamValues::kMatrixInverseView], line);
            ++cases;
        }
    }
    EXPECT_EQ(21, cases);
}

TEST(GfxDeviceTests, OpenGLClipDepthKeepsTheProjectionOrNegatesDepthWhenReversed)
{
    JournalGfxDevice device;
    ScopedCaps<bool> clip(&GraphicsCaps::usesOpenGLClipDepth, true);
    Matrix4x4f projection;
    for (int i = 0; i < 16; ++i)
        projection.m_Data[i] = static_cast<float>(i + 1);
    device.SetProjectionMatrix(projection);
    EXPECT_EQ(0, std::memcmp(&projection, &device.GetDeviceProjectionMatrix(), sizeof(projection)));
    ScopedCaps<bool> reversedZ(&GraphicsCaps::usesReversedZBuffer, true);
    device.SetProjectionMatrix(projection);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(-projection.Get(2, column), device.GetDeviceProjectionMatrix().Get(2, column));
        EXPECT_EQ(projection.Get(1, column), device.GetDeviceProjectionMatrix().Get(1, column));
    }
}

TEST(GfxDeviceTests, InvertingTheProjectionTwiceFlipsYOnce)
{
    JournalGfxDevice device;
    Matrix4x4f projection;
    for (int i = 0; i < 16; ++i)
        projection.m_Data[i] = static_cast<float>(i + 1);
    device.SetProjectionMatrix(projection);
    const Matrix4x4f before = device.GetDeviceProjectionMatrix();
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& after = device.GetDeviceProjectionMatrix();
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(-before.Get(1, column), after.Get(1, column));
        EXPECT_EQ(before.Get(0, column), after.Get(0, column));
    }
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[BuiltinShaderParamValues::kVectorProjectionSign].x);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[BuiltinShaderParamValues::kVectorProjectionSign].x);
}

TEST(GfxDeviceTests, WorldMatrixAndTypeSetsTheInvertedWindingFromBitTwo)
{
    JournalGfxDevice device;
    device.SetWorldMatrixAndType(Matrix4x4f(), 4);
    device.SetWorldMatrixAndType(Matrix4x4f(), 3);
    EXPECT_EQ((std::vector<std::string>{"SetInvertedWinding 1", "SetInvertedWinding 0"}), device.Journal());
}

// ---- device-owned buffers

TEST(GfxDeviceTests, ScratchBufferGrowsInPowersOfTwoWithItsFill)
{
    JournalGfxDevice device;
    uint64_t stride = 0;
    GfxBuffer* five = device.AcquireScratchBuffer(1, 5, stride);
    ASSERT_NE(nullptr, five);
    EXPECT_EQ(28u, stride);
    EXPECT_EQ(224u, five->GetBufferSize());
    const float expected[7] = {0, 0, -1, 1, 0, 0, -1};
    EXPECT_EQ(0, std::memcmp(expected, BytesOf(five).data() + 7 * 28, sizeof(expected)));
    EXPECT_EQ(five, device.AcquireScratchBuffer(1, 8, stride));
    GfxBuffer* nine = device.AcquireScratchBuffer(1, 9, stride);
    EXPECT_EQ(16u * 28u, nine->GetBufferSize());
    GfxBuffer* kind0 = device.AcquireScratchBuffer(0, 0, stride);
    EXPECT_EQ(16u, stride);
    EXPECT_EQ(16u, kind0->GetBufferSize());
    const uint8_t kind0Bytes[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(kind0Bytes, BytesOf(kind0).data(), 16));
}

TEST(GfxDeviceTests, ScratchBufferWithZeroStrideStreamsCreatesNothing)
{
    JournalGfxDevice device;
    ScopedCaps<bool> zeroStride(&GraphicsCaps::supportsZeroStrideStreams, true);
    uint64_t stride = 99;
    EXPECT_EQ(nullptr, device.AcquireScratchBuffer(1, 1000, stride));
    EXPECT_EQ(0u, stride);
    EXPECT_EQ(0, device.LiveBufferCount());
}

TEST(GfxDeviceTests, QuadIndexBuffersAreSharedAndGrowOnlyWhenTooSmall)
{
    JournalGfxDevice device;
    GfxBuffer* wide = device.GetQuadIndexBuffer(20000);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(4u, wide->GetIndexStride());
    EXPECT_EQ(120000u * 4u, wide->GetBufferSize());
    uint32_t lastQuad[6];
    std::memcpy(lastQuad, BytesOf(wide).data() + (19999 * 6) * 4, sizeof(lastQuad));
    const uint32_t q = 19999 * 4;
    EXPECT_EQ((std::vector<uint32_t>{q, q + 1, q + 2, q, q + 2, q + 3}), std::vector<uint32_t>(lastQuad, lastQuad + 6));
    EXPECT_EQ(wide, device.GetQuadIndexBuffer(20000));
    EXPECT_EQ(wide, device.GetQuadIndexBuffer(18000));
    GfxBuffer* wider = device.GetQuadIndexBuffer(30000);
    EXPECT_EQ(180000u * 4u, wider->GetBufferSize());
    GfxBuffer* narrow = device.GetQuadIndexBuffer(10);
    EXPECT_EQ(2u, narrow->GetIndexStride());
    EXPECT_EQ(0x30000u, narrow->GetBufferSize());
    EXPECT_EQ(narrow, device.GetQuadIndexBuffer(16384));
}

TEST(GfxDeviceTests, QuadIndexBufferAbove16384QuadsNeeds32BitIndices)
{
    JournalGfxDevice device;
    ScopedCaps<bool> no32(&GraphicsCaps::has32BitIndexBuffers, false);
    EXPECT_EQ(nullptr, device.GetQuadIndexBuffer(16385));
    EXPECT_NE(nullptr, device.GetQuadIndexBuffer(16384));
}

TEST(GfxDeviceTests, ReleasingDeviceResourcesDeletesEveryHelperBuffer)
{
    JournalGfxDevice device;
    device.CreateDefaultVertexBuffers();
    device.GetQuadIndexBuffer(100);
    device.GetQuadIndexBuffer(20000);
    EXPECT_EQ(4, device.LiveBufferCount());
    device.ReleaseDeviceResources();
    EXPECT_EQ(0, device.LiveBufferCount());
}

TEST(GfxDeviceTests, DynamicBatchingCountsPrimitivesPerTopology)
{
    struct Case
    {
        const char* name;
        int32_t topology;
        std::vector<uint16_t> indices;
        uint64_t primitives;
    };
    const Case cases[] = {
        {"three quads expand to 18 indices", kPrimitiveQuads, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6},
        {"ten strip indices", kPrimitiveTriangleStrip, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 8},
        {"six triangle indices", kPrimitiveTriangles, {0, 1, 2, 2, 1, 3}, 2},
        {"six line indices", kPrimitiveLines, {0, 1, 1, 2, 2, 3}, 3},
        {"four line-strip indices", kPrimitiveLineStrip, {0, 1, 2, 3}, 3},
        {"five points", kPrimitivePoints, {0, 1, 2, 3, 4}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalGfxDevice device;
        std::vector<float> vertices(12 * 3, 1.0f);
        device.BeginDynamicBatching(0, 0, 12, nullptr, 12, 64, c.topology);
        device.DynamicBatchMesh(Matrix4x4f(), reinterpret_cast<const uint8_t*>(vertices.data()), 0, 12,
            c.indices.data(), static_cast<uint32_t>(c.indices.size()), 0);
        device.EndDynamicBatching(0);
        const GfxDeviceStats& stats = device.GetFrameStats();
        EXPECT_EQ(c.primitives, stats.dynamicBatchedPrimitives);
        EXPECT_EQ(1, stats.dynamicBatches);
        EXPECT_EQ(12u, stats.dynamicBatchedVertices);
        EXPECT_EQ(1u, device.LinesStartingWith("DrawBuffers").size());
        device.ReleaseDeviceResources();
    }
}

TEST(GfxDeviceTests, DynamicBatchingTransformsPositionsAndRebasesIndices)
{
    JournalGfxDevice device;
    Matrix4x4f move;
    move.Get(0, 3) = 10.0f;
    const float vertices[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const uint16_t indices[3] = {5, 6, 5};
    device.BeginDynamicBatching(0, 0, 12, nullptr, 8, 8, kPrimitiveTriangles);
    device.DynamicBatchMesh(Matrix4x4f(), reinterpret_cast<const uint8_t*>(vertices), 0, 2, indices, 0, 0);
    device.DynamicBatchMesh(move, reinterpret_cast<const uint8_t*>(vertices) - 5 * 12, 5, 2, indices, 3, 0);
    device.EndDynamicBatching(0);
    EXPECT_EQ(2, device.GetFrameStats().dynamicBatchedDrawCalls);
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers 0 3 4 2"}), device.LinesStartingWith("DrawBuffers"));
}

TEST(GfxDeviceTests, DynamicBatchingJoinsStripsAndDropsMeshesThatDoNotFit)
{
    JournalGfxDevice device;
    std::vector<float> vertices(4 * 3, 0.0f);
    const uint16_t strip[4] = {0, 1, 2, 3};
    device.BeginDynamicBatching(0, 0, 12, nullptr, 8, 10, kPrimitiveTriangleStrip);
    for (int mesh = 0; mesh < 3; ++mesh)
        device.DynamicBatchMesh(Matrix4x4f(), reinterpret_cast<const uint8_t*>(vertices.data()), 0, 4, strip, 4, 0);
    device.EndDynamicBatching(0);
    // 4 + 2 degenerate + 4 indices; the third mesh had no room left.
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers 1 10 8 2"}), device.LinesStartingWith("DrawBuffers"));
    EXPECT_EQ(8u, device.GetFrameStats().dynamicBatchedPrimitives);
    EXPECT_EQ(2, device.GetFrameStats().dynamicBatchedDrawCalls);
}

// ---- texture ids, the texture-object table and compute buffer ids

TEST(GfxDeviceTests, TextureIdsComeBackOnlyAfter1024OthersWereFreed)
{
    JournalGfxDevice device;
    TextureIdPool& pool = GetTextureIdPool();
    pool.Reset();
    std::vector<TextureID> ids;
    for (int i = 0; i < 1025; ++i)
        ids.push_back(device.AllocateTextureID());
    EXPECT_EQ(11u, ids.front());
    EXPECT_EQ(1035u, ids.back());
    for (int i = 0; i < 1024; ++i)
        device.FreeTextureID(ids[i]);
    EXPECT_EQ(1036u, device.AllocateTextureID());
    device.FreeTextureID(ids[1024]);
    device.FreeTextureID(1036);
    EXPECT_EQ(11u, device.AllocateTextureID());
    device.FreeTextureID(0);
    pool.Reset();
}

TEST(GfxDeviceTests, TextureObjectsOutsideTheTableAreRefused)
{
    JournalGfxDevice device;
    LogCapture log;
    device.RegisterTextureObject(0xFFFFF, 77, 2);
    EXPECT_EQ(77, GetRegisteredTextureObject(0xFFFFF));
    device.RegisterTextureObject(0x100000, 88, 2);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Resource ID out of range in UpdateResource: 1048576 (max is 1048575)", log.Messages()[0]);
    EXPECT_EQ(0, GetRegisteredTextureObject(0x100000));
    device.UnregisterTextureObject(0xFFFFF);
    EXPECT_EQ(0, GetRegisteredTextureObject(0xFFFFF));
}

TEST(GfxDeviceTests, ComputeBufferIdsAreNeverZeroAndDistinctAcrossThreads)
{
    JournalGfxDevice device;
    std::vector<ComputeBufferID> a(1000), b(1000);
    std::thread other([&] {
        for (ComputeBufferID& id : b)
            id = device.CreateComputeBufferID();
    });
    for (ComputeBufferID& id : a)
        id = device.CreateComputeBufferID();
    other.join();
    std::set<ComputeBufferID> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(2000u, all.size());
    EXPECT_EQ(0u, all.count(0));
}

TEST(GfxDeviceTests, OwnTextureIdsAreFreedWithTheDevice)
{
    GetTextureIdPool().Reset();
    {
        JournalGfxDevice device;
        EXPECT_EQ(11u, device.AllocateOwnTextureID());
    }
    // The freed id waits behind the reuse threshold: a new one is taken.
    EXPECT_EQ(12u, GetTextureIdPool().Allocate());
    GetTextureIdPool().Reset();
}

// ---- render surfaces

TEST(GfxDeviceTests, RenderSurfacesKeepTheirDescriptionAndFailureFlag)
{
    JournalGfxDevice device;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(20, 256, 128, 1, 1, 2, 8, kSurfaceCreateMipmap);
    EXPECT_EQ(20u, color->textureID);
    EXPECT_EQ(256, color->scaledWidth);
    EXPECT_EQ(9, color->mipCount);
    EXPECT_EQ(1, color->colorSurface);
    EXPECT_EQ(kLoadActionDontCare, color->loadAction);
    EXPECT_EQ(0u, color->flags & kSurfaceCreateFailed);
    device.surfaceCreationSucceeds = false;
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(21, 256, 128, 1, 1, 2, 2, 0);
    EXPECT_EQ(kSurfaceCreateFailed, depth->flags & kSurfaceCreateFailed);
    EXPECT_EQ(0, depth->colorSurface);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    EXPECT_EQ(nullptr, color);
    EXPECT_EQ(nullptr, depth);
    EXPECT_EQ(2, device.Count("DestroyRenderSurfacePlatform"));
}

TEST(GfxDeviceTests, DestroyingABackBufferOrNullSurfaceDoesNothing)
{
    JournalGfxDevice device;
    RenderSurfaceHandle none = nullptr;
    device.DestroyRenderSurface(none);
    RenderSurfaceHandle back = device.GetBackBufferColorSurface();
    device.DestroyRenderSurface(back);
    EXPECT_EQ(device.GetBackBufferColorSurface(), back);
    EXPECT_EQ(0, device.Count("DestroyRenderSurfacePlatform"));
}

TEST(GfxDeviceTests, BackBufferSurfacesTakeCopiesOfTheGivenDescriptions)
{
    JournalGfxDevice device;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(30, 640, 480, 1, 1, 2, 8, 0);
    RenderSurfaceHandle alias = device.CreateAliasRenderSurface(31, color);
    EXPECT_EQ(31u, alias->textureID);
    EXPECT_EQ(640, alias->width);
    EXPECT_EQ(1, alias->colorSurface);
    RenderSurfaceHandle backBuffer = device.GetBackBufferColorSurface();
    ASSERT_NE(nullptr, backBuffer);
    device.SetBackBufferColorDepthSurface(color, nullptr);
    EXPECT_EQ(backBuffer, device.GetBackBufferColorSurface());
    EXPECT_EQ(640, backBuffer->width);
    EXPECT_EQ(30u, backBuffer->textureID);
    EXPECT_EQ(1, backBuffer->backBuffer);
    EXPECT_EQ(0, color->backBuffer);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(alias);
}

TEST(GfxDeviceTests, BufferRangesAreWrittenAtTheirOffsetsAndOutOfRangeOnesSkipped)
{
    JournalGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 16;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, nullptr, 0);
    const uint8_t a[2] = {1, 2};
    const uint8_t b[3] = {7, 8, 9};
    const GfxBufferRange ranges[3] = {{0, 2, a}, {4, 3, b}, {7, 3, b}};
    device.UpdateBufferRanges(buffer, ranges, 3, 4, 12, 0);
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 1, 2, 0, 0, 7, 8, 9, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, BytesOf(buffer));
    device.DeleteBuffer(buffer);
}

TEST(GfxDeviceTests, FrameStatisticsSaveAndRestoreTheCounters)
{
    JournalGfxDevice device;
    device.AddSetPassCallStat();
    device.SaveFrameStats();
    device.AddSetPassCallStat();
    device.AddSetPassCallStat();
    EXPECT_EQ(3u, device.GetFrameStats().setPassCalls);
    device.RestoreFrameStats();
    EXPECT_EQ(1u, device.GetFrameStats().setPassCalls);
    device.ResetFrameStats();
    EXPECT_EQ(0u, device.GetFrameStats().setPassCalls);
    EXPECT_EQ(64, device.GetFrameStats().constants[0]);
    EXPECT_EQ(0xC000u, device.GetFrameStats().constantBytes);
}

TEST(GfxDeviceTests, CapabilityAnswersComeFromTheRecord)
{
    JournalGfxDevice device;
    ScopedCaps<int32_t> size(&GraphicsCaps::maxRenderTextureSize, 2048);
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(2048, 2048, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(2049, 16, 0, 0));
    // The record's default graphics formats 4 and 48 are render-texture formats 0 and 2.
    EXPECT_EQ(0, device.GetDefaultRenderTextureFormat());
    EXPECT_EQ(2, device.GetDefaultHDRRenderTextureFormat());
    device.SetActiveTier(1);
    EXPECT_EQ(1u, GetGraphicsCaps()->activeTier);
    device.SetActiveTier(2);
}

// ---- free helpers

TEST(GfxDeviceTests, ShaderRequirementLevels)
{
    const struct
    {
        uint32_t requirements;
        int32_t model;
    } cases[] = {{0, 30}, {0x1, 20}, {0x21, 25}, {0xE3, 30}, {0xEEB, 35}, {0x1EEB, 40}, {0x13DEEB, 50},
        {0x24000, 50}, {0x10CEEB, 45}, {0x131EEB, 46}, {1u << 3, 30}, {1u << 12, 40}, {1u << 17, 46}, {1u << 18, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requirements);
        EXPECT_EQ(c.model, GetShaderRequirementsLevel(c.requirements));
    }
}

TEST(GfxDeviceTests, FitRectKeepingAspectCentresTheLargestFittingRectangle)
{
    EXPECT_EQ((RectInt{0, 219, 1000, 562}), FitRectKeepingAspect(1920, 1080, 1000, 1000));
    EXPECT_EQ((RectInt{219, 0, 562, 1000}), FitRectKeepingAspect(1080, 1920, 1000, 1000));
    EXPECT_EQ((RectInt{}), FitRectKeepingAspect(0, 1080, 1000, 1000));
}

TEST(GfxDeviceTests, DepthGraphicsFormatTakesTheFirstRenderableCandidate)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    const uint32_t saved[3] = {caps->formatUsage[90], caps->formatUsage[92], caps->formatUsage[94]};
    caps->formatUsage[90] = caps->formatUsage[92] = caps->formatUsage[94] = 0;
    EXPECT_EQ(94u, ChooseDepthGraphicsFormat(1));
    caps->formatUsage[92] = 1u << kFormatUsageRender;
    EXPECT_EQ(92u, ChooseDepthGraphicsFormat(1));
    EXPECT_EQ(92u, ChooseDepthGraphicsFormat(2));
    EXPECT_EQ(0u, ChooseDepthGraphicsFormat(0));
    caps->formatUsage[90] = saved[0];
    caps->formatUsage[92] = saved[1];
    caps->formatUsage[94] = saved[2];
}

TEST(GfxDeviceTests, MipSkipKeepsEightPixelsAndTheTextureLimit)
{
    ScopedCaps<int32_t> limit(&GraphicsCaps::maxTextureSize, 256);
    const struct
    {
        int32_t skip, mipCount, width, height;
        bool reduceByOne;
        int32_t keep;
    } cases[] = {{2, 10, 512, 512, false, 2}, {2, 10, 512, 512, true, 1}, {8, 10, 512, 512, false, 6},
        {0, 10, 1024, 1024, false, 2}, {0, 1, 1024, 1024, false, 0}, {5, 3, 512, 512, false, 2},
        {3, 10, 16, 16, false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.skip << " " << c.width << " " << c.reduceByOne);
        EXPECT_EQ(c.keep, ComputeMipSkip(c.skip, c.mipCount, c.width, c.height, c.reduceByOne));
    }
}

TEST(GfxDeviceTests, EyesDrawnInMultiPassAndSinglePassModes)
{
    JournalGfxDevice device;
    EXPECT_TRUE(IsEyeDrawnInMode(device, 1, 1, false));
    device.SetSinglePassStereo(1);
    EXPECT_TRUE(IsEyeDrawnInMode(device, 0, 1, false));
    EXPECT_FALSE(IsEyeDrawnInMode(device, 1, 1, false));
    EXPECT_TRUE(IsEyeDrawnInMode(device, 1, 1, true));
    EXPECT_FALSE(IsEyeDrawnInMode(device, 0, 1, true));
}

TEST(GfxDeviceTests, TopOriginRectanglesAreFlippedOnlyForBackBuffersAndFlaggedSurfaces)
{
    RenderSurfaceBase surface{};
    surface.height = 100;
    const RectInt rect{5, 10, 20, 30};
    EXPECT_EQ(rect, FlipRectForTopOrigin(&surface, rect));
    surface.backBuffer = 1;
    EXPECT_EQ((RectInt{5, 60, 20, 30}), FlipRectForTopOrigin(&surface, rect));
    surface.backBuffer = 0;
    surface.flags = kSurfaceCreateTopOrigin;
    EXPECT_EQ((RectInt{5, 0, 20, 20}), FlipRectForTopOrigin(&surface, RectInt{5, 80, 20, 30}));
}
}
