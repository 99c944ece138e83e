// Grab passes: the temporaries, their descriptor and both forms, on the OpenGL ES device over
// Mesa (what a grab copies reads back) and on the journal device (descriptors and refusals).
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace GrabPassesTestsDetail
{
using CameraTestSupport::ScopedRenderManager;

using DeviceInstall = KelvoTesting::ScopedDeviceInstall;

// A grab pass of the name (-1: unnamed), released with the holder.
struct GrabPassHolder
{
    explicit GrabPassHolder(int32_t name) : pass(KELVO_NEW(ShaderPass, kMemShader)(kShaderPassGrab))
    {
        pass->SetGrabTextureName(name);
    }
    ~GrabPassHolder() { pass->Release(); }
    ShaderPass* pass;
};

// A pass context with a sheet of its own.
struct OwnContext
{
    OwnContext() { context.properties = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader); }
    ShaderPassContext context;
};

// The temporaries go back to the pool and the pool empties before the device goes.
struct PoolCleanup
{
    ~PoolCleanup()
    {
        ReleaseGrabTextures();
        GetRenderBufferManager().GetTextures().Cleanup();
    }
};

struct CameraScene
{
    CameraScene()
    {
        GameObject& gameObject = world.CreateGameObject("Camera", nullptr, true);
        camera = &world.AddComponent<Camera>(gameObject);
        GetRenderManager().SetCurrentCamera(camera);
    }
    ~CameraScene() { GetRenderManager().SetCurrentCamera(nullptr); }

    ScopedRenderManager renderManager;
    KelvoTesting::GameObjectWorld world;
    Camera* camera = nullptr;
};

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00;

// Mesa: a 16 x 16 render texture is the active target; the camera is current.
struct MesaGrabs
{
    MesaGrabs() : fixture(32, 32), install(fixture.device.get())
    {
        target = objects.Make<RenderTexture>();
        target->SetWidth(16);
        target->SetHeight(16);
        RenderTexture::SetActive(target);
    }
    ~MesaGrabs() { RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve); }

    void Clear(float r, float g, float b) { fixture.device->Clear(7, ColorRGBAf(r, g, b, 1.0f), 1.0f, 0); }
    uint64_t Grabs() const { return fixture.device->GetFrameStats().grabs; }
    uint32_t Texel(const RenderTexture& texture)
    {
        const TextureRecordGLES* record = GetTextureRecord(texture.GetTextureID());
        EXPECT_NE(nullptr, record);
        return record != nullptr ? KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name, record->target, 0, 0, 1, 1) : 0;
    }

    KelvoTesting::GLESDeviceFixture fixture;
    DeviceInstall install;
    CameraTestSupport::FixedScreen screen{16, 16}; // the camera's rectangle matches the target
    CameraScene scene;
    TextureTests::ObjectHolder objects;
    PoolCleanup pool; // before the objects and the device go
    RenderTexture* target = nullptr;
};

TEST(GrabPassesGLES, NamedGrabsCopyOnceAndTheSecondSeesTheFirstCopy)
{
    KELVO_REQUIRE_GL();
    MesaGrabs mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    GrabPassHolder first(ShaderPropertyID("_Behind")), second(ShaderPropertyID("_Behind"));
    OwnContext own;
    mesa.Clear(1, 0, 0);
    const uint64_t before = mesa.Grabs();
    ApplyGrabPass(*first.pass, own.context);
    mesa.Clear(0, 1, 0);
    ApplyGrabPass(*second.pass, own.context);
    EXPECT_EQ(before + 1, mesa.Grabs());
    ASSERT_EQ(1, GetNamedGrabTextureCount());
    const int32_t index = own.context.properties->FindTexture(ShaderPropertyID("_Behind"));
    ASSERT_GE(index, 0);
    const TextureID bound = own.context.properties->GetTexture(index).textureID;
    RenderTexture* grabbed = dynamic_kelvo_cast<RenderTexture>(Texture::FindTextureByID(bound));
    ASSERT_NE(nullptr, grabbed);
    EXPECT_STREQ("GrabPass Temp", grabbed->GetName());
    EXPECT_EQ(kRed, mesa.Texel(*grabbed)); // the screen as it was at the first grab
}

