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

class CADisplayLink;
class EAGLContext;
class MTLDevice;
class NSBundle;
struct NSNotification;
struct KelvoFrameStats;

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
    // Sets engineStarted and runs one engine frame with presents suppressed (the game UI of
    // the view part shows here once it exists).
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

    // ---- accessors
    UIWindow* window() const { return m_Window.get(); }
    const std::shared_ptr<UIView>& kelvoView() const { return m_KelvoView; }
    CADisplayLink* kelvoDisplayLink() const { return m_DisplayLink.get(); }
    const std::shared_ptr<UIView>& rootView() const { return m_RootView; }
    UIViewController* rootViewController() const { return m_RootController.get(); }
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
int32_t KelvoSelectedRenderingAPI();
void NotifyGfxInited();
void NotifyPresent(const KelvoFrameStats* stats);
void NotifyFramerateChange(int32_t rate);
// The main context of the API choice (OpenGL ES), the Metal bundle and device; null without.
EAGLContext* GetMainGLESContext();
NSBundle* GetMetalBundle();
MTLDevice* GetMetalDevice();
// One engine frame: the per-frame input step and the player frame, with the main display's
// context current.
void RunEngineFrame();

// The frame statistics the graphics device passes to the present callback; the shell does
// not read them.
struct KelvoFrameStats
{
    uint64_t a[9];
    int32_t b[2];
    uint64_t c;
    int32_t d[3];
    uint64_t e;
    int32_t f[8];
};

// ---- public for tests
// Forgets the API choice and its objects, the frame-rate cache and the shared controller.
void ResetRenderingForTests();
