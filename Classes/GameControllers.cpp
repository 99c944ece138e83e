#include "Classes/GameControllers.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Classes/UI/HardwareKeyboard.h"
#include "Platform/iOS/Foundation/NSDate.h"
#include "Platform/iOS/GameController/GCController.h"
#include "PlatformDependent/dOvivuZivove/GameControllerClass.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace GameControllersDetail
{
constexpr float kShortestArcEpsilon = 1.1920929e-7f;
constexpr float kParallelDot = 0.999999f;
constexpr int32_t kPauseToggleCount = 4;
constexpr size_t kJoystickNameBufferSize = 128;

struct AggregatedButton
{
    int32_t keyCode = 0;
    bool pressed = false;
};

struct State
{
    bool initialized = false;
    GCControllerClass* controllerClass = nullptr;
    uint8_t pauseToggles[kPauseToggleCount] = {};
    AggregatedButton aggregatedButtons[BTN_COUNT];
    ShortestArcQuaternion previousAttitude;
    double previousAttitudeTime = 0;
};

State& GetState()
{
    static State s_State;
    return s_State;
}

void InitGameControllers()
{
    State& state = GetState();
    state.controllerClass = LookUpGameControllerClass();
    for (int32_t i = 0; i < BTN_COUNT; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "joystick button %d", i);
        state.aggregatedButtons[i].keyCode = KeyCodeFromName(name);
    }
    state.initialized = true;
}

std::vector<std::shared_ptr<GCController>> Controllers()
{
    GCControllerClass* controllerClass = GetState().controllerClass;
    return controllerClass != nullptr ? controllerClass->controllers() : std::vector<std::shared_ptr<GCController>>();
}

void ReportButton(int32_t joystick, int32_t button, const GCControllerButtonInput& input)
{
    ReportAggregatedJoystickButton(joystick, button, input.pressed);
    SetJoystickAxis(joystick, button, input.value);
}

template<class Profile>
void ReportSharedButtons(int32_t joystick, const Profile& pad)
{
    ReportButton(joystick, 4, pad.dpad.up);
    ReportButton(joystick, 5, pad.dpad.right);
    ReportButton(joystick, 6, pad.dpad.down);
    ReportButton(joystick, 7, pad.dpad.left);
    ReportButton(joystick, 8, pad.leftShoulder);
    ReportButton(joystick, 9, pad.rightShoulder);
    ReportButton(joystick, 12, pad.buttonY);
    ReportButton(joystick, 13, pad.buttonB);
    ReportButton(joystick, 14, pad.buttonA);
    ReportButton(joystick, 15, pad.buttonX);
}

void PollExtended(int32_t joystick, const GCExtendedGamepad& pad)
{
    SetJoystickAxis(joystick, 0, pad.leftThumbstick.xAxis.value);
    SetJoystickAxis(joystick, 1, -pad.leftThumbstick.yAxis.value);
    SetJoystickAxis(joystick, 2, pad.rightThumbstick.xAxis.value);
    SetJoystickAxis(joystick, 3, -pad.rightThumbstick.yAxis.value);
    ReportSharedButtons(joystick, pad);
    ReportButton(joystick, 10, pad.leftTrigger);
    ReportButton(joystick, 11, pad.rightTrigger);
}

void PollBasic(int32_t joystick, const GCGamepad& pad)
{
    SetJoystickAxis(joystick, 0, pad.dpad.xAxis.value);
    SetJoystickAxis(joystick, 1, -pad.dpad.yAxis.value);
    ReportSharedButtons(joystick, pad);
}

void SetAxes(int32_t joystick, int32_t first, const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        SetJoystickAxis(joystick, first + i, values[i]);
}

