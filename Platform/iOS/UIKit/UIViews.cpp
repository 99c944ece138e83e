#include "Platform/iOS/UIKit/UIViews.h"
#include "Platform/iOS/QuartzCore/CALayer.h"
#include <algorithm>
#include <cmath>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"

namespace UIViewsDetail
{
std::function<int64_t(const UIScreen&)>& MaximumFramesReplacement()
{
    static std::function<int64_t(const UIScreen&)> s_Replacement;
    return s_Replacement;
}

std::function<UIEdgeInsets(const UIView&)>& SafeAreaReplacement()
{
    static std::function<UIEdgeInsets(const UIView&)> s_Replacement;
    return s_Replacement;
}

bool g_AnimationsEnabled = true;
UIWindow* g_KeyWindow = nullptr;
int g_RotationAttempts = 0;

CGPoint Apply(const CGAffineTransform& t, double x, double y)
{
    return CGPoint{x * t.a + y * t.c + t.tx, x * t.b + y * t.d + t.ty};
}
}

CGAffineTransform CGAffineTransformMakeRotation(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return CGAffineTransform{c, s, -s, c, 0, 0};
}

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    return CGAffineTransform{t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d, t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t)
{
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0.0)
        return t;
    return CGAffineTransform{t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
        (t.b * t.tx - t.a * t.ty) / det};
}

bool CGAffineTransformIsIdentity(const CGAffineTransform& t)
{
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}

UIDevice& UIDevice::currentDevice()
{
    static UIDevice s_Device;
    return s_Device;
}

int64_t UIDevice::userInterfaceIdiom() const
{
    return IOSHost::GetDeviceProfile().userInterfaceIdiom;
}

std::string UIDevice::systemVersion() const
{
    return IOSHost::GetDeviceProfile().systemVersion;
}

std::string UIDevice::systemName() const
{
    return IOSHost::GetDeviceProfile().systemName;
}

std::string UIDevice::name() const
{
    return IOSHost::GetDeviceProfile().deviceName;
}

std::string UIDevice::identifierForVendorUUIDString() const
{
    return IOSHost::GetDeviceProfile().vendorIdentifier;
}

int64_t UIScreen::displayGamut() const
{
    return IOSHost::GetDeviceProfile().displayGamut;
}

UIScreen& UIScreen::mainScreen()
{
    static UIScreen s_Screen;
    return s_Screen;
}

CGRect UIScreen::bounds() const
{
    if (m_External)
        return CGRect{0, 0, m_PixelWidth / m_Scale, m_PixelHeight / m_Scale};
    const IOSHost::DeviceProfile& profile = IOSHost::GetDeviceProfile();
    const double scale = profile.screenScale > 0 ? profile.screenScale : 1.0;
    CGRect rect;
    rect.width = profile.screenWidth / scale;
    rect.height = profile.screenHeight / scale;
    return rect;
}

double UIScreen::scale() const
{
    if (m_External)
        return m_Scale;
    return IOSHost::GetDeviceProfile().screenScale;
}

double UIScreen::nativeScale() const
{
    if (m_External)
        return m_Scale;
    return IOSHost::GetDeviceProfile().nativeScale;
}

int64_t UIScreen::forceTouchCapability() const
{
    return IOSHost::GetDeviceProfile().forceTouchCapability;
}

CGPoint UIScreen::convertPointToFixedCoordinateSpace(const CGPoint& p) const
{
    const CGRect size = bounds();
    switch (m_InterfaceOrientation)
    {
        case 2: return CGPoint{size.width - p.x, size.height - p.y};
        case 3: return CGPoint{size.width - p.y, p.x};
        case 4: return CGPoint{p.y, size.height - p.x};
        default: return p;
    }
}

int64_t UIScreen::maximumFramesPerSecond() const
{
    if (instancesRespondToMaximumFramesPerSecond())
        return IOSHost::GetDeviceProfile().maximumFramesPerSecond;
    const auto& replacement = UIViewsDetail::MaximumFramesReplacement();
    return replacement ? replacement(*this) : 0;
}

bool UIScreen::instancesRespondToMaximumFramesPerSecond()
{
    return IOSHost::HasMaximumFramesPerSecond();
}

void UIScreen::ReplaceMaximumFramesPerSecond(std::function<int64_t(const UIScreen&)> replacement)
{
    UIViewsDetail::MaximumFramesReplacement() = std::move(replacement);
}

