#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderTargetLinks.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"

namespace RenderManagerTestsDetail
{
using CameraTestSupport::CameraTest;

// Records the cameras the frame's loops cull and render; a test may act from the callbacks.
struct RecordingSteps final : RenderManagerCameraSteps
{
    RecordingSteps() { previous = SetRenderManagerCameraSteps(this); }
    ~RecordingSteps() override { SetRenderManagerCameraSteps(previous); }
    void CullForFrame(Camera& camera, CullingOutput&) override
    {
        culled.push_back(camera.GetName());
        if (onCull)
            onCull(camera);
    }
    void Render(Camera& camera, CullingOutput&, AfterFlaresCallback) override
    {
        rendered.push_back(camera.GetName());
        EXPECT_EQ(&camera, GetRenderManager().GetCurrentCamera());
        if (onRender)
            onRender(camera);
    }
    void SendRenderObject(Behaviour& behaviour) override
    {
        renderObjects.push_back(&behaviour);
        if (onRenderObject)
            onRenderObject(behaviour);
    }
    RenderManagerCameraSteps* previous;
    std::vector<std::string> culled, rendered;
    std::vector<Behaviour*> renderObjects;
    std::function<void(Camera&)> onCull, onRender;
    std::function<void(Behaviour&)> onRenderObject;
};

std::vector<std::string> Names(const dynamic_array<int32_t>& ids)
{
    std::vector<std::string> names;
    for (int32_t id : ids)
    {
        Camera* camera = dynamic_kelvo_cast<Camera>(Object::IDToPointer(id));
        names.push_back(camera != nullptr ? camera->GetName() : "<gone>");
    }
    return names;
}

class RenderManagerTest : public CameraTest
{
protected:
    Camera& At(const char* name, float depth)
    {
        GameObject& gameObject = world.CreateGameObject(name, nullptr, false);
        Camera& camera = world.AddComponent<Camera>(gameObject);
        camera.SetDepth(depth);
        gameObject.SetActive(true);
        return camera;
    }
    void Frame()
    {
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0, nullptr);
    }
    CameraTestSupport::RenderTextureDouble textures;
    RecordingSteps steps;
};

TEST_F(RenderManagerTest, CamerasRenderByDepthThenActivationOrder)
{
    At("A", 0.0f);
    At("B", 0.0f);
    At("Minus", -1.0f);
    At("Two", 2.0f);
    EXPECT_EQ((std::vector<std::string>{"Minus", "A", "B", "Two"}), Names(GetRenderManager().GetOnscreenCameras()));
    Frame();
    EXPECT_EQ((std::vector<std::string>{"Minus", "A", "B", "Two"}), steps.culled);
    EXPECT_EQ(steps.culled, steps.rendered);
}

TEST_F(RenderManagerTest, OffscreenCamerasRenderBeforeAnyOnscreenCamera)
{
    textures.sizes[950] = {128, 128};
    At("Screen", -5.0f);
    Camera& texture = At("Texture", 10.0f);
    texture.SetTargetTexture(PPtr<RenderTexture>(950));
    EXPECT_EQ((std::vector<std::string>{"Texture"}), Names(GetRenderManager().GetOffscreenCameras()));
    EXPECT_EQ((std::vector<std::string>{"Screen"}), Names(GetRenderManager().GetOnscreenCameras()));
    Frame();
    EXPECT_EQ((std::vector<std::string>{"Texture", "Screen"}), steps.rendered);

    // Back to the screen: the camera moves to the on-screen list.
    texture.SetTargetTexture(PPtr<RenderTexture>());
    EXPECT_TRUE(GetRenderManager().GetOffscreenCameras().empty());
    EXPECT_EQ((std::vector<std::string>{"Screen", "Texture"}), Names(GetRenderManager().GetOnscreenCameras()));
    EXPECT_EQ(2, GetRenderManager().GetAllCamerasCount());
}