// Rates from two attitudes derived from gravity, for controllers that measure no rotation.
void DeriveRotationFromGravity(const GCMotion& motion, float rate[3], float attitude[4])
{
    State& state = GetState();
    const float gravity[3] = {static_cast<float>(motion.gravity.x), static_cast<float>(motion.gravity.y), static_cast<float>(motion.gravity.z)};
    const float down[3] = {0, 0, -1};
    const ShortestArcQuaternion q = ShortestArcRotation(gravity, down);
    const ShortestArcQuaternion& previous = state.previousAttitude;
    const float lengthSquared = previous.x * previous.x + previous.y * previous.y + previous.z * previous.z + previous.w * previous.w;
    const float px = previous.x / lengthSquared, py = previous.y / lengthSquared, pz = previous.z / lengthSquared,
                pw = previous.w / lengthSquared;
    const float dx = q.x * pw - q.w * px - q.z * py + q.y * pz;
    const float dy = q.y * pw - q.w * py - q.x * pz + q.z * px;
    const float dz = q.z * pw - q.w * pz - q.y * px + q.x * py;
    const float dw = q.w * pw + q.x * px + q.y * py + q.z * pz;
    const double now = NSDate::timeIntervalSinceReferenceDate();
    const double elapsed = state.previousAttitudeTime - now;
    // Two samples at one moment have no rate; the negative factor is kept as the rates expect it.
    const float factor = elapsed != 0.0 ? static_cast<float>(1.0 / elapsed) : 0.0f;
    rate[0] = std::atan2(2.0f * (dw * dy + dx * dz), 1.0f - 2.0f * (dy * dy + dx * dx)) * factor;
    rate[1] = std::asin(std::fmax(-1.0f, std::fmin(1.0f, 2.0f * (dw * dx - dy * dz)))) * factor;
    rate[2] = std::atan2(2.0f * (dy * dx + dw * dz), 1.0f - 2.0f * (dx * dx + dz * dz)) * factor;
    attitude[0] = q.x, attitude[1] = q.y, attitude[2] = q.z, attitude[3] = q.w;
    state.previousAttitude = q;
    state.previousAttitudeTime = now;
}

void PollMotion(int32_t joystick, const GCMotion& motion)
{
    const float gravity[3] = {static_cast<float>(motion.gravity.x), static_cast<float>(motion.gravity.y), static_cast<float>(motion.gravity.z)};
    const float user[3] = {static_cast<float>(motion.userAcceleration.x), static_cast<float>(motion.userAcceleration.y),
        static_cast<float>(motion.userAcceleration.z)};
    SetAxes(joystick, 15, gravity, 3);
    SetAxes(joystick, 18, user, 3);
    float rate[3], attitude[4];
    if (!motion.respondsToHasAttitudeAndRotationRate || motion.hasAttitudeAndRotationRate)
    {
        rate[0] = static_cast<float>(motion.rotationRate.x);
        rate[1] = static_cast<float>(motion.rotationRate.y);
        rate[2] = static_cast<float>(motion.rotationRate.z);
        attitude[0] = static_cast<float>(motion.attitude.x);
        attitude[1] = static_cast<float>(motion.attitude.y);
        attitude[2] = static_cast<float>(motion.attitude.z);
        attitude[3] = static_cast<float>(motion.attitude.w);
    }
    else
        DeriveRotationFromGravity(motion, rate, attitude);
    SetAxes(joystick, 21, rate, 3);
    SetAxes(joystick, 24, attitude, 4);
}

void InstallPauseHandler(GCController& controller, size_t index)
{
    if (controller.controllerPausedHandler)
        return;
    controller.controllerPausedHandler = [index](GCController&) {
        if (index < static_cast<size_t>(kPauseToggleCount))
            GetState().pauseToggles[index] ^= 1;
    };
}
}

