#include "Platform/iOS/UIKit/UIViews.h"
#include <algorithm>
#include "Platform/iOS/Host/HostDevice.h"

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
}

UIDevice& UIDevice::currentDevice()
{
    static UIDevice s_Device;
    return s_Device;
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
    const IOSHost::DeviceProfile& profile = IOSHost::GetDeviceProfile();
    CGRect rect;
    rect.width = profile.screenWidth;
    rect.height = profile.screenHeight;
    return rect;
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
        return UIEdgeInsets();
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