TEST_F(RenderManagerTest, ChangesFromCallbacksApplyAfterTheLoop)
{
    Camera& a = At("A", 0.0f);
    Camera& b = At("B", 1.0f);
    Camera& c = At("C", 2.0f);
    Camera& late = At("Late", -1.0f);
    late.SetEnabled(false);
    steps.onRender = [&](Camera& camera) {
        if (&camera != &a)
            return;
        // Disabling B, destroying C and enabling Late while the loop runs.
        b.SetEnabled(false);
        world.DestroyGameObject(c.GetGameObject());
        late.SetEnabled(true);
        EXPECT_EQ(3, GetRenderManager().GetAllCamerasCount());
    };
    GetRenderManager().RenderCameras(0, nullptr);
    // B is disabled (skipped), C is gone (does not resolve), Late waits for the next frame.
    EXPECT_EQ((std::vector<std::string>{"A"}), steps.rendered);
    EXPECT_EQ((std::vector<std::string>{"Late", "A"}), Names(GetRenderManager().GetOnscreenCameras()));
    steps.onRender = nullptr;
    steps.rendered.clear();
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"Late", "A"}), steps.rendered);
}

TEST_F(RenderManagerTest, CameraDisabledWhileCullingIsNotRendered)
{
    At("A", 0.0f);
    At("B", 1.0f);
    steps.onCull = [](Camera& camera) {
        if (std::string(camera.GetName()) == "A")
            camera.SetEnabled(false);
    };
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), steps.culled);
    EXPECT_EQ((std::vector<std::string>{"B"}), steps.rendered);
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnscreenOneCurrent)
{
    Camera& first = At("First", 0.0f);
    Camera& second = At("Second", 1.0f);
    GetRenderManager().SetCurrentCamera(&second);
    second.SetEnabled(false);
    EXPECT_EQ(&first, GetRenderManager().GetCurrentCamera());
    first.SetEnabled(false);
    EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCamera());
}

TEST_F(RenderManagerTest, OnlyDisplayZeroDrawsCameras)
{
    At("A", 0.0f);
    GetRenderManager().RenderCameras(1, nullptr);
    EXPECT_TRUE(steps.rendered.empty());
}

TEST_F(RenderManagerTest, RenderObjectWalkSurvivesUnregisteringDuringCalls)
{
    Camera& a = At("A", 0.0f);
    Camera& b = At("B", 0.0f);
    Camera& c = At("C", 0.0f);
    BehaviourListNode na(&a), nb(&b), nc(&c);
    GetRenderManager().AddRenderObjectBehaviour(na);
    GetRenderManager().AddRenderObjectBehaviour(nb);
    GetRenderManager().AddRenderObjectBehaviour(nc);
    steps.onRenderObject = [&](Behaviour& behaviour) {
        if (&behaviour == &a)
            nb.Unlink();
    };
    GetRenderManager().InvokeOnRenderObject();
    EXPECT_EQ((std::vector<Behaviour*>{&a, &c}), steps.renderObjects);
    steps.renderObjects.clear();
    steps.onRenderObject = nullptr;
    GetRenderManager().InvokeOnRenderObject();
    EXPECT_EQ((std::vector<Behaviour*>{&a, &c}), steps.renderObjects);
}

TEST_F(RenderManagerTest, ProjectorsKeepQueueThenInsertionOrder)
{
    RenderManager& manager = GetRenderManager();
    Projector* p[4];
    int storage[4];
    for (int i = 0; i < 4; ++i)
        p[i] = reinterpret_cast<Projector*>(&storage[i]);
    manager.AddProjector(*p[0], RenderManager::kDefaultProjectorQueue);
    manager.AddProjector(*p[1], 1000);
    manager.AddProjector(*p[2], RenderManager::kDefaultProjectorQueue);
    manager.AddProjector(*p[3], 3000);
    ASSERT_EQ(4u, manager.GetProjectorCount());
    EXPECT_EQ(p[1], manager.GetProjector(0));
    EXPECT_EQ(p[0], manager.GetProjector(1));
    EXPECT_EQ(p[2], manager.GetProjector(2));
    EXPECT_EQ(p[3], manager.GetProjector(3));
    for (Projector* projector : p)
        manager.RemoveProjector(*projector);
    EXPECT_EQ(0u, manager.GetProjectorCount());
}

