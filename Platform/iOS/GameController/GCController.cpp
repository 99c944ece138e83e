#include "Platform/iOS/GameController/GCController.h"
#include <algorithm>
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"

const char* const kGameControllerFrameworkPath = "/System/Library/Frameworks/GameController.framework";
const char* const GCControllerDidConnectNotification = "GCControllerDidConnectNotification";
const char* const GCControllerDidDisconnectNotification = "GCControllerDidDisconnectNotification";

namespace GCControllerDetail
{
bool g_FrameworkPresent = true;
GCControllerClass g_Class;

std::vector<std::shared_ptr<GCController>>& Connected()
{
    static std::vector<std::shared_ptr<GCController>> s_Controllers;
    return s_Controllers;
}

bool LoadFramework()
{
    if (!g_FrameworkPresent)
        return false;
    IOSHost::RegisterObjCClass("GCController", &g_Class);
    return true;
}

const bool g_LoaderRegistered = (IOSHost::RegisterFrameworkLoader(kGameControllerFrameworkPath, &LoadFramework), true);

template<class Profile>
bool Holds(const Profile& profile, const GCControllerElement* element)
{
    const GCControllerElement* elements[] = {&profile.dpad, &profile.buttonA, &profile.buttonB, &profile.buttonX,
        &profile.buttonY, &profile.leftShoulder, &profile.rightShoulder};
    return std::find(std::begin(elements), std::end(elements), element) != std::end(elements);
}

bool HoldsExtended(const GCExtendedGamepad& profile, const GCControllerElement* element)
{
    return Holds(profile, element) || element == &profile.leftThumbstick || element == &profile.rightThumbstick ||
        element == &profile.leftTrigger || element == &profile.rightTrigger;
}

void NotifyChange(GCController& controller, GCControllerElement& element)
{
    if (GCExtendedGamepad* extended = controller.extendedGamepad.get();
        extended != nullptr && HoldsExtended(*extended, &element) && extended->valueChangedHandler)
        extended->valueChangedHandler(*extended, element);
    if (GCGamepad* basic = controller.gamepad.get(); basic != nullptr && Holds(*basic, &element) && basic->valueChangedHandler)
        basic->valueChangedHandler(*basic, element);
}

void SetButtonValue(GCControllerButtonInput& button, float value)
{
    button.value = value;
    button.pressed = value > 0.0f;
}
}

std::vector<std::shared_ptr<GCController>> GCControllerClass::controllers() const
{
    return GCControllerDetail::Connected();
}

std::any GCControllerClass::performSelector(const std::string& selector, const std::vector<std::any>&)
{
    if (selector == "controllers")
        return controllers();
    return std::any();
}

void IOSHost::SetGameControllerFrameworkPresent(bool present)
{
    GCControllerDetail::g_FrameworkPresent = present;
    if (!present)
        IOSHost::RegisterObjCClass("GCController", nullptr);
}

void IOSHost::ConnectGameController(const std::shared_ptr<GCController>& controller)
{
    if (controller == nullptr)
        return;
    GCControllerDetail::Connected().push_back(controller);
    NSNotificationCenter::defaultCenter().postNotificationName(GCControllerDidConnectNotification, controller.get());
}

bool IOSHost::DisconnectGameController(const std::shared_ptr<GCController>& controller)
{
    auto& connected = GCControllerDetail::Connected();
    auto found = std::find(connected.begin(), connected.end(), controller);
    if (found == connected.end())
        return false;
    connected.erase(found);
    NSNotificationCenter::defaultCenter().postNotificationName(GCControllerDidDisconnectNotification, controller.get());
    return true;
}

void IOSHost::ResetGameControllers()
{
    GCControllerDetail::Connected().clear();
}

void IOSHost::PressGameControllerPause(GCController& controller)
{
    if (controller.controllerPausedHandler)
        controller.controllerPausedHandler(controller);
}

void IOSHost::SetGameControllerButton(GCController& controller, GCControllerButtonInput& button, float value)
{
    GCControllerDetail::SetButtonValue(button, value);
    GCControllerDetail::NotifyChange(controller, button);
}

void IOSHost::SetGameControllerPad(GCController& controller, GCControllerDirectionPad& pad, float x, float y)
{
    using GCControllerDetail::SetButtonValue;
    pad.xAxis.value = x;
    pad.yAxis.value = y;
    SetButtonValue(pad.right, x > 0.0f ? x : 0.0f);
    SetButtonValue(pad.left, x < 0.0f ? -x : 0.0f);
    SetButtonValue(pad.up, y > 0.0f ? y : 0.0f);
    SetButtonValue(pad.down, y < 0.0f ? -y : 0.0f);
    GCControllerDetail::NotifyChange(controller, pad);
}
