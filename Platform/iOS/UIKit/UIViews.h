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

struct CGPoint
{
    double x = 0, y = 0;
};

struct CGSize
{
    double width = 0, height = 0;
};

struct CGRect
{
    double x = 0, y = 0, width = 0, height = 0;
    CGSize size() const { return CGSize{width, height}; }
};

// The 2D affine transform (a b 0 / c d 0 / tx ty 1), applied to row vectors as the platform does.
struct CGAffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
CGAffineTransform CGAffineTransformMakeRotation(double radians);
// t1 then t2.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
// The identity for a transform that cannot be inverted, as the platform answers it.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);
bool CGAffineTransformIsIdentity(const CGAffineTransform& t);

struct UIEdgeInsets
{
    double top = 0, left = 0, bottom = 0, right = 0;
};

class UIDevice
{
public:
    static UIDevice& currentDevice();
    // 0 phone, 1 pad: the device profile's.
    int64_t userInterfaceIdiom() const;
    // The device profile's system version ("16.0"), system name ("iOS") and device name.
    std::string systemVersion() const;
    std::string systemName() const;
    std::string name() const;
    // identifierForVendor's UUIDString: the profile's vendor identifier.
    std::string identifierForVendorUUIDString() const;
    bool isGeneratingDeviceOrientationNotifications() const { return m_Generating; }
    void beginGeneratingDeviceOrientationNotifications() { m_Generating = true; }
    void endGeneratingDeviceOrientationNotifications() { m_Generating = false; }
    // The physical orientation (0 unknown, 1 portrait, 2 upside down, 3 landscape left,
    // 4 landscape right, 5 face up, 6 face down); 0 while notifications are not generated.
    int64_t orientation() const { return m_Generating ? m_Orientation : 0; }
    // ---- host side: the device is turned
    void SetOrientation(int64_t orientation) { m_Orientation = orientation; }

private:
    bool m_Generating = false;
    int64_t m_Orientation = 1;
};

// A screen mode: its size in pixels.
struct UIScreenMode
{
    CGSize size;
};

extern const char* const UIScreenDidConnectNotification;
extern const char* const UIScreenDidDisconnectNotification;

// The main screen follows the device profile. External screens are made by the host
// (ConnectExternalScreen), which posts UIScreenDidConnectNotification with the screen as the
// notification's object, and UIScreenDidDisconnectNotification when it goes; a disconnected
// screen lives on while someone holds it.
class UIScreen
{
public:
    static UIScreen& mainScreen();
    // The main screen as a shared object (never freed).
    static std::shared_ptr<UIScreen> mainScreenShared();
    // The system's list of screens: the main screen first, then the connected external ones
    // in connection order.
    static std::vector<std::shared_ptr<UIScreen>> screens();
    UIScreenMode currentMode() const;
    UIScreenMode preferredMode() const;
    void setCurrentMode(const UIScreenMode& mode) { m_CurrentMode = mode; m_HasCurrentMode = true; }
    // 0 scale, 1 insets, 2 none.
    int64_t overscanCompensation = 0;
    // ---- host side: external screens
    // Connects a screen of the pixel size and scale and posts the connect notification.
    static std::shared_ptr<UIScreen> ConnectExternalScreen(int32_t pixelWidth, int32_t pixelHeight, double scale = 1.0);
    // Removes the screen from the list and posts the disconnect notification (nothing for the
    // main screen or a screen not connected).
    static void DisconnectScreen(const std::shared_ptr<UIScreen>& screen);
    bool IsExternal() const { return m_External; }
    // In points: the profile's pixels over its scale.
    CGRect bounds() const;
    double scale() const;
    double nativeScale() const;
    // The trait collection's force-touch capability (2 available).
    int64_t forceTouchCapability() const;
    // The point (in points) of the screen's coordinateSpace, which follows the interface
    // orientation, in its fixedCoordinateSpace (portrait axes).
    CGPoint convertPointToFixedCoordinateSpace(const CGPoint& point) const;
    // ---- host side: the interface orientation the platform has turned the screen to (1 to 4).
    int64_t InterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int64_t orientation) { m_InterfaceOrientation = orientation; }
    int64_t maximumFramesPerSecond() const;
    // The trait collection's display gamut (0 sRGB, 1 P3), from the profile.
    int64_t displayGamut() const;
    static bool instancesRespondToMaximumFramesPerSecond();
    static void ReplaceMaximumFramesPerSecond(std::function<int64_t(const UIScreen&)> replacement);

