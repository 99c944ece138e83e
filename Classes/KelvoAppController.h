#pragma once
// KelvoAppController: the application delegate that `main` hands to the application loop.
// It answers the platform's lifecycle calls and drives the engine through the entry points
// of ShellEngine.h. The start is split in two: launching starts the engine without graphics
// and builds the window and UI; the first activation schedules startKelvo for the next turn
// of the run loop, which makes the graphics device, starts the first scene, shows the game
// UI and starts the display link. Its rendering side (API choice, display link, present) is
// KelvoAppControllerRendering.cpp.
//
// Lines it prints: "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
// "-> applicationWillResignActive()", "-> applicationDidEnterBackground()",
// "-> applicationWillEnterForeground()", "WARNING -> applicationDidReceiveMemoryWarning()",
// "-> applicationWillTerminate()". One controller per process (GetAppController); main
// thread only, except callbackPresent (see there).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "Platform/iOS/UIKit/UIApplication.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/ShellInterface.h"

class CADisplayLink;
class KelvoView;
class EAGLContext;
class MTLDevice;
class NSBundle;
struct NSNotification;

// The rendering API values.
enum KelvoRenderingAPI : int32_t
{
    kRenderingAPINone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// Notification names the controller posts.
extern const char* const kKelvoWillFinishLaunchingWithOptions;
extern const char* const kKelvoOnOpenURL;
extern const char* const kKelvoDidReceiveLocalNotification;
extern const char* const kKelvoHandleEventsForBackgroundURLSession;

class KelvoAppController : public UIApplicationDelegate
{
public:
    static constexpr const char* kClassName = "KelvoAppController";

    // Becomes the shared controller.
    KelvoAppController();
    ~KelvoAppController() override;

    // ---- lifecycle (delegate calls)
    bool willFinishLaunchingWithOptions(UIApplication& application, const UILaunchOptions& options) override;
    bool didFinishLaunchingWithOptions(UIApplication& application, const UILaunchOptions& options) override;
    void applicationDidBecomeActive(UIApplication& application) override;
    void applicationWillResignActive(UIApplication& application) override;
    void applicationDidEnterBackground(UIApplication& application) override;
    void applicationWillEnterForeground(UIApplication& application) override;
    void applicationDidReceiveMemoryWarning(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;
    void didReceiveLocalNotification(UIApplication& application, const UILocalNotification& notification) override;
    bool openURL(UIApplication& application, const std::string& url, const UIOpenURLOptions& options) override;
    // Posts "kKelvoHandleEventsForBackgroundURLSession" with {identifier: completion handler}.
    void handleEventsForBackgroundURLSession(UIApplication& application, const std::string& identifier,
        std::function<void()> completion) override;
    // The window's root controller's orientations ORed with the status bar's; 30 without one.
    uint64_t supportedInterfaceOrientationsForWindow() const;
    void willChangeStatusBarOrientation(int64_t orientation);

    // The second start stage; asserts "[KelvoAppController startKelvo:] called after Kelvo has
    // been initialized" when the engine has started already.
    void startKelvo();
    // Hooks for subclasses.
    virtual void preStartKelvo() {}
    virtual void shouldAttachRenderDelegate() {}
    // Swaps the splash for the engine view: the orientation request applied, the surface
    // rebuilt, engineStarted set, one engine frame with presents suppressed, then a repaint.
    void showGameUI();

    // ---- rendering (KelvoAppControllerRendering.cpp)
    bool paused() const;
    void setPaused(bool paused);
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void processTouchEvents();
    void callbackGfxInited();
    // On the thread that runs the real graphics device; reads only atomic flags.
    void callbackPresent(const KelvoFrameStats* stats);
    void callbackFramerateChange(int32_t rate);
    // Once: asserts "[KelvoAppController selectRenderingApi] called twice" on a second call.
    void selectRenderingAPI();
    // Asserts "[KelvoAppController renderingAPI] called before [KelvoAppController
    // selectRenderingApi]" while no API is selected.
    int32_t renderingAPI() const;

    // ---- view handling (Classes/UI/KelvoAppControllerViewHandling.cpp)
    std::shared_ptr<UIView> createKelvoView();
    std::shared_ptr<UIViewController> createKelvoViewControllerDefault();
    // 1 portrait-only, 2 upside-down-only, 3 landscape-right-only, 4 landscape-left-only;
    // any other value asserts "bad UIInterfaceOrientation provided".
    std::shared_ptr<UIViewController> createKelvoViewControllerForOrientation(int32_t orientation);
    // The cached controller of the orientation, made on first use; 0 asserts "Bad
    // UIInterfaceOrientation provided".
    std::shared_ptr<UIViewController> createRootViewControllerForOrientation(int32_t orientation);
    // The default controller while the engine autorotates, else the requested orientation's.
    std::shared_ptr<UIViewController> createRootViewController();
    UIViewController* topMostController() const;
    void willStartWithViewController(const std::shared_ptr<UIViewController>& controller);
    void willTransitionToViewController(UIViewController*, UIViewController*) {}
    void didTransitionToViewController(UIViewController* to, UIViewController* from);
    std::shared_ptr<UIView> createSnapshotView();
    // The window's UI at launch: the root controller around the engine view (not shown yet),
    // the splash screen and its activity indicator. Prints "\nSetting
    // UIViewControllerBasedStatusBarAppearance to NO is no longer supported..." when the
    // property list turns that key off.
    void createUI();
    // Swaps the root controller for `controller` inside the window and keeps the engine view.
    void transitionToViewController(const std::shared_ptr<UIViewController>& controller);
    // Applies a pending orientation request of the screen manager (once per frame).
    void checkOrientationRequest();
    // Turns the interface to the orientation with its fixed controller, in one transaction.
    void orientInterface(int32_t orientation);
    void orientKelvo(int32_t orientation) { orientInterface(orientation); }
    void interfaceWillChangeOrientationTo(int32_t orientation);
    void interfaceDidChangeOrientationFrom(int32_t orientation);
    void updateAppOrientation(int32_t orientation);
    void executeForEveryViewController(const std::function<void(UIViewController&)>& block);
    void notifyHideHomeButtonChange();
    void notifyDeferSystemGesturesChange();
    // The cached controller of the index (0 the default one, 1 to 4 the fixed ones), or null.
    UIViewController* cachedViewController(int index) const;

    // ---- accessors
    UIWindow* window() const { return m_Window.get(); }
    const std::shared_ptr<UIWindow>& sharedWindow() const { return m_Window; }
    const std::shared_ptr<UIView>& kelvoView() const { return m_KelvoView; }
    // The engine view when it is the shell's own (a test's plain view is not), else null.
    KelvoView* engineView() const;
    // Host and tests: the window and engine view without launching.
    void SetWindowAndView(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view)
    {
        m_Window = std::move(window);
        m_KelvoView = std::move(view);
    }
    CADisplayLink* kelvoDisplayLink() const { return m_DisplayLink.get(); }
    const std::shared_ptr<UIView>& rootView() const { return m_RootView; }
    UIViewController* rootViewController() const { return m_RootController.get(); }
    const std::shared_ptr<UIViewController>& rootController() const { return m_RootController; }
    const std::shared_ptr<UIView>& snapshotView() const { return m_SnapshotView; }
    int64_t interfaceOrientation() const { return m_CurOrientation; }
    const std::function<void()>& quitHandler() const { return m_QuitHandler; }
    void setQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }

private:
    void removeSnapshotView();
    void addSnapshotViewIfStillInactive();
    bool trySelectCandidate(int32_t api);

