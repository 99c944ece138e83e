#pragma once
// The platform backend of the event-based input system, made by the touch module when the
// player setting enableNativePlatformBackendsForNewInputSystem is on. It registers one device
// per source with the native input event queue (Runtime/Input/NativeInputQueue.h) and reports
// every change as a state event; it runs beside the legacy input path, which hands it touches
// and keys first.
//
// State events after the 20-byte header and the 4-byte format (all little-endian, packed):
// | format | size | state from offset 24 |
// | 'TOUC' | 60 | touch id int32; position x, y (screen pixels, origin bottom left); delta x, y (0); pressure; radius x, y; phase uint8 (1 began, 2 moved, 3 ended, 4 cancelled); 2 bytes 0; flags uint8 (bit 0 indirect) |
// | 'PEN ' | 60 | position x, y; 2 floats 0; tilt x, y; pressure; 1 float 0; buttons uint32 (bit 0 tip down) |
// | 'KEYS' | 40 | 16 bytes: bit k of byte k / 8 for key index k |
// | 'IGC ' | 108 | buttons uint32; 16 button values; left stick x, y; right stick x, y |
// | 'ACCL' 'GYRO' 'GRV ' 'LACC' | 36 | x, y, z |
// | 'ATTD' | 40 | quaternion x, y, z, w |
// A text event ('TEXT', 24 bytes) carries one UTF-16 unit as uint32.
//
// Touch ids start at 1, are never 0 and never reused until the counter wraps (after
// 2147483647 the next is 1). Main thread only; sensor and controller callbacks arrive on the
// main operation queue.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/Input/NativeInputQueue.h"

class CMMotionManager;
class GCController;
class GCControllerClass;
class GCControllerElement;
class UITouch;

constexpr uint32_t kStateFormatTouch = MakeFourCC('T', 'O', 'U', 'C');
constexpr uint32_t kStateFormatPen = MakeFourCC('P', 'E', 'N', ' ');
constexpr uint32_t kStateFormatKeyboard = MakeFourCC('K', 'E', 'Y', 'S');
constexpr uint32_t kStateFormatGameController = MakeFourCC('I', 'G', 'C', ' ');
constexpr uint32_t kStateFormatAccelerometer = MakeFourCC('A', 'C', 'C', 'L');
constexpr uint32_t kStateFormatGyroscope = MakeFourCC('G', 'Y', 'R', 'O');
constexpr uint32_t kStateFormatGravity = MakeFourCC('G', 'R', 'V', ' ');
constexpr uint32_t kStateFormatAttitude = MakeFourCC('A', 'T', 'T', 'D');
constexpr uint32_t kStateFormatLinearAcceleration = MakeFourCC('L', 'A', 'C', 'C');

// Device commands of the sensors.
constexpr uint32_t kDeviceCommandEnable = MakeFourCC('E', 'N', 'B', 'L');
constexpr uint32_t kDeviceCommandDisable = MakeFourCC('D', 'S', 'B', 'L');
constexpr uint32_t kDeviceCommandQueryEnabled = MakeFourCC('Q', 'E', 'N', 'B');
constexpr uint32_t kDeviceCommandSetSamplingFrequency = MakeFourCC('S', 'M', 'P', 'L');

// Game-controller button indices of the 'IGC ' state.
enum GameControllerButton : int32_t
{
    kPadButtonDpadUp = 0,
    kPadButtonDpadDown = 1,
    kPadButtonDpadLeft = 2,
    kPadButtonDpadRight = 3,
    kPadButtonLeftShoulder = 6,
    kPadButtonRightShoulder = 7,
    kPadButtonLeftTrigger = 8,
    kPadButtonRightTrigger = 9,
    kPadButtonX = 10,
    kPadButtonY = 11,
    kPadButtonA = 12,
    kPadButtonB = 13,
    kPadButtonPause = 14,
};

constexpr int32_t kKeyTranslationCount = 311;

#pragma pack(push, 1)
struct InputStateEventHeader
{
    InputEventHeader header;
    uint32_t stateFormat = 0;
};

struct TouchStateEvent
{
    InputStateEventHeader base;
    int32_t touchId = 0;
    float position[2] = {0, 0};
    float delta[2] = {0, 0};
    float pressure = 0;
    float radius[2] = {0, 0};
    uint8_t phase = 0;
    uint8_t padding[2] = {0, 0};
    uint8_t flags = 0;
};

