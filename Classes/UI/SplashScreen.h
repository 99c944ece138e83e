#pragma once
// The launch splash: between launch and the first game frame the window shows a copy of the
// application's launch screen (the "LaunchScreen" storyboard, else the launch nib of the
// device's idiom, else the best launch image of the bundle for the device, screen size, scale
// and orientation), optionally with a spinning activity indicator. createUI shows both,
// showGameUI removes both. One splash per process; main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Classes/UI/KelvoViewControllerBase.h"
#include "Platform/iOS/UIKit/UIImageViews.h"

// The orientations the property list's "UISupportedInterfaceOrientations" allows.
struct OrientationMask
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeLeft = false;
    bool landscapeRight = false;
};

class SplashScreen final : public UIImageView
{
public:
    using UIImageView::UIImageView;
    static SplashScreen* Instance();
    // Reports the screen size and orientation, then shows the launch nib or the launch image
    // that fits the orientation (nothing more with a launch storyboard).
    void updateOrientation(int32_t orientation, const OrientationMask& orientations);
    void layoutSubviews() override;
    // Releases the image and nib views.
    void FreeSubviews();
    UIImageView* ImageView() const { return m_ImageView.get(); }
    UIView* XibView() const { return m_XibView.get(); }

private:
    std::shared_ptr<UIImageView> m_ImageView;
    std::shared_ptr<UIView> m_XibView;
};

class SplashScreenController final : public KelvoViewControllerBase
{
public:
    static SplashScreenController* Instance();
    // Builds the splash view for the window and makes this the window's root controller.
    void create(UIWindow& window);
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(const CGSize& size, UIViewControllerTransitionCoordinator* coordinator) override;
    const OrientationMask& SupportedOrientations() const { return m_SupportedOrientations; }

private:
    OrientationMask m_SupportedOrientations;
};

class ActivityIndicator final : public UIActivityIndicatorView
{
public:
    using UIActivityIndicatorView::UIActivityIndicatorView;
    void show(const std::shared_ptr<UIView>& parent);
    void layoutSubviews() override;

private:
    std::shared_ptr<UIView> m_Parent;
};

void ShowSplashScreen(UIWindow& window);
void HideSplashScreen();
// A style of 0 or more shows the indicator on the parent (once); a negative one shows none.
void ShowActivityIndicator(const std::shared_ptr<UIView>& parent, int32_t style);
void HideActivityIndicator();
// The splash view, or null.
std::shared_ptr<UIView> GetSplashView();
ActivityIndicator* GetActivityIndicator();

// The launch image names worth trying, best first.
std::vector<std::string> LaunchImageNames(int64_t idiom, const OrientationMask& orientations, double width, double height,
    int32_t orientation, double scale);

// ---- state (tests)
bool SplashAutorotates();
bool SplashUsesLaunchScreenNib();
int32_t SplashRotationMode();
// Forgets the splash, the indicator and the launch storyboard name read.
void ResetSplashScreenForTests();
