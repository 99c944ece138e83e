#pragma once
// KelvoEngine.SendMouseEvents: once per frame the engine calls DoSendMouseEvents, which finds
// what lies under the pointer through every camera and sends the objects found the mouse
// messages. Three kinds of hit are tracked independently: 0 a GUI element of a camera's GUI
// layer, 1 a 3D physics collider, 2 a 2D physics collider. Later cameras override earlier
// ones, except that a camera whose clear flags are neither skybox nor colour and that hits
// nothing leaves an earlier camera's physics hit in place.
//
// The messages go through the hit object's SendMessage without requiring a receiver, so any
// script component of it with a method of that name receives them (no argument):
//   kMousePressMessage    button 0 went down over the object
//   kMouseReleaseMessage  button 0 went up, to the object it went down over
//   kMouseClickMessage    before the release, when it went up over that same object
//   kMouseDragMessage     every frame button 0 stays down, to the object it went down over
//   kMouseEnterMessage    the pointer came over the object
//   kMouseOverMessage     every frame the pointer is over the object (also the first)
//   kMouseLeaveMessage    the pointer left the object
//
// The static state lives for the process; the hit arrays and the camera array are reused
// from frame to frame. Main thread only.

#include <cstdint>
#include "scriptapi/core/Camera.h"
#include "scriptapi/core/Component.h"

namespace KelvoEngine
{
// What one kind hit, and through which camera. Both null by default.
struct MouseHit
{
    KELVO_STRUCT(MouseHit)

    managed::Ref<GameObject> target;
    managed::Ref<Camera> camera;

    // The target's SendMessage with no value and no receiver required; the null-reference
    // exception for a null target.
    void SendMessage(const char* name) const;
    // Both target and camera alive.
    explicit operator bool() const;
    // Targets equal and cameras equal, by the engine comparison.
    static bool Compare(const MouseHit& a, const MouseHit& b);
};

class SendMouseEvents : public System::Object
{
    KELVO_CLASS(SendMouseEvents, System::Object)
public:
    static constexpr const char* kMousePressMessage = "OnMousePress";
    static constexpr const char* kMouseReleaseMessage = "OnMouseRelease";
    static constexpr const char* kMouseClickMessage = "OnMouseClick";
    static constexpr const char* kMouseDragMessage = "OnMouseDrag";
    static constexpr const char* kMouseEnterMessage = "OnMouseEnter";
    static constexpr const char* kMouseOverMessage = "OnMouseOver";
    static constexpr const char* kMouseLeaveMessage = "OnMouseLeave";

    static constexpr int32_t kHitKindCount = 3;
    static constexpr int32_t kGuiLayerHit = 0;
    static constexpr int32_t kPhysicsHit = 1;
    static constexpr int32_t kPhysics2DHit = 2;

    // The frame's dispatch (the engine passes 1: cameras drawing into a render texture are
    // skipped). After SetMouseMoved no hit testing happens: every kind sees no hit, which
    // sends the leave and release messages that follow; then the flag is cleared.
    static void DoSendMouseEvents(int32_t skipRTCameras);
    static void SetMouseMoved();
    // The message rules of one kind for this frame's hit.
    static void SendEvents(int32_t kind, const MouseHit& hit);
    // The camera's GUI layer's hit at the position; the hit is left as it was without a layer.
    static void HitTestGuiLayer(const managed::Ref<Camera>& camera, const Vector3& mousePosition, MouseHit& hit);
};
}
