#include "PlatformDependent/dOvivuZivove/NewInputBackend.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Platform/iOS/CoreMotion/CMMotionManager.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/GameController/GCController.h"
#include "Platform/iOS/UIKit/UITouch.h"
#include "PlatformDependent/dOvivuZivove/GameControllerClass.h"
#include "Runtime/Logging/LogAssert.h"

namespace NewInputBackendDetail
{
constexpr uint8_t kEventPhaseBegan = 1, kEventPhaseMoved = 2, kEventPhaseEnded = 3, kEventPhaseCancelled = 4;
constexpr uint8_t kTouchFlagIndirect = 1;
constexpr uint32_t kPenTipDown = 1;
constexpr int32_t kMaxKeyCode = kKeyTranslationCount - 1;
constexpr size_t kKeyStateBytes = 16;

// Engine key code -> key index of the keyboard state; 0 where none.
struct KeyTranslation
{
    uint8_t index[kKeyTranslationCount] = {};
    constexpr KeyTranslation()
    {
        const int32_t singles[][2] = {{8, 65}, {9, 3}, {13, 2}, {27, 60}, {32, 1}, {39, 5}, {44, 8}, {45, 13}, {47, 9},
            {48, 50}, {59, 6}, {61, 14}, {91, 12}, {92, 10}, {93, 11}, {96, 4}, {266, 82}, {267, 78}, {268, 79}, {269, 81},
            {270, 80}, {271, 77}, {272, 83}, {273, 63}, {274, 64}, {275, 62}, {276, 61}, {301, 72}, {304, 51}, {306, 55},
            {308, 53}, {310, 57}};
        for (const auto& pair : singles)
            index[pair[0]] = static_cast<uint8_t>(pair[1]);
        for (int32_t code = 49; code <= 57; ++code)
            index[code] = static_cast<uint8_t>(41 + code - 49);
        for (int32_t code = 97; code <= 122; ++code)
            index[code] = static_cast<uint8_t>(15 + code - 97);
        for (int32_t code = 256; code <= 265; ++code)
            index[code] = static_cast<uint8_t>(84 + code - 256);
    }
};
constexpr KeyTranslation kKeyTranslation;

template<class Event>
void PrepareState(Event& event, uint32_t format, int32_t deviceId)
{
    event.base.header.type = kInputEventState;
    event.base.header.sizeInBytes = static_cast<uint16_t>(sizeof(Event));
    event.base.header.deviceId = static_cast<uint16_t>(deviceId);
    event.base.stateFormat = format;
}

template<class Event>
void Send(Event& event, double time)
{
    event.base.header.time = time;
    QueueInputEvent(&event, sizeof(Event));
}

void SendVector3(uint32_t format, int32_t deviceId, double time, double x, double y, double z)
{
    Vector3StateEvent event;
    PrepareState(event, format, deviceId);
    event.value[0] = static_cast<float>(x);
    event.value[1] = static_cast<float>(y);
    event.value[2] = static_cast<float>(z);
    Send(event, time);
}

int32_t RegisterSensor(const char* type, InputDeviceCallbacks* callbacks)
{
    InputDeviceDescriptor descriptor;
    descriptor.interfaceName = "iOS";
    descriptor.type = type;
    return ReportNewInputDevice(descriptor, callbacks);
}

std::string ControllerCapabilities(bool extended)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("controllerType");
    writer.Int(extended ? 1 : 0);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void SetButton(GameControllerStateEvent& state, int32_t index, bool pressed, float value)
{
    if (pressed)
        state.buttons |= 1u << index;
    else
        state.buttons &= ~(1u << index);
    state.buttonValues[index] = value;
}
}

// ---- sensors

