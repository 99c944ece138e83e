#pragma once
// The game-controller framework as the shell finds it at run time: the framework bundle
// "/System/Library/Frameworks/GameController.framework" links the class "GCController"
// (NSClassFromString) when the host's device has the framework; without it the class stays
// missing. The class answers the list of connected controllers (GCControllerClass). A
// controller has a vendor name (or none), an attached-to-device flag, up to three profiles
// (extended gamepad, basic gamepad, motion) and a pause handler; a gamepad profile has a
// value-changed handler that hears which element changed. Connecting and disconnecting post
// "GCControllerDidConnectNotification" and "GCControllerDidDisconnectNotification" with the
// controller as object. The host connects controllers and moves their elements
// (IOSHost::...GameController...). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Platform/iOS/CoreMotion/CMMotionManager.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"

extern const char* const kGameControllerFrameworkPath; // "/System/Library/Frameworks/GameController.framework"
extern const char* const GCControllerDidConnectNotification;
extern const char* const GCControllerDidDisconnectNotification;

class GCControllerElement
{
public:
    virtual ~GCControllerElement() = default;
};

class GCControllerButtonInput : public GCControllerElement
{
public:
    float value = 0.0f;
    bool pressed = false;
};

class GCControllerAxisInput : public GCControllerElement
{
public:
    float value = 0.0f;
};

// A d-pad or thumbstick: two axes and the four directions as buttons.
class GCControllerDirectionPad : public GCControllerElement
{
public:
    GCControllerAxisInput xAxis, yAxis;
    GCControllerButtonInput up, down, left, right;
};

class GCGamepad;
class GCExtendedGamepad;

// The basic profile: d-pad, four face buttons, two shoulders.
class GCGamepad
{
public:
    GCControllerDirectionPad dpad;
    GCControllerButtonInput buttonA, buttonB, buttonX, buttonY;
    GCControllerButtonInput leftShoulder, rightShoulder;
    std::function<void(GCGamepad&, GCControllerElement&)> valueChangedHandler;
};

// The extended profile: the basic one's elements plus thumbsticks and triggers.
class GCExtendedGamepad
{
public:
    GCControllerDirectionPad dpad, leftThumbstick, rightThumbstick;
    GCControllerButtonInput buttonA, buttonB, buttonX, buttonY;
    GCControllerButtonInput leftShoulder, rightShoulder, leftTrigger, rightTrigger;
    std::function<void(GCExtendedGamepad&, GCControllerElement&)> valueChangedHandler;
};

class GCMotion
{
public:
    CMAcceleration gravity, userAcceleration;
    CMRotationRate rotationRate;
    CMQuaternion attitude;
    // hasAttitudeAndRotationRate came with a later system: a motion profile of an older one
    // does not answer it.
    bool respondsToHasAttitudeAndRotationRate = true;
    bool hasAttitudeAndRotationRate = true;
};

class GCController
{
public:
    std::optional<std::string> vendorName; // none: the controller did not tell
    bool attachedToDevice = false;
    std::shared_ptr<GCExtendedGamepad> extendedGamepad; // null: no such profile
    std::shared_ptr<GCGamepad> gamepad;
    std::shared_ptr<GCMotion> motion;
    std::function<void(GCController&)> controllerPausedHandler;
};

// The class found by name: the controllers connected now, in the platform's order.
class GCControllerClass : public ObjCClass
{
public:
    std::vector<std::shared_ptr<GCController>> controllers() const;

    bool respondsToSelector(const std::string& selector) const override { return selector == "controllers"; }
    std::any performSelector(const std::string& selector, const std::vector<std::any>& arguments) override;
};

namespace IOSHost
{
// Whether the device has the framework (true by default). Taking it away unlinks the class.
void SetGameControllerFrameworkPresent(bool present);
// Adds the controller to the list and posts the connect notification.
void ConnectGameController(const std::shared_ptr<GCController>& controller);
// Takes it off the list and posts the disconnect notification; false when it was not there.
bool DisconnectGameController(const std::shared_ptr<GCController>& controller);
// Forgets every controller without notifications (tests).
void ResetGameControllers();
// The user presses the pause button: the controller's pause handler runs.
void PressGameControllerPause(GCController& controller);
// A button of one of the controller's gamepad profiles takes the value (pressed above 0);
// the handler of the profile that holds it hears of it.
void SetGameControllerButton(GCController& controller, GCControllerButtonInput& button, float value);
// A d-pad or thumbstick moves to (x, y), its direction buttons following; the handler of the
// profile that holds it hears of the pad.
void SetGameControllerPad(GCController& controller, GCControllerDirectionPad& pad, float x, float y);
}
