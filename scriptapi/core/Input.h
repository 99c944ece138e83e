#pragma once
// KelvoEngine.Input and its neighbours: the engine's per-frame input state for scripts (keys,
// virtual buttons and axes, mouse, touches, input-method composition, device orientation and
// the gyroscope), KelvoEngine.Cursor (the lock state), KelvoEngine.Handheld (vibration) and
// KelvoEngine.TouchScreenKeyboard (the on-screen keyboard). Almost every member is one
// internal call; the script side keeps the cached gyroscope, the keyboard's native lifetime
// and the keyboard's selection checks. Main thread only.
//
// Touch is copied whole across its internal call, in the engine's 68-byte layout:
//   | offset | size | meaning                                    |
//   | 0      | 4    | finger id (slot 0..127)                    |
//   | 4      | 8    | position (screen pixels)                   |
//   | 12     | 8    | raw position (before conversion)           |
//   | 20     | 8    | delta position                             |
//   | 28     | 4    | delta time                                 |
//   | 32     | 4    | tap count                                  |
//   | 36     | 4    | phase                                      |
//   | 40     | 4    | type                                       |
//   | 44     | 24   | pressure, maximum pressure, radius, radius variance, altitude, azimuth |

#include <cstdint>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
// The engine owns the numbering; codes run from 1 to 669, mouse buttons 0..6 are 323..329.
enum class KeyCode : int32_t
{
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha1 = 49,
    A = 97,
    Z = 122,
    Delete = 127,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    LeftShift = 304,
    Mouse0 = 323,
    Mouse1 = 324,
    Mouse2 = 325,
    Mouse3 = 326,
    Mouse4 = 327,
    Mouse5 = 328,
    Mouse6 = 329,
    JoystickButton0 = 330,
    Joystick8Button19 = 669,
};

enum class TouchPhase : int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

enum class TouchType : int32_t
{
    Direct = 0,
    Indirect = 1,
    Stylus = 2,
};

enum class IMECompositionMode : int32_t
{
    Auto = 0,
    On = 1,
    Off = 2,
};

// The platform's physical orientation numbers.
enum class DeviceOrientation : int32_t
{
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

enum class CursorLockMode : int32_t
{
    None = 0,
    Locked = 1,
    Confined = 2,
};

enum class TouchScreenKeyboardType : int32_t
{
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    NetworkAccount = 8,
    Social = 9,
    Search = 10,
};

// The shell's keyboard status numbers.
enum class TouchScreenKeyboardStatus : int32_t
{
    Visible = 0,
    Done = 1,
    Canceled = 2,
    LostFocus = 3,
};

struct Touch
{
    KELVO_STRUCT(Touch)

    int32_t m_FingerId = 0;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta = 0.0f;
    int32_t m_TapCount = 0;
    TouchPhase m_Phase = TouchPhase::Began;
    TouchType m_Type = TouchType::Direct;
    float m_Pressure = 0.0f;
    float m_maximumPossiblePressure = 0.0f;
    float m_Radius = 0.0f;
    float m_RadiusVariance = 0.0f;
    float m_AltitudeAngle = 0.0f;
    float m_AzimuthAngle = 0.0f;

    int32_t get_fingerId() const { return m_FingerId; }
    Vector2 get_position() const { return m_Position; }
    Vector2 get_rawPosition() const { return m_RawPosition; }
    Vector2 get_deltaPosition() const { return m_PositionDelta; }
    float get_deltaTime() const { return m_TimeDelta; }
    int32_t get_tapCount() const { return m_TapCount; }
    TouchPhase get_phase() const { return m_Phase; }
    TouchType get_type() const { return m_Type; }
};
static_assert(sizeof(Touch) == 68, "touches cross as the engine's 68-byte record");

// The one gyroscope of the device, by the index the engine gave.
class Gyroscope : public System::Object
{
    KELVO_CLASS(Gyroscope, System::Object)
public:
    static managed::Ref<Gyroscope> Create(int32_t index);
    int32_t m_GyroIndex = 0;
};

class Input : public System::Object
{
    KELVO_CLASS(Input, System::Object)
public:
    // ---- keys: ArgumentException "Invalid KeyCode enum." from the engine outside 0..669
    // (0 answers false).
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetKeyDown(KeyCode key);

    // ---- virtual axes and buttons: an unknown name answers 0 or false.
    static float GetAxisRaw(const managed::Ref<System::String>& axisName);
    static bool GetButtonDown(const managed::Ref<System::String>& buttonName);
    static bool GetButtonUp(const managed::Ref<System::String>& buttonName);

    // ---- mouse: ArgumentException "Invalid mouse button index." outside 0..6.
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    // False on this player.
    static bool get_mousePresent();