UIView::UIView(const CGRect& frame) : m_Alive(std::make_shared<bool>(true))
{
    setFrame(frame);
}

UIView::~UIView()
{
    *m_Alive = false;
}

void UIView::setContentScaleFactor(double scale)
{
    m_ContentScaleFactor = scale;
    UpdateLayerGeometry();
}

const std::shared_ptr<CALayer>& UIView::layer()
{
    if (m_Layer == nullptr)
    {
        m_Layer = makeBackingLayer();
        UpdateLayerGeometry();
    }
    return m_Layer;
}

std::shared_ptr<CALayer> UIView::makeBackingLayer() const
{
    return std::make_shared<CALayer>();
}

void UIView::UpdateLayerGeometry()
{
    if (m_Layer != nullptr)
        m_Layer->SetGeometry(m_Bounds, m_ContentScaleFactor);
}

CGRect UIView::frame() const
{
    const double w = m_Bounds.width / 2, h = m_Bounds.height / 2;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const CGPoint corners[] = {UIViewsDetail::Apply(m_Transform, -w, -h), UIViewsDetail::Apply(m_Transform, w, -h),
        UIViewsDetail::Apply(m_Transform, -w, h), UIViewsDetail::Apply(m_Transform, w, h)};
    minX = maxX = corners[0].x - m_Transform.tx;
    minY = maxY = corners[0].y - m_Transform.ty;
    for (const CGPoint& corner : corners)
    {
        minX = std::min(minX, corner.x - m_Transform.tx);
        maxX = std::max(maxX, corner.x - m_Transform.tx);
        minY = std::min(minY, corner.y - m_Transform.ty);
        maxY = std::max(maxY, corner.y - m_Transform.ty);
    }
    return CGRect{m_Center.x + m_Transform.tx + minX, m_Center.y + m_Transform.ty + minY, maxX - minX, maxY - minY};
}

void UIView::setFrame(const CGRect& frame)
{
    CGRect bounds = m_Bounds;
    bounds.width = frame.width;
    bounds.height = frame.height;
    setBounds(bounds);
    m_Center = CGPoint{frame.x + frame.width / 2, frame.y + frame.height / 2};
}

void UIView::setBounds(const CGRect& bounds)
{
    const bool resized = bounds.width != m_Bounds.width || bounds.height != m_Bounds.height;
    m_Bounds = bounds;
    UpdateLayerGeometry();
    if (resized)
        setNeedsLayout();
}

void UIView::setNeedsLayout()
{
    if (m_NeedsLayout)
        return;
    m_NeedsLayout = true;
    std::weak_ptr<bool> alive = m_Alive;
    IOSHost::RunLoop::main().performOnNextTurn([this, alive] {
        std::shared_ptr<bool> token = alive.lock();
        if (token != nullptr && *token)
            layoutIfNeeded();
    });
}

void UIView::layoutIfNeeded()
{
    if (!m_NeedsLayout)
        return;
    m_NeedsLayout = false;
    layoutSubviews();
}

CGPoint UIView::OriginInWindow() const
{
    CGPoint origin;
    for (const UIView* view = this; view != nullptr; view = view->superview().get())
    {
        const CGRect frame = view->frame();
        origin.x += frame.x - view->bounds().x;
        origin.y += frame.y - view->bounds().y;
    }
    return origin;
}

CGRect UIView::convertRectFromWindow(const CGRect& rect) const
{
    const CGPoint origin = OriginInWindow();
    return CGRect{rect.x - origin.x, rect.y - origin.y, rect.width, rect.height};
}

UIWindow* UIView::window() const
{
    for (const UIView* view = this; view != nullptr; view = view->m_Superview.lock().get())
    {
        if (auto* window = dynamic_cast<UIWindow*>(const_cast<UIView*>(view)))
            return window;
    }
    return nullptr;
}

void UIView::bringSubviewToFront(const UIView* view)
{
    auto found = std::find_if(m_Subviews.begin(), m_Subviews.end(), [view](const std::shared_ptr<UIView>& v) { return v.get() == view; });
    if (found == m_Subviews.end())
        return;
    std::shared_ptr<UIView> kept = *found;
    m_Subviews.erase(found);
    m_Subviews.push_back(kept);
}

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool) const
{
    return std::make_shared<UIView>(frame());
}

void UIView::SetSystemSafeAreaInsets(const UIEdgeInsets& insets)
{
    m_SystemInsets = insets;
    safeAreaInsetsDidChange();
}

