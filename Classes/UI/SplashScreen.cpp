#include "Classes/UI/SplashScreen.h"
#include <algorithm>
#include <cstdio>
#include <optional>
#include "Classes/KelvoView.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"

namespace SplashScreenDetail
{
constexpr int64_t kIdiomPhone = 0;
constexpr int64_t kIdiomPad = 1;
constexpr uint64_t kFlexibleWidthAndHeight = 18;
constexpr const char* kLaunchStoryboard = "LaunchScreen";

std::shared_ptr<SplashScreen> g_Splash;
std::shared_ptr<SplashScreenController> g_Controller;
std::shared_ptr<ActivityIndicator> g_Indicator;
bool g_Autorotates = false;
bool g_UsesLaunchScreenNib = false;
int32_t g_RotationMode = 1;
std::optional<std::string> g_LaunchStoryboardName;

const std::string& GetLaunchStoryboardName()
{
    if (!g_LaunchStoryboardName)
        g_LaunchStoryboardName = NSBundle::mainBundle().objectForInfoDictionaryKey("UILaunchStoryboardName").value_or("");
    return *g_LaunchStoryboardName;
}

bool HasLaunchStoryboard()
{
    return NSBundle::mainBundle().pathForResource(kLaunchStoryboard, "storyboardc").has_value();
}

bool HasPortrait(const OrientationMask& mask)
{
    return mask.portrait || mask.portraitUpsideDown;
}

bool IsSize(double width, double height, double size)
{
    return width == size || height == size;
}

std::string Format(const char* format, const char* a, const char* b = "", const char* c = "")
{
    char text[128];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

const char* OrientationSuffix(const OrientationMask& mask, int32_t orientation)
{
    const bool portrait = HasPortrait(mask);
    const bool landscape = mask.landscapeLeft || mask.landscapeRight;
    if ((orientation == 1 || orientation == 2) && portrait)
        return "-Portrait";
    if (((orientation == 3 || orientation == 4) && landscape) || !portrait)
        return "-Landscape";
    return "-Portrait";
}

void AddPhoneNames(std::vector<std::string>& names, const char* suffix, double w, double h, double scale)
{
    if (IsSize(w, h, 568))
    {
        names.push_back("LaunchImage-700-568h@2x");
        names.push_back("LaunchImage~568h");
    }
    else if (IsSize(w, h, 667))
    {
        if (scale < 2)
            names.push_back("LaunchImage-800-667h");
        names.push_back("LaunchImage-800-667h@2x");
        names.push_back("LaunchImage~667h");
    }
    else if (IsSize(w, h, 736))
    {
        if (scale < 3)
            names.push_back(Format("LaunchImage-800%s-736h", suffix));
        names.push_back(Format("LaunchImage-800%s-736h@3x", suffix));
        names.push_back("LaunchImage~736h");
    }
    else if (IsSize(w, h, 812))
    {
        if (scale < 3)
            names.push_back(Format("LaunchImage-1100%s-2436h", suffix));
        names.push_back(Format("LaunchImage-1100%s-2436h@3x", suffix));
    }
    if (scale > 1)
        names.push_back("LaunchImage@2x");
    names.push_back("LaunchImage");
}

std::shared_ptr<UIImage> FindLaunchImage(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        if (std::shared_ptr<UIImage> image = UIImage::imageNamed(name))
            return image;
    }
    for (const std::string& name : names)
    {
        if (const std::optional<std::string> path = NSBundle::mainBundle().pathForResource(name, "png"))
            return UIImage::imageWithContentsOfFile(*path);
    }
    return nullptr;
}
}

std::vector<std::string> LaunchImageNames(int64_t idiom, const OrientationMask& orientations, double width, double height,
    int32_t orientation, double scale)
{
    using namespace SplashScreenDetail;
    std::vector<std::string> names;
    const char* suffix = OrientationSuffix(orientations, orientation);
    if (idiom == kIdiomPad)
    {
        const double padScale = std::min(scale, 2.0);
        const char* scaleSuffix = padScale <= 1 ? "" : padScale <= 2 ? "@2x" : "@3x";
        names.push_back(Format("LaunchImage%s%s%s~ipad", "-700", suffix, scaleSuffix));
        names.push_back("LaunchImage");
        return names;
    }
    AddPhoneNames(names, suffix, width, height, scale);
    return names;
}

SplashScreen* SplashScreen::Instance()
{
    return SplashScreenDetail::g_Splash.get();
}

