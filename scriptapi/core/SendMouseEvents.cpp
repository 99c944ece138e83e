#include "scriptapi/core/SendMouseEvents.h"

#include <cmath>
#include <limits>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Input.h"
#include "scriptapi/core/Mathf.h"
#include "scriptapi/core/Screen.h"

namespace KelvoEngine
{
namespace SendMouseEventsFile
{
constexpr int32_t kLeftButton = 0;

struct Statics
{
    bool mouseConsumed = false;
    MouseHit lastHits[SendMouseEvents::kHitKindCount];
    MouseHit pressedHits[SendMouseEvents::kHitKindCount];
    MouseHit currentHits[SendMouseEvents::kHitKindCount];
    managed::Ref<managed::Array<managed::Ref<Camera>>> cameras;
};
managed::Static<Statics> s_Mouse;

// An engine object whose native object is there.
template<class T>
bool IsAlive(const managed::Ref<T>& object)
{
    return object.Get() != nullptr && object->m_CachedPtr != nullptr;
}

// Step 3 of a camera: where the event lies for this camera, or false to skip the camera.
bool EventPosition(Camera& camera, const Vector3& mousePosition, Vector3& position)
{
    const int32_t display = camera.get_targetDisplay();
    const Vector3 relative = Display::RelativeMouseAt(mousePosition);
    if (relative == Vector3::get_zero())
    {
        position = mousePosition;
        return true;
    }
    if (managed::ToInt32(relative.z) != display)
        return false;
    float width = static_cast<float>(Screen::get_width());
    float height = static_cast<float>(Screen::get_height());
    managed::Ref<managed::Array<managed::Ref<Display>>> displays = Display::get_displays();
    if (display > 0 && displays.Get() != nullptr && display < displays->get_Length())
    {
        width = static_cast<float>(displays[display]->get_systemWidth());
        height = static_cast<float>(displays[display]->get_systemHeight());
    }
    const float u = relative.x / width;
    const float v = relative.y / height;
    // NaN (an empty display) falls outside as well.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    position = relative;
    return true;
}

bool PixelRectContains(const Rect& rect, const Vector3& position)
{
    return position.x >= rect.x && position.x < rect.x + rect.width && position.y >= rect.y && position.y < rect.y + rect.height;
}

bool ClearsEarlierHits(CameraClearFlags flags)
{
    return flags == CameraClearFlags::Skybox || flags == CameraClearFlags::Color;
}

// Steps 7 to 9 of a camera: the physics hits.
void RaycastHits(const managed::Ref<Camera>& camera, const Vector3& position, MouseHit* hits)
{
    const Ray ray = camera->ScreenPointToRay(position);
    const float directionZ = ray.m_Direction.z;
    const float distance = Mathf::Approximately(0.0f, directionZ) ? std::numeric_limits<float>::infinity()
                                                                   : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / directionZ);
    const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();
    const bool clears = ClearsEarlierHits(camera->get_clearFlags());
    managed::Ref<GameObject> hit3D = camera->RaycastTry(ray, distance, mask);
    if (IsAlive(hit3D))
    {
        hits[SendMouseEvents::kPhysicsHit].target = hit3D;
        hits[SendMouseEvents::kPhysicsHit].camera = camera;
    }
    else if (clears)
    {
        hits[SendMouseEvents::kPhysicsHit] = MouseHit();
    }
    managed::Ref<GameObject> hit2D = camera->RaycastTry2D(ray, distance, mask);
    if (IsAlive(hit2D))
    {
        hits[SendMouseEvents::kPhysics2DHit].target = hit2D;
        hits[SendMouseEvents::kPhysics2DHit].camera = camera;
    }
    else if (clears)
    {
        hits[SendMouseEvents::kPhysics2DHit] = MouseHit();
    }
}
}

void MouseHit::SendMessage(const char* name) const
{
    target->SendMessage(managed::Str(name), managed::Ref<System::Object>(), SendMessageOptions::DontRequireReceiver);
}

MouseHit::operator bool() const
{
    return SendMouseEventsFile::IsAlive(target) && SendMouseEventsFile::IsAlive(camera);
}

