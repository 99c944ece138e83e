// Motion sensors and game controllers: the accelerometer's interval and queue, orientation
// compensation, missing motion data, joystick axes and keys of extended, basic and motion
// controllers, pause presses, names, the absent framework and the shortest-arc rotation;
// and the camera capture that this device does not have.

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Classes/CameraCapture.h"
#include "Classes/GameControllers.h"
#include "Classes/KelvoMain.h"
#include "Classes/MotionSensors.h"
#include "Classes/UI/HardwareKeyboard.h"
#include "Platform/iOS/CoreMotion/CMMotionManager.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"
#include "Platform/iOS/GameController/GCController.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"

namespace SensorAndControllerTestsDetail
{
class SensorFixture : public ::testing::Test
{
protected:
    void SetUp() override { ResetMotionSensorsForTests(); }
    void TearDown() override
    {
        ResetMotionSensorsForTests();
        IOSHost::SetMotionHardware(IOSHost::MotionHardware());
    }
    KelvoTesting::ScopedManager<PlayerSettings> settings{kManagerPlayerSettings};
};

class ControllerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InputManager::InitializeClass();
        IOSHost::SetGameControllerFrameworkPresent(true);
        IOSHost::ResetGameControllers();
        ResetGameControllersForTests();
        GetInputEventQueue()->Clear();
    }
    void TearDown() override
    {
        IOSHost::ResetGameControllers();
        IOSHost::SetGameControllerFrameworkPresent(true);
        ResetGameControllersForTests();
        GetInputEventQueue()->Clear();
    }
    static std::shared_ptr<GCController> Extended(const char* vendor = "Pad Maker")
    {
        auto controller = std::make_shared<GCController>();
        controller->vendorName = vendor;
        controller->extendedGamepad = std::make_shared<GCExtendedGamepad>();
        IOSHost::ConnectGameController(controller);
        return controller;
    }
    static int32_t Key(const char* name) { return KeyNameToCode(name); }

    managed::VirtualClock clock{1000.0};
    managed::ScopedClock installed{clock};
    KelvoTesting::ScopedManager<InputManager> input{kManagerInputManager};
};
}

using namespace SensorAndControllerTestsDetail;

TEST_F(SensorFixture, TheAccelerometerRunsAtTheSettingsFrequency)
{
    settings->accelerometerFrequency = 60;
    SetMotionUpdatesEnabled(true);
    StartMotionSensors(settings.get());
    CMMotionManager* manager = GetShellMotionManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_TRUE(manager->isAccelerometerActive());
    EXPECT_DOUBLE_EQ(1.0 / 60, manager->accelerometerUpdateInterval);
    EXPECT_TRUE(manager->isGyroActive());
    EXPECT_TRUE(manager->isDeviceMotionActive());
    EXPECT_TRUE(IsGyroAvailable());
    StopMotionSensors();
    EXPECT_EQ(nullptr, GetShellMotionManager());
    EXPECT_FALSE(IsGyroAvailable());

    settings->accelerometerFrequency = 0;
    SetMotionUpdatesEnabled(false);
    StartMotionSensors(settings.get());
    EXPECT_FALSE(GetShellMotionManager()->isAccelerometerActive());
    EXPECT_FALSE(GetShellMotionManager()->isGyroActive());
}