int64_t iphone::NewInput::SensorDevice::DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize)
{
    switch (code)
    {
        case kDeviceCommandEnable: Start(); return 1;
        case kDeviceCommandDisable: Stop(); return 1;
        case kDeviceCommandQueryEnabled:
            if (buffer == nullptr || bufferSize != 1)
                return -1;
            *static_cast<uint8_t*>(buffer) = IsActive() ? 1 : 0;
            return 1;
        case kDeviceCommandSetSamplingFrequency:
        {
            if (buffer == nullptr || bufferSize != 4)
                return -1;
            float frequency = 0;
            std::memcpy(&frequency, buffer, sizeof(frequency));
            // A rate of 0, below or not a number has no interval.
            if (!(frequency > 0.0f) || !std::isfinite(frequency))
                return -1;
            SetInterval(1.0 / static_cast<double>(frequency));
            return 1;
        }
        default: return -1;
    }
}

iphone::NewInput::SensorDevice::SensorDevice(CMMotionManager& manager, std::initializer_list<const char*> types) : m_Manager(manager)
{
    for (const char* type : types)
        m_DeviceIds.push_back(NewInputBackendDetail::RegisterSensor(type, this));
}

iphone::NewInput::SensorDevice::~SensorDevice()
{
    for (int32_t id : m_DeviceIds)
        ReportInputDeviceRemoved(id, -1.0);
}

double iphone::NewInput::SensorDevice::SampleTime(double timestamp)
{
    return GetCurrentInputTime() - (IOSHost::SystemUptime() - timestamp);
}

void iphone::NewInput::AccelerometerDevice::Start()
{
    m_Manager.startAccelerometerUpdatesToQueue(NSOperationQueue::mainQueue(), [id = deviceId()](const CMAccelerometerData* data, const void*) {
        if (data != nullptr)
            NewInputBackendDetail::SendVector3(kStateFormatAccelerometer, id, SampleTime(data->timestamp), data->acceleration.x,
                data->acceleration.y, data->acceleration.z);
    });
}

void iphone::NewInput::AccelerometerDevice::Stop()
{
    m_Manager.stopAccelerometerUpdates();
}

bool iphone::NewInput::AccelerometerDevice::IsActive() const
{
    return m_Manager.isAccelerometerActive();
}

void iphone::NewInput::AccelerometerDevice::SetInterval(double seconds)
{
    m_Manager.accelerometerUpdateInterval = seconds;
}

void iphone::NewInput::GyroscopeDevice::Start()
{
    m_Manager.startGyroUpdatesToQueue(NSOperationQueue::mainQueue(), [id = deviceId()](const CMGyroData* data, const void*) {
        if (data != nullptr)
            NewInputBackendDetail::SendVector3(kStateFormatGyroscope, id, SampleTime(data->timestamp), data->rotationRate.x,
                data->rotationRate.y, data->rotationRate.z);
    });
}

void iphone::NewInput::GyroscopeDevice::Stop()
{
    m_Manager.stopGyroUpdates();
}

bool iphone::NewInput::GyroscopeDevice::IsActive() const
{
    return m_Manager.isGyroActive();
}

void iphone::NewInput::GyroscopeDevice::SetInterval(double seconds)
{
    m_Manager.gyroUpdateInterval = seconds;
}

void iphone::NewInput::MotionDevice::Start()
{
    const int32_t gravity = gravityId(), attitude = attitudeId(), linear = linearAccelerationId();
    m_Manager.startDeviceMotionUpdatesToQueue(NSOperationQueue::mainQueue(), [=](const CMDeviceMotion* data, const void*) {
        if (data == nullptr)
            return;
        using namespace NewInputBackendDetail;
        const double time = SampleTime(data->timestamp);
        SendVector3(kStateFormatLinearAcceleration, linear, time, data->userAcceleration.x, data->userAcceleration.y,
            data->userAcceleration.z);
        QuaternionStateEvent event;
        PrepareState(event, kStateFormatAttitude, attitude);
        const CMQuaternion& q = data->attitude.quaternion;
        event.value[0] = static_cast<float>(q.x);
        event.value[1] = static_cast<float>(q.y);
        event.value[2] = static_cast<float>(q.z);
        event.value[3] = static_cast<float>(q.w);
        Send(event, time);
        SendVector3(kStateFormatGravity, gravity, time, data->gravity.x, data->gravity.y, data->gravity.z);
    });
}

void iphone::NewInput::MotionDevice::Stop()
{
    m_Manager.stopDeviceMotionUpdates();
}

