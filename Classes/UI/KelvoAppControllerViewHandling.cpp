// The application controller's view handling: the engine view and the controllers around it,
// the window's UI at launch, and the orientation changes that scripts request or the platform
// makes.
#include <cstdio>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellNeighbours.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/KelvoViewControllerBase.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/QuartzCore/CATransaction.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace KelvoAppControllerViewHandlingDetail
{
constexpr const char* kSourceFile = "Classes/UI/KelvoAppController+ViewHandling";
constexpr uint64_t kFlexibleWidthAndHeight = 18;
constexpr int kDefaultControllerIndex = 0;

void Require(bool condition, const char* text)
{
    if (!condition)
        NSAssertionFailure(kSourceFile, __LINE__, text);
}

int32_t ClampedRequestedOrientation()
{
    const ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    return ClampOrientation(screen != nullptr ? screen->GetRequestedOrientation() : kInterfaceOrientationPortrait);
}

bool IsAutorotating()
{
    const ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    return screen != nullptr && screen->IsAutorotating();
}
}

KelvoView* KelvoAppController::engineView() const
{
    return dynamic_cast<KelvoView*>(m_KelvoView.get());
}

std::shared_ptr<UIView> KelvoAppController::createKelvoView()
{
    std::shared_ptr<KelvoView> view = KelvoView::initFromMainScreen();
    SetTouchMainView(view.get());
    return view;
}

std::shared_ptr<UIViewController> KelvoAppController::createKelvoViewControllerDefault()
{
    return std::make_shared<KelvoDefaultViewController>();
}

std::shared_ptr<UIViewController> KelvoAppController::createKelvoViewControllerForOrientation(int32_t orientation)
{
    switch (orientation)
    {
        case kInterfaceOrientationPortrait: return std::make_shared<KelvoPortraitOnlyViewController>();
        case kInterfaceOrientationPortraitUpsideDown: return std::make_shared<KelvoPortraitUpsideDownOnlyViewController>();
        case kInterfaceOrientationLandscapeRight: return std::make_shared<KelvoLandscapeRightOnlyViewController>();
        case kInterfaceOrientationLandscapeLeft: return std::make_shared<KelvoLandscapeLeftOnlyViewController>();
        default:
            NSAssertionFailure(KelvoAppControllerViewHandlingDetail::kSourceFile, __LINE__, "bad UIInterfaceOrientation provided");
    }
}

std::shared_ptr<UIViewController> KelvoAppController::createRootViewControllerForOrientation(int32_t orientation)
{
    if (orientation == kInterfaceOrientationNone || orientation > kInterfaceOrientationLandscapeLeft || orientation < 0)
        NSAssertionFailure(KelvoAppControllerViewHandlingDetail::kSourceFile, __LINE__, "Bad UIInterfaceOrientation provided");
    std::shared_ptr<UIViewController>& cached = m_ViewControllerForOrientation[orientation];
    if (cached == nullptr)
        cached = createKelvoViewControllerForOrientation(orientation);
    return cached;
}

std::shared_ptr<UIViewController> KelvoAppController::createRootViewController()
{
    using namespace KelvoAppControllerViewHandlingDetail;
    if (!IsAutorotating())
        return createRootViewControllerForOrientation(ClampedRequestedOrientation());
    std::shared_ptr<UIViewController>& cached = m_ViewControllerForOrientation[kDefaultControllerIndex];
    if (cached == nullptr)
        cached = createKelvoViewControllerDefault();
    return cached;
}

UIViewController* KelvoAppController::topMostController() const
{
    UIViewController* top = m_Window != nullptr ? m_Window->rootViewController.get() : nullptr;
    while (top != nullptr && top->presentedViewController() != nullptr)
        top = top->presentedViewController().get();
    return top;
}

void KelvoAppController::willStartWithViewController(const std::shared_ptr<UIViewController>& controller)
{
    using namespace KelvoAppControllerViewHandlingDetail;
    if (m_KelvoView != nullptr)
    {
        m_KelvoView->setContentScaleFactor(ScreenScaleFactor(UIScreen::mainScreen()));
        m_KelvoView->autoresizingMask = kFlexibleWidthAndHeight;
    }
    m_RootView = m_KelvoView;
    if (controller != nullptr)
        controller->view = m_RootView;
}

void KelvoAppController::didTransitionToViewController(UIViewController* to, UIViewController*)
{
    const int32_t orientation = to != nullptr ? OrientationOfViewController(*to) : kInterfaceOrientationPortrait;
    if (KelvoView* view = engineView())
    {
        view->willRotateToOrientation(orientation, ClampOrientation(view->contentOrientation()));
        view->didRotate();
    }
    m_CurOrientation = orientation;
}

std::shared_ptr<UIView> KelvoAppController::createSnapshotView()
{
    return m_RootView != nullptr ? m_RootView->snapshotViewAfterScreenUpdates(true) : nullptr;
}