struct PenStateEvent
{
    InputStateEventHeader base;
    float position[2] = {0, 0};
    float unused0[2] = {0, 0};
    float tilt[2] = {0, 0};
    float pressure = 0;
    float unused1 = 0;
    uint32_t buttons = 0;
};

struct KeyboardStateEvent
{
    InputStateEventHeader base;
    uint8_t keys[16] = {};
};

struct GameControllerStateEvent
{
    InputStateEventHeader base;
    uint32_t buttons = 0;
    float buttonValues[16] = {};
    float axes[4] = {};
};

struct Vector3StateEvent
{
    InputStateEventHeader base;
    float value[3] = {0, 0, 0};
};

struct QuaternionStateEvent
{
    InputStateEventHeader base;
    float value[4] = {0, 0, 0, 1};
};

struct TextEvent
{
    InputEventHeader header;
    uint32_t character = 0;
};
#pragma pack(pop)
static_assert(sizeof(TouchStateEvent) == 60 && sizeof(PenStateEvent) == 60 && sizeof(KeyboardStateEvent) == 40);
static_assert(sizeof(GameControllerStateEvent) == 108 && sizeof(Vector3StateEvent) == 36 && sizeof(QuaternionStateEvent) == 40);
static_assert(sizeof(TextEvent) == 24);

namespace iphone
{
namespace NewInput
{
// A sensor's devices answer the four sensor commands: 'ENBL' starts its updates (to the main
// operation queue), 'DSBL' stops them, 'QENB' (1-byte buffer) tells whether they run, 'SMPL'
// (4-byte float buffer, Hz above 0) sets the interval to 1 / f. Anything else: -1. Making
// one registers its device(s) with itself as callbacks; destroying it stops its updates and
// reports its devices removed.
class SensorDevice : public InputDeviceCallbacks
{
public:
    int64_t DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize) override;
    ~SensorDevice() override;

protected:
    // Registers one device per descriptor type, in order.
    SensorDevice(CMMotionManager& manager, std::initializer_list<const char*> types);
    int32_t DeviceId(size_t index) const { return index < m_DeviceIds.size() ? m_DeviceIds[index] : 0; }
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual void SetInterval(double seconds) = 0;
    // The input time of a sample taken at `timestamp` (system uptime).
    static double SampleTime(double timestamp);

    CMMotionManager& m_Manager; // the backend's; outlives its devices

private:
    std::vector<int32_t> m_DeviceIds;
};

class AccelerometerDevice final : public SensorDevice
{
public:
    explicit AccelerometerDevice(CMMotionManager& manager) : SensorDevice(manager, {"Accelerometer"}) {}
    ~AccelerometerDevice() override { Stop(); }
    int32_t deviceId() const { return DeviceId(0); }

protected:
    void Start() override;
    void Stop() override;
    bool IsActive() const override;
    void SetInterval(double seconds) override;
};

class GyroscopeDevice final : public SensorDevice
{
public:
    explicit GyroscopeDevice(CMMotionManager& manager) : SensorDevice(manager, {"Gyroscope"}) {}
    ~GyroscopeDevice() override { Stop(); }
    int32_t deviceId() const { return DeviceId(0); }

protected:
    void Start() override;
    void Stop() override;
    bool IsActive() const override;
    void SetInterval(double seconds) override;
};

// One object for the gravity, attitude and linear-acceleration devices: a command to any of
// them controls the device-motion updates of all three.
class MotionDevice final : public SensorDevice
{
public:
    explicit MotionDevice(CMMotionManager& manager) : SensorDevice(manager, {"Gravity", "Attitude", "LinearAcceleration"}) {}
    ~MotionDevice() override { Stop(); }
    int32_t gravityId() const { return DeviceId(0); }
    int32_t attitudeId() const { return DeviceId(1); }
    int32_t linearAccelerationId() const { return DeviceId(2); }

protected:
    void Start() override;
    void Stop() override;
    bool IsActive() const override;
    void SetInterval(double seconds) override;
};
}
}

class NewInputBackend
{
public:
    NewInputBackend();
    ~NewInputBackend();
    NewInputBackend(const NewInputBackend&) = delete;
    NewInputBackend& operator=(const NewInputBackend&) = delete;