bool MouseHit::Compare(const MouseHit& a, const MouseHit& b)
{
    return Object::CompareObjects(a.target.Get(), b.target.Get()) && Object::CompareObjects(a.camera.Get(), b.camera.Get());
}

void SendMouseEvents::SetMouseMoved()
{
    SendMouseEventsFile::s_Mouse->mouseConsumed = true;
}

void SendMouseEvents::HitTestGuiLayer(const managed::Ref<Camera>& camera, const Vector3& mousePosition, MouseHit& hit)
{
    managed::Ref<GUILayer> layer = camera->GetComponent<GUILayer>();
    if (!SendMouseEventsFile::IsAlive(layer))
        return;
    managed::Ref<GUIElement> element = layer->HitTest(mousePosition);
    if (SendMouseEventsFile::IsAlive(element))
    {
        hit.target = element->get_gameObject();
        hit.camera = camera;
    }
    else
    {
        hit = MouseHit();
    }
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    using namespace SendMouseEventsFile;
    Statics& state = *s_Mouse;
    const Vector3 mousePosition = Input::get_mousePosition();
    const int32_t cameraCount = Camera::get_cameraCount();
    if (state.cameras.IsNull() || state.cameras->get_Length() != cameraCount)
        state.cameras = managed::NewArray<managed::Ref<Camera>>(cameraCount);
    Camera::GetAllCameras(state.cameras);
    for (MouseHit& hit : state.currentHits)
        hit = MouseHit();

    if (!state.mouseConsumed)
    {
        // The array may be replaced while a message runs; hold it for the walk.
        managed::Ref<managed::Array<managed::Ref<Camera>>> cameras = state.cameras;
        for (int32_t i = 0; i < cameras->get_Length(); ++i)
        {
            managed::Ref<Camera> camera = cameras[i];
            if (!IsAlive(camera))
                continue;
            if (skipRTCameras != 0 && camera->get_targetTexture().Get() != nullptr)
                continue;
            Vector3 position;
            if (!EventPosition(*camera, mousePosition, position))
                continue;
            if (!PixelRectContains(camera->get_pixelRect(), position))
                continue;
            HitTestGuiLayer(camera, position, state.currentHits[kGuiLayerHit]);
            if (camera->get_eventMask() == 0)
                continue;
            RaycastHits(camera, position, state.currentHits);
        }
    }

    for (int32_t kind = 0; kind < kHitKindCount; ++kind)
    {
        // A copy: a message may start another dispatch's writes.
        const MouseHit hit = state.currentHits[kind];
        SendEvents(kind, hit);
    }
    state.mouseConsumed = false;
}

void SendMouseEvents::SendEvents(int32_t kind, const MouseHit& hit)
{
    using namespace SendMouseEventsFile;
    Statics& state = *s_Mouse;
    MouseHit& pressed = state.pressedHits[kind];
    if (Input::GetMouseButtonDown(kLeftButton))
    {
        if (hit)
        {
            pressed = hit;
            pressed.SendMessage(kMousePressMessage);
        }
    }
    else if (!Input::GetMouseButton(kLeftButton))
    {
        if (pressed)
        {
            const MouseHit released = pressed;
            if (MouseHit::Compare(hit, released))
                released.SendMessage(kMouseClickMessage);
            released.SendMessage(kMouseReleaseMessage);
            state.pressedHits[kind] = MouseHit();
        }
    }
    else if (pressed)
    {
        const MouseHit held = pressed;
        held.SendMessage(kMouseDragMessage);
    }

    const MouseHit last = state.lastHits[kind];
    if (MouseHit::Compare(hit, last))
    {
        if (hit)
            hit.SendMessage(kMouseOverMessage);
    }
    else
    {
        if (last)
            last.SendMessage(kMouseLeaveMessage);
        if (hit)
        {
            hit.SendMessage(kMouseEnterMessage);
            hit.SendMessage(kMouseOverMessage);
        }
    }
    state.lastHits[kind] = hit;
}
}

KELVO_REFLECT(KelvoEngine::MouseHit)
{
    KELVO_FIELD(target);
    KELVO_FIELD(camera);
}
KELVO_REFLECT(KelvoEngine::SendMouseEvents)
{
    KELVO_METHOD(DoSendMouseEvents);
    KELVO_METHOD(SetMouseMoved);
}
