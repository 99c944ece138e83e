#include "Platform/iOS/UIKit/UIApplication.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Host/HostSession.h"

const char* const UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

namespace UIApplicationDetail
{
std::map<std::string, UIApplicationDelegateFactory>& Classes()
{
    static std::map<std::string, UIApplicationDelegateFactory> s_Classes;
    return s_Classes;
}

void Post(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, &UIApplication::sharedApplication());
}
}

UIApplication& UIApplication::sharedApplication()
{
    static UIApplication s_Application;
    return s_Application;
}

bool UIApplication::CreateDelegate(const std::string& className)
{
    const auto found = UIApplicationDetail::Classes().find(className);
    if (found == UIApplicationDetail::Classes().end())
        return false;
    m_Delegate = found->second();
    return m_Delegate != nullptr;
}

void UIApplication::SetDelegate(std::unique_ptr<UIApplicationDelegate> delegate)
{
    m_Delegate = std::move(delegate);
}

bool UIApplication::Launch(const UILaunchOptions& options)
{
    if (m_Delegate == nullptr)
        return false;
    m_Delegate->willFinishLaunchingWithOptions(*this, options);
    const bool launched = m_Delegate->didFinishLaunchingWithOptions(*this, options);
    UIApplicationDetail::Post(UIApplicationDidFinishLaunchingNotification);
    return launched;
}

void UIApplication::BecomeActive()
{
    if (m_Delegate != nullptr)
        m_Delegate->applicationDidBecomeActive(*this);
    UIApplicationDetail::Post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::ResignActive()
{
    if (m_Delegate != nullptr)
        m_Delegate->applicationWillResignActive(*this);
    UIApplicationDetail::Post(UIApplicationWillResignActiveNotification);
}

void UIApplication::EnterBackground()
{
    if (m_Delegate != nullptr)
        m_Delegate->applicationDidEnterBackground(*this);
    UIApplicationDetail::Post(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::EnterForeground()
{
    if (m_Delegate != nullptr)
        m_Delegate->applicationWillEnterForeground(*this);
    UIApplicationDetail::Post(UIApplicationWillEnterForegroundNotification);
}

void UIApplication::ReceiveMemoryWarning()
{
    if (m_Delegate != nullptr)
        m_Delegate->applicationDidReceiveMemoryWarning(*this);
}

void UIApplication::Terminate()
{
    if (m_Delegate != nullptr)
        m_Delegate->applicationWillTerminate(*this);
    UIApplicationDetail::Post(UIApplicationWillTerminateNotification);
}

void UIApplication::ReceiveLocalNotification(const UILocalNotification& notification)
{
    if (m_Delegate != nullptr)
        m_Delegate->didReceiveLocalNotification(*this, notification);
}

bool UIApplication::OpenURL(const std::string& url, const UIOpenURLOptions& options)
{
    return m_Delegate != nullptr && m_Delegate->openURL(*this, url, options);
}

bool RegisterApplicationDelegateClass(const char* className, UIApplicationDelegateFactory factory)
{
    UIApplicationDetail::Classes()[className] = std::move(factory);
    return true;
}

int UIApplicationMain(int, char**, const char*, const char* delegateClassName)
{
    UIApplication& application = UIApplication::sharedApplication();
    if (delegateClassName == nullptr || !application.CreateDelegate(delegateClassName))
    {
        NSLog("UIApplicationMain: no application delegate class named '%s'", delegateClassName != nullptr ? delegateClassName : "");
        return IOSHost::kHostExitStartupFailed;
    }
    return IOSHost::RunSession(application);
}

void UIApplication::setStatusBarOrientation(int64_t orientation)
{
    m_StatusBarOrientation = orientation;
    if (orientation >= 1 && orientation <= 4)
        UIScreen::mainScreen().SetInterfaceOrientation(orientation);
}
