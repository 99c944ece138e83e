// The new input system's backend: devices registered with the native queue (a recording
// double), touch ids and phases, the pen, keyboard bits and text, controllers with pause,
// disconnects and reconnects, the sensors' commands and samples, and the error lines. Event
// bytes and descriptors are decoded by tools/fixtures/decode_input_events.py (Python's struct
// and json) and compared as text.

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "Platform/iOS/CoreMotion/CMMotionManager.h"
#include "Platform/iOS/GameController/GCController.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UITouch.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "PlatformDependent/dOvivuZivove/NewInputBackend.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"
#include "Runtime/Testing/SourceTree.h"

namespace NewInputBackendTestsDetail
{
constexpr double kInputTime = 5.0;

// Records what the backend registers and queues; ids and command routing are the base's.
class RecordingQueue final : public NativeInputQueue
{
public:
    std::vector<std::string> descriptors; // by registration
    std::vector<std::vector<uint8_t>> events;
    int initializations = 0, shutdowns = 0;

    void Initialize() override { ++initializations; }
    void Shutdown() override { ++shutdowns; }
    int32_t RegisterInputDevice(const std::string& json, InputDeviceCallbacks* callbacks) override
    {
        descriptors.push_back(json);
        return NativeInputQueue::RegisterInputDevice(json, callbacks);
    }
    double GetCurrentInputTime() override { return kInputTime; }
    void QueueInputEvent(const void* event, size_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(event);
        events.emplace_back(bytes, bytes + size);
    }
    std::string Descriptor(int32_t id) const { return id >= 1 && static_cast<size_t>(id) <= descriptors.size() ? descriptors[id - 1] : ""; }
};

class BackendFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IOSHost::RunLoop::main().Reset();
        IOSHost::ResetGameControllers();
        IOSHost::SetGameControllerFrameworkPresent(true);
        CreateScreenManagerIPhone();
        GetScreenManagerIPhone()->SetScreenSizeAndOrientation(750, 1334, 1);
        ResetTouchModuleForTests();
        SetTouchMainView(view.get());
    }
    void TearDown() override
    {
        backend.reset();
        ResetTouchModuleForTests();
        DestroyScreenManagerIPhone();
        IOSHost::ResetGameControllers();
        IOSHost::RunLoop::main().Reset();
        SetNativeInputQueue(previous);
    }
    void Start()
    {
        backend = std::make_unique<NewInputBackend>();
        ASSERT_TRUE(backend->Initialize());
        queue.events.clear();
    }
    std::shared_ptr<UITouch> Finger(double x, double y, int64_t phase = UITouchPhaseBegan)
    {
        auto touch = std::make_shared<UITouch>();
        touch->view = view.get();
        touch->location = CGPoint{x, y};
        touch->phase = phase;
        touch->timestamp = clock.now;
        touch->majorRadius = 4;
        return touch;
    }
    void Touches(const UITouchList& touches) { backend->HandleTouches(touches, touches); }

    // Every recorded event decoded by Python, one line each (descriptors too when asked).
    std::vector<std::string> Decoded(const std::vector<std::string>& descriptors = {})
    {
        const std::filesystem::path input =
            std::filesystem::temp_directory_path() / ("kelvo-input-events-" + std::to_string(getpid()) + ".txt");
        {
            std::ofstream out(input);
            for (const std::vector<uint8_t>& event : queue.events)
            {
                out << "event ";
                for (uint8_t byte : event)
                {
                    char hex[3];
                    std::snprintf(hex, sizeof(hex), "%02x", byte);
                    out << hex;
                }
                out << "\n";
            }
            for (const std::string& descriptor : descriptors)
                out << "descriptor " << descriptor << "\n";
        }
        const std::string command =
            "python3 " + KelvoTesting::SourceTreePath("tools/fixtures/decode_input_events.py") + " " + input.string() + " 2>&1";
        std::vector<std::string> lines;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char line[4096];
            while (std::fgets(line, sizeof(line), pipe) != nullptr)
            {
                std::string text(line);
                if (!text.empty() && text.back() == '\n')
                    text.pop_back();
                lines.push_back(text);
            }
            pclose(pipe);
        }
        std::filesystem::remove(input);
        return lines;
    }

    managed::VirtualClock clock{kInputTime};
    managed::ScopedClock installed{clock};
    RecordingQueue queue;
    NativeInputQueue* previous = SetNativeInputQueue(&queue);
    std::shared_ptr<UIView> view = std::make_shared<UIView>(CGRect{0, 0, 375, 667});
    std::unique_ptr<NewInputBackend> backend;
};
}

using namespace NewInputBackendTestsDetail;