    // Clears the axes and the key state.
    static void ResetInputAxes();

    // ---- touches: ArgumentException "Index out of bounds." outside 0..touchCount - 1.
    static Touch GetTouch(int32_t index);
    static int32_t get_touchCount();
    // True on this player.
    static bool get_touchSupported();

    // ---- composition
    static IMECompositionMode get_imeCompositionMode();
    static void set_imeCompositionMode(IMECompositionMode value);
    static managed::Ref<System::String> get_compositionString();
    static Vector2 get_compositionCursorPos();
    static void set_compositionCursorPos(const Vector2& value);

    // ---- device
    static DeviceOrientation get_deviceOrientation();
    // Made once on first use from the engine's index and kept for the process.
    static managed::Ref<Gyroscope> get_gyro();
};

class Cursor : public System::Object
{
    KELVO_CLASS(Cursor, System::Object)
public:
    static CursorLockMode get_lockState();
};

class Handheld : public System::Object
{
    KELVO_CLASS(Handheld, System::Object)
public:
    // The platform plays its vibration sound.
    static void Vibrate();
};

// A (start, length) pair; crosses packed in 64 bits, start in the low half.
struct RangeInt
{
    KELVO_STRUCT(RangeInt)

    int32_t start = 0;
    int32_t length = 0;

    constexpr RangeInt() = default;
    constexpr RangeInt(int32_t inStart, int32_t inLength) : start(inStart), length(inLength) {}
    int32_t get_end() const { return start + length; }
};

// Passed by address to the keyboard's native constructor.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    KELVO_STRUCT(TouchScreenKeyboard_InternalConstructorHelperArguments)

    uint32_t keyboardType = 0;
    uint32_t autocorrection = 0;
    uint32_t multiline = 0;
    uint32_t secure = 0;
    uint32_t alert = 0;
    int32_t characterLimit = 0;
};

// One keyboard request. The native record lives from the constructor to Destroy (or the
// finaliser); after that every instance member raises ArgumentNullException "_kelvo_self".
// There is one on-screen keyboard: the static members act on it directly.
class TouchScreenKeyboard : public System::Object
{
    KELVO_CLASS(TouchScreenKeyboard, System::Object)
public:
    // `new TouchScreenKeyboard(...)`: asks the shell to open the keyboard. A negative
    // keyboard type fails the unsigned conversion (OverflowException).
    static managed::Ref<TouchScreenKeyboard> Create(const managed::Ref<System::String>& text, TouchScreenKeyboardType keyboardType,
        bool autocorrection, bool multiline, bool secure, bool alert, const managed::Ref<System::String>& textPlaceholder,
        int32_t characterLimit);
    static managed::Ref<TouchScreenKeyboard> Open(const managed::Ref<System::String>& text, TouchScreenKeyboardType keyboardType,
        bool autocorrection, bool multiline, bool secure, bool alert, const managed::Ref<System::String>& textPlaceholder,
        int32_t characterLimit)
    {
        return Create(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, characterLimit);
    }

    // Releases the native record once; later calls do nothing. The finaliser need not run.
    void Destroy();
    // Destroy, then the base finaliser (also when Destroy raises).
    void Finalize() override;

    // Platforms 8, 11, 31 and 32 (18, 19 and 20 and all others: false).
    static bool get_isSupported();
    static void set_hideInput(bool value);

    managed::Ref<System::String> get_text();
    void set_text(const managed::Ref<System::String>& value);
    bool get_active();
    void set_active(bool value);
    TouchScreenKeyboardStatus get_status();
    void set_characterLimit(int32_t value);
    bool get_canGetSelection() const { return m_CanGetSelection; }
    bool get_canSetSelection() const { return m_CanSetSelection; }

    // The on-screen keyboard's selection.
    RangeInt get_selection();
    // ArgumentOutOfRangeException "selection" for a negative start or length, or start +
    // length past the current text; a null text raises the null-reference exception.
    void set_selection(const RangeInt& value);

    void* m_Ptr = nullptr; // the native keyboard record; null once destroyed
    bool m_CanGetSelection = false;
    bool m_CanSetSelection = false;
};
}

KELVO_ENUM(KelvoEngine::KeyCode);
KELVO_ENUM(KelvoEngine::TouchPhase);
KELVO_ENUM(KelvoEngine::TouchType);
KELVO_ENUM(KelvoEngine::IMECompositionMode);
KELVO_ENUM(KelvoEngine::DeviceOrientation);
KELVO_ENUM(KelvoEngine::CursorLockMode);
KELVO_ENUM(KelvoEngine::TouchScreenKeyboardType);
KELVO_ENUM(KelvoEngine::TouchScreenKeyboardStatus);
