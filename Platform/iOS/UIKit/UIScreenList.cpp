// The system's list of screens: the main screen and the external screens the host connects.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/UIKit/UIViews.h"

const char* const UIScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const UIScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

namespace UIScreenListDetail
{
std::vector<std::shared_ptr<UIScreen>>& ExternalScreens()
{
    static std::vector<std::shared_ptr<UIScreen>> s_Screens;
    return s_Screens;
}
}

std::shared_ptr<UIScreen> UIScreen::mainScreenShared()
{
    // The main screen is a static object: the shared form never frees it.
    static const std::shared_ptr<UIScreen> s_Main(&mainScreen(), [](UIScreen*) {});
    return s_Main;
}

std::vector<std::shared_ptr<UIScreen>> UIScreen::screens()
{
    std::vector<std::shared_ptr<UIScreen>> list{mainScreenShared()};
    const auto& external = UIScreenListDetail::ExternalScreens();
    list.insert(list.end(), external.begin(), external.end());
    return list;
}

UIScreenMode UIScreen::preferredMode() const
{
    const CGRect points = bounds();
    const double factor = scale() > 0 ? scale() : 1.0;
    return UIScreenMode{CGSize{points.width * factor, points.height * factor}};
}

UIScreenMode UIScreen::currentMode() const
{
    return m_HasCurrentMode ? m_CurrentMode : preferredMode();
}

std::shared_ptr<UIScreen> UIScreen::ConnectExternalScreen(int32_t pixelWidth, int32_t pixelHeight, double scale)
{
    auto screen = std::make_shared<UIScreen>();
    screen->m_External = true;
    screen->m_PixelWidth = std::max(pixelWidth, 1);
    screen->m_PixelHeight = std::max(pixelHeight, 1);
    screen->m_Scale = scale > 0 ? scale : 1.0;
    UIScreenListDetail::ExternalScreens().push_back(screen);
    NSNotificationCenter::defaultCenter().postNotificationName(UIScreenDidConnectNotification, screen.get());
    return screen;
}

void UIScreen::DisconnectScreen(const std::shared_ptr<UIScreen>& screen)
{
    auto& list = UIScreenListDetail::ExternalScreens();
    const auto found = std::find(list.begin(), list.end(), screen);
    if (found == list.end())
        return;
    // The screen stays alive for the observers of the notification.
    const std::shared_ptr<UIScreen> kept = *found;
    list.erase(found);
    NSNotificationCenter::defaultCenter().postNotificationName(UIScreenDidDisconnectNotification, kept.get());
}
