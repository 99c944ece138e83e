#include "Classes/Kelvo/RenderPluginDelegate.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/UIKit/UIApplication.h"

namespace RenderPluginDelegateDetail
{
std::shared_ptr<RenderPluginDelegate> g_Delegate;

// Every element that answers, in array order, over a copy: an element may not change the array.
template <typename Responds, typename Send>
void FanOut(const std::vector<std::shared_ptr<RenderPluginDelegate>>& array, Responds responds, Send send)
{
    const std::vector<std::shared_ptr<RenderPluginDelegate>> elements(array);
    for (const std::shared_ptr<RenderPluginDelegate>& element : elements)
        if (element != nullptr && (element.get()->*responds)())
            send(*element);
}
}

RenderPluginDelegate::~RenderPluginDelegate()
{
    for (int64_t token : m_Observers)
        NSNotificationCenter::defaultCenter().removeObserver(token);
}

void RenderPluginDelegate::mainDisplayInited(KelvoDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    const auto subscribe = [&](bool responds, const char* name, void (RenderPluginDelegate::*handler)(const NSNotification&)) {
        if (responds)
            m_Observers.push_back(center.addObserver(name, [this, handler](const NSNotification& n) { (this->*handler)(n); }));
    };
    subscribe(respondsToDidFinishLaunching(), UIApplicationDidFinishLaunchingNotification, &RenderPluginDelegate::didFinishLaunching);
    subscribe(respondsToDidBecomeActive(), UIApplicationDidBecomeActiveNotification, &RenderPluginDelegate::didBecomeActive);
    subscribe(respondsToWillResignActive(), UIApplicationWillResignActiveNotification, &RenderPluginDelegate::willResignActive);
    subscribe(respondsToDidEnterBackground(), UIApplicationDidEnterBackgroundNotification, &RenderPluginDelegate::didEnterBackground);
    subscribe(respondsToWillEnterForeground(), UIApplicationWillEnterForegroundNotification, &RenderPluginDelegate::willEnterForeground);
    subscribe(respondsToWillTerminate(), UIApplicationWillTerminateNotification, &RenderPluginDelegate::willTerminate);
}

void RenderPluginArrayDelegate::mainDisplayInited(KelvoDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::mainDisplayInited(surface);
    // Every element has mainDisplayInited (it is required).
    const std::vector<std::shared_ptr<RenderPluginDelegate>> elements(delegateArray);
    for (const std::shared_ptr<RenderPluginDelegate>& element : elements)
        if (element != nullptr)
            element->mainDisplayInited(surface);
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams* params)
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToOnBeforeMainDisplaySurfaceRecreate,
        [params](RenderPluginDelegate& d) { d.onBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToOnAfterMainDisplaySurfaceRecreate,
        [](RenderPluginDelegate& d) { d.onAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToOnFrameResolved,
        [](RenderPluginDelegate& d) { d.onFrameResolved(); });
}

void RenderPluginArrayDelegate::didBecomeActive(const NSNotification& n)
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToDidBecomeActive,
        [&n](RenderPluginDelegate& d) { d.didBecomeActive(n); });
}

void RenderPluginArrayDelegate::willResignActive(const NSNotification& n)
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToWillResignActive,
        [&n](RenderPluginDelegate& d) { d.willResignActive(n); });
}

void RenderPluginArrayDelegate::didEnterBackground(const NSNotification& n)
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToDidEnterBackground,
        [&n](RenderPluginDelegate& d) { d.didEnterBackground(n); });
}

void RenderPluginArrayDelegate::willEnterForeground(const NSNotification& n)
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToWillEnterForeground,
        [&n](RenderPluginDelegate& d) { d.willEnterForeground(n); });
}

void RenderPluginArrayDelegate::willTerminate(const NSNotification& n)
{
    RenderPluginDelegateDetail::FanOut(delegateArray, &RenderPluginDelegate::respondsToWillTerminate,
        [&n](RenderPluginDelegate& d) { d.willTerminate(n); });
}

RenderPluginDelegate* GetRenderDelegate()
{
    return RenderPluginDelegateDetail::g_Delegate.get();
}

void SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate)
{
    RenderPluginDelegateDetail::g_Delegate = std::move(delegate);
}
