#include "Classes/KelvoAppController.h"
#include <cstdio>
#include "Classes/Notifications.h"
#include "Classes/ShellEngine.h"
#include "Classes/MotionSensors.h"
#include "Classes/ShellNeighbours.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include "Runtime/Misc/PlayerSettings.h"

const char* const kKelvoWillFinishLaunchingWithOptions = "kKelvoWillFinishLaunchingWithOptions";
const char* const kKelvoOnOpenURL = "kKelvoOnOpenURL";
const char* const kKelvoDidReceiveLocalNotification = "kKelvoDidReceiveLocalNotification";
const char* const kKelvoHandleEventsForBackgroundURLSession = "kKelvoHandleEventsForBackgroundURLSession";

namespace KelvoAppControllerDetail
{
constexpr const char* kSourceFile = "Classes/KelvoAppController";
constexpr int kStartKelvoAssertLine = 153;
constexpr uint64_t kAllOrientations = 30;

KelvoAppController* g_Shared = nullptr;

const bool g_Registered = RegisterApplicationDelegateClass(KelvoAppController::kClassName,
    [] { return std::unique_ptr<UIApplicationDelegate>(new KelvoAppController()); });

void Line(const char* text)
{
    IOSHost::ConsoleLine(text);
}

bool UsesCustomBackgroundBehavior()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->iosUseCustomAppBackgroundBehavior;
}
}

KelvoAppController* GetAppController()
{
    return KelvoAppControllerDetail::g_Shared;
}

UIViewController* GetRootViewController()
{
    KelvoAppController* controller = GetAppController();
    return controller != nullptr ? controller->rootViewController() : nullptr;
}

UIView* GetKelvoView()
{
    KelvoAppController* controller = GetAppController();
    return controller != nullptr ? controller->kelvoView().get() : nullptr;
}

void PostViewControllerNotification(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name != nullptr ? name : "", GetRootViewController());
}

KelvoAppController::KelvoAppController()
{
    KelvoAppControllerDetail::g_Shared = this;
}

KelvoAppController::~KelvoAppController()
{
    if (KelvoAppControllerDetail::g_Shared == this)
        KelvoAppControllerDetail::g_Shared = nullptr;
}

bool KelvoAppController::willFinishLaunchingWithOptions(UIApplication&, const UILaunchOptions& options)
{
    NSNotification notification;
    notification.name = kKelvoWillFinishLaunchingWithOptions;
    notification.object = this;
    notification.userInfo["launchOptions"] = options;
    NSNotificationCenter::defaultCenter().postNotification(notification);
    return true;
}

bool KelvoAppController::didFinishLaunchingWithOptions(UIApplication&, const UILaunchOptions& options)
{
    KelvoAppControllerDetail::Line("-> applicationDidFinishLaunching()");
    if (options.localNotification != nullptr)
        HandleLocalNotification(*options.localNotification);
    UIDevice& device = UIDevice::currentDevice();
    if (!device.isGeneratingDeviceOrientationNotifications())
        device.beginGeneratingDeviceOrientationNotifications();
    StartEngineWithoutGraphics(NSBundle::mainBundle().bundlePath().c_str());

    ShellNeighbours& neighbours = GetShellNeighbours();
    selectRenderingAPI();
    neighbours.InitializeRenderingViewForAPI(renderingAPI());
    m_Window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    m_KelvoView = neighbours.CreateKelvoView(m_Window->frame());
    neighbours.InitializeDisplayManager();
    m_RootController = neighbours.CreateUI(m_KelvoView);
    m_RootView = m_RootController != nullptr ? m_RootController->view : nullptr;
    // The shell's own UI shows its splash first and the engine view with the game UI.
    if (m_Window->rootViewController == nullptr)
    {
        m_Window->rootViewController = m_RootController;
        if (m_RootView != nullptr)
            m_Window->addSubview(m_RootView);
    }
    m_Window->makeKeyAndVisible();
    preStartKelvo();
    KeyboardDelegate::Initialize();
    for (const auto& recognizer : m_Window->gestureRecognizers)
        recognizer->delaysTouchesBegan = false;
    neighbours.PlatformSdkDidFinishLaunching();
    return true;
}

void KelvoAppController::applicationDidBecomeActive(UIApplication&)
{
    KelvoAppControllerDetail::Line("-> applicationDidBecomeActive()");
    removeSnapshotView();
    ShellState& state = GetShellState();
    if (state.engineStarted)
    {
        if (IsEnginePaused() && !state.wasPausedOnResign)
        {
            QueueResumeMessage();
            KelvoPause(0);
        }
        if (state.wasPausedOnResign && GetShellNeighbours().IsFullScreenMovieShowing())
            GetShellNeighbours().TryResumeMovie();
        SetEngineFocus(true);
    }
    else if (!state.startKelvoScheduled)
    {
        state.startKelvoScheduled = true;
        IOSHost::RunLoop::main().performOnNextTurn([this] { startKelvo(); });
    }
    state.appResignedActive = false;
}

void KelvoAppController::applicationWillResignActive(UIApplication&)
{
    KelvoAppControllerDetail::Line("-> applicationWillResignActive()");
    ShellState& state = GetShellState();
    if (state.engineStarted)
    {
        SetEngineFocus(false);
        state.wasPausedOnResign = IsEnginePaused();
        if (!IsEnginePaused() && !KelvoAppControllerDetail::UsesCustomBackgroundBehavior())
        {
            QueuePauseMessage();
            repaint();
            KelvoPause(1);
            IOSHost::RunLoop::main().dispatchAsync([this] { addSnapshotViewIfStillInactive(); });
        }
    }
    state.appResignedActive = true;
}

