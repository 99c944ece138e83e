#pragma once
// What rendering one camera asks of the modules around it: the script layer's static camera
// callbacks, the scriptable pipeline, the scene's per-render preparation (particles, renderer
// types, lights, light probe volumes), culling groups and the other per-camera culling extras,
// lens flares, the GUI layer, the camera's own skybox component, and where fired camera events
// go. The default object means "none of those modules": no callbacks, no pipeline, nothing to
// prepare or draw, and an event runs the camera's command buffers.
//
// Main thread.

#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Camera;
class CullingOutput;
class Material;
class RenderNodeQueue;
class ShaderPassContext;

class CameraRenderServices
{
public:
    virtual ~CameraRenderServices() = default;

    // ---- the script layer's static callbacks (after the game object's message). They may
    // disable or destroy the camera: callers resolve it again afterwards.
    virtual void FireOnPreCull(Camera& camera) {}
    virtual void FireOnPreRender(Camera& camera) {}
    virtual void FireOnPostRender(Camera& camera) {}

    // ---- scriptable pipeline
    virtual bool IsScriptablePipelineActive() { return false; }
    // Hands the one camera to the pipeline.
    virtual void RenderWithPipeline(Camera& camera) {}

    // ---- the scene before a render
    virtual void PrepareSceneForRender() {}
    // Culling groups targeting the camera, terrain and reflection-probe anchors, LOD groups.
    virtual void CullCameraExtras(Camera& camera, CullingOutput& results) {}

    // ---- drawing of other modules
    // The enabled flare layer's flares; false when the camera has none.
    virtual bool DrawLensFlares(Camera& camera, const Matrix4x4f& view) { return false; }
    virtual void DrawGUILayer(Camera& camera, const Rectf& pixelRect) {}
    // The enabled skybox component's material; null for none.
    virtual Material* GetCustomSkybox(const Camera& camera) { return nullptr; }

    // ---- camera events (after the native render callbacks of the event)
    // Runs the event's command buffers of the camera.
    virtual void ExecuteCameraEvent(Camera& camera, int32_t event, ShaderPassContext& shaderState, RenderNodeQueue* queue);
};
CameraRenderServices& GetCameraRenderServices();
// Installs an implementation (null: the default) and returns the previous one (null for the default).
CameraRenderServices* SetCameraRenderServices(CameraRenderServices* services);
