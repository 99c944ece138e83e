#pragma once
// The shell's view controllers. KelvoViewControllerBase follows the platform's interface
// rotations: before a rotation it tells the application controller the orientation the
// rotation ends in, after it that the rotation is over, and it posts its appearance and layout
// calls as notifications ("kKelvoViewWillAppear" and the others below) with the root view
// controller. KelvoDefaultViewController allows the orientations the engine enabled for auto
// rotation; the four fixed controllers allow one orientation each and set the application's
// orientation as they appear. Main thread only.

#include <cstdint>
#include "Platform/iOS/UIKit/UIViews.h"

extern const char* const kKelvoViewWillLayoutSubviews;
extern const char* const kKelvoViewDidLayoutSubviews;
extern const char* const kKelvoViewWillAppear;
extern const char* const kKelvoViewDidAppear;
extern const char* const kKelvoViewWillDisappear;
extern const char* const kKelvoViewDidDisappear;

// The edges whose system gestures wait for a second swipe.
enum ScreenEdges : uint64_t
{
    kScreenEdgeTop = 1,
    kScreenEdgeLeft = 2,
    kScreenEdgeBottom = 4,
    kScreenEdgeRight = 8,
};

class KelvoViewControllerBase : public UIViewController
{
public:
    bool shouldAutorotate() const override { return true; }
    // The property list's "UIStatusBarHidden"; hidden when the key is missing. Read once.
    bool prefersStatusBarHidden() const override;
    // 1 (light content) when "UIStatusBarStyle" is "UIStatusBarStyleLightContent", else 0. Read once.
    int64_t preferredStatusBarStyle() const override;
    // The player setting deferSystemGesturesMode as ScreenEdges.
    uint64_t preferredScreenEdgesDeferringSystemGestures() const override;
    // The player setting hideHomeButton.
    bool prefersHomeIndicatorAutoHidden() const override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    // A rotation to an orientation this controller supports is announced to the application
    // controller, and its end when the coordinator completes; the base call always follows.
    void viewWillTransitionToSize(const CGSize& size, UIViewControllerTransitionCoordinator* coordinator) override;
};

class KelvoDefaultViewController final : public KelvoViewControllerBase
{
public:
    // AutorotationMask; asserts "KelvoDefaultViewController should be used only if kelvo is set
    // to autorotate" when the engine asks for a fixed orientation.
    uint64_t supportedInterfaceOrientations() const override;
};

// A controller fixed to one interface orientation.
class KelvoFixedOrientationViewController : public KelvoViewControllerBase
{
public:
    explicit KelvoFixedOrientationViewController(int32_t orientation) : m_Orientation(orientation) {}
    int32_t Orientation() const { return m_Orientation; }
    uint64_t supportedInterfaceOrientations() const override { return uint64_t(1) << m_Orientation; }
    // Sets the application's orientation first.
    void viewWillAppear(bool animated) override;

private:
    int32_t m_Orientation;
};

class KelvoPortraitOnlyViewController final : public KelvoFixedOrientationViewController
{
public:
    KelvoPortraitOnlyViewController() : KelvoFixedOrientationViewController(1) {}
};

class KelvoPortraitUpsideDownOnlyViewController final : public KelvoFixedOrientationViewController
{
public:
    KelvoPortraitUpsideDownOnlyViewController() : KelvoFixedOrientationViewController(2) {}
};

class KelvoLandscapeLeftOnlyViewController final : public KelvoFixedOrientationViewController
{
public:
    KelvoLandscapeLeftOnlyViewController() : KelvoFixedOrientationViewController(4) {}
};

class KelvoLandscapeRightOnlyViewController final : public KelvoFixedOrientationViewController
{
public:
    KelvoLandscapeRightOnlyViewController() : KelvoFixedOrientationViewController(3) {}
};

// ---- public for tests
// Forgets the status-bar answers read from the property list.
void ResetViewControllerCachesForTests();