TEST_F(SensorFixture, CompensationFollowsTheContentOrientation)
{
    const struct
    {
        int32_t orientation;
        float x, y;
    } cases[] = {{0, 1, 2}, {1, 1, 2}, {2, -1, -2}, {3, -2, 1}, {4, 2, -1}, {5, 1, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        float x = 1, y = 2;
        CompensateForOrientation(c.orientation, x, y);
        EXPECT_FLOAT_EQ(c.x, x);
        EXPECT_FLOAT_EQ(c.y, y);
    }
    float x = 1, y = 0;
    CompensateForOrientation(3, x, y);
    EXPECT_FLOAT_EQ(0, x);
    EXPECT_FLOAT_EQ(1, y);
    float q[4] = {0, 0, 0, 1};
    CompensateAttitudeForOrientation(2, q);
    EXPECT_FLOAT_EQ(1, q[2]);
    EXPECT_FLOAT_EQ(0, q[3]);
}

TEST_F(SensorFixture, TheQueueHoldsOneFramesFirst120Events)
{
    ResetInput();
    for (int i = 0; i < 121; ++i)
        PushAccelerationEvent(static_cast<float>(i), 0, 0, 10.0 + i * 0.01);
    EXPECT_EQ(kAccelerationEventCapacity, GetAccelerationEventCount());
    AccelerationEvent last;
    ASSERT_TRUE(GetAccelerationEvent(119, last));
    EXPECT_FLOAT_EQ(119, last.x) << "the 121st is dropped";
    EXPECT_NEAR(0.01, last.deltaTime, 1e-5);
    AccelerationEvent first;
    ASSERT_TRUE(GetAccelerationEvent(0, first));
    EXPECT_FLOAT_EQ(0, first.deltaTime);
    float lastAcceleration[3];
    GetLastAcceleration(lastAcceleration);
    EXPECT_FLOAT_EQ(120, lastAcceleration[0]);

    ProcessInputForFrame(); // the touch module's next frame
    PushAccelerationEvent(5, 0, 0, 20.0);
    EXPECT_EQ(1u, GetAccelerationEventCount()) << "a new frame's first event clears the queue";
    ResetTouchModuleForTests();
}

TEST_F(SensorFixture, TheFramesAccelerometerSampleIsQueued)
{
    settings->accelerometerFrequency = 30;
    StartMotionSensors(settings.get());
    CMAccelerometerData sample;
    sample.acceleration = CMAcceleration{0.25, -0.5, -1};
    sample.timestamp = 3;
    IOSHost::InjectAccelerometerSample(sample);
    UpdateAccelerometer();
    AccelerationEvent event;
    ASSERT_TRUE(GetAccelerationEvent(0, event));
    EXPECT_FLOAT_EQ(0.25f, event.x) << "no engine view: the content is upright";
    EXPECT_FLOAT_EQ(-1.0f, event.z);
}

TEST_F(SensorFixture, MissingMotionReadsAsZeroAndTheIdentity)
{
    UpdateMotion();
    const MotionValues& values = GetMotionValues();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0.0f, values.gravity[i]);
        EXPECT_EQ(0.0f, values.userAcceleration[i]);
        EXPECT_EQ(0.0f, values.rotationRate[i]);
        EXPECT_EQ(0.0f, values.gyroRotationRate[i]);
    }
    EXPECT_EQ(0.0f, values.attitude[0]);
    EXPECT_EQ(1.0f, values.attitude[3]);
}

TEST_F(SensorFixture, TheOrientationQueryStartsTheNotifications)
{
    StopOrientationNotifications();
    UIDevice::currentDevice().SetOrientation(3);
    EXPECT_EQ(3, GetOrientation());
    EXPECT_TRUE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
    StopOrientationNotifications();
    EXPECT_FALSE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
    UIDevice::currentDevice().SetOrientation(1);
}

TEST_F(ControllerFixture, AnExtendedLeftStickUpIsAxisOneNegative)
{
    auto first = Extended();
    auto second = Extended();
    IOSHost::SetGameControllerPad(*second, second->extendedGamepad->leftThumbstick, 0.5f, 1.0f);
    PollGameControllers();
    EXPECT_FLOAT_EQ(-1.0f, input->GetJoystickAxis(2, 1));
    EXPECT_FLOAT_EQ(0.5f, input->GetJoystickAxis(2, 0));
    EXPECT_FLOAT_EQ(0.0f, input->GetJoystickAxis(1, 1));
}