bool iphone::NewInput::MotionDevice::IsActive() const
{
    return m_Manager.isDeviceMotionActive();
}

void iphone::NewInput::MotionDevice::SetInterval(double seconds)
{
    m_Manager.deviceMotionUpdateInterval = seconds;
}

// ---- the backend

NewInputBackend::NewInputBackend() = default;

NewInputBackend::~NewInputBackend()
{
    Shutdown();
    for (auto& [id, entry] : m_Controllers)
        RemoveControllerHandlers(entry);
}

bool NewInputBackend::Initialize()
{
    m_Initialized = true;
    NewInputInitialize();
    InitializeControllers();
    InitializeSensors();
    InitializeKeyboard();
    RegisterTouchscreenAndPen();
    return true;
}

void NewInputBackend::Shutdown()
{
    if (!m_Initialized)
        return;
    m_Initialized = false;
    m_Accelerometer.reset();
    m_Gyroscope.reset();
    m_Motion.reset();
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    for (int64_t* observer : {&m_ConnectObserver, &m_DisconnectObserver})
    {
        if (*observer != 0)
            center.removeObserver(*observer);
        *observer = 0;
    }
    NewInputShutdown();
}

void NewInputBackend::InitializeControllers()
{
    m_ControllerClass = LookUpGameControllerClass();
    if (m_ControllerClass == nullptr)
        return;
    SyncControllers();
    // Posted on the main thread once the list has changed.
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    auto sync = [this](const NSNotification&) { SyncControllers(); };
    m_ConnectObserver = center.addObserver(GCControllerDidConnectNotification, sync);
    m_DisconnectObserver = center.addObserver(GCControllerDidDisconnectNotification, sync);
}

void NewInputBackend::InitializeSensors()
{
    m_MotionManager = std::make_unique<CMMotionManager>();
    if (m_MotionManager->isAccelerometerAvailable())
        m_Accelerometer = std::make_unique<iphone::NewInput::AccelerometerDevice>(*m_MotionManager);
    if (m_MotionManager->isGyroAvailable())
        m_Gyroscope = std::make_unique<iphone::NewInput::GyroscopeDevice>(*m_MotionManager);
    if (m_MotionManager->isDeviceMotionAvailable())
        m_Motion = std::make_unique<iphone::NewInput::MotionDevice>(*m_MotionManager);
}

void NewInputBackend::InitializeKeyboard()
{
    m_KeyboardId = NewInputBackendDetail::RegisterSensor("Keyboard", nullptr);
    m_KeyboardState = KeyboardStateEvent();
    NewInputBackendDetail::PrepareState(m_KeyboardState, kStateFormatKeyboard, m_KeyboardId);
}

void NewInputBackend::RegisterTouchscreenAndPen()
{
    m_TouchscreenId = NewInputBackendDetail::RegisterSensor("Touchscreen", nullptr);
    m_NextTouchId = 0;
    // Without stylus support there is no pen device; a stylus touch still reports for id 0.
    if (IsStylusSupported())
        m_PenId = NewInputBackendDetail::RegisterSensor("Pen", nullptr);
    m_PenState = PenStateEvent();
    NewInputBackendDetail::PrepareState(m_PenState, kStateFormatPen, m_PenId);
}

uint8_t NewInputBackend::KeyIndexOf(int32_t code)
{
    return code >= 0 && code < kKeyTranslationCount ? NewInputBackendDetail::kKeyTranslation.index[code] : 0;
}

// ---- touches

int32_t NewInputBackend::AllocateTouchId(const std::shared_ptr<UITouch>& touch)
{
    // Ids start at 1 and are never 0; past the largest id the count starts again at 1.
    m_NextTouchId = m_NextTouchId == -1 || m_NextTouchId == std::numeric_limits<int32_t>::max() ? 1 : m_NextTouchId + 1;
    m_TouchIds.push_back(TouchIdEntry{touch, m_NextTouchId});
    return m_NextTouchId;
}

