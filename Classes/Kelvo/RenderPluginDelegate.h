#pragma once
// Render-plugin delegates: an object a native rendering plug-in installs as the application
// controller's render delegate (from a controller subclass's shouldAttachRenderDelegate) to
// follow the main display's surface and the application's lifecycle. The shell sends
// mainDisplayInited once before the main surface's first build, the two recreate events
// around each rebuild, and onFrameResolved each frame after the resolve; each optional event
// only to a delegate that responds to it. The base class remembers the main surface and
// subscribes itself to the lifecycle notifications it answers; RenderPluginArrayDelegate
// fans every event out to its elements in order (didFinishLaunching excepted: the array
// delegate has no such method). Main thread; onFrameResolved on the device's thread.

#include <memory>
#include <vector>
#include "Classes/ShellNeighbours.h"

struct KelvoDisplaySurfaceBase;
struct NSNotification;

class RenderPluginDelegate
{
public:
    virtual ~RenderPluginDelegate();

    // ---- surface events
    // Stores the surface and subscribes to the lifecycle notifications this object answers.
    virtual void mainDisplayInited(KelvoDisplaySurfaceBase* surface);
    virtual bool respondsToOnBeforeMainDisplaySurfaceRecreate() const { return false; }
    virtual void onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams*) {}
    virtual bool respondsToOnAfterMainDisplaySurfaceRecreate() const { return false; }
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual bool respondsToOnFrameResolved() const { return false; }
    virtual void onFrameResolved() {}

    // ---- lifecycle (LifeCycleListener): a subclass answers by overriding both members
    virtual bool respondsToDidFinishLaunching() const { return false; }
    virtual void didFinishLaunching(const NSNotification&) {}
    virtual bool respondsToDidBecomeActive() const { return false; }
    virtual void didBecomeActive(const NSNotification&) {}
    virtual bool respondsToWillResignActive() const { return false; }
    virtual void willResignActive(const NSNotification&) {}
    virtual bool respondsToDidEnterBackground() const { return false; }
    virtual void didEnterBackground(const NSNotification&) {}
    virtual bool respondsToWillEnterForeground() const { return false; }
    virtual void willEnterForeground(const NSNotification&) {}
    virtual bool respondsToWillTerminate() const { return false; }
    virtual void willTerminate(const NSNotification&) {}

    KelvoDisplaySurfaceBase* mainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    KelvoDisplaySurfaceBase* m_MainDisplaySurface = nullptr; // not owned
    std::vector<int64_t> m_Observers; // notification tokens, removed by the destructor
};

class RenderPluginArrayDelegate final : public RenderPluginDelegate
{
public:
    std::vector<std::shared_ptr<RenderPluginDelegate>> delegateArray;

    void mainDisplayInited(KelvoDisplaySurfaceBase* surface) override;
    bool respondsToOnBeforeMainDisplaySurfaceRecreate() const override { return true; }
    void onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams* params) override;
    bool respondsToOnAfterMainDisplaySurfaceRecreate() const override { return true; }
    void onAfterMainDisplaySurfaceRecreate() override;
    bool respondsToOnFrameResolved() const override { return true; }
    void onFrameResolved() override;
    bool respondsToDidBecomeActive() const override { return true; }
    void didBecomeActive(const NSNotification& n) override;
    bool respondsToWillResignActive() const override { return true; }
    void willResignActive(const NSNotification& n) override;
    bool respondsToDidEnterBackground() const override { return true; }
    void didEnterBackground(const NSNotification& n) override;
    bool respondsToWillEnterForeground() const override { return true; }
    void willEnterForeground(const NSNotification& n) override;
    bool respondsToWillTerminate() const override { return true; }
    void willTerminate(const NSNotification& n) override;
};

// The application controller's render delegate (null: none, as the controller attaches none).
RenderPluginDelegate* GetRenderDelegate();
void SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate);