TEST_F(ControllerFixture, AOnTheSecondControllerReportsItsKeyAndTheAggregatedOne)
{
    Extended();
    auto second = Extended();
    IOSHost::SetGameControllerButton(*second, second->extendedGamepad->buttonA, 1.0f);
    PollGameControllers();
    EXPECT_TRUE(input->GetKey(Key("joystick 2 button 14")));
    EXPECT_TRUE(input->GetKey(Key("joystick button 14")));
    EXPECT_FALSE(input->GetKey(Key("joystick 1 button 14")));
    EXPECT_FLOAT_EQ(1.0f, input->GetJoystickAxis(2, 14)) << "the button's value on its axis";
    IOSHost::SetGameControllerButton(*second, second->extendedGamepad->buttonA, 0.0f);
    input->ClearFrameState();
    PollGameControllers();
    EXPECT_FALSE(input->GetKey(Key("joystick button 14")));
}

TEST_F(ControllerFixture, OnePausePressIsButtonZeroForOnePoll)
{
    auto controller = Extended();
    PollGameControllers(); // installs the pause handler
    ASSERT_TRUE(static_cast<bool>(controller->controllerPausedHandler));
    IOSHost::PressGameControllerPause(*controller);
    PollGameControllers();
    EXPECT_TRUE(input->GetKeyDown(Key("joystick 1 button 0")));
    EXPECT_TRUE(input->GetKey(Key("joystick button 0")));
    input->ClearFrameState();
    PollGameControllers();
    EXPECT_FALSE(input->GetKey(Key("joystick 1 button 0")));
}

TEST_F(ControllerFixture, TheBasicProfileUsesTheDpadAndNoTriggers)
{
    auto controller = std::make_shared<GCController>();
    controller->gamepad = std::make_shared<GCGamepad>();
    IOSHost::ConnectGameController(controller);
    IOSHost::SetGameControllerPad(*controller, controller->gamepad->dpad, -1.0f, 0.0f);
    PollGameControllers();
    EXPECT_FLOAT_EQ(-1.0f, input->GetJoystickAxis(1, 0));
    EXPECT_TRUE(input->GetKey(Key("joystick 1 button 7")));
    char name[128];
    GetJoystickName(0, name, sizeof(name));
    EXPECT_STREQ("[basic,wireless] joystick 1 by ", name);
}

TEST_F(ControllerFixture, MotionFillsAxesFifteenToTwentySeven)
{
    auto controller = Extended();
    controller->motion = std::make_shared<GCMotion>();
    controller->motion->gravity = CMAcceleration{0.1, 0.2, 0.3};
    controller->motion->userAcceleration = CMAcceleration{0.4, 0.5, 0.6};
    controller->motion->rotationRate = CMRotationRate{0.7, 0.8, 0.9};
    controller->motion->attitude = CMQuaternion{0.1, 0.2, 0.3, 0.9};
    PollGameControllers();
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.1f, 0.2f, 0.3f, 0.9f};
    for (int axis = 15; axis <= 27; ++axis)
    {
        SCOPED_TRACE(axis);
        EXPECT_FLOAT_EQ(expected[axis - 15], input->GetJoystickAxis(1, axis));
    }
}

TEST_F(ControllerFixture, RatesFromGravityAreZeroForTwoSamplesAtOneMoment)
{
    // Regression: the rate factor divided by a zero time difference.
    auto controller = Extended();
    controller->motion = std::make_shared<GCMotion>();
    controller->motion->hasAttitudeAndRotationRate = false;
    controller->motion->gravity = CMAcceleration{0, 0, -1};
    PollGameControllers();
    controller->motion->gravity = CMAcceleration{0, -1, 0};
    PollGameControllers(); // same clock reading
    for (int axis = 21; axis <= 23; ++axis)
        EXPECT_FLOAT_EQ(0.0f, input->GetJoystickAxis(1, axis));
    EXPECT_NEAR(0.70710677f, std::fabs(input->GetJoystickAxis(1, 24)), 1e-6) << "the attitude turns gravity onto -z";
    clock.now += 0.5;
    controller->motion->gravity = CMAcceleration{0, 0, -1};
    PollGameControllers();
    EXPECT_TRUE(std::isfinite(input->GetJoystickAxis(1, 22)));
    EXPECT_NE(0.0f, input->GetJoystickAxis(1, 22)) << "a quarter turn about x in half a second";
}