TEST_F(RenderManagerTest, MotionVectorsCopyViewProjectionsOnlyWhenWanted)
{
    Camera& camera = At("A", 0.0f);
    const uint32_t frame = GetRenderManager().GetMotionVectorFrame();
    GetRenderManager().UpdatePreviousViewProjections();
    EXPECT_EQ(frame, GetRenderManager().GetMotionVectorFrame());
    camera.SetDepthTextureMode(Camera::kDepthTextureDepth | Camera::kDepthTextureMotionVectors);
    EXPECT_TRUE(GetRenderManager().AnyCameraWantsMotionVectors());
    GetRenderManager().UpdatePreviousViewProjections();
    EXPECT_EQ(frame + 1, GetRenderManager().GetMotionVectorFrame());
}

TEST(RenderManagerLifetimeTests, TheManagerLivesWhileGraphicsSettingsAreRegistered)
{
    const bool existed = GetRenderManagerPtr() != nullptr;
    GraphicsSettings::CleanupClass();
    EXPECT_EQ(nullptr, GetRenderManagerPtr());
    GraphicsSettings::InitializeClass();
    EXPECT_NE(nullptr, GetRenderManagerPtr());
    if (!existed)
    {
        GraphicsSettings::CleanupClass();
        EXPECT_EQ(nullptr, GetRenderManagerPtr());
    }
}

// ---- camera stacks ---------------------------------------------------------------------------

// Empties the temporary pool while the device that made its textures lives.
struct PoolCleanup
{
    ~PoolCleanup() { GetRenderBufferManager().Cleanup(); }
};

class CameraStackTest : public RenderManagerTest
{
protected:
    CameraStackTest() : quality(kManagerQualitySettings), graphics(kManagerGraphicsSettings)
    {
        graphics->m_TierSettings_Tier1.useHDR = graphics->m_TierSettings_Tier2.useHDR =
            graphics->m_TierSettings_Tier3.useHDR = true;
        SetAntiAliasing(4);
    }
    void SetAntiAliasing(int32_t samples)
    {
        quality->GetLevelsForEditing()[size_t(quality->GetCurrentIndex())].antiAliasing = samples;
    }
    dynamic_array<CameraStack> Stacks(std::initializer_list<Camera*> cameras)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        dynamic_array<CameraStack> stacks(kMemTempAlloc);
        BuildCameraStacks(ids, stacks);
        return stacks;
    }

    KelvoTesting::ScopedManager<QualitySettings> quality;
    KelvoTesting::ScopedManager<GraphicsSettings> graphics;
};

TEST_F(CameraStackTest, OnlyNeighboursWithEqualKeysShareAStack)
{
    Camera& a = At("A", 0.0f);
    Camera& b = At("B", 1.0f);
    Camera& c = At("C", 2.0f);
    b.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(3u, Stacks({&a, &b, &c}).size()) << "A = C != B";
    b.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    const dynamic_array<CameraStack> one = Stacks({&a, &b, &c});
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(3u, one[0].cameras.size());
    b.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.9999999f));
    EXPECT_EQ(3u, Stacks({&a, &b, &c}).size()) << "viewports compare exactly";
    b.SetEnabled(false);
    EXPECT_EQ(1u, Stacks({&a, &b, &c}).size()) << "disabled cameras are left out";
}

TEST_F(CameraStackTest, StackFlagsCombineAndMSAAAndHDRFollowQualityAndTier)
{
    Camera& first = At("First", 0.0f);
    Camera& second = At("Second", 1.0f);
    first.SetAllowMSAA(false);
    second.SetAllowMSAA(true);
    first.SetAllowHDR(true);
    EXPECT_TRUE(Stacks({&first, &second})[0].flags.msaa) << "one camera allowing MSAA is enough";
    for (int32_t samples : {0, 1})
    {
        SetAntiAliasing(samples);
        EXPECT_FALSE(Stacks({&first, &second})[0].flags.msaa) << samples;
    }
    SetAntiAliasing(4);
    second.SetRenderingPath(Camera::kRenderPathDeferredShading);
    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool usable = caps.deferredShadingUsable;
    caps.deferredShadingUsable = true;
    EXPECT_FALSE(Stacks({&first, &second})[0].flags.msaa) << "a deferred camera clears MSAA";
    EXPECT_TRUE(Stacks({&first, &second})[0].flags.deferred);
    caps.deferredShadingUsable = usable;
    EXPECT_TRUE(Stacks({&first, &second})[0].flags.hdr);
    graphics->m_TierSettings_Tier1.useHDR = graphics->m_TierSettings_Tier2.useHDR =
        graphics->m_TierSettings_Tier3.useHDR = false;
    EXPECT_FALSE(Stacks({&first, &second})[0].flags.hdr) << "the tier forbids HDR";
}