private:
    int64_t m_InterfaceOrientation = 1;
    bool m_External = false;
    int32_t m_PixelWidth = 0, m_PixelHeight = 0; // external screens only
    double m_Scale = 1.0; // external screens only
    UIScreenMode m_CurrentMode;
    bool m_HasCurrentMode = false;
};

class UIWindow;
class UITouch;
class CALayer;
struct UIEvent;
struct UIKeyCommand;

// A view's geometry is its bounds, its center in the superview and its transform; the frame
// is derived from them (the bounding box of the transformed bounds). A layout request runs
// layoutSubviews on the next turn of the main run loop, once however often it was asked.
class UIView : public std::enable_shared_from_this<UIView>
{
public:
    explicit UIView(const CGRect& frame = CGRect());
    virtual ~UIView();

    // ---- geometry
    CGRect frame() const;
    void setFrame(const CGRect& frame);
    const CGRect& bounds() const { return m_Bounds; }
    void setBounds(const CGRect& bounds);
    const CGPoint& center() const { return m_Center; }
    void setCenter(const CGPoint& center) { m_Center = center; }
    const CGAffineTransform& transform() const { return m_Transform; }
    void setTransform(const CGAffineTransform& transform) { m_Transform = transform; }
    double contentScaleFactor() const { return m_ContentScaleFactor; }
    void setContentScaleFactor(double scale);
    // The backing layer, made on first use by makeBackingLayer; it follows the view's bounds
    // and scale.
    const std::shared_ptr<CALayer>& layer();
    uint64_t autoresizingMask = 0; // 18: flexible width and height
    bool autoresizesSubviews = true;
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    bool isAccessibilityElement = false;
    uint64_t accessibilityTraits = 0;
    bool hidden = false;

    // ---- the tree
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    void bringSubviewToFront(const UIView* view);
    std::shared_ptr<UIView> superview() const { return m_Superview.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_Subviews; }
    // The window the view is in, or null.
    UIWindow* window() const;
    // The view's top-left corner in its window's points (transforms ignored).
    CGPoint OriginInWindow() const;
    // convertRect:fromView: with nil: a rectangle of the window in this view's points.
    CGRect convertRectFromWindow(const CGRect& rect) const;

    // ---- layout
    void setNeedsLayout();
    // Runs a pending layout now.
    void layoutIfNeeded();
    bool NeedsLayout() const { return m_NeedsLayout; }
    virtual void layoutSubviews() {}
    // A subview's answer to the engine view's layout; false: the view does not answer it.
    virtual bool onKelvoUpdateViewLayout() { return false; }
    // A copy of the view's look; the host answers a plain view of the same frame.
    std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates) const;

    // ---- touches: the platform hands a view the touches that began in it (nothing by default)
    virtual void touchesBegan(const std::vector<std::shared_ptr<UITouch>>&, const UIEvent&) {}
    virtual void touchesMoved(const std::vector<std::shared_ptr<UITouch>>&, const UIEvent&) {}
    virtual void touchesEnded(const std::vector<std::shared_ptr<UITouch>>&, const UIEvent&) {}
    virtual void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>&, const UIEvent&) {}
    // The deepest visible view under the point (in this view's points), this one included;
    // null when the point is outside.
    std::shared_ptr<UIView> hitTest(const CGPoint& point);

    // ---- hardware keys: the key commands the view publishes (null: none) and the action a
    // command of them sends back (Platform/iOS/UIKit/UIKeyCommand.h)
    virtual const std::vector<UIKeyCommand>* keyCommands() { return nullptr; }
    virtual void performKeyCommandAction(const UIKeyCommand&) {}

    // ---- safe area
    UIEdgeInsets safeAreaInsets() const;
    virtual void safeAreaInsetsDidChange() {}
    static bool instancesRespondToSafeAreaInsets();
    static void ReplaceSafeAreaInsets(std::function<UIEdgeInsets(const UIView&)> replacement);
    // Host side: the insets the system gives the view (a notch, the home indicator);
    // safeAreaInsetsDidChange follows.
    void SetSystemSafeAreaInsets(const UIEdgeInsets& insets);

    // setAnimationsEnabled: of the class.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

protected:
    // The layer of the view's layer class: a plain CALayer unless a subclass says otherwise.
    virtual std::shared_ptr<CALayer> makeBackingLayer() const;