TEST_F(ControllerFixture, NamesTellProfileConnectionAndVendor)
{
    auto forwarded = Extended("Forwarded Pad");
    auto wired = Extended("Cable Co");
    wired->attachedToDevice = true;
    EXPECT_EQ(2, GetJoystickCount());
    char name[128];
    GetJoystickName(0, name, sizeof(name));
    EXPECT_STREQ("[extended,unknown] joystick 1 by Forwarded Pad", name);
    GetJoystickName(1, name, sizeof(name));
    EXPECT_STREQ("[extended,wired] joystick 2 by Cable Co", name);
    GetJoystickName(2, name, sizeof(name));
    EXPECT_STREQ("unknown", name) << "an index past the list";
    char small[8];
    GetJoystickName(0, small, sizeof(small));
    EXPECT_STREQ("[extend", small);
    std::vector<core::string> names;
    names.emplace_back("stale");
    GetJoystickNames(names);
    ASSERT_EQ(2u, names.size());
    EXPECT_STREQ("[extended,wired] joystick 2 by Cable Co", names[1].c_str());
}

TEST_F(ControllerFixture, WithoutTheFrameworkTheAggregatedButtonsReportReleased)
{
    IOSHost::SetGameControllerFrameworkPresent(false);
    Extended();
    input->SetKeyState(Key("joystick button 3"), true);
    input->ClearFrameState();
    PollGameControllers();
    EXPECT_EQ(0, GetJoystickCount());
    EXPECT_FALSE(input->GetKey(Key("joystick button 3")));
    EXPECT_TRUE(input->GetKeyUp(Key("joystick button 3")));
    char name[16];
    GetJoystickName(0, name, sizeof(name));
    EXPECT_STREQ("unknown", name);
}

TEST_F(ControllerFixture, ButtonsPastTheTableAreRefused)
{
    LogCapture log;
    ReportAggregatedJoystickButton(1, BTN_COUNT, true);
    EXPECT_TRUE(log.Contains("buttonNum < BTN_COUNT"));
}

TEST(ShortestArc, TheThreeCases)
{
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, tiny[3] = {1e-8f, 0, 0}, x[3] = {2, 0, 0};
    ShortestArcQuaternion same = ShortestArcRotation(up, up);
    EXPECT_EQ(1.0f, same.w);
    ShortestArcQuaternion degenerate = ShortestArcRotation(tiny, up);
    EXPECT_EQ(1.0f, degenerate.w);
    ShortestArcQuaternion opposite = ShortestArcRotation(up, down);
    EXPECT_EQ(0.0f, opposite.x);
    EXPECT_EQ(1.0f, opposite.z);
    EXPECT_EQ(0.0f, opposite.w);
    ShortestArcQuaternion quarter = ShortestArcRotation(x, up);
    EXPECT_FLOAT_EQ(-0.70710677f, quarter.y);
    EXPECT_FLOAT_EQ(0.70710677f, quarter.w);
}

TEST(CameraCapture, ThereIsNoCamera)
{
    EXPECT_EQ(0, GetCameraCaptureDeviceCount());
    void* capture = OpenCameraCapture(0, 640, 480, 30);
    EXPECT_EQ(nullptr, capture);
    StartCameraCapture(capture);
    EXPECT_FALSE(IsCameraCapturePlaying(capture));
    int32_t width = 0, height = 0;
    GetCameraCaptureFrameSize(capture, width, height);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    EXPECT_EQ(0, GetCameraCaptureVideoRotationAngle(capture));
    EXPECT_FALSE(DidCameraCaptureUpdateThisFrame(capture));
}