void PollGameControllers()
{
    using namespace GameControllersDetail;
    State& state = GetState();
    if (!state.initialized)
        InitGameControllers();
    for (AggregatedButton& button : state.aggregatedButtons)
        button.pressed = false;
    const std::vector<std::shared_ptr<GCController>> controllers = Controllers();
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        GCController& controller = *controllers[i];
        const int32_t joystick = static_cast<int32_t>(i) + 1;
        InstallPauseHandler(controller, i);
        if (controller.extendedGamepad != nullptr)
            PollExtended(joystick, *controller.extendedGamepad);
        else if (controller.gamepad != nullptr)
            PollBasic(joystick, *controller.gamepad);
        if (controller.motion != nullptr)
            PollMotion(joystick, *controller.motion);
        const bool paused = i < static_cast<size_t>(kPauseToggleCount) && state.pauseToggles[i] != 0;
        ReportAggregatedJoystickButton(joystick, 0, paused);
        if (i < static_cast<size_t>(kPauseToggleCount))
            state.pauseToggles[i] = 0;
    }
    for (const AggregatedButton& button : state.aggregatedButtons)
        ReportJoystickKey(button.keyCode, button.pressed);
}

int32_t GetJoystickCount()
{
    if (!GameControllersDetail::GetState().initialized)
        GameControllersDetail::InitGameControllers();
    return static_cast<int32_t>(GameControllersDetail::Controllers().size());
}

void GetJoystickName(int32_t index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    if (!GameControllersDetail::GetState().initialized)
        GameControllersDetail::InitGameControllers();
    const std::vector<std::shared_ptr<GCController>> controllers = GameControllersDetail::Controllers();
    // An index past the list has no controller to read.
    if (index < 0 || static_cast<size_t>(index) >= controllers.size())
    {
        std::snprintf(buffer, size, "unknown");
        return;
    }
    const GCController& controller = *controllers[static_cast<size_t>(index)];
    const std::string vendor = controller.vendorName.value_or("");
    const char* connection = vendor.find("Forwarded") != std::string::npos ? "unknown" : controller.attachedToDevice ? "wired" : "wireless";
    std::snprintf(buffer, size, "[%s,%s] joystick %d by %s", controller.extendedGamepad != nullptr ? "extended" : "basic", connection,
        index + 1, vendor.c_str());
}

void GetJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    const int32_t count = GetJoystickCount();
    for (int32_t i = 0; i < count; ++i)
    {
        char name[GameControllersDetail::kJoystickNameBufferSize];
        GetJoystickName(i, name, sizeof(name));
        names.emplace_back(name);
    }
}

void SetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    if (InputManager* input = GetInputManager())
        input->SetJoystickAxis(joystick, axis, value);
}

void ReportJoystickKey(int32_t code, bool pressed)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->disableOldInputManagerSupport)
        ApplyKeyEvent(code, pressed);
}

void ReportAggregatedJoystickButton(int32_t joystick, int32_t button, bool pressed)
{
    if (button < 0 || button >= BTN_COUNT)
    {
        ErrorString("buttonNum < BTN_COUNT");
        return;
    }
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    ReportJoystickKey(KeyCodeFromName(name), pressed);
    GameControllersDetail::GetState().aggregatedButtons[button].pressed |= pressed;
}

ShortestArcQuaternion ShortestArcRotation(const float a[3], const float b[3])
{
    using namespace GameControllersDetail;
    const float lengthA = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float lengthB = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (lengthA < kShortestArcEpsilon || lengthB < kShortestArcEpsilon)
        return ShortestArcQuaternion();
    const float u[3] = {a[0] / lengthA, a[1] / lengthA, a[2] / lengthA};
    const float v[3] = {b[0] / lengthB, b[1] / lengthB, b[2] / lengthB};
    const float dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    if (dot >= kParallelDot)
        return ShortestArcQuaternion();
    if (dot < -kParallelDot)
        return ShortestArcQuaternion{0, 0, 1, 0};
    const float s = std::sqrt(2.0f * (1.0f + dot));
    ShortestArcQuaternion q{(u[1] * v[2] - u[2] * v[1]) / s, (u[2] * v[0] - u[0] * v[2]) / s, (u[0] * v[1] - u[1] * v[0]) / s, s / 2.0f};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q.x /= length, q.y /= length, q.z /= length, q.w /= length;
    return q;
}

void ResetGameControllersForTests()
{
    GameControllersDetail::GetState() = GameControllersDetail::State();
}