TEST_F(BackendFixture, InitializeRegistersEveryDeviceInOrder)
{
    Start();
    EXPECT_EQ(1, queue.initializations);
    ASSERT_EQ(7u, queue.descriptors.size()) << "three sensors' five devices, keyboard, touchscreen; no pen";
    EXPECT_EQ(0, backend->PenId());
    EXPECT_EQ(queue.Descriptor(backend->KeyboardId()),
        std::string("{\"interface\":\"iOS\",\"type\":\"Keyboard\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}"));
    const std::vector<std::string> decoded = Decoded(queue.descriptors);
    const std::vector<std::string> expected = {
        R"({"interface": "iOS", "manufacturer": "", "product": "", "serial": "", "type": "Accelerometer", "version": ""})",
        R"({"interface": "iOS", "manufacturer": "", "product": "", "serial": "", "type": "Gyroscope", "version": ""})",
        R"({"interface": "iOS", "manufacturer": "", "product": "", "serial": "", "type": "Gravity", "version": ""})",
        R"({"interface": "iOS", "manufacturer": "", "product": "", "serial": "", "type": "Attitude", "version": ""})",
        R"({"interface": "iOS", "manufacturer": "", "product": "", "serial": "", "type": "LinearAcceleration", "version": ""})",
        R"({"interface": "iOS", "manufacturer": "", "product": "", "serial": "", "type": "Keyboard", "version": ""})"};
    EXPECT_EQ(expected, std::vector<std::string>(decoded.begin(), decoded.begin() + std::min<size_t>(6, decoded.size())));
    backend->Shutdown();
    EXPECT_EQ(1, queue.shutdowns);
}

TEST_F(BackendFixture, TouchIdsStartAtOneAndAMoveNeverSeenBeginning)
{
    Start();
    auto first = Finger(0, 667);
    auto second = Finger(375, 0, UITouchPhaseMoved);
    Touches({first});
    Touches({second});
    first->phase = UITouchPhaseMoved;
    Touches({first});
    first->phase = UITouchPhaseEnded;
    Touches({first});
    const std::string touchscreen = "device=" + std::to_string(backend->TouchscreenId());
    const std::vector<std::string> expected = {
        "STAT size=60 " + touchscreen + " time=5.0 TOUC touchId=1 x=0.0 y=0.0 dx=0.0 dy=0.0 pressure=1.0 rx=4.0 ry=4.0 phase=1 flags=0",
        "STAT size=60 " + touchscreen + " time=5.0 TOUC touchId=2 x=750.0 y=1334.0 dx=0.0 dy=0.0 pressure=1.0 rx=4.0 ry=4.0 phase=1 flags=0",
        "STAT size=60 " + touchscreen + " time=5.0 TOUC touchId=1 x=0.0 y=0.0 dx=0.0 dy=0.0 pressure=1.0 rx=4.0 ry=4.0 phase=2 flags=0",
        "STAT size=60 " + touchscreen + " time=5.0 TOUC touchId=1 x=0.0 y=0.0 dx=0.0 dy=0.0 pressure=1.0 rx=4.0 ry=4.0 phase=3 flags=0"};
    EXPECT_EQ(expected, Decoded());
    queue.events.clear();
    Touches({Finger(1, 1)});
    EXPECT_EQ(3, reinterpret_cast<const TouchStateEvent*>(queue.events.back().data())->touchId) << "ids are not reused";
}

TEST_F(BackendFixture, TheTouchIdWrapsToOneAfterTheLargest)
{
    // Regression: the counter overflowed a signed 32-bit value.
    Start();
    backend->SetNextTouchIdForTests(std::numeric_limits<int32_t>::max() - 1);
    Touches({Finger(0, 0)});
    Touches({Finger(0, 0)});
    ASSERT_EQ(2u, queue.events.size());
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), reinterpret_cast<const TouchStateEvent*>(queue.events[0].data())->touchId);
    EXPECT_EQ(1, reinterpret_cast<const TouchStateEvent*>(queue.events[1].data())->touchId);
}

TEST_F(BackendFixture, BadTouchesAreLoggedAsErrorsAndSkipped)
{
    Start();
    LogCapture log;
    auto finger = Finger(0, 0);
    Touches({finger});
    Touches({finger}); // began again
    Touches({Finger(0, 0, UITouchPhaseEnded)});
    Touches({Finger(0, 0, 7)});
    auto pen = Finger(0, 0, 9);
    pen->type = UITouchTypeStylus;
    Touches({pen});
    EXPECT_TRUE(log.Contains("Touch was already allocated"));
    EXPECT_TRUE(log.Contains("Touch was already deallocated"));
    EXPECT_TRUE(log.Contains("Unknown touch event: 7"));
    EXPECT_TRUE(log.Contains("Unknown stylus event: 9"));
    for (LogType type : log.Types())
        EXPECT_EQ(kLogTypeError, type);
    EXPECT_EQ(2u, queue.events.size()) << "the first touch, and the pen's state";
}