    std::shared_ptr<UIView> m_KelvoView;
    std::unique_ptr<CADisplayLink> m_DisplayLink;
    std::shared_ptr<UIWindow> m_Window;
    std::shared_ptr<UIView> m_RootView;
    std::shared_ptr<UIViewController> m_RootController;
    std::shared_ptr<UIView> m_SnapshotView;
    std::shared_ptr<UIViewController> m_ViewControllerForOrientation[5];
    int64_t m_CurOrientation = 1;
    std::function<void()> m_QuitHandler;
};

// The shared controller, or null before one was made.
KelvoAppController* GetAppController();
// Its root view controller and engine view (null without a controller), for the platform
// SDK's bridges; PostViewControllerNotification posts the name with the root view controller.
UIViewController* GetRootViewController();
UIView* GetKelvoView();
void PostViewControllerNotification(const char* name);

// An object that follows the application's lifecycle notifications: each handler it has
// (the methods it answers) observes the matching notification from any sender. Used by
// render-plugin delegates.
struct LifeCycleListener
{
    std::function<void(const NSNotification&)> didFinishLaunching, didBecomeActive, willResignActive, didEnterBackground,
        willEnterForeground, willTerminate;
};
// Adds the listener's handlers as observers; the listener is copied.
void RegisterLifeCycleListener(const LifeCycleListener& listener);

// ---- the rendering side's C functions (KelvoAppControllerRendering.cpp)
void NotifyGfxInited();
void NotifyFramerateChange(int32_t rate);
// The Metal bundle and device; null without (the main context: ShellInterface.h).
NSBundle* GetMetalBundle();
MTLDevice* GetMetalDevice();
// One engine frame: the per-frame input step and the player frame, with the main display's
// context current.
void RunEngineFrame();


// ---- public for tests
// Forgets the API choice and its objects, the frame-rate cache and the shared controller.
void ResetRenderingForTests();
// Chooses an OpenGL ES API with its main context as selectRenderingAPI would; false when the
// context cannot be made.
bool SelectRenderingAPIForTests(int32_t api);