void UIView::setAnimationsEnabled(bool enabled)
{
    UIViewsDetail::g_AnimationsEnabled = enabled;
}

bool UIView::areAnimationsEnabled()
{
    return UIViewsDetail::g_AnimationsEnabled;
}

void UIViewControllerTransitionCoordinator::Complete()
{
    std::vector<std::function<void()>> completions;
    completions.swap(m_Completions);
    for (auto& completion : completions)
        completion();
}

void UIViewController::viewWillTransitionToSize(const CGSize& size, UIViewControllerTransitionCoordinator*)
{
    m_TransitionSize = size;
    ++m_BaseTransitionCalls;
}

void UIViewController::attemptRotationToDeviceOrientation()
{
    ++UIViewsDetail::g_RotationAttempts;
}

int UIViewController::RotationAttempts()
{
    return UIViewsDetail::g_RotationAttempts;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view)
{
    if (view == nullptr || view.get() == this)
        return;
    view->removeFromSuperview();
    view->m_Superview = weak_from_this();
    m_Subviews.push_back(view);
}

void UIView::removeFromSuperview()
{
    std::shared_ptr<UIView> parent = m_Superview.lock();
    m_Superview.reset();
    if (parent == nullptr)
        return;
    auto& siblings = parent->m_Subviews;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const std::shared_ptr<UIView>& v) { return v.get() == this; }),
        siblings.end());
}

UIEdgeInsets UIView::safeAreaInsets() const
{
    if (instancesRespondToSafeAreaInsets())
        return m_SystemInsets;
    const auto& replacement = UIViewsDetail::SafeAreaReplacement();
    return replacement ? replacement(*this) : UIEdgeInsets();
}

bool UIView::instancesRespondToSafeAreaInsets()
{
    return IOSHost::HasSafeAreaInsets();
}

void UIView::ReplaceSafeAreaInsets(std::function<UIEdgeInsets(const UIView&)> replacement)
{
    UIViewsDetail::SafeAreaReplacement() = std::move(replacement);
}

std::shared_ptr<UIView> UIView::hitTest(const CGPoint& point)
{
    if (hidden || point.x < m_Bounds.x || point.y < m_Bounds.y || point.x >= m_Bounds.x + m_Bounds.width ||
        point.y >= m_Bounds.y + m_Bounds.height)
        return nullptr;
    // Front-most first: the last subview is drawn on top.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        const CGRect frame = (*it)->frame();
        const CGPoint inner{point.x - frame.x + (*it)->bounds().x, point.y - frame.y + (*it)->bounds().y};
        if (std::shared_ptr<UIView> hit = (*it)->hitTest(inner))
            return hit;
    }
    return shared_from_this();
}

UIWindow::~UIWindow()
{
    if (UIViewsDetail::g_KeyWindow == this)
        UIViewsDetail::g_KeyWindow = nullptr;
}

void UIWindow::makeKeyAndVisible()
{
    m_Visible = true;
    hidden = false;
    UIViewsDetail::g_KeyWindow = this;
}

UIWindow* UIWindow::keyWindow()
{
    return UIViewsDetail::g_KeyWindow;
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller)
{
    rootViewController = std::move(controller);
    if (rootViewController == nullptr)
        return;
    UIScreen& main = screen();
    const uint64_t allowed = rootViewController->supportedInterfaceOrientations();
    if ((allowed & (uint64_t(1) << main.InterfaceOrientation())) != 0)
        return;
    for (int64_t orientation = 1; orientation <= 4; ++orientation)
    {
        if ((allowed & (uint64_t(1) << orientation)) != 0)
        {
            main.SetInterfaceOrientation(orientation);
            return;
        }
    }
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool)
{
    if (controller == nullptr || controller.get() == this)
        return;
    if (m_Presented != nullptr)
        m_Presented->m_Presenting = nullptr;
    m_Presented = controller;
    controller->m_Presenting = this;
}

void UIViewController::dismissViewControllerAnimated(bool animated)
{
    if (m_Presented != nullptr)
    {
        m_Presented->m_Presenting = nullptr;
        m_Presented.reset();
        return;
    }
    if (m_Presenting != nullptr)
        m_Presenting->dismissViewControllerAnimated(animated);
}

UIViewController::~UIViewController()
{
    if (m_Presented != nullptr)
        m_Presented->m_Presenting = nullptr;
}
