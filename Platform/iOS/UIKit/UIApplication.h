#pragma once
// The application object, its delegate and the application loop (UIApplicationMain).
// Delegate classes are found by name: a shell registers its delegate's factory under its
// class name, and UIApplicationMain makes the delegate from the name it is given.
//
// On the host, UIApplicationMain runs one session of the host player
// (Platform/iOS/Host/HostSession.h): launch, the first activation, the scripted frames and
// lifecycle events, then termination; it answers the session's exit code.
// Every delegate call is followed (or, for "will" calls, preceded) by the matching
// notification on the default center, as the platform posts them. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class UIApplication;

// A local notification as the platform hands it over; copies are independent.
class UILocalNotification
{
public:
    std::string alertBody;
    std::map<std::string, std::string> userInfo;
    std::unique_ptr<UILocalNotification> copy() const { return std::make_unique<UILocalNotification>(*this); }
};

struct UILaunchOptions
{
    // UIApplicationLaunchOptionsLocalNotificationKey: the notification that launched the app.
    std::shared_ptr<UILocalNotification> localNotification;
};

struct UIOpenURLOptions
{
    std::string sourceApplication; // UIApplicationOpenURLOptionsSourceApplicationKey, "" when absent
    std::string annotation; // UIApplicationOpenURLOptionsAnnotationKey, "" when absent
};

// The application delegate. Every method has the platform's "not implemented" default.
class UIApplicationDelegate
{
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool willFinishLaunchingWithOptions(UIApplication&, const UILaunchOptions&) { return true; }
    virtual bool didFinishLaunchingWithOptions(UIApplication&, const UILaunchOptions&) { return true; }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    virtual void didReceiveLocalNotification(UIApplication&, const UILocalNotification&) {}
    virtual bool openURL(UIApplication&, const std::string& /*url*/, const UIOpenURLOptions&) { return false; }
    virtual void handleEventsForBackgroundURLSession(UIApplication&, const std::string& /*identifier*/, std::function<void()> /*completion*/) {}
};

// Notification names the application posts.
extern const char* const UIApplicationDidFinishLaunchingNotification;
extern const char* const UIApplicationDidBecomeActiveNotification;
extern const char* const UIApplicationWillResignActiveNotification;
extern const char* const UIApplicationDidEnterBackgroundNotification;
extern const char* const UIApplicationWillEnterForegroundNotification;
extern const char* const UIApplicationWillTerminateNotification;

class UIApplication
{
public:
    static UIApplication& sharedApplication();
    UIApplicationDelegate* delegate() const { return m_Delegate.get(); }
    bool isIgnoringInteractionEvents() const { return m_IgnoringInteraction; }
    void setIgnoringInteractionEvents(bool ignoring) { m_IgnoringInteraction = ignoring; }
    // The system idle timer (the screen dims and locks after a while) is off.
    bool isIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }
    // The interface orientation the status bar shows (1 portrait by default). Setting it
    // turns the main screen's interface there, as the platform does for a fixed interface.
    int64_t statusBarOrientation() const { return m_StatusBarOrientation; }
    void setStatusBarOrientation(int64_t orientation);

    // ---- host side: the platform's calls into the delegate, with their notifications
    // Makes the delegate of a registered class (false when the name is unknown).
    bool CreateDelegate(const std::string& className);
    // Installs a delegate directly (tests); the application owns it. Null: none.
    void SetDelegate(std::unique_ptr<UIApplicationDelegate> delegate);
    bool Launch(const UILaunchOptions& options);
    void BecomeActive();
    void ResignActive();
    void EnterBackground();
    void EnterForeground();
    void ReceiveMemoryWarning();
    void Terminate();
    void ReceiveLocalNotification(const UILocalNotification& notification);
    bool OpenURL(const std::string& url, const UIOpenURLOptions& options);

private:
    std::unique_ptr<UIApplicationDelegate> m_Delegate;
    bool m_IgnoringInteraction = false;
    bool m_IdleTimerDisabled = false;
    int64_t m_StatusBarOrientation = 1;
};

typedef std::function<std::unique_ptr<UIApplicationDelegate>()> UIApplicationDelegateFactory;
// Returns true, so that a file can register from a static initialiser.
bool RegisterApplicationDelegateClass(const char* className, UIApplicationDelegateFactory factory);

// The application loop: the delegate of the class `delegateClassName` (the principal class
// name is not used here), then the host session. Answers the session's exit code; 1 when
// the delegate class is unknown.
int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);
