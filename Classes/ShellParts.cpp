#include "Classes/ShellParts.h"
#include "Classes/Kelvo/DisplayManager.h"
#include "Classes/Kelvo/DisplaySurfaceGLES.h"
#include "Classes/Kelvo/RenderPluginDelegate.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"
#include "Classes/KelvoAppController.h"
#include "Classes/GameControllers.h"
#include "Classes/KelvoView.h"
#include "Classes/MotionSensors.h"
#include "Classes/ShellNeighbours.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"

namespace ShellPartsDetail
{
class KelvoShellParts final : public ShellNeighbours
{
public:
    std::shared_ptr<UIView> CreateKelvoView(const CGRect& bounds) override
    {
        KelvoAppController* app = GetAppController();
        return app != nullptr ? app->createKelvoView() : ShellNeighbours::CreateKelvoView(bounds);
    }
    std::shared_ptr<UIViewController> CreateUI(const std::shared_ptr<UIView>& kelvoView) override
    {
        KelvoAppController* app = GetAppController();
        if (app == nullptr)
            return ShellNeighbours::CreateUI(kelvoView);
        app->createUI();
        return app->rootController();
    }
    std::shared_ptr<UIView> CreateSnapshotView() override
    {
        KelvoAppController* app = GetAppController();
        return app != nullptr ? app->createSnapshotView() : nullptr;
    }
    void CheckOrientationRequest() override
    {
        if (KelvoAppController* app = GetAppController())
            app->checkOrientationRequest();
    }
    void InitializeRenderingViewForAPI(int32_t api) override { KelvoRenderingView::InitializeForAPI(api); }
    void RecreateRenderingSurfaceIfNeeded() override
    {
        if (KelvoView* view = EngineView())
            view->recreateRenderingSurfaceIfNeeded();
    }
    void RecreateRenderingSurface() override
    {
        if (KelvoView* view = EngineView())
            view->recreateRenderingSurface();
    }
    void NotifyHideHomeButtonChange() override
    {
        if (KelvoAppController* app = GetAppController())
            app->notifyHideHomeButtonChange();
    }
    void NotifyDeferSystemGesturesChange() override
    {
        if (KelvoAppController* app = GetAppController())
            app->notifyDeferSystemGesturesChange();
    }
    // ---- displays
    void InitializeDisplayManager() override
    {
        if (DisplayManager::Existing() == nullptr)
            DisplayManager::Initialize();
        KelvoAppController* app = GetAppController();
        DisplayConnection* main = DisplayManager::Instance().mainDisplay();
        if (app != nullptr && main != nullptr && app->kelvoView() != nullptr)
            main->createWithWindow(app->sharedWindow(), app->kelvoView());
    }
    void UpdateDisplayListCache() override { DisplayManager::Instance().updateDisplayListCacheInKelvo(); }
    std::vector<uint64_t> DisplayHandles() override
    {
        std::vector<uint64_t> handles;
        for (const DisplaySlot& slot : GetDisplayTable())
            handles.push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slot.screen)));
        return handles;
    }
    void InitRendering(int32_t api) override
    {
        if (api == apiOpenGLES2 || api == apiOpenGLES3)
            InitRenderingGLES();
    }
    void RenderDelegateMainDisplayInited() override
    {
        DisplayConnection* main = MainDisplay();
        if (RenderPluginDelegate* delegate = GetRenderDelegate(); delegate != nullptr && main != nullptr)
        {
            main->initRendering();
            delegate->mainDisplayInited(main->surface());
        }
    }
    void PresentDisplays(int32_t) override
    {
        if (DisplayManager* manager = DisplayManager::Existing())
            manager->present();
    }
    void DestroyRenderBuffersAllDisplays() override { ::DestroyRenderBuffersAllDisplays(); }
    bool GetMainDisplaySurface(MainDisplaySurfaceInfo& info) override
    {
        DisplayConnection* main = MainDisplay();
        const KelvoDisplaySurfaceBase* surface = main != nullptr ? main->surface() : nullptr;
        if (surface == nullptr || surface->engineColorBuffer == nullptr)
            return false;
        info.targetWidth = static_cast<int32_t>(surface->targetWidth);
        info.targetHeight = static_cast<int32_t>(surface->targetHeight);
        info.sampleCount = surface->sampleCount;
        info.srgbColor = surface->srgbColor != 0;
        info.wideColorGamut = surface->wideColorGamut != 0;
        info.depthMemoryless = surface->depthMemoryless != 0;
        info.noDepthStencil = surface->noDepthStencil != 0;
        info.msaaSupported = GetGLESDisplayCaps().msaaSupported != 0;
        info.colorWidth = surface->engineColorBuffer->width;
        info.colorHeight = surface->engineColorBuffer->height;
        return true;
    }
    void RecreateMainDisplaySurface(const RenderingSurfaceParams& params) override
    {
        if (DisplayConnection* main = MainDisplay())
            main->recreateSurface(params);
    }
    // The engine's pair becomes the device's back buffer, drawn through the engine framebuffer.
    void ApplyMainDisplayBackBuffer() override
    {
        DisplayConnection* main = MainDisplay();
        if (main == nullptr || main->surface() == nullptr || main->surface()->api == apiMetal)
            return;
        KelvoDisplaySurfaceGLES* surface = main->surfaceGLES();
        GLESContextScope scope(surface);
        SetBackBufferFramebuffer(static_cast<RenderSurfaceGLES*>(surface->engineColorBuffer),
            static_cast<RenderSurfaceGLES*>(surface->engineDepthBuffer), EngineFramebufferGLES(surface));
    }
    void RenderDelegateBeforeSurfaceRecreate(const RenderingSurfaceParams& params) override
    {
        if (RenderPluginDelegate* delegate = GetRenderDelegate(); delegate != nullptr && delegate->respondsToOnBeforeMainDisplaySurfaceRecreate())
            delegate->onBeforeMainDisplaySurfaceRecreate(&params);
    }
    void RenderDelegateAfterSurfaceRecreate() override
    {
        if (RenderPluginDelegate* delegate = GetRenderDelegate(); delegate != nullptr && delegate->respondsToOnAfterMainDisplaySurfaceRecreate())
            delegate->onAfterMainDisplaySurfaceRecreate();
    }

    void InitializeInput() override
    {
        ::InitializeInput();
        ClearAccelerationEvents();
    }
    void ResetInput() override
    {
        ::ResetInput();
        ClearAccelerationEvents();
    }
    // Controllers are polled at the end of the touch module's frame step.
    void ProcessInputForFrame() override
    {
        ::ProcessInputForFrame();
        PollGameControllers();
    }
    void ShutdownInput() override
    {
        ::ShutdownInput();
        ClearAccelerationEvents();
    }

private:
    static DisplayConnection* MainDisplay()
    {
        DisplayManager* manager = DisplayManager::Existing();
        return manager != nullptr ? manager->mainDisplay() : nullptr;
    }
    static KelvoView* EngineView()
    {
        KelvoAppController* app = GetAppController();
        return app != nullptr ? app->engineView() : nullptr;
    }
};

KelvoShellParts g_Parts;
}

void InstallShellParts()
{
    SetShellNeighbours(&ShellPartsDetail::g_Parts);
}
