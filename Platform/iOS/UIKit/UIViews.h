#pragma once
// The UIKit classes the shell's start-up touches: the device, the main screen, views,
// windows and view controllers, as plain objects. Views are shared_ptr-owned; a superview
// keeps its subviews, a subview knows its superview weakly. Methods that a newer system
// added (UIScreen maximumFramesPerSecond, 10.3; UIView safeAreaInsets, 11.0) answer from a
// replacement on an older device profile, as methods added at run time would; without a
// replacement they answer 0. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CGRect
{
    double x = 0, y = 0, width = 0, height = 0;
};

struct UIEdgeInsets
{
    double top = 0, left = 0, bottom = 0, right = 0;
};

class UIDevice
{
public:
    static UIDevice& currentDevice();
    // The device profile's system version ("16.0"), system name ("iOS") and device name.
    std::string systemVersion() const;
    std::string systemName() const;
    std::string name() const;
    // identifierForVendor's UUIDString: the profile's vendor identifier.
    std::string identifierForVendorUUIDString() const;
    bool isGeneratingDeviceOrientationNotifications() const { return m_Generating; }
    void beginGeneratingDeviceOrientationNotifications() { m_Generating = true; }
    void endGeneratingDeviceOrientationNotifications() { m_Generating = false; }

private:
    bool m_Generating = false;
};

class UIScreen
{
public:
    static UIScreen& mainScreen();
    // In points: the profile's pixels at scale 1.
    CGRect bounds() const;
    int64_t maximumFramesPerSecond() const;
    // The trait collection's display gamut (0 sRGB, 1 P3), from the profile.
    int64_t displayGamut() const;
    static bool instancesRespondToMaximumFramesPerSecond();
    static void ReplaceMaximumFramesPerSecond(std::function<int64_t(const UIScreen&)> replacement);
};

class UIView : public std::enable_shared_from_this<UIView>
{
public:
    explicit UIView(const CGRect& frame = CGRect()) : m_Frame(frame) {}
    virtual ~UIView() = default;

    const CGRect& frame() const { return m_Frame; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    std::shared_ptr<UIView> superview() const { return m_Superview.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_Subviews; }

    UIEdgeInsets safeAreaInsets() const;
    static bool instancesRespondToSafeAreaInsets();
    static void ReplaceSafeAreaInsets(std::function<UIEdgeInsets(const UIView&)> replacement);

private:
    CGRect m_Frame;
    std::weak_ptr<UIView> m_Superview;
    std::vector<std::shared_ptr<UIView>> m_Subviews;
};

class UIViewController
{
public:
    virtual ~UIViewController(); // what it shows forgets it
    std::shared_ptr<UIView> view;
    // Bits of the interface orientations (1 << orientation); all four by default.
    virtual uint64_t supportedInterfaceOrientations() const { return 30; }

    // ---- modal presentation: a controller shows at most one other controller over itself
    // Shows `controller` over this one (replacing one shown before); null does nothing.
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // On the presenting controller: takes down what it shows. On a shown controller: asks the
    // controller that shows it to take it down. Nothing shown: nothing happens.
    void dismissViewControllerAnimated(bool animated);
    const std::shared_ptr<UIViewController>& presentedViewController() const { return m_Presented; }
    UIViewController* presentingViewController() const { return m_Presenting; }

private:
    std::shared_ptr<UIViewController> m_Presented;
    UIViewController* m_Presenting = nullptr; // the controller that shows this one; it clears this when it lets go
};

struct UIGestureRecognizer
{
    bool delaysTouchesBegan = true;
};

class UIWindow : public UIView
{
public:
    explicit UIWindow(const CGRect& frame) : UIView(frame) {}
    std::shared_ptr<UIViewController> rootViewController;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers;
    void makeKeyAndVisible() { m_Visible = true; }
    bool isKeyAndVisible() const { return m_Visible; }

private:
    bool m_Visible = false;
};