    // Starts the native queue, then controllers, sensors, the keyboard, the touchscreen and
    // (with stylus support) the pen. Always true.
    bool Initialize();
    // Destroys the sensor devices, stops observing controllers and stops the native queue
    // (once; destruction does it when nobody did).
    void Shutdown();

    // Every touch of the event's changed set; logs "Unknown touch event: %d", "Touch was already
    // allocated", "Touch was already deallocated" and "Unknown stylus event: %d" as errors and
    // skips that touch.
    void HandleTouches(const UITouchList& touches, const UITouchList& allTouches);
    // The key's bit in the keyboard state (codes 0..310; others are ignored), then the state.
    void ReportKey(int32_t code, bool down);
    // One text event per UTF-16 unit of the command's input.
    void ReportKeyCommandText(std::u16string_view input);
    // Registers new controllers, reports vanished ones removed.
    void SyncControllers();

    // ---- answers (tests)
    int32_t TouchscreenId() const { return m_TouchscreenId; }
    int32_t PenId() const { return m_PenId; }
    int32_t KeyboardId() const { return m_KeyboardId; }
    // The device id of the controller, 0 when it is not registered.
    int32_t ControllerDeviceId(const GCController* controller) const;
    iphone::NewInput::AccelerometerDevice* Accelerometer() const { return m_Accelerometer.get(); }
    iphone::NewInput::GyroscopeDevice* Gyroscope() const { return m_Gyroscope.get(); }
    iphone::NewInput::MotionDevice* Motion() const { return m_Motion.get(); }
    // The key index of an engine key code, 0 where none.
    static uint8_t KeyIndexOf(int32_t code);
    void SetNextTouchIdForTests(int32_t id) { m_NextTouchId = id; }

private:
    enum class ElementKind : uint8_t
    {
        kButton,
        kDpad,
        kStick,
    };
    struct ElementSlot
    {
        const GCControllerElement* element;
        ElementKind kind;
        int32_t index; // button index, or the stick's first axis
    };
    struct Controller
    {
        std::shared_ptr<GCController> controller;
        GameControllerStateEvent state;
        std::vector<ElementSlot> elements;
        bool seen = false;
    };
    struct TouchIdEntry
    {
        std::shared_ptr<UITouch> touch;
        int32_t id;
    };

    void InitializeControllers();
    void InitializeSensors();
    void InitializeKeyboard();
    void RegisterTouchscreenAndPen();
    void HandlePenTouch(const UITouch& touch);
    // The touch's id for the phase, or false when the touch is skipped.
    bool TouchIdForPhase(const std::shared_ptr<UITouch>& touch, int32_t phase, int32_t& id, uint8_t& eventPhase);
    int32_t AllocateTouchId(const std::shared_ptr<UITouch>& touch);
    void RegisterController(const std::shared_ptr<GCController>& controller);
    void InstallControllerHandlers(int32_t deviceId, Controller& entry);
    void RemoveControllerHandlers(Controller& entry);
    void OnControllerValueChanged(int32_t deviceId, const GCControllerElement& element);
    void OnControllerPause(int32_t deviceId);
    Controller* FindController(int32_t deviceId);

    bool m_Initialized = false;
    int32_t m_NextTouchId = 0;
    std::vector<TouchIdEntry> m_TouchIds;
    int32_t m_TouchscreenId = 0;
    int32_t m_PenId = 0;
    PenStateEvent m_PenState;
    int32_t m_KeyboardId = 0;
    KeyboardStateEvent m_KeyboardState;
    std::vector<std::pair<int32_t, Controller>> m_Controllers; // by device id
    GCControllerClass* m_ControllerClass = nullptr; // the framework's class; null without it
    int64_t m_ConnectObserver = 0, m_DisconnectObserver = 0; // 0: not observing
    std::unique_ptr<CMMotionManager> m_MotionManager;
    std::unique_ptr<iphone::NewInput::AccelerometerDevice> m_Accelerometer;
    std::unique_ptr<iphone::NewInput::GyroscopeDevice> m_Gyroscope;
    std::unique_ptr<iphone::NewInput::MotionDevice> m_Motion;
};

// The touch module's backend, or null while there is none.
NewInputBackend* GetNewInputBackend();
