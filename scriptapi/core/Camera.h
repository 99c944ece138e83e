#pragma once
// KelvoEngine.Camera (the members the mouse-event dispatch reads), KelvoEngine.GUILayer (a
// behaviour on a camera whose hit test finds the screen-space GUI element under a point) and
// KelvoEngine.GUIElement. Every member forwards to its internal call; the camera's other
// members join this class with their own work. Main thread only.

#include <cstdint>
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Geometry.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
// What a camera clears before it draws (the engine's numbering).
enum class CameraClearFlags : int32_t
{
    Skybox = 1,
    Color = 2,
    SolidColor = 2,
    Depth = 3,
    Nothing = 4,
};

class Camera : public Behaviour
{
    KELVO_CLASS(Camera, Behaviour)
public:
    // The single mono view of the eye selector.
    static constexpr int32_t kMonoEye = 2;

    float get_nearClipPlane();
    float get_farClipPlane();
    // Layer bit sets: the layers drawn, and the layers that receive mouse events.
    int32_t get_cullingMask();
    int32_t get_eventMask();
    CameraClearFlags get_clearFlags();
    // In pixels of the current target.
    Rect get_pixelRect();
    // The render texture drawn into, or null for the screen.
    managed::Ref<Object> get_targetTexture();
    int32_t get_targetDisplay();

    // The picking ray through a screen point (z is ignored), for the mono eye.
    Ray ScreenPointToRay(const Vector3& position);
    // The game object of the first 3D (2D) physics hit within the distance, or null.
    managed::Ref<GameObject> RaycastTry(const Ray& ray, float distance, int32_t layerMask);
    managed::Ref<GameObject> RaycastTry2D(const Ray& ray, float distance, int32_t layerMask);

    // The number of cameras the engine keeps.
    static int32_t get_cameraCount();
    // The null-reference exception for a null array; ArgumentException when the array is
    // shorter than the count. Fills from index 0 and answers the number written.
    static int32_t GetAllCameras(const managed::Ref<managed::Array<managed::Ref<Camera>>>& cameras);
};

class GUIElement : public Behaviour
{
    KELVO_CLASS(GUIElement, Behaviour)
};

class GUILayer : public Behaviour
{
    KELVO_CLASS(GUILayer, Behaviour)
public:
    // The element hit at the screen position (x and y), or null.
    managed::Ref<GUIElement> HitTest(const Vector3& screenPosition);
    managed::Ref<GUIElement> HitTest(const Vector2& screenPosition);
};
}

KELVO_ENUM(KelvoEngine::CameraClearFlags);