TEST_F(CameraStackTest, APlainForwardCameraDrawsIntoTheBackBufferAndAForcedOneIntoAnIntermediate)
{
    RenderTextureTests::JournalTargets targets;
    PoolCleanup pool;
    targets.caps.caps().maxRenderTextureSize = 2048;
    InstallCameraRenderTargetLinks();
    Camera& camera = At("Plain", 0.0f);
    camera.SetAllowHDR(false);
    {
        CameraStackScope scope(camera);
        EXPECT_EQ(CameraStackRenderingState::kTargetBackBuffer, scope.GetState().GetTargetType());
        EXPECT_EQ(nullptr, scope.GetState().GetIntermediateTarget());
    }
    camera.SetForceIntoRenderTexture(true);
    {
        CameraStackScope scope(camera);
        EXPECT_EQ(CameraStackRenderingState::kTargetIntermediate, scope.GetState().GetTargetType());
        RenderTexture* intermediate = scope.GetState().GetIntermediateTarget();
        ASSERT_NE(nullptr, intermediate);
        EXPECT_EQ(640, intermediate->GetWidth()) << "screen size";
        EXPECT_EQ(480, intermediate->GetHeight());
        EXPECT_EQ(intermediate, camera.GetCurrentTarget().Get());
    }
    EXPECT_EQ(0u, GetRenderBufferManager().GetTextures().GetInUseCount());
    UninstallCameraRenderTargetLinks();
}

TEST_F(CameraStackTest, BuiltinTargetsAreMadeOnceAndAllGoBack)
{
    RenderTextureTests::JournalTargets targets;
    PoolCleanup pool;
    InstallCameraRenderTargetLinks();
    Camera& camera = At("Builtins", 0.0f);
    {
        CameraStackScope scope(camera);
        CameraStackRenderingState& state = scope.GetState();
        RenderTexture* normals = state.GetOrCreateBuiltinTarget(7, 64, 64, kDepthFormatNone, kRTFormatARGB32, 0, 0, 1);
        ASSERT_NE(nullptr, normals);
        EXPECT_EQ(normals, state.GetOrCreateBuiltinTarget(7, 64, 64, kDepthFormatNone, kRTFormatARGB32, 0, 0, 1));
        RenderTexture* active = targets.Make(32, 32);
        RenderTexture::SetActive(active);
        EXPECT_EQ(active, state.GetOrCreateBuiltinTarget(CameraStackRenderingState::kBuiltinCurrentActive, 8, 8, 0, 0, 0, 0, 1));
        EXPECT_EQ(nullptr, state.GetBuiltinTarget(CameraStackRenderingState::kBuiltinCurrentActive)) << "never cached";

        LogCapture log;
        EXPECT_EQ(nullptr, state.GetOrCreateBuiltinTarget(5, 64, 64, kDepthFormatNone, kRTFormatARGB32, 0, 0, 0));
        EXPECT_EQ(1, log.CountContaining("Failed to create temporary builtin render texture (type 5 size 64x64 color format 0 "
                                         "depth format 0)"));
        state.ReleaseBuiltinTargets();
        for (int32_t type = 0; type < CameraStackRenderingState::kBuiltinTargetCount; ++type)
            EXPECT_EQ(nullptr, state.GetBuiltinTarget(type)) << type;
    }
    EXPECT_EQ(0u, GetRenderBufferManager().GetTextures().GetInUseCount());
    UninstallCameraRenderTargetLinks();
}

TEST_F(CameraStackTest, TheFrameLoopMakesEachStackCurrentWhileItsCamerasRender)
{
    Camera& a = At("A", 0.0f);
    At("B", 1.0f).SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    std::vector<CameraStackRenderingState*> stacks;
    steps.onRender = [&](Camera& camera) {
        CameraStackRenderingState* state = GetRenderManager().GetCurrentCameraStack();
        stacks.push_back(state);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(&camera, state->GetCurrentCamera());
        EXPECT_TRUE(state->IsLastCamera());
    };
    Frame();
    EXPECT_EQ(2u, stacks.size());
    EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCameraStack());
    (void)a;
}
}