void KelvoAppController::addSnapshotViewIfStillInactive()
{
    if (!GetShellState().appResignedActive)
        return;
    m_SnapshotView = GetShellNeighbours().CreateSnapshotView();
    if (m_SnapshotView != nullptr && m_RootView != nullptr)
        m_RootView->addSubview(m_SnapshotView);
}

void KelvoAppController::removeSnapshotView()
{
    IOSHost::RunLoop::main().dispatchAsync([this] {
        if (m_SnapshotView == nullptr)
            return;
        m_SnapshotView->removeFromSuperview();
        m_SnapshotView.reset();
    });
}

void KelvoAppController::applicationDidEnterBackground(UIApplication&)
{
    KelvoAppControllerDetail::Line("-> applicationDidEnterBackground()");
}

void KelvoAppController::applicationWillEnterForeground(UIApplication&)
{
    KelvoAppControllerDetail::Line("-> applicationWillEnterForeground()");
    if (GetShellState().engineStarted)
        GetShellNeighbours().RecreateRenderingSurfaceIfNeeded();
}

void KelvoAppController::applicationDidReceiveMemoryWarning(UIApplication&)
{
    KelvoAppControllerDetail::Line("WARNING -> applicationDidReceiveMemoryWarning()");
    SendLowMemoryToEngine();
}

void KelvoAppController::applicationWillTerminate(UIApplication&)
{
    KelvoAppControllerDetail::Line("-> applicationWillTerminate()");
    ShutdownEngine();
    StopMotionSensors();
}

void KelvoAppController::didReceiveLocalNotification(UIApplication&, const UILocalNotification& notification)
{
    NSNotification posted;
    posted.name = kKelvoDidReceiveLocalNotification;
    posted.object = this;
    posted.userInfo["notification"] = &notification;
    NSNotificationCenter::defaultCenter().postNotification(posted);
    HandleLocalNotification(notification);
    GetShellNeighbours().PlatformSdkLocalNotification();
}

bool KelvoAppController::openURL(UIApplication&, const std::string& url, const UIOpenURLOptions& options)
{
    NSNotification posted;
    posted.name = kKelvoOnOpenURL;
    posted.object = this;
    posted.userInfo["url"] = url;
    if (!options.sourceApplication.empty())
        posted.userInfo["sourceApplication"] = options.sourceApplication;
    if (!options.annotation.empty())
        posted.userInfo["annotation"] = options.annotation;
    NSNotificationCenter::defaultCenter().postNotification(posted);
    GetShellNeighbours().PlatformSdkOpenURL(url.c_str());
    return true;
}

void KelvoAppController::handleEventsForBackgroundURLSession(UIApplication&, const std::string& identifier, std::function<void()> completion)
{
    NSNotification posted;
    posted.name = kKelvoHandleEventsForBackgroundURLSession;
    posted.object = this;
    posted.userInfo[identifier] = std::move(completion);
    NSNotificationCenter::defaultCenter().postNotification(posted);
}

void RegisterLifeCycleListener(const LifeCycleListener& listener)
{
    const std::pair<const std::function<void(const NSNotification&)>*, const char*> pairs[] = {
        {&listener.didFinishLaunching, UIApplicationDidFinishLaunchingNotification},
        {&listener.didBecomeActive, UIApplicationDidBecomeActiveNotification},
        {&listener.willResignActive, UIApplicationWillResignActiveNotification},
        {&listener.didEnterBackground, UIApplicationDidEnterBackgroundNotification},
        {&listener.willEnterForeground, UIApplicationWillEnterForegroundNotification},
        {&listener.willTerminate, UIApplicationWillTerminateNotification},
    };
    for (const auto& [handler, name] : pairs)
    {
        if (*handler)
            NSNotificationCenter::defaultCenter().addObserver(name, *handler);
    }
}

uint64_t KelvoAppController::supportedInterfaceOrientationsForWindow() const
{
    if (m_Window == nullptr || m_Window->rootViewController == nullptr)
        return KelvoAppControllerDetail::kAllOrientations;
    return m_Window->rootViewController->supportedInterfaceOrientations() | GetShellState().statusBarOrientationMask;
}

void KelvoAppController::willChangeStatusBarOrientation(int64_t orientation)
{
    if (orientation >= 0 && orientation < 64)
        GetShellState().statusBarOrientationMask = uint64_t(1) << orientation;
}

void KelvoAppController::startKelvo()
{
    using namespace KelvoAppControllerDetail;
    if (GetShellState().engineStarted)
        NSAssertionFailure(kSourceFile, kStartKelvoAssertLine, "[KelvoAppController startKelvo:] called after Kelvo has been initialized");
    StartEngineGraphics();
    GetShellNeighbours().UpdateDisplayListCache();
    StartFirstSceneLoad();
    showGameUI();
    createDisplayLink();
    SetEngineFocus(true);
}

void KelvoAppController::showGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    ShellNeighbours& neighbours = GetShellNeighbours();
    neighbours.CheckOrientationRequest();
    neighbours.RecreateRenderingSurface();
    if (m_Window != nullptr && m_RootView != nullptr)
    {
        m_Window->addSubview(m_RootView);
        m_Window->rootViewController = m_RootController;
        m_Window->bringSubviewToFront(m_RootView.get());
    }
    if (m_RootController != nullptr)
        updateAppOrientation(ClampedOrientationOfViewController(*m_RootController));
    ShellState& state = GetShellState();
    state.engineStarted = true;
    if (!IsEnginePaused())
    {
        state.presentSuppressed = true;
        RunEngineFrame();
        state.presentSuppressed = false;
    }
    repaint();
    UIView::setAnimationsEnabled(true);
}
