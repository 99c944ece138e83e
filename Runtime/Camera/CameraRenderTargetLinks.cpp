#include "Runtime/Camera/CameraRenderTargetLinks.h"

#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraFrameSteps.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderSurfaceOwners.h"
#include "Runtime/Graphics/RenderTargetCameras.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace CameraRenderTargetLinksDetail
{
RenderTexture* FindRenderTexture(int32_t id)
{
    return id != 0 ? dynamic_kelvo_cast<RenderTexture>(Object::IDToPointer(id)) : nullptr;
}

Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

class TexturesForCameras final : public CameraRenderTextures
{
public:
    bool GetSize(int32_t texture, bool scaled, int32_t& width, int32_t& height) override
    {
        const RenderTexture* found = FindRenderTexture(texture);
        if (found == nullptr)
            return false;
        width = scaled ? found->GetScaledWidth() : found->GetWidth();
        height = scaled ? found->GetScaledHeight() : found->GetHeight();
        return true;
    }
    bool GetSurfaces(int32_t texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth) override
    {
        color = depth = nullptr;
        RenderTexture* found = FindRenderTexture(texture);
        if (found == nullptr || (!found->IsCreated() && !found->Create()))
            return false;
        color = found->GetColorSurface();
        depth = found->GetDepthSurface();
        return true;
    }
    void ReleaseResources(int32_t texture) override
    {
        if (RenderTexture* found = FindRenderTexture(texture))
            found->Release();
    }
    void ReleaseTempBuffer(RenderTexture* texture) override { GetRenderBufferManager().GetTextures().ReleaseTempBuffer(texture); }
};

class CamerasForTextures final : public RenderTargetCameras
{
public:
    bool GetCurrentCameraPixelRect(RectInt& rect) override
    {
        const Camera* camera = CurrentCamera();
        if (camera == nullptr)
            return false;
        rect = camera->GetPixelRectRounded();
        return true;
    }
    bool GetCurrentCameraNormalizedViewport(float& x, float& y, float& width, float& height) override
    {
        const Camera* camera = CurrentCamera();
        if (camera == nullptr)
            return false;
        const Rectf& viewport = camera->GetNormalizedViewportRect();
        x = viewport.x;
        y = viewport.y;
        width = viewport.width;
        height = viewport.height;
        return true;
    }
    bool GetCurrentCameraPixelSize(int32_t& width, int32_t& height) override
    {
        const Camera* camera = CurrentCamera();
        if (camera == nullptr)
            return false;
        width = camera->GetScaledPixelWidth();
        height = camera->GetScaledPixelHeight();
        return true;
    }
    void OnRenderTextureDestroyed(RenderTexture& texture) override
    {
        const int32_t id = texture.GetInstanceID();
        Camera::OnRenderTextureReleased(id);
        // Clears the cameras' memory of it as their current target.
        Camera::OnRenderSurfacesDestroyed(id, nullptr, 0);
    }
    void OnRenderSurfaceDestroyed(RenderSurfaceHandle surface) override { Camera::OnRenderSurfacesDestroyed(0, &surface, 1); }
};

class CamerasForDisplays final : public DisplayCameras
{
public:
    void UpdateImplicitCameraAspects() override
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->ResetImplicitAspects();
    }
    void ClearTargetsUsing(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
    {
        dynamic_array<Camera*>* cameras = GetAllCameras();
        if (cameras == nullptr)
            return;
        // Copied first: taking the back buffer re-registers a camera with the render manager.
        dynamic_array<Camera*> affected(kMemTempAlloc);
        for (Camera* camera : *cameras)
        {
            const bool usesColor = color != nullptr && camera->GetTargetColorBuffer(0) == color;
            const bool usesDepth = depth != nullptr && camera->GetTargetDepthBuffer() == depth;
            if (usesColor || usesDepth)
                affected.push_back(camera);
        }
        for (Camera* camera : affected)
            camera->SetTargetTexture(PPtr<RenderTexture>());
    }
};

struct Links
{
    TexturesForCameras textures;
    CamerasForTextures cameras;
    CamerasForDisplays displays;
    DisplayCameras* previousDisplays = nullptr;
    CameraRendererLists rendererLists;
    CameraRenderTextures* previousTextures = nullptr;
    RenderTargetCameras* previousCameras = nullptr;
    CameraIntermediateRendererLists* previousLists = nullptr;
};
Links* g_Links = nullptr;
}

void InstallCameraRenderTargetLinks()
{
    using namespace CameraRenderTargetLinksDetail;
    if (g_Links != nullptr)
        return;
    g_Links = KELVO_NEW(Links, kMemRenderer)();
    g_Links->previousTextures = SetCameraRenderTextures(&g_Links->textures);
    g_Links->previousCameras = InstallRenderTargetCameras(&g_Links->cameras);
    g_Links->previousLists = g_Links->rendererLists.Install();
    g_Links->previousDisplays = SetDisplayCameras(&g_Links->displays);
}

void UninstallCameraRenderTargetLinks()
{
    using namespace CameraRenderTargetLinksDetail;
    if (g_Links == nullptr)
        return;
    SetCameraRenderTextures(g_Links->previousTextures);
    InstallRenderTargetCameras(g_Links->previousCameras);
    SetCameraIntermediateRendererLists(g_Links->previousLists);
    SetDisplayCameras(g_Links->previousDisplays);
    KELVO_DELETE(g_Links, kMemRenderer);
}

// ==== the camera's frame steps (CameraFrameSteps.h) ========================================
namespace CameraFrameStepsDetail
{
class FrameSteps final : public RenderManagerCameraSteps
{
public:
    bool IsScriptablePipelineActive() override { return GetCameraRenderServices().IsScriptablePipelineActive(); }
    void CullForFrame(Camera& camera, CullingOutput& results) override { camera.CullForFrame(results); }
    void Render(Camera& camera, CullingOutput& results, AfterFlaresCallback afterFlares) override
    {
        camera.Render(results, GetGlobalShaderState(), nullptr, Camera::kRenderBindTargetAndViewport,
            Camera::DefaultPerformRenderFunction::Get(), afterFlares);
    }
    void ClearPerCameraDraws(Camera& camera) override
    {
        if (IntermediateRendererList* own = GetCameraIntermediateRendererLists().GetListOfCamera(camera.GetInstanceID()))
            own->Clear();
    }
};

FrameSteps g_Steps;
bool g_Installed = false;
RenderManagerCameraSteps* g_Previous = nullptr;
}

void InstallCameraFrameSteps()
{
    using namespace CameraFrameStepsDetail;
    if (g_Installed)
        return;
    g_Previous = SetRenderManagerCameraSteps(&g_Steps);
    g_Installed = true;
}

void UninstallCameraFrameSteps()
{
    using namespace CameraFrameStepsDetail;
    if (!g_Installed)
        return;
    SetRenderManagerCameraSteps(g_Previous);
    g_Installed = false;
}