void SplashScreen::updateOrientation(int32_t orientation, const OrientationMask& orientations)
{
    using namespace SplashScreenDetail;
    const UIScreen& screen = UIScreen::mainScreen();
    const float scale = ScreenScaleFactor(screen);
    if (ScreenManagerIPhone* manager = GetScreenManagerIPhone())
        manager->SetScreenSizeAndOrientation(static_cast<int32_t>(bounds().width * scale), static_cast<int32_t>(bounds().height * scale),
            orientation);
    if (HasLaunchStoryboard())
        return;
    const int64_t idiom = UIDevice::currentDevice().userInterfaceIdiom();
    const char* nibName = idiom == kIdiomPad ? "LaunchScreen-iPad" : idiom == kIdiomPhone ? "LaunchScreen-iPhone" : nullptr;
    if (nibName != nullptr && g_UsesLaunchScreenNib && NSBundle::mainBundle().pathForResource(nibName, "nib"))
    {
        if (m_XibView == nullptr)
        {
            std::shared_ptr<UINib> nib = UINib::nibWithName(nibName);
            std::vector<std::shared_ptr<UIView>> objects = nib != nullptr ? nib->instantiate() : std::vector<std::shared_ptr<UIView>>();
            if (!objects.empty())
            {
                m_XibView = objects.front();
                addSubview(m_XibView);
            }
        }
        return;
    }
    const CGRect size = screen.bounds();
    std::shared_ptr<UIImage> image = FindLaunchImage(LaunchImageNames(idiom, orientations, size.width, size.height, orientation, screen.scale()));
    if (image == nullptr)
        return;
    if (m_ImageView == nullptr)
    {
        m_ImageView = std::make_shared<UIImageView>(image);
        addSubview(m_ImageView);
    }
    else
        m_ImageView->setImage(image);
}

void SplashScreen::layoutSubviews()
{
    if (m_XibView != nullptr)
        m_XibView->setFrame(bounds());
    else if (m_ImageView != nullptr)
        m_ImageView->setFrame(bounds());
}

void SplashScreen::FreeSubviews()
{
    if (m_ImageView != nullptr)
        m_ImageView->removeFromSuperview();
    if (m_XibView != nullptr)
        m_XibView->removeFromSuperview();
    m_ImageView.reset();
    m_XibView.reset();
}

SplashScreenController* SplashScreenController::Instance()
{
    return SplashScreenDetail::g_Controller.get();
}

void SplashScreenController::create(UIWindow& window)
{
    using namespace SplashScreenDetail;
    const std::vector<std::string> supported =
        NSBundle::mainBundle().stringArrayForInfoDictionaryKey("UISupportedInterfaceOrientations").value_or(std::vector<std::string>());
    auto has = [&supported](const char* name) { return std::find(supported.begin(), supported.end(), name) != supported.end(); };
    OrientationMask& flags = m_SupportedOrientations;
    flags.portrait = has("UIInterfaceOrientationPortrait");
    flags.portraitUpsideDown = has("UIInterfaceOrientationPortraitUpsideDown");
    // The interface's landscape right is the device's landscape left.
    flags.landscapeLeft = has("UIInterfaceOrientationLandscapeRight");
    flags.landscapeRight = has("UIInterfaceOrientationLandscapeLeft");

    const int64_t idiom = UIDevice::currentDevice().userInterfaceIdiom();
    const UIScreen& screen = UIScreen::mainScreen();
    const double w = screen.bounds().width, h = screen.bounds().height;
    g_Autorotates = IsSize(w, h, 736) || idiom != kIdiomPhone || IOSHost::SystemAtLeast("11.0");

    g_UsesLaunchScreenNib = false;
    g_RotationMode = kInterfaceOrientationPortrait;
    const std::string& storyboard = GetLaunchStoryboardName();
    if ((idiom == kIdiomPhone && storyboard == "LaunchScreen-iPhone") || (idiom != kIdiomPhone && storyboard == "LaunchScreen-iPad"))
    {
        g_UsesLaunchScreenNib = true;
        if (!HasPortrait(flags))
            g_RotationMode = kInterfaceOrientationLandscapeRight;
    }

    g_Splash = std::make_shared<SplashScreen>(screen.bounds());
    g_Splash->setContentScaleFactor(screen.scale());
    if (g_Autorotates)
    {
        g_Splash->autoresizingMask = kFlexibleWidthAndHeight;
        g_Splash->autoresizesSubviews = true;
    }
    else if (HasPortrait(flags))
        flags.landscapeLeft = flags.landscapeRight = false;
    if (!g_Autorotates && g_UsesLaunchScreenNib && flags.landscapeRight)
    {
        if (flags.landscapeLeft)
            flags.landscapeRight = false;
        else
            g_RotationMode = kInterfaceOrientationLandscapeLeft;
    }

    window.rootViewController = g_Controller;
    view = g_Splash;
    window.addSubview(g_Splash);
    window.bringSubviewToFront(g_Splash.get());

    const int32_t orientation = ClampedOrientationOfViewController(*this);
    g_Splash->updateOrientation(orientation, flags);
    int32_t rotation = g_Autorotates ? orientation : g_RotationMode;
    if (idiom == kIdiomPhone && g_Autorotates && !g_UsesLaunchScreenNib && (IsSize(w, h, 568) || IsSize(w, h, 667)))
        rotation = kInterfaceOrientationPortrait;
    ApplyOrientationTransform(*this, *g_Splash, rotation);
}