TEST(GrabPassesGLES, UnnamedGrabsCopyEachTimeAndReleaseTheEarlierTemporaryFirst)
{
    KELVO_REQUIRE_GL();
    MesaGrabs mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    GrabPassHolder pass(-1);
    OwnContext own;
    RenderBufferManager::Textures& pool = GetRenderBufferManager().GetTextures();
    const size_t inUse = pool.GetInUseCount();
    const uint64_t before = mesa.Grabs();
    mesa.Clear(1, 0, 0);
    // Through the pass itself: a grab pass binds no programs and grabs.
    EXPECT_EQ(-1, pass.pass->Apply(0, nullptr, own.context, nullptr, nullptr, nullptr, nullptr));
    RenderTexture* firstTexture = GetUnnamedGrabTexture();
    ASSERT_NE(nullptr, firstTexture);
    EXPECT_EQ(kRed, mesa.Texel(*firstTexture));
    mesa.Clear(0, 1, 0);
    ApplyGrabPass(*pass.pass, own.context);
    EXPECT_EQ(before + 2, mesa.Grabs());
    EXPECT_EQ(inUse + 1, pool.GetInUseCount()); // the first went back before the second was taken
    ASSERT_NE(nullptr, GetUnnamedGrabTexture());
    EXPECT_EQ(kGreen, mesa.Texel(*GetUnnamedGrabTexture()));
    const int32_t index = own.context.properties->FindTexture(ShaderPropertyID("_GrabTexture"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(GetUnnamedGrabTexture()->GetTextureID(), own.context.properties->GetTexture(index).textureID);
}

TEST(GrabPassesGLES, RecordedGrabsCopyUnnamedAtEveryUseAndNamedAtTheFirstOnly)
{
    KELVO_REQUIRE_GL();
    MesaGrabs mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    GrabPassHolder unnamed(-1), named(ShaderPropertyID("_Named"));
    OwnContext own;
    GrabTextureSet set(kMemTempAlloc);
    ASSERT_TRUE(RecordGrabPass(set, *unnamed.pass, *mesa.scene.camera));
    ASSERT_TRUE(RecordGrabPass(set, *named.pass, *mesa.scene.camera));
    EXPECT_TRUE(RecordGrabPass(set, *named.pass, *mesa.scene.camera)); // already there
    EXPECT_EQ(2u, set.Size());
    const uint64_t before = mesa.Grabs();
    mesa.Clear(1, 0, 0);
    ApplyRecordedGrabPass(*unnamed.pass, own.context, set);
    ApplyRecordedGrabPass(*named.pass, own.context, set);
    mesa.Clear(0, 1, 0);
    ApplyRecordedGrabPass(*unnamed.pass, own.context, set);
    GrabTextureSet* asContext = &set; // the recording loop hands its set in as the grab context
    named.pass->Apply(0, nullptr, own.context, nullptr, asContext, nullptr, nullptr);
    EXPECT_EQ(before + 3, mesa.Grabs());
    const GrabPassRecord* namedRecord = set.Find(ShaderPropertyID("_Named"));
    ASSERT_NE(nullptr, namedRecord);
    EXPECT_EQ(GrabPassRecord::kGrabbed, namedRecord->flags);
    RenderTexture* namedTexture = dynamic_kelvo_cast<RenderTexture>(Texture::FindTextureByID(namedRecord->nativeTexture));
    ASSERT_NE(nullptr, namedTexture);
    EXPECT_EQ(kRed, mesa.Texel(*namedTexture));
    ASSERT_NE(nullptr, GetUnnamedGrabTexture());
    EXPECT_EQ(kGreen, mesa.Texel(*GetUnnamedGrabTexture()));
    set.Clear();
    EXPECT_EQ(0u, set.Size());
}

// ---- the journal device: descriptors, refusals and the temporaries' lifetime

struct JournalGrabs
{
    // The camera's whole 640 x 480 screen fits a render texture.
    JournalGrabs() { targets.caps.caps().maxRenderTextureSize = 1024; }

    RenderTextureTests::JournalTargets targets;
    CameraScene scene;
    PoolCleanup pool;
};

TEST(GrabPasses, TheDescriptorFollowsTheActiveTextureElseTheCamera)
{
    JournalGrabs journal;
    GfxDevice& device = GetGfxDevice();
    const int32_t defaultFormat = device.GetDefaultRenderTextureFormat();
    Camera& camera = *journal.scene.camera;
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.25f));
    camera.SetAllowHDR(false);
    {
        SCOPED_TRACE("the camera, default format");
        RectInt rect;
        const RenderTextureDesc desc = ComputeGrabTextureDesc(camera, rect);
        EXPECT_EQ((RectInt{0, 0, 320, 120}), rect);
        EXPECT_EQ(320, desc.width);
        EXPECT_EQ(120, desc.height);
        EXPECT_EQ(defaultFormat, desc.colorFormat);
        EXPECT_EQ(kDepthFormatNone, desc.depthFormat);
        EXPECT_EQ(0x82u, desc.flags);
    }
    if (device.GetDefaultHDRRenderTextureFormat() != defaultFormat)
    {
        SCOPED_TRACE("an HDR camera: another format gets the sRGB bit");
        camera.SetAllowHDR(true);
        RectInt rect;
        const RenderTextureDesc desc = ComputeGrabTextureDesc(camera, rect);
        EXPECT_EQ(device.GetDefaultHDRRenderTextureFormat(), desc.colorFormat);
        EXPECT_EQ(0x86u, desc.flags);
        camera.SetAllowHDR(false);
    }
    {
        SCOPED_TRACE("an active dynamically scaled texture");
        RenderTexture* active = journal.targets.Make(48, 24);
        active->SetUseDynamicScale(true);
        active->SetColorFormat(defaultFormat);
        RenderTexture::SetActive(active);
        RectInt rect;
        const RenderTextureDesc desc = ComputeGrabTextureDesc(camera, rect);
        EXPECT_EQ((RectInt{0, 0, 48, 24}), rect);
        EXPECT_EQ(48, desc.width);
        EXPECT_EQ(24, desc.height);
        EXPECT_EQ(kDepthFormatNone, desc.depthFormat);
        EXPECT_EQ(active->IsDynamicallyScalable() ? 0x482u : 0x82u, desc.flags);
    }
}

