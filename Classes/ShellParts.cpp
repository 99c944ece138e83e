#include "Classes/ShellParts.h"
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
