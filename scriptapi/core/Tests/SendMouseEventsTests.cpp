// Mouse events sent to objects over scripted frames: cameras, their GUI layers and raycasts,
// the mouse and its button are fakes; each frame's messages are recorded in order.

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Camera.h"
#include "scriptapi/core/SendMouseEvents.h"
#include "scriptapi/core/Tests/FakeEngineCalls.h"

namespace SendMouseEventsTestsDetail
{
using KelvoEngine::Camera;
using KelvoEngine::CameraClearFlags;
using KelvoEngine::GameObject;
using KelvoEngine::GUIElement;
using KelvoEngine::GUILayer;
using KelvoEngine::SendMouseEvents;
using managed::Ref;
typedef std::vector<std::string> Lines;

struct CameraSetup
{
    bool rendersToTexture = false;
    int32_t eventMask = -1;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Ref<GUILayer> layer;
    Ref<GUIElement> guiHit;
    Ref<GameObject> hit3D;
    Ref<GameObject> hit2D;
};

// The fake world of one test.
struct World
{
    KelvoEngine::Vector3 mouse{100.0f, 100.0f, 0.0f};
    bool buttonDown = false; // went down this frame
    bool buttonHeld = false;
    std::vector<Ref<Camera>> cameras;
    std::map<const System::Object*, CameraSetup> setups;
    std::map<const System::Object*, Ref<Camera>> layerCameras;
    std::map<const System::Object*, std::string> names;
    Lines messages;
};
World* g_World = nullptr;

CameraSetup& SetupOf(const System::Object* camera)
{
    return g_World->setups[camera];
}

void MousePosition(KelvoEngine::Vector3* out)
{
    *out = g_World->mouse;
}
int32_t MouseButtonDown(int32_t)
{
    return g_World->buttonDown ? 1 : 0;
}
int32_t MouseButton(int32_t)
{
    return g_World->buttonHeld || g_World->buttonDown ? 1 : 0;
}
int32_t CameraCount()
{
    return static_cast<int32_t>(g_World->cameras.size());
}
int32_t AllCameras(System::Object* array)
{
    Ref<managed::Array<Ref<Camera>>> cameras = managed::Cast<managed::Array<Ref<Camera>>>(Ref<System::Object>(array));
    for (size_t i = 0; i < g_World->cameras.size(); ++i)
        cameras[static_cast<int32_t>(i)] = g_World->cameras[i];
    return static_cast<int32_t>(g_World->cameras.size());
}
// A stand-in object for a render texture: any live engine object.
Ref<KelvoEngine::Object> TargetTexture(Camera* camera)
{
    return SetupOf(camera).rendersToTexture ? Ref<KelvoEngine::Object>(FakeEngineCalls::MakeAlive<GameObject>()) : Ref<KelvoEngine::Object>();
}
int32_t TargetDisplay(Camera*)
{
    return 0;
}
void PixelRect(Camera*, KelvoEngine::Rect* out)
{
    *out = KelvoEngine::Rect(0.0f, 0.0f, 640.0f, 480.0f);
}
int32_t EventMask(Camera* camera)
{
    return SetupOf(camera).eventMask;
}
int32_t CullingMask(Camera*)
{
    return -1;
}
CameraClearFlags ClearFlags(Camera* camera)
{
    return SetupOf(camera).clearFlags;
}
float FarClip(Camera*)
{
    return 1000.0f;
}
float NearClip(Camera*)
{
    return 0.3f;
}
void ScreenPointToRay(Camera*, KelvoEngine::Vector2* point, int32_t, KelvoEngine::Ray* out)
{
    out->m_Origin = KelvoEngine::Vector3(point->x, point->y, 0.0f);
    out->m_Direction = KelvoEngine::Vector3(0.0f, 0.0f, 1.0f);
}
Ref<GameObject> Raycast(Camera* camera, KelvoEngine::Ray*, float distance, int32_t)
{
    EXPECT_NEAR(999.7f, distance, 1e-3f);
    return SetupOf(camera).hit3D;
}
Ref<GameObject> Raycast2D(Camera* camera, KelvoEngine::Ray*, float, int32_t)
{
    return SetupOf(camera).hit2D;
}
// The typed component lookup finds a camera's GUI layer (the slot ends at slotEnd).
void GetComponentFastPath(KelvoEngine::Component* self, System::Type*, void* slotEnd)
{
    Ref<System::Object>* slot = static_cast<Ref<System::Object>*>(slotEnd) - 1;
    *slot = Ref<System::Object>(SetupOf(self).layer);
}
Ref<GUIElement> GuiHitTest(GUILayer* layer, KelvoEngine::Vector2*)
{
    return SetupOf(g_World->layerCameras[layer].Get()).guiHit;
}
void SendMessage(GameObject* self, System::String* name, System::Object* value, KelvoEngine::SendMessageOptions options)
{
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(KelvoEngine::SendMessageOptions::DontRequireReceiver, options);
    g_World->messages.push_back(managed::ToUtf8(Ref<System::String>(name)) + " " + g_World->names[self]);
}

void RegisterFakes()
{
    FakeEngineCalls::Register();
    managed::RegisterInternalCall("KelvoEngine.Input::get_mousePosition_Injected", &MousePosition);
    managed::RegisterInternalCall("KelvoEngine.Input::GetMouseButtonDown", &MouseButtonDown);
    managed::RegisterInternalCall("KelvoEngine.Input::GetMouseButton", &MouseButton);
    managed::RegisterInternalCall("KelvoEngine.Camera::GetAllCamerasCount", &CameraCount);
    managed::RegisterInternalCall("KelvoEngine.Camera::GetAllCamerasImpl", &AllCameras);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_targetTexture", &TargetTexture);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_targetDisplay", &TargetDisplay);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_pixelRect_Injected", &PixelRect);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_eventMask", &EventMask);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_cullingMask", &CullingMask);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_clearFlags", &ClearFlags);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_farClipPlane", &FarClip);
    managed::RegisterInternalCall("KelvoEngine.Camera::get_nearClipPlane", &NearClip);
    managed::RegisterInternalCall("KelvoEngine.Camera::ScreenPointToRay_Injected", &ScreenPointToRay);
    managed::RegisterInternalCall("KelvoEngine.Camera::RaycastTry_Injected", &Raycast);
    managed::RegisterInternalCall("KelvoEngine.Camera::RaycastTry2D_Injected", &Raycast2D);
    managed::RegisterInternalCall("KelvoEngine.Component::GetComponentFastPath", &GetComponentFastPath);
    managed::RegisterInternalCall("KelvoEngine.GUILayer::HitTest_Injected", &GuiHitTest);
    managed::RegisterInternalCall("KelvoEngine.GameObject::SendMessage", &SendMessage);
}

class SendMouseEventsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFakes();
        FakeEngineCalls::RelativeMouseAtBehaviour() = nullptr;
        g_World = &world;
        // A frame with nothing under the pointer and the button up ends what earlier tests left.
        SendMouseEvents::DoSendMouseEvents(1);
        world.messages.clear();
    }
    void TearDown() override
    {
        world.cameras.clear();
        SendMouseEvents::DoSendMouseEvents(1);
        g_World = nullptr;
    }

    Ref<GameObject> Target(const char* name)
    {
        Ref<GameObject> target = FakeEngineCalls::MakeAlive<GameObject>();
        world.names[target.Get()] = name;
        return target;
    }
    Ref<Camera> AddCamera()
    {
        Ref<Camera> camera = FakeEngineCalls::MakeAlive<Camera>();
        world.cameras.push_back(camera);
        world.setups[camera.Get()];
        return camera;
    }
    // One frame: the button's state, then the dispatch; the frame's messages.
    Lines Frame(bool down, bool held)
    {
        world.buttonDown = down;
        world.buttonHeld = held;
        world.messages.clear();
        SendMouseEvents::DoSendMouseEvents(1);
        return world.messages;
    }

    World world;
};
}

namespace
{
using namespace SendMouseEventsTestsDetail;

TEST_F(SendMouseEventsTests, PressThenReleaseOverOneObjectClicks)
{
    Ref<Camera> camera = AddCamera();
    SetupOf(camera.Get()).hit3D = Target("A");
    EXPECT_EQ((Lines{"OnMousePress A", "OnMouseEnter A", "OnMouseOver A"}), Frame(true, true));
    EXPECT_EQ((Lines{"OnMouseClick A", "OnMouseRelease A", "OnMouseOver A"}), Frame(false, false));
    EXPECT_EQ((Lines{"OnMouseOver A"}), Frame(false, false));
}

TEST_F(SendMouseEventsTests, ReleaseOverAnotherObjectOnlyReleases)
{
    Ref<Camera> camera = AddCamera();
    SetupOf(camera.Get()).hit3D = Target("A");
    Frame(true, true);
    SetupOf(camera.Get()).hit3D = Target("B");
    EXPECT_EQ((Lines{"OnMouseRelease A", "OnMouseLeave A", "OnMouseEnter B", "OnMouseOver B"}), Frame(false, false));
}

TEST_F(SendMouseEventsTests, HoldingWhileThePointerLeavesDragsEveryFrameAndLeavesOnce)
{
    Ref<Camera> camera = AddCamera();
    SetupOf(camera.Get()).hit3D = Target("A");
    Frame(true, true);
    SetupOf(camera.Get()).hit3D = Ref<GameObject>();
    EXPECT_EQ((Lines{"OnMouseDrag A", "OnMouseLeave A"}), Frame(false, true));
    EXPECT_EQ((Lines{"OnMouseDrag A"}), Frame(false, true));
    EXPECT_EQ((Lines{"OnMouseRelease A"}), Frame(false, false));
}

TEST_F(SendMouseEventsTests, AnObjectUnderThePointerGetsEnterOnceThenOver)
{
    Ref<Camera> camera = AddCamera();
    Ref<GameObject> target = Target("A");
    SetupOf(camera.Get()).hit3D = target;
    EXPECT_EQ((Lines{"OnMouseEnter A", "OnMouseOver A"}), Frame(false, false));
    EXPECT_EQ((Lines{"OnMouseOver A"}), Frame(false, false));
    // A destroyed target counts as no hit.
    target->m_CachedPtr = nullptr;
    SetupOf(camera.Get()).hit3D = Ref<GameObject>();
    EXPECT_EQ(Lines{}, Frame(false, false));
}

TEST_F(SendMouseEventsTests, CamerasDrawingIntoATextureAreSkipped)
{
    Ref<Camera> camera = AddCamera();
    SetupOf(camera.Get()).hit3D = Target("A");
    SetupOf(camera.Get()).rendersToTexture = true;
    EXPECT_EQ(Lines{}, Frame(true, true));
}

TEST_F(SendMouseEventsTests, AnEventMaskOfZeroKeepsGuiLayerHitsOnly)
{
    Ref<Camera> camera = AddCamera();
    CameraSetup& setup = SetupOf(camera.Get());
    setup.eventMask = 0;
    setup.hit3D = Target("A");
    setup.layer = FakeEngineCalls::MakeAlive<GUILayer>();
    world.layerCameras[setup.layer.Get()] = camera;
    setup.guiHit = FakeEngineCalls::MakeAlive<GUIElement>();
    FakeEngineCalls::Owners()[setup.guiHit.Get()] = Target("Label");
    EXPECT_EQ((Lines{"OnMouseEnter Label", "OnMouseOver Label"}), Frame(false, false));
    FakeEngineCalls::Owners().erase(setup.guiHit.Get());
}

TEST_F(SendMouseEventsTests, AfterTheMouseMovedTheNextDispatchSeesNoHitThenClearsTheFlag)
{
    Ref<Camera> camera = AddCamera();
    SetupOf(camera.Get()).hit3D = Target("A");
    Frame(true, true);
    SendMouseEvents::SetMouseMoved();
    EXPECT_EQ((Lines{"OnMouseRelease A", "OnMouseLeave A"}), Frame(false, false));
    EXPECT_EQ((Lines{"OnMouseEnter A", "OnMouseOver A"}), Frame(false, false));
}

TEST_F(SendMouseEventsTests, ALaterCameraThatHitsNothingClearsOnlyWithSkyboxOrColourClearFlags)
{
    struct Case
    {
        CameraClearFlags laterFlags;
        Lines messages;
    };
    const Case cases[] = {
        {CameraClearFlags::Depth, {"OnMouseEnter A", "OnMouseOver A"}},
        {CameraClearFlags::Skybox, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int32_t>(c.laterFlags));
        world.cameras.clear();
        Frame(false, false);
        Ref<Camera> first = AddCamera();
        SetupOf(first.Get()).hit3D = Target("A");
        Ref<Camera> later = AddCamera();
        SetupOf(later.Get()).clearFlags = c.laterFlags;
        EXPECT_EQ(c.messages, Frame(false, false));
    }
}
}