TEST(GrabPasses, WithoutACurrentCameraAnImmediateGrabDoesNothing)
{
    JournalGrabs journal;
    GetRenderManager().SetCurrentCamera(nullptr);
    GrabPassHolder pass(-1);
    OwnContext own;
    const size_t inUse = GetRenderBufferManager().GetTextures().GetInUseCount();
    ApplyGrabPass(*pass.pass, own.context);
    EXPECT_EQ(nullptr, GetUnnamedGrabTexture());
    EXPECT_EQ(inUse, GetRenderBufferManager().GetTextures().GetInUseCount());
    EXPECT_LT(own.context.properties->FindTexture(ShaderPropertyID("_GrabTexture")), 0);
}

TEST(GrabPasses, ARecordWhoseTemporaryHasNoNativeTextureIsRefused)
{
    JournalGrabs journal;
    // No colour format can be rendered: the temporary's surfaces cannot be made.
    for (uint32_t& usage : journal.targets.caps.caps().formatUsage)
        usage = 0;
    GrabPassHolder pass(ShaderPropertyID("_Refused"));
    GrabTextureSet set(kMemTempAlloc);
    LogCapture log;
    EXPECT_FALSE(RecordGrabPass(set, *pass.pass, *journal.scene.camera));
    EXPECT_EQ(0u, set.Size());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed"));
}

TEST(GrabPasses, RecordsClampTheCameraRectangleAndPublishScaleAndOffset)
{
    JournalGrabs journal;
    // The temporary follows the active 64 x 32 texture; the camera's rectangle is the screen's.
    RenderTexture::SetActive(journal.targets.Make(64, 32));
    GrabPassHolder pass(-1);
    GrabTextureSet set(kMemTempAlloc);
    ASSERT_TRUE(RecordGrabPass(set, *pass.pass, *journal.scene.camera));
    const GrabPassRecord* record = set.Find(ShaderPropertyID("_GrabTexture"));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GrabPassRecord::kUnnamed, record->flags);
    RenderTexture* texture = GetUnnamedGrabTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(64, texture->GetWidth());
    EXPECT_EQ((RectInt{0, 0, 64, 32}), record->grabRect);
    EXPECT_STREQ("GrabPass Temp", texture->GetName());
    ASSERT_GE(record->sheet->FindTexture(ShaderPropertyID("_GrabTexture")), 0);
    const int32_t st = record->sheet->FindVector(ShaderPropertyID("_GrabTexture_ST"));
    ASSERT_GE(st, 0);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), record->sheet->GetVector(st));
    // The global pass context got the property as well.
    ShaderPropertySheet* global = GetGlobalShaderState().properties;
    if (global != nullptr)
    {
        EXPECT_GE(global->FindTexture(ShaderPropertyID("_GrabTexture")), 0);
    }
}

TEST(GrabPasses, ReleaseReturnsEveryTemporaryAndForgetDropsThemWithoutReleasing)
{
    JournalGrabs journal;
    RenderBufferManager::Textures& pool = GetRenderBufferManager().GetTextures();
    const size_t inUse = pool.GetInUseCount();
    bool reused = false;
    Camera& camera = *journal.scene.camera;
    for (const char* name : {"_A", "_B"})
        ASSERT_NE(nullptr, GetGrabTexture(camera, ShaderPropertyID(name), false, false, reused));
    ASSERT_NE(nullptr, GetGrabTexture(camera, ShaderPropertyID("_GrabTexture"), true, false, reused));
    EXPECT_EQ(inUse + 3, pool.GetInUseCount());
    {
        SCOPED_TRACE("release");
        ReleaseGrabTextures();
        EXPECT_EQ(inUse, pool.GetInUseCount());
        EXPECT_EQ(0, GetNamedGrabTextureCount());
        EXPECT_EQ(nullptr, GetUnnamedGrabTexture());
    }
    {
        SCOPED_TRACE("forget");
        RenderTexture* kept = GetGrabTexture(camera, ShaderPropertyID("_A"), false, false, reused);
        EXPECT_FALSE(reused);
        ForgetGrabTextures();
        EXPECT_EQ(0, GetNamedGrabTextureCount());
        EXPECT_EQ(inUse + 1, pool.GetInUseCount());
        pool.ReleaseTempBuffer(kept);
    }
}
}
