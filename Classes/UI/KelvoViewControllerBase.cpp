#include "Classes/UI/KelvoViewControllerBase.h"
#include <optional>
#include "Classes/KelvoAppController.h"
#include "Classes/ShellNeighbours.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "PlatformDependent/dOvivuZivove/EngineServices.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "Runtime/Misc/PlayerSettings.h"

const char* const kKelvoViewWillLayoutSubviews = "kKelvoViewWillLayoutSubviews";
const char* const kKelvoViewDidLayoutSubviews = "kKelvoViewDidLayoutSubviews";
const char* const kKelvoViewWillAppear = "kKelvoViewWillAppear";
const char* const kKelvoViewDidAppear = "kKelvoViewDidAppear";
const char* const kKelvoViewWillDisappear = "kKelvoViewWillDisappear";
const char* const kKelvoViewDidDisappear = "kKelvoViewDidDisappear";

namespace KelvoViewControllerBaseDetail
{
constexpr const char* kSourceFile = "Classes/UI/KelvoViewControllerBase+iOS";
constexpr int64_t kStatusBarStyleDefault = 0;
constexpr int64_t kStatusBarStyleLightContent = 1;

std::optional<bool> g_StatusBarHidden;
std::optional<int64_t> g_StatusBarStyle;
}

void ResetViewControllerCachesForTests()
{
    KelvoViewControllerBaseDetail::g_StatusBarHidden.reset();
    KelvoViewControllerBaseDetail::g_StatusBarStyle.reset();
}

bool KelvoViewControllerBase::prefersStatusBarHidden() const
{
    auto& hidden = KelvoViewControllerBaseDetail::g_StatusBarHidden;
    if (!hidden)
        hidden = NSBundle::mainBundle().boolForInfoDictionaryKey("UIStatusBarHidden").value_or(true);
    return *hidden;
}

int64_t KelvoViewControllerBase::preferredStatusBarStyle() const
{
    using namespace KelvoViewControllerBaseDetail;
    if (!g_StatusBarStyle)
    {
        const std::optional<std::string> style = NSBundle::mainBundle().objectForInfoDictionaryKey("UIStatusBarStyle");
        g_StatusBarStyle = style == std::string("UIStatusBarStyleLightContent") ? kStatusBarStyleLightContent : kStatusBarStyleDefault;
    }
    return *g_StatusBarStyle;
}

uint64_t KelvoViewControllerBase::preferredScreenEdgesDeferringSystemGestures() const
{
    // The setting keeps the same bits as the edges.
    return static_cast<uint64_t>(static_cast<uint32_t>(GetDeferSystemGesturesMode())) &
        (kScreenEdgeTop | kScreenEdgeLeft | kScreenEdgeBottom | kScreenEdgeRight);
}

bool KelvoViewControllerBase::prefersHomeIndicatorAutoHidden() const
{
    return GetHideHomeButton() != 0;
}

void KelvoViewControllerBase::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    PostViewControllerNotification(kKelvoViewWillAppear);
}

void KelvoViewControllerBase::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    PostViewControllerNotification(kKelvoViewDidAppear);
}

void KelvoViewControllerBase::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    PostViewControllerNotification(kKelvoViewWillDisappear);
}

void KelvoViewControllerBase::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    PostViewControllerNotification(kKelvoViewDidDisappear);
}

void KelvoViewControllerBase::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    PostViewControllerNotification(kKelvoViewWillLayoutSubviews);
}

void KelvoViewControllerBase::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    PostViewControllerNotification(kKelvoViewDidLayoutSubviews);
}

void KelvoViewControllerBase::viewWillTransitionToSize(const CGSize& size, UIViewControllerTransitionCoordinator* coordinator)
{
    const int32_t oldOrientation = ClampedOrientationOfViewController(*this);
    const CGAffineTransform none{0, 0, 0, 0, 0, 0};
    const int32_t newOrientation = OrientationAfterTransform(oldOrientation, coordinator != nullptr ? coordinator->targetTransform : none);
    KelvoAppController* app = GetAppController();
    if ((supportedInterfaceOrientations() & (uint64_t(1) << newOrientation)) != 0 && app != nullptr)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        UIView::setAnimationsEnabled(settings != nullptr && settings->useOSAutorotation);
        KeyboardDelegate::StartReorientation();
        app->interfaceWillChangeOrientationTo(newOrientation);
        if (coordinator != nullptr)
        {
            std::shared_ptr<UIView> rotated = view;
            coordinator->animateAlongsideTransitionCompletion([rotated, oldOrientation] {
                if (rotated != nullptr)
                    rotated->setNeedsLayout();
                if (KelvoAppController* controller = GetAppController())
                    controller->interfaceDidChangeOrientationFrom(oldOrientation);
                KeyboardDelegate::FinishReorientation();
                UIView::setAnimationsEnabled(true);
            });
        }
    }
    UIViewController::viewWillTransitionToSize(size, coordinator);
}

uint64_t KelvoDefaultViewController::supportedInterfaceOrientations() const
{
    const ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr || !screen->IsAutorotating())
        NSAssertionFailure(KelvoViewControllerBaseDetail::kSourceFile, __LINE__,
            "KelvoDefaultViewController should be used only if kelvo is set to autorotate");
    return AutorotationMask();
}

void KelvoFixedOrientationViewController::viewWillAppear(bool animated)
{
    if (KelvoAppController* app = GetAppController())
        app->updateAppOrientation(m_Orientation);
    KelvoViewControllerBase::viewWillAppear(animated);
}