private:
    void UpdateLayerGeometry();
    std::shared_ptr<CALayer> m_Layer;
    CGRect m_Bounds;
    CGPoint m_Center;
    CGAffineTransform m_Transform;
    double m_ContentScaleFactor = 1.0;
    UIEdgeInsets m_SystemInsets;
    bool m_NeedsLayout = false;
    std::shared_ptr<bool> m_Alive; // the layout task queued for the next turn checks it
    std::weak_ptr<UIView> m_Superview;
    std::vector<std::shared_ptr<UIView>> m_Subviews;
};

class UIViewController;

// What a size transition tells the controllers: the rotation it makes, and the blocks to run
// when it ends. The host runs the completions with Complete().
class UIViewControllerTransitionCoordinator
{
public:
    CGAffineTransform targetTransform;
    void animateAlongsideTransitionCompletion(std::function<void()> completion)
    {
        m_Completions.push_back(std::move(completion));
    }
    void Complete();

private:
    std::vector<std::function<void()>> m_Completions;
};

class UIViewController
{
public:
    virtual ~UIViewController(); // what it shows forgets it
    std::shared_ptr<UIView> view;
    // Bits of the interface orientations (1 << orientation); all four by default.
    virtual uint64_t supportedInterfaceOrientations() const { return 30; }
    virtual bool shouldAutorotate() const { return true; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual int64_t preferredStatusBarStyle() const { return 0; }
    virtual uint64_t preferredScreenEdgesDeferringSystemGestures() const { return 0; }
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }

    // ---- appearance and layout (the platform calls these)
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The base records the size; the coordinator may be null.
    virtual void viewWillTransitionToSize(const CGSize& size, UIViewControllerTransitionCoordinator* coordinator);
    CGSize LastTransitionSize() const { return m_TransitionSize; }
    int BaseTransitionCalls() const { return m_BaseTransitionCalls; }

    // ---- presentation
    // A controller shows at most one other controller over itself.
    // Shows `controller` over this one (replacing one shown before); null does nothing.
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // On the presenting controller: takes down what it shows. On a shown controller: asks the
    // controller that shows it to take it down. Nothing shown: nothing happens.
    void dismissViewControllerAnimated(bool animated);
    const std::shared_ptr<UIViewController>& presentedViewController() const { return m_Presented; }
    UIViewController* presentingViewController() const { return m_Presenting; }

    void setNeedsUpdateOfHomeIndicatorAutoHidden() { ++m_HomeIndicatorUpdates; }
    void setNeedsUpdateOfScreenEdgesDeferringSystemGestures() { ++m_GestureEdgeUpdates; }
    int HomeIndicatorUpdates() const { return m_HomeIndicatorUpdates; }
    int GestureEdgeUpdates() const { return m_GestureEdgeUpdates; }

    // The platform turns the interface to the device's orientation when the controllers allow it.
    static void attemptRotationToDeviceOrientation();
    // Host side: how often that was asked since the process started.
    static int RotationAttempts();

private:
    std::shared_ptr<UIViewController> m_Presented;
    UIViewController* m_Presenting = nullptr; // the controller that shows this one; it clears this when it lets go
    CGSize m_TransitionSize;
    int m_BaseTransitionCalls = 0;
    int m_HomeIndicatorUpdates = 0;
    int m_GestureEdgeUpdates = 0;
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
    ~UIWindow() override;
    // Sets the root controller; when it does not allow the screen's interface orientation,
    // the platform turns the interface to the first orientation it allows.
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    // Also makes it the key window.
    void makeKeyAndVisible();
    // The window made key last, while it lives; null without one.
    static UIWindow* keyWindow();
    bool isKeyAndVisible() const { return m_Visible; }
    // The screen the window shows on: the main screen unless one was set.
    UIScreen& screen() const { return m_Screen != nullptr ? *m_Screen : UIScreen::mainScreen(); }
    // Puts the window on a screen (null: none, so it shows nowhere).
    void setScreen(std::shared_ptr<UIScreen> screen)
    {
        m_Screen = std::move(screen);
        m_HasNoScreen = m_Screen == nullptr;
    }
    // The screen set last; null for none, or when none was ever set (the main screen).
    UIScreen* assignedScreen() const { return m_Screen.get(); }
    bool hasNoScreen() const { return m_HasNoScreen; }

private:
    bool m_Visible = false;
    std::shared_ptr<UIScreen> m_Screen;
    bool m_HasNoScreen = false;
};