bool NewInputBackend::TouchIdForPhase(const std::shared_ptr<UITouch>& touch, int32_t phase, int32_t& id, uint8_t& eventPhase)
{
    using namespace NewInputBackendDetail;
    auto known = std::find_if(m_TouchIds.begin(), m_TouchIds.end(), [&touch](const TouchIdEntry& e) { return e.touch == touch; });
    switch (phase)
    {
        case UITouchPhaseBegan:
            if (known != m_TouchIds.end())
            {
                ErrorString("Touch was already allocated");
                return false;
            }
            id = AllocateTouchId(touch);
            eventPhase = kEventPhaseBegan;
            return true;
        case UITouchPhaseEnded:
        case UITouchPhaseCancelled:
            if (known == m_TouchIds.end())
            {
                ErrorString("Touch was already deallocated");
                return false;
            }
            id = known->id;
            m_TouchIds.erase(known);
            eventPhase = phase == UITouchPhaseEnded ? kEventPhaseEnded : kEventPhaseCancelled;
            return true;
        default:
            // A touch seen first while it moves begins now.
            if (known != m_TouchIds.end())
            {
                id = known->id;
                eventPhase = kEventPhaseMoved;
            }
            else
            {
                id = AllocateTouchId(touch);
                eventPhase = kEventPhaseBegan;
            }
            return true;
    }
}

void NewInputBackend::HandleTouches(const UITouchList& touches, const UITouchList&)
{
    using namespace NewInputBackendDetail;
    for (const std::shared_ptr<UITouch>& t : touches)
    {
        if (t == nullptr)
            continue;
        if (t->type == UITouchTypeStylus)
        {
            HandlePenTouch(*t);
            continue;
        }
        const int64_t phase = t->phase;
        if (phase < UITouchPhaseBegan || phase > UITouchPhaseCancelled)
        {
            ErrorStringMsg("Unknown touch event: %d", static_cast<int>(phase));
            continue;
        }
        int32_t id = 0;
        uint8_t eventPhase = 0;
        if (!TouchIdForPhase(t, static_cast<int32_t>(phase), id, eventPhase))
            continue;
        TouchStateEvent event;
        PrepareState(event, kStateFormatTouch, m_TouchscreenId);
        event.touchId = id;
        const UIView* measured = GetTouchMainView() != nullptr ? GetTouchMainView() : t->view;
        if (measured != nullptr)
        {
            const CGPoint location = t->locationInView(measured);
            ViewPointToScreen(location.x, location.y, *measured, event.position);
        }
        event.pressure = IsForceTouchAvailable() ? static_cast<float>(t->force) : 1.0f;
        event.radius[0] = event.radius[1] = static_cast<float>(t->majorRadius);
        event.phase = eventPhase;
        event.flags = t->type == UITouchTypeIndirect ? kTouchFlagIndirect : 0;
        Send(event, GetCurrentInputTime() - (IOSHost::SystemUptime() - t->timestamp));
    }
}

void NewInputBackend::HandlePenTouch(const UITouch& touch)
{
    using namespace NewInputBackendDetail;
    switch (touch.phase)
    {
        case UITouchPhaseBegan:
        case UITouchPhaseMoved:
        case UITouchPhaseStationary: m_PenState.buttons |= kPenTipDown; break;
        case UITouchPhaseEnded:
        case UITouchPhaseCancelled: m_PenState.buttons &= ~kPenTipDown; break;
        default: ErrorStringMsg("Unknown stylus event: %d", static_cast<int>(touch.phase)); break;
    }
    const UIView* measured = GetTouchMainView() != nullptr ? GetTouchMainView() : touch.view;
    if (measured != nullptr)
    {
        const CGPoint location = touch.locationInView(measured);
        ViewPointToScreen(location.x, location.y, *measured, m_PenState.position);
    }
    const double azimuth = touch.azimuthAngleInView(measured);
    m_PenState.tilt[0] = static_cast<float>(std::cos(touch.altitudeAngle) * std::cos(azimuth));
    m_PenState.tilt[1] = static_cast<float>(std::cos(touch.altitudeAngle) * std::sin(azimuth));
    // A pen that reports no force range has no pressure to give.
    m_PenState.pressure = touch.maximumPossibleForce > 0 ? static_cast<float>(touch.force / touch.maximumPossibleForce) : 0.0f;
    Send(m_PenState, GetCurrentInputTime() - (IOSHost::SystemUptime() - touch.timestamp));
}

