#include "scriptapi/core/Camera.h"

#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
float Camera::get_nearClipPlane()
{
    return KELVO_ICALL(float(Camera*), "KelvoEngine.Camera::get_nearClipPlane()")(this);
}

float Camera::get_farClipPlane()
{
    return KELVO_ICALL(float(Camera*), "KelvoEngine.Camera::get_farClipPlane()")(this);
}

int32_t Camera::get_cullingMask()
{
    return KELVO_ICALL(int32_t(Camera*), "KelvoEngine.Camera::get_cullingMask()")(this);
}

int32_t Camera::get_eventMask()
{
    return KELVO_ICALL(int32_t(Camera*), "KelvoEngine.Camera::get_eventMask()")(this);
}

CameraClearFlags Camera::get_clearFlags()
{
    return KELVO_ICALL(CameraClearFlags(Camera*), "KelvoEngine.Camera::get_clearFlags()")(this);
}

Rect Camera::get_pixelRect()
{
    Rect result;
    KELVO_ICALL(void(Camera*, Rect*), "KelvoEngine.Camera::get_pixelRect_Injected(KelvoEngine.Rect&)")(this, &result);
    return result;
}

managed::Ref<Object> Camera::get_targetTexture()
{
    return KELVO_ICALL(managed::Ref<Object>(Camera*), "KelvoEngine.Camera::get_targetTexture()")(this);
}

int32_t Camera::get_targetDisplay()
{
    return KELVO_ICALL(int32_t(Camera*), "KelvoEngine.Camera::get_targetDisplay()")(this);
}

Ray Camera::ScreenPointToRay(const Vector3& position)
{
    Vector2 point(position.x, position.y);
    Ray result;
    KELVO_ICALL(void(Camera*, Vector2*, int32_t, Ray*),
        "KelvoEngine.Camera::ScreenPointToRay_Injected(KelvoEngine.Vector2&,KelvoEngine.Camera/MonoOrStereoscopicEye,KelvoEngine.Ray&)")(
        this, &point, kMonoEye, &result);
    return result;
}

managed::Ref<GameObject> Camera::RaycastTry(const Ray& ray, float distance, int32_t layerMask)
{
    Ray copy = ray;
    return KELVO_ICALL(managed::Ref<GameObject>(Camera*, Ray*, float, int32_t),
        "KelvoEngine.Camera::RaycastTry_Injected(KelvoEngine.Ray&,System.Single,System.Int32)")(this, &copy, distance, layerMask);
}

managed::Ref<GameObject> Camera::RaycastTry2D(const Ray& ray, float distance, int32_t layerMask)
{
    Ray copy = ray;
    return KELVO_ICALL(managed::Ref<GameObject>(Camera*, Ray*, float, int32_t),
        "KelvoEngine.Camera::RaycastTry2D_Injected(KelvoEngine.Ray&,System.Single,System.Int32)")(this, &copy, distance, layerMask);
}

int32_t Camera::get_cameraCount()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Camera::GetAllCamerasCount()")();
}

int32_t Camera::GetAllCameras(const managed::Ref<managed::Array<managed::Ref<Camera>>>& cameras)
{
    if (cameras.IsNull())
        managed::Raise<System::NullReferenceException>();
    if (get_cameraCount() > cameras->get_Length())
        managed::Raise<System::ArgumentException>("The array is too small for every camera; Camera.cameraCount gives the size it needs.");
    return KELVO_ICALL(int32_t(System::Object*), "KelvoEngine.Camera::GetAllCamerasImpl(KelvoEngine.Camera[])")(cameras.GetObject());
}

// ---------------------------------------------------------------------------------------

managed::Ref<GUIElement> GUILayer::HitTest(const Vector3& screenPosition)
{
    return HitTest(Vector2(screenPosition.x, screenPosition.y));
}

managed::Ref<GUIElement> GUILayer::HitTest(const Vector2& screenPosition)
{
    Vector2 copy = screenPosition;
    return KELVO_ICALL(managed::Ref<GUIElement>(GUILayer*, Vector2*), "KelvoEngine.GUILayer::HitTest_Injected(KelvoEngine.Vector2&)")(this, &copy);
}
}

KELVO_REFLECT(KelvoEngine::Camera) {}
KELVO_REFLECT(KelvoEngine::GUIElement) {}
KELVO_REFLECT(KelvoEngine::GUILayer) {}
KELVO_REFLECT_ENUM_IN(KelvoEngine::CameraClearFlags, KELVO_ASSEMBLY_NAME, {"Skybox", KelvoEngine::CameraClearFlags::Skybox},
    {"Color", KelvoEngine::CameraClearFlags::Color}, {"SolidColor", KelvoEngine::CameraClearFlags::SolidColor},
    {"Depth", KelvoEngine::CameraClearFlags::Depth}, {"Nothing", KelvoEngine::CameraClearFlags::Nothing});