void KelvoAppController::createUI()
{
    using namespace KelvoAppControllerViewHandlingDetail;
    Require(m_KelvoView != nullptr, "_kelvoView should be inited at this point");
    Require(m_Window != nullptr, "_window should be inited at this point");
    m_RootController = createRootViewController();
    willStartWithViewController(m_RootController);
    Require(m_RootView != nullptr, "_rootView  should be inited at this point");
    Require(m_RootController != nullptr, "_rootController should be inited at this point");
    m_Window->makeKeyAndVisible();
    UIView::setAnimationsEnabled(false);
    ShowSplashScreen(*m_Window);
    if (m_Window->rootViewController != nullptr)
        updateAppOrientation(ClampedOrientationOfViewController(*m_Window->rootViewController));
    const NSBundle& bundle = NSBundle::mainBundle();
    const int64_t style = bundle.integerForInfoDictionaryKey("Kelvo_LoadingActivityIndicatorStyle").value_or(-1);
    ShowActivityIndicator(GetSplashView(), static_cast<int32_t>(style));
    if (bundle.boolForInfoDictionaryKey("UIViewControllerBasedStatusBarAppearance") == false)
        PrintfConsole("\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\n"
                      "Apple actively discourages that, and all application-wide methods of changing status bar appearance are deprecated\n");
}

void KelvoAppController::transitionToViewController(const std::shared_ptr<UIViewController>& controller)
{
    std::shared_ptr<UIViewController> previous = m_RootController;
    willTransitionToViewController(controller.get(), previous.get());
    if (m_Window != nullptr)
    {
        m_Window->hidden = true;
        m_Window->hidden = false;
    }
    if (previous != nullptr)
        previous->view.reset();
    if (m_Window != nullptr)
    {
        m_Window->rootViewController.reset();
        m_Window->setRootViewController(controller);
    }
    m_RootController = controller;
    if (controller != nullptr)
        controller->view = m_RootView;
    if (m_Window != nullptr)
    {
        m_Window->setBounds(UIScreen::mainScreen().bounds());
        if (m_RootView != nullptr)
        {
            m_RootView->setBounds(m_Window->bounds());
            m_RootView->setCenter(m_Window->center());
        }
        m_Window->makeKeyAndVisible();
        m_Window->layoutSubviews();
    }
    didTransitionToViewController(controller.get(), m_RootController.get());
}

void KelvoAppController::orientInterface(int32_t orientation)
{
    if (GetShellState().engineStarted && IsGfxDevice())
        GetGfxDevice().FinishRendering();
    KeyboardDelegate::StartReorientation();
    CATransaction::begin();
    const int32_t previous = static_cast<int32_t>(m_CurOrientation);
    interfaceWillChangeOrientationTo(orientation);
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(previous);
    UIApplication::sharedApplication().setStatusBarOrientation(orientation);
    CATransaction::commit();
    KeyboardDelegate::FinishReorientation();
}

void KelvoAppController::checkOrientationRequest()
{
    using namespace KelvoAppControllerViewHandlingDetail;
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr || (!screen->IsOrientationRequested() && !screen->IsAutorotationChanged()))
        return;
    std::shared_ptr<UIViewController>& defaultController = m_ViewControllerForOrientation[kDefaultControllerIndex];
    if (screen->IsAutorotationChanged())
    {
        const int32_t current = m_Window != nullptr && m_Window->rootViewController != nullptr
            ? OrientationOfViewController(*m_Window->rootViewController)
            : kInterfaceOrientationPortrait;
        if (screen->IsAutorotating() && defaultController != nullptr && m_RootController == defaultController &&
            (AutorotationMask() & (uint64_t(1) << current)) != 0)
        {
            // The request stays: the next frame looks again once the platform has turned.
            UIViewController::attemptRotationToDeviceOrientation();
            return;
        }
        defaultController = createKelvoViewControllerDefault();
    }
    if (screen->IsAutorotating())
    {
        if (defaultController == nullptr)
            defaultController = createKelvoViewControllerDefault();
        if (m_RootController != defaultController)
            transitionToViewController(defaultController);
        UIViewController::attemptRotationToDeviceOrientation();
    }
    else
        orientInterface(ClampOrientation(screen->GetRequestedOrientation()));
    screen->ClearOrientationRequest();
}

void KelvoAppController::interfaceWillChangeOrientationTo(int32_t orientation)
{
    const int32_t previous = static_cast<int32_t>(m_CurOrientation);
    m_CurOrientation = orientation;
    if (KelvoView* view = engineView())
        view->willRotateToOrientation(orientation, previous);
}

void KelvoAppController::interfaceDidChangeOrientationFrom(int32_t)
{
    if (KelvoView* view = engineView())
        view->didRotate();
}

void KelvoAppController::updateAppOrientation(int32_t orientation)
{
    m_CurOrientation = orientation;
    if (KelvoView* view = engineView())
    {
        view->willRotateToOrientation(orientation, kInterfaceOrientationNone);
        view->didRotate();
    }
}

void KelvoAppController::executeForEveryViewController(const std::function<void(UIViewController&)>& block)
{
    for (const auto& controller : m_ViewControllerForOrientation)
    {
        if (controller != nullptr)
            block(*controller);
    }
}

void KelvoAppController::notifyHideHomeButtonChange()
{
    if (!IOSHost::SystemAtLeast("11.0"))
        return;
    executeForEveryViewController([](UIViewController& controller) { controller.setNeedsUpdateOfHomeIndicatorAutoHidden(); });
}

void KelvoAppController::notifyDeferSystemGesturesChange()
{
    if (!IOSHost::SystemAtLeast("11.0"))
        return;
    executeForEveryViewController([](UIViewController& controller) { controller.setNeedsUpdateOfScreenEdgesDeferringSystemGestures(); });
}

UIViewController* KelvoAppController::cachedViewController(int index) const
{
    return index >= 0 && index < 5 ? m_ViewControllerForOrientation[index].get() : nullptr;
}