TEST_F(BackendFixture, ThePenCarriesTiltPressureAndTheTip)
{
    Start();
    auto pen = Finger(375, 667);
    pen->type = UITouchTypeStylus;
    pen->altitudeAngle = 0;
    pen->azimuthAngle = 0;
    pen->force = 1;
    pen->maximumPossibleForce = 4;
    Touches({pen});
    pen->phase = UITouchPhaseEnded;
    Touches({pen});
    const std::vector<std::string> expected = {
        "STAT size=60 device=0 time=5.0 PEN  x=750.0 y=0.0 tiltX=1.0 tiltY=0.0 pressure=0.25 buttons=1",
        "STAT size=60 device=0 time=5.0 PEN  x=750.0 y=0.0 tiltX=1.0 tiltY=0.0 pressure=0.25 buttons=0"};
    EXPECT_EQ(expected, Decoded());
}

TEST_F(BackendFixture, KeysSetAndClearTheirBitAndTextFollowsTheCommand)
{
    Start();
    backend->ReportKey('a', true);
    backend->ReportKey('a', false);
    backend->ReportKey(-1, true);
    backend->ReportKey(311, true);
    ASSERT_EQ(2u, queue.events.size()) << "codes outside the table send nothing";
    backend->ReportKeyCommandText(u"q\r");
    const std::string keyboard = "device=" + std::to_string(backend->KeyboardId());
    const std::vector<std::string> expected = {"STAT size=40 " + keyboard + " time=5.0 KEYS keys=0080" + std::string(28, '0'),
        "STAT size=40 " + keyboard + " time=5.0 KEYS keys=" + std::string(32, '0'), "TEXT size=24 " + keyboard + " time=5.0 char=113",
        "TEXT size=24 " + keyboard + " time=5.0 char=13"};
    EXPECT_EQ(expected, Decoded());
}

TEST_F(BackendFixture, TheKeyTranslationTable)
{
    const struct
    {
        int32_t code;
        uint8_t index;
    } cases[] = {{8, 65}, {13, 2}, {32, 1}, {46, 0}, {48, 50}, {49, 41}, {57, 49}, {97, 15}, {122, 40}, {256, 84}, {265, 93},
        {266, 82}, {273, 63}, {276, 61}, {301, 72}, {310, 57}, {309, 0}, {-5, 0}, {400, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.index, NewInputBackend::KeyIndexOf(c.code));
    }
    int translated = 0;
    for (int32_t code = 0; code < kKeyTranslationCount; ++code)
        translated += NewInputBackend::KeyIndexOf(code) != 0;
    EXPECT_EQ(77, translated);
}

TEST_F(BackendFixture, APausePressSendsAPressAndAReleaseAndDisconnectsAreReported)
{
    auto controller = std::make_shared<GCController>();
    controller->vendorName = "Pad Maker";
    controller->extendedGamepad = std::make_shared<GCExtendedGamepad>();
    IOSHost::ConnectGameController(controller);
    Start();
    const int32_t id = backend->ControllerDeviceId(controller.get());
    ASSERT_NE(0, id);
    EXPECT_EQ(R"({"capabilities": {"controllerType": 1}, "interface": "iOS", "manufacturer": "", "product": "Pad Maker", "serial": "", "type": "iOSGameController", "version": ""})",
        Decoded({queue.Descriptor(id)}).back());

    IOSHost::PressGameControllerPause(*controller);
    IOSHost::SetGameControllerPad(*controller, controller->extendedGamepad->leftThumbstick, 0.5f, -1.0f);
    IOSHost::SetGameControllerButton(*controller, controller->extendedGamepad->buttonA, 1.0f);
    const std::vector<std::string> decoded = Decoded();
    ASSERT_EQ(4u, decoded.size());
    EXPECT_NE(std::string::npos, decoded[0].find("IGC  buttons=16384 ")) << decoded[0];
    EXPECT_NE(std::string::npos, decoded[0].find(" v14=1.0 "));
    EXPECT_NE(std::string::npos, decoded[1].find("IGC  buttons=0 "));
    EXPECT_NE(std::string::npos, decoded[2].find("lx=0.5 ly=-1.0 ")) << "sticks are not negated";
    EXPECT_NE(std::string::npos, decoded[3].find("buttons=4096 ")) << "A is button 12";

    queue.events.clear();
    IOSHost::DisconnectGameController(controller);
    EXPECT_EQ((std::vector<std::string>{"DREM size=20 device=" + std::to_string(id) + " time=5.0"}), Decoded());
    EXPECT_EQ(0, backend->ControllerDeviceId(controller.get()));
    IOSHost::ConnectGameController(controller);
    const int32_t again = backend->ControllerDeviceId(controller.get());
    EXPECT_NE(0, again);
    EXPECT_NE(id, again) << "a reconnect registers a new device";
}