uint64_t SplashScreenController::supportedInterfaceOrientations() const
{
    const OrientationMask& flags = m_SupportedOrientations;
    return (flags.portrait ? kOrientationMaskPortrait : 0) | (flags.portraitUpsideDown ? kOrientationMaskPortraitUpsideDown : 0) |
        (flags.landscapeLeft ? kOrientationMaskLandscapeRight : 0) | (flags.landscapeRight ? kOrientationMaskLandscapeLeft : 0);
}

void SplashScreenController::viewWillTransitionToSize(const CGSize& size, UIViewControllerTransitionCoordinator* coordinator)
{
    using namespace SplashScreenDetail;
    const CGAffineTransform none{0, 0, 0, 0, 0, 0};
    const int32_t orientation =
        OrientationAfterTransform(ClampedOrientationOfViewController(*this), coordinator != nullptr ? coordinator->targetTransform : none);
    if (g_Autorotates && g_Splash != nullptr)
        g_Splash->updateOrientation(orientation, m_SupportedOrientations);
    if (coordinator != nullptr)
    {
        coordinator->animateAlongsideTransitionCompletion([this] {
            if (!g_Autorotates && g_Splash != nullptr)
                ApplyOrientationTransform(*this, *g_Splash, g_RotationMode);
        });
    }
    KelvoViewControllerBase::viewWillTransitionToSize(size, coordinator);
}

void ActivityIndicator::show(const std::shared_ptr<UIView>& parent)
{
    m_Parent = parent;
    if (parent != nullptr)
        parent->addSubview(shared_from_this());
    startAnimating();
}

void ActivityIndicator::layoutSubviews()
{
    if (m_Parent != nullptr)
        setCenter(CGPoint{m_Parent->bounds().width / 2, m_Parent->bounds().height / 2});
}

void ShowSplashScreen(UIWindow& window)
{
    using namespace SplashScreenDetail;
    if (HasLaunchStoryboard())
    {
        if (std::shared_ptr<UIStoryboard> storyboard = UIStoryboard::storyboardWithName(kLaunchStoryboard))
            window.rootViewController = storyboard->instantiateInitialViewController();
    }
    else
    {
        g_Controller = std::make_shared<SplashScreenController>();
        g_Controller->create(window);
    }
    window.makeKeyAndVisible();
}

void HideSplashScreen()
{
    using namespace SplashScreenDetail;
    if (g_Splash != nullptr)
    {
        g_Splash->removeFromSuperview();
        g_Splash->FreeSubviews();
    }
    g_Splash.reset();
    g_Controller.reset();
}

void ShowActivityIndicator(const std::shared_ptr<UIView>& parent, int32_t style)
{
    using namespace SplashScreenDetail;
    if (style < 0 || g_Indicator != nullptr)
        return;
    g_Indicator = std::make_shared<ActivityIndicator>(style);
    g_Indicator->setContentScaleFactor(UIScreen::mainScreen().scale());
    g_Indicator->show(parent);
}

void HideActivityIndicator()
{
    using namespace SplashScreenDetail;
    if (g_Indicator == nullptr)
        return;
    g_Indicator->stopAnimating();
    g_Indicator->removeFromSuperview();
    g_Indicator.reset();
}

std::shared_ptr<UIView> GetSplashView()
{
    return SplashScreenDetail::g_Splash;
}

ActivityIndicator* GetActivityIndicator()
{
    return SplashScreenDetail::g_Indicator.get();
}

bool SplashAutorotates()
{
    return SplashScreenDetail::g_Autorotates;
}

bool SplashUsesLaunchScreenNib()
{
    return SplashScreenDetail::g_UsesLaunchScreenNib;
}

int32_t SplashRotationMode()
{
    return SplashScreenDetail::g_RotationMode;
}

void ResetSplashScreenForTests()
{
    using namespace SplashScreenDetail;
    HideActivityIndicator();
    HideSplashScreen();
    g_LaunchStoryboardName.reset();
    g_Autorotates = false;
    g_UsesLaunchScreenNib = false;
    g_RotationMode = 1;
}