// ---- keys

void NewInputBackend::ReportKey(int32_t code, bool down)
{
    // A code outside the table has no key to set; a negative one would read before it.
    if (code < 0 || code > NewInputBackendDetail::kMaxKeyCode)
        return;
    const uint8_t index = KeyIndexOf(code);
    const size_t byte = index / 8u;
    if (byte < NewInputBackendDetail::kKeyStateBytes)
    {
        const uint8_t bit = static_cast<uint8_t>(1u << (index % 8u));
        if (down)
            m_KeyboardState.keys[byte] |= bit;
        else
            m_KeyboardState.keys[byte] &= static_cast<uint8_t>(~bit);
    }
    NewInputBackendDetail::Send(m_KeyboardState, GetCurrentInputTime());
}

void NewInputBackend::ReportKeyCommandText(std::u16string_view input)
{
    for (char16_t unit : input)
    {
        TextEvent event;
        event.header.type = kInputEventText;
        event.header.sizeInBytes = sizeof(TextEvent);
        event.header.deviceId = static_cast<uint16_t>(m_KeyboardId);
        event.header.time = GetCurrentInputTime();
        event.character = unit;
        QueueInputEvent(&event, sizeof(event));
    }
}

// ---- controllers

int32_t NewInputBackend::ControllerDeviceId(const GCController* controller) const
{
    for (const auto& [id, entry] : m_Controllers)
    {
        if (entry.controller.get() == controller)
            return id;
    }
    return 0;
}

NewInputBackend::Controller* NewInputBackend::FindController(int32_t deviceId)
{
    for (auto& [id, entry] : m_Controllers)
    {
        if (id == deviceId)
            return &entry;
    }
    return nullptr;
}

void NewInputBackend::SyncControllers()
{
    if (m_ControllerClass == nullptr)
        return;
    for (auto& [id, entry] : m_Controllers)
        entry.seen = false;
    for (const std::shared_ptr<GCController>& controller : m_ControllerClass->controllers())
    {
        if (Controller* known = FindController(ControllerDeviceId(controller.get())))
            known->seen = true;
        else
            RegisterController(controller);
    }
    const double now = GetCurrentInputTime();
    for (auto it = m_Controllers.begin(); it != m_Controllers.end();)
    {
        if (it->second.seen)
        {
            ++it;
            continue;
        }
        ReportInputDeviceRemoved(it->first, now);
        RemoveControllerHandlers(it->second);
        it = m_Controllers.erase(it);
    }
}

void NewInputBackend::RegisterController(const std::shared_ptr<GCController>& controller)
{
    InputDeviceDescriptor descriptor;
    descriptor.interfaceName = "iOS";
    descriptor.type = "iOSGameController";
    descriptor.product = controller->vendorName.value_or("Unknown");
    descriptor.capabilities = NewInputBackendDetail::ControllerCapabilities(controller->extendedGamepad != nullptr);
    const int32_t id = ReportNewInputDevice(descriptor, nullptr);
    Controller entry;
    entry.controller = controller;
    NewInputBackendDetail::PrepareState(entry.state, kStateFormatGameController, id);
    entry.seen = true;
    m_Controllers.emplace_back(id, std::move(entry));
    InstallControllerHandlers(id, m_Controllers.back().second);
}

