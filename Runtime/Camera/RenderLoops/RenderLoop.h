#pragma once
// The camera's render-loop object and the entry points the camera calls to run its rendering
// path. The loop itself (render object lists, path dispatch, the shared steps after it) fills
// these in; until then DoRenderLoop draws nothing, which keeps a camera render a clear and the
// camera's own steps.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class CameraShadowCache;
class CullingOutput;
class MonoBehaviour;
struct RenderLoopContext;

// One registered image effect: a script behaviour that answers the image-effect message.
struct ImageEffectEntry
{
    MonoBehaviour* behaviour = nullptr;
    bool transformsToLDR = false;
};

using ImageEffectList = dynamic_array<ImageEffectEntry>;

// One per camera, created with it; the two image-effect lists persist with the camera.
struct RenderLoop
{
    explicit RenderLoop(Camera& camera);

    Camera* camera;
    RenderLoopContext* context = nullptr; // the render in progress; null between renders
    ImageEffectList opaqueImageEffects;   // run after the opaque objects
    ImageEffectList finalImageEffects;    // run at the end of the camera's render
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);

// Runs the rendering path over the culling results: deferred shading (3), deferred lighting (2)
// or forward (anything else), then the steps every path shares.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullingOutput& cullResults, CameraShadowCache& shadowCache);

// Runs the camera's opaque-only or final image effects (camera events 12/13 or 18/19).
void RenderImageEffectsOpaque(RenderLoop& loop, bool opaqueOnly);