TEST_F(BackendFixture, WithoutTheFrameworkThereAreNoControllers)
{
    IOSHost::SetGameControllerFrameworkPresent(false);
    auto controller = std::make_shared<GCController>();
    IOSHost::ConnectGameController(controller);
    Start();
    EXPECT_EQ(0, backend->ControllerDeviceId(controller.get()));
    IOSHost::SetGameControllerFrameworkPresent(true);
}

TEST_F(BackendFixture, SensorCommandsAndSamples)
{
    Start();
    auto* accelerometer = backend->Accelerometer();
    ASSERT_NE(nullptr, accelerometer);
    const int32_t id = accelerometer->deviceId();
    float frequency = 50.0f;
    EXPECT_EQ(1, queue.SendDeviceCommand(id, kDeviceCommandSetSamplingFrequency, &frequency, 4));
    uint8_t enabled[4] = {9, 9, 9, 9};
    EXPECT_EQ(-1, queue.SendDeviceCommand(id, kDeviceCommandQueryEnabled, enabled, 4));
    EXPECT_EQ(-1, queue.SendDeviceCommand(id, MakeFourCC('X', 'X', 'X', 'X'), enabled, 1));
    frequency = 0.0f;
    EXPECT_EQ(-1, queue.SendDeviceCommand(id, kDeviceCommandSetSamplingFrequency, &frequency, 4)) << "no interval for 0 Hz";
    EXPECT_EQ(1, queue.SendDeviceCommand(id, kDeviceCommandQueryEnabled, enabled, 1));
    EXPECT_EQ(0, enabled[0]);

    CMAccelerometerData sample;
    sample.acceleration = CMAcceleration{0.5, 0.25, -1};
    sample.timestamp = clock.now - 0.5;
    IOSHost::InjectAccelerometerSample(sample);
    IOSHost::RunLoop::main().RunTurn();
    EXPECT_TRUE(queue.events.empty()) << "updates start only on ENBL";
    EXPECT_EQ(1, queue.SendDeviceCommand(id, kDeviceCommandEnable, nullptr, 0));
    EXPECT_EQ(1, queue.SendDeviceCommand(id, kDeviceCommandQueryEnabled, enabled, 1));
    EXPECT_EQ(1, enabled[0]);

    auto* motion = backend->Motion();
    ASSERT_NE(nullptr, motion);
    EXPECT_EQ(1, queue.SendDeviceCommand(motion->attitudeId(), kDeviceCommandEnable, nullptr, 0));
    IOSHost::InjectAccelerometerSample(sample);
    CMDeviceMotion deviceMotion;
    deviceMotion.gravity = CMAcceleration{0, 0, -1};
    deviceMotion.userAcceleration = CMAcceleration{0.125, 0, 0};
    deviceMotion.attitude.quaternion = CMQuaternion{0, 0, 0, 1};
    deviceMotion.timestamp = clock.now;
    IOSHost::InjectDeviceMotionSample(deviceMotion);
    IOSHost::RunLoop::main().RunTurn();
    const std::vector<std::string> expected = {
        "STAT size=36 device=" + std::to_string(id) + " time=4.5 ACCL x=0.5 y=0.25 z=-1.0",
        "STAT size=36 device=" + std::to_string(motion->linearAccelerationId()) + " time=5.0 LACC x=0.125 y=0.0 z=0.0",
        "STAT size=40 device=" + std::to_string(motion->attitudeId()) + " time=5.0 ATTD x=0.0 y=0.0 z=0.0 w=1.0",
        "STAT size=36 device=" + std::to_string(motion->gravityId()) + " time=5.0 GRV  x=0.0 y=0.0 z=-1.0"};
    EXPECT_EQ(expected, Decoded());

    queue.events.clear();
    backend->Shutdown();
    EXPECT_EQ(nullptr, backend->Accelerometer());
    EXPECT_EQ(5u, queue.events.size()) << "each sensor device reports its removal";
}

TEST_F(BackendFixture, TheTouchModuleMakesTheBackendWhenTheSettingAsks)
{
    KelvoTesting::ScopedManager<PlayerSettings> settings(kManagerPlayerSettings);
    settings->enableNativePlatformBackendsForNewInputSystem = true;
    InitializeInput();
    ASSERT_NE(nullptr, GetNewInputBackend());
    auto finger = Finger(0, 0);
    HandleTouchEvent({finger}, {finger});
    EXPECT_EQ(1u, queue.events.size()) << "the backend sees touches first";
    ShutdownInput();
    EXPECT_EQ(nullptr, GetNewInputBackend());
    EXPECT_EQ(1, queue.shutdowns);
}