void NewInputBackend::InstallControllerHandlers(int32_t deviceId, Controller& entry)
{
    GCController& controller = *entry.controller;
    controller.controllerPausedHandler = [this, deviceId](GCController&) { OnControllerPause(deviceId); };
    auto onChange = [this, deviceId](auto&, GCControllerElement& element) { OnControllerValueChanged(deviceId, element); };
    if (GCExtendedGamepad* pad = controller.extendedGamepad.get())
    {
        entry.elements = {{&pad->buttonA, ElementKind::kButton, kPadButtonA}, {&pad->buttonX, ElementKind::kButton, kPadButtonX},
            {&pad->buttonB, ElementKind::kButton, kPadButtonB}, {&pad->buttonY, ElementKind::kButton, kPadButtonY},
            {&pad->leftShoulder, ElementKind::kButton, kPadButtonLeftShoulder},
            {&pad->rightShoulder, ElementKind::kButton, kPadButtonRightShoulder},
            {&pad->leftTrigger, ElementKind::kButton, kPadButtonLeftTrigger},
            {&pad->rightTrigger, ElementKind::kButton, kPadButtonRightTrigger}, {&pad->leftThumbstick, ElementKind::kStick, 0},
            {&pad->rightThumbstick, ElementKind::kStick, 2}, {&pad->dpad, ElementKind::kDpad, 0}};
        pad->valueChangedHandler = onChange;
    }
    else if (GCGamepad* basic = controller.gamepad.get())
    {
        entry.elements = {{&basic->buttonA, ElementKind::kButton, kPadButtonA}, {&basic->buttonX, ElementKind::kButton, kPadButtonX},
            {&basic->buttonB, ElementKind::kButton, kPadButtonB}, {&basic->buttonY, ElementKind::kButton, kPadButtonY},
            {&basic->leftShoulder, ElementKind::kButton, kPadButtonLeftShoulder},
            {&basic->rightShoulder, ElementKind::kButton, kPadButtonRightShoulder}, {&basic->dpad, ElementKind::kDpad, 0}};
        basic->valueChangedHandler = onChange;
    }
}

void NewInputBackend::RemoveControllerHandlers(Controller& entry)
{
    // The controller may outlive the backend: its handlers must not call back into it.
    GCController& controller = *entry.controller;
    controller.controllerPausedHandler = nullptr;
    if (controller.extendedGamepad != nullptr)
        controller.extendedGamepad->valueChangedHandler = nullptr;
    if (controller.gamepad != nullptr)
        controller.gamepad->valueChangedHandler = nullptr;
}

void NewInputBackend::OnControllerValueChanged(int32_t deviceId, const GCControllerElement& element)
{
    using NewInputBackendDetail::SetButton;
    Controller* entry = FindController(deviceId);
    if (entry == nullptr)
        return;
    auto slot = std::find_if(entry->elements.begin(), entry->elements.end(), [&element](const ElementSlot& s) { return s.element == &element; });
    if (slot == entry->elements.end())
        return;
    GameControllerStateEvent& state = entry->state;
    switch (slot->kind)
    {
        case ElementKind::kButton:
        {
            const auto& button = static_cast<const GCControllerButtonInput&>(element);
            SetButton(state, slot->index, button.pressed, button.value);
            break;
        }
        case ElementKind::kDpad:
        {
            const auto& pad = static_cast<const GCControllerDirectionPad&>(element);
            SetButton(state, kPadButtonDpadUp, pad.up.pressed, pad.up.value);
            SetButton(state, kPadButtonDpadDown, pad.down.pressed, pad.down.value);
            SetButton(state, kPadButtonDpadLeft, pad.left.pressed, pad.left.value);
            SetButton(state, kPadButtonDpadRight, pad.right.pressed, pad.right.value);
            break;
        }
        case ElementKind::kStick:
        {
            const auto& stick = static_cast<const GCControllerDirectionPad&>(element);
            state.axes[slot->index] = stick.xAxis.value;
            state.axes[slot->index + 1] = stick.yAxis.value;
            break;
        }
    }
    NewInputBackendDetail::Send(state, GetCurrentInputTime());
}

void NewInputBackend::OnControllerPause(int32_t deviceId)
{
    Controller* entry = FindController(deviceId);
    if (entry == nullptr)
        return;
    // The platform reports no release of pause: a press and a release at one moment.
    const double now = GetCurrentInputTime();
    NewInputBackendDetail::SetButton(entry->state, kPadButtonPause, true, 1.0f);
    NewInputBackendDetail::Send(entry->state, now);
    NewInputBackendDetail::SetButton(entry->state, kPadButtonPause, false, 0.0f);
    NewInputBackendDetail::Send(entry->state, now);
}
