#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"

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
}
