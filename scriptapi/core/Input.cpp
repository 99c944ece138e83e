#include "scriptapi/core/Input.h"

#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Application.h"

namespace KelvoEngine
{
namespace InputFile
{
// The cached gyroscope; never replaced once made.
struct Statics
{
    managed::Ref<Gyroscope> gyro;
};
managed::Static<Statics> s_Input;
}

managed::Ref<Gyroscope> Gyroscope::Create(int32_t index)
{
    managed::Ref<Gyroscope> gyro = managed::New<Gyroscope>();
    gyro->m_GyroIndex = index;
    return gyro;
}

bool Input::GetKey(KeyCode key)
{
    return KELVO_ICALL(int32_t(KeyCode), "KelvoEngine.Input::GetKeyInt(KelvoEngine.KeyCode)")(key) != 0;
}

bool Input::GetKeyUp(KeyCode key)
{
    return KELVO_ICALL(int32_t(KeyCode), "KelvoEngine.Input::GetKeyUpInt(KelvoEngine.KeyCode)")(key) != 0;
}

bool Input::GetKeyDown(KeyCode key)
{
    return KELVO_ICALL(int32_t(KeyCode), "KelvoEngine.Input::GetKeyDownInt(KelvoEngine.KeyCode)")(key) != 0;
}

float Input::GetAxisRaw(const managed::Ref<System::String>& axisName)
{
    return KELVO_ICALL(float(System::String*), "KelvoEngine.Input::GetAxisRaw(System.String)")(axisName.Get());
}

bool Input::GetButtonDown(const managed::Ref<System::String>& buttonName)
{
    return KELVO_ICALL(int32_t(System::String*), "KelvoEngine.Input::GetButtonDown(System.String)")(buttonName.Get()) != 0;
}

bool Input::GetButtonUp(const managed::Ref<System::String>& buttonName)
{
    return KELVO_ICALL(int32_t(System::String*), "KelvoEngine.Input::GetButtonUp(System.String)")(buttonName.Get()) != 0;
}

bool Input::GetMouseButton(int32_t button)
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.Input::GetMouseButton(System.Int32)")(button) != 0;
}

bool Input::GetMouseButtonDown(int32_t button)
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.Input::GetMouseButtonDown(System.Int32)")(button) != 0;
}

bool Input::GetMouseButtonUp(int32_t button)
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.Input::GetMouseButtonUp(System.Int32)")(button) != 0;
}

Vector3 Input::get_mousePosition()
{
    Vector3 result;
    KELVO_ICALL(void(Vector3*), "KelvoEngine.Input::get_mousePosition_Injected(KelvoEngine.Vector3&)")(&result);
    return result;
}

Vector2 Input::get_mouseScrollDelta()
{
    Vector2 result;
    KELVO_ICALL(void(Vector2*), "KelvoEngine.Input::get_mouseScrollDelta_Injected(KelvoEngine.Vector2&)")(&result);
    return result;
}

bool Input::get_mousePresent()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Input::get_mousePresent()")() != 0;
}

void Input::ResetInputAxes()
{
    KELVO_ICALL(void(), "KelvoEngine.Input::ResetInputAxes()")();
}

Touch Input::GetTouch(int32_t index)
{
    Touch result;
    KELVO_ICALL(void(int32_t, Touch*), "KelvoEngine.Input::GetTouch_Injected(System.Int32,KelvoEngine.Touch&)")(index, &result);
    return result;
}

int32_t Input::get_touchCount()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Input::get_touchCount()")();
}

bool Input::get_touchSupported()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Input::get_touchSupported()")() != 0;
}

IMECompositionMode Input::get_imeCompositionMode()
{
    return KELVO_ICALL(IMECompositionMode(), "KelvoEngine.Input::get_imeCompositionMode()")();
}

void Input::set_imeCompositionMode(IMECompositionMode value)
{
    KELVO_ICALL(void(IMECompositionMode), "KelvoEngine.Input::set_imeCompositionMode(KelvoEngine.IMECompositionMode)")(value);
}

managed::Ref<System::String> Input::get_compositionString()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.Input::get_compositionString()")();
}

Vector2 Input::get_compositionCursorPos()
{
    Vector2 result;
    KELVO_ICALL(void(Vector2*), "KelvoEngine.Input::get_compositionCursorPos_Injected(KelvoEngine.Vector2&)")(&result);
    return result;
}

void Input::set_compositionCursorPos(const Vector2& value)
{
    Vector2 copy = value;
    KELVO_ICALL(void(Vector2*), "KelvoEngine.Input::set_compositionCursorPos_Injected(KelvoEngine.Vector2&)")(&copy);
}

DeviceOrientation Input::get_deviceOrientation()
{
    return KELVO_ICALL(DeviceOrientation(), "KelvoEngine.Input::get_deviceOrientation()")();
}

managed::Ref<Gyroscope> Input::get_gyro()
{
    InputFile::Statics& statics = *InputFile::s_Input;
    if (statics.gyro.IsNull())
        statics.gyro = Gyroscope::Create(KELVO_ICALL(int32_t(), "KelvoEngine.Input::GetGyroInternal()")());
    return statics.gyro;
}

// ---------------------------------------------------------------------------------------

CursorLockMode Cursor::get_lockState()
{
    return KELVO_ICALL(CursorLockMode(), "KelvoEngine.Cursor::get_lockState()")();
}

void Handheld::Vibrate()
{
    KELVO_ICALL(void(), "KelvoEngine.Handheld::Vibrate()")();
}

// ---------------------------------------------------------------------------------------

namespace TouchScreenKeyboardFile
{
// Application.platform values of the keyboard rule.
constexpr int32_t kPlatformIPhonePlayer = 8;
constexpr int32_t kPlatformAndroid = 11;
constexpr int32_t kPlatformTvOS = 31;
constexpr int32_t kPlatformSwitch = 32;

uint32_t ToUInt32(TouchScreenKeyboardType type)
{
    // The class library's general conversion of a boxed enum value refuses what no unsigned
    // 32-bit value holds.
    const int32_t value = static_cast<int32_t>(type);
    if (value < 0)
        managed::Raise<System::OverflowException>("Value was either too large or too small for a UInt32.");
    return static_cast<uint32_t>(value);
}
}

managed::Ref<TouchScreenKeyboard> TouchScreenKeyboard::Create(const managed::Ref<System::String>& text, TouchScreenKeyboardType keyboardType,
    bool autocorrection, bool multiline, bool secure, bool alert, const managed::Ref<System::String>& textPlaceholder, int32_t characterLimit)
{
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
    arguments.keyboardType = TouchScreenKeyboardFile::ToUInt32(keyboardType);
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    arguments.characterLimit = characterLimit;
    managed::Ref<TouchScreenKeyboard> keyboard = managed::New<TouchScreenKeyboard>();
    keyboard->m_Ptr = KELVO_ICALL(void*(TouchScreenKeyboard_InternalConstructorHelperArguments*, System::String*, System::String*),
        "KelvoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(KelvoEngine.TouchScreenKeyboard_"
        "InternalConstructorHelperArguments&,System.String,System.String)")(&arguments, text.Get(), textPlaceholder.Get());
    return keyboard;
}

void TouchScreenKeyboard::Destroy()
{
    if (m_Ptr != nullptr)
    {
        KELVO_ICALL(void(void*), "KelvoEngine.TouchScreenKeyboard::Internal_Destroy(System.IntPtr)")(m_Ptr);
        m_Ptr = nullptr;
    }
    System::GC::SuppressFinalize(managed::Ref<System::Object>(this));
}

void TouchScreenKeyboard::Finalize()
{
    try
    {
        Destroy();
    }
    catch (...)
    {
        Super::Finalize();
        throw;
    }
    Super::Finalize();
}

bool TouchScreenKeyboard::get_isSupported()
{
    using namespace TouchScreenKeyboardFile;
    const int32_t platform = Application::get_platform();
    return platform == kPlatformIPhonePlayer || platform == kPlatformAndroid || platform == kPlatformTvOS || platform == kPlatformSwitch;
}

void TouchScreenKeyboard::set_hideInput(bool value)
{
    KELVO_ICALL(void(int32_t), "KelvoEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)")(value ? 1 : 0);
}

managed::Ref<System::String> TouchScreenKeyboard::get_text()
{
    return KELVO_ICALL(managed::Ref<System::String>(TouchScreenKeyboard*), "KelvoEngine.TouchScreenKeyboard::get_text()")(this);
}

void TouchScreenKeyboard::set_text(const managed::Ref<System::String>& value)
{
    KELVO_ICALL(void(TouchScreenKeyboard*, System::String*), "KelvoEngine.TouchScreenKeyboard::set_text(System.String)")(this, value.Get());
}

bool TouchScreenKeyboard::get_active()
{
    return KELVO_ICALL(int32_t(TouchScreenKeyboard*), "KelvoEngine.TouchScreenKeyboard::get_active()")(this) != 0;
}

void TouchScreenKeyboard::set_active(bool value)
{
    KELVO_ICALL(void(TouchScreenKeyboard*, int32_t), "KelvoEngine.TouchScreenKeyboard::set_active(System.Boolean)")(this, value ? 1 : 0);
}

TouchScreenKeyboardStatus TouchScreenKeyboard::get_status()
{
    return KELVO_ICALL(TouchScreenKeyboardStatus(TouchScreenKeyboard*), "KelvoEngine.TouchScreenKeyboard::get_status()")(this);
}

void TouchScreenKeyboard::set_characterLimit(int32_t value)
{
    KELVO_ICALL(void(TouchScreenKeyboard*, int32_t), "KelvoEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)")(this, value);
}

RangeInt TouchScreenKeyboard::get_selection()
{
    RangeInt result;
    KELVO_ICALL(void(int32_t*, int32_t*), "KelvoEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)")(
        &result.start, &result.length);
    return result;
}

void TouchScreenKeyboard::set_selection(const RangeInt& value)
{
    // The text's length bounds the range; the sum is taken as the managed int sum (wrapping).
    const int32_t textLength = get_text()->get_Length();
    if (value.start < 0 || value.length < 0 || value.start + value.length > textLength)
        managed::Raise<System::ArgumentOutOfRangeException>(managed::Str("selection"), managed::Str("Selection is out of range."));
    KELVO_ICALL(void(int32_t, int32_t), "KelvoEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)")(value.start, value.length);
}
}

KELVO_REFLECT(KelvoEngine::Touch)
{
    KELVO_FIELD(m_FingerId);
    KELVO_FIELD(m_Position);
    KELVO_FIELD(m_RawPosition);
    KELVO_FIELD(m_PositionDelta);
    KELVO_FIELD(m_TimeDelta);
    KELVO_FIELD(m_TapCount);
    KELVO_FIELD(m_Phase);
    KELVO_FIELD(m_Type);
    KELVO_FIELD(m_Pressure);
    KELVO_FIELD(m_maximumPossiblePressure);
    KELVO_FIELD(m_Radius);
    KELVO_FIELD(m_RadiusVariance);
    KELVO_FIELD(m_AltitudeAngle);
    KELVO_FIELD(m_AzimuthAngle);
}
KELVO_REFLECT(KelvoEngine::Gyroscope)
{
    KELVO_FIELD(m_GyroIndex).Private();
}
KELVO_REFLECT(KelvoEngine::Input) {}
KELVO_REFLECT(KelvoEngine::Cursor) {}
KELVO_REFLECT(KelvoEngine::Handheld) {}
KELVO_REFLECT(KelvoEngine::RangeInt)
{
    KELVO_FIELD(start);
    KELVO_FIELD(length);
}
KELVO_REFLECT(KelvoEngine::TouchScreenKeyboard_InternalConstructorHelperArguments)
{
    KELVO_FIELD(keyboardType);
    KELVO_FIELD(autocorrection);
    KELVO_FIELD(multiline);
    KELVO_FIELD(secure);
    KELVO_FIELD(alert);
    KELVO_FIELD(characterLimit);
}
KELVO_REFLECT(KelvoEngine::TouchScreenKeyboard)
{
    KELVO_FIELD(m_Ptr).Private();
    KELVO_FIELD(m_CanGetSelection).Private();
    KELVO_FIELD(m_CanSetSelection).Private();
}

KELVO_REFLECT_ENUM_IN(KelvoEngine::KeyCode, KELVO_ASSEMBLY_NAME, {"None", KelvoEngine::KeyCode::None},
    {"Backspace", KelvoEngine::KeyCode::Backspace}, {"Tab", KelvoEngine::KeyCode::Tab}, {"Return", KelvoEngine::KeyCode::Return},
    {"Escape", KelvoEngine::KeyCode::Escape}, {"Space", KelvoEngine::KeyCode::Space}, {"Alpha0", KelvoEngine::KeyCode::Alpha0},
    {"Alpha1", KelvoEngine::KeyCode::Alpha1}, {"A", KelvoEngine::KeyCode::A}, {"Z", KelvoEngine::KeyCode::Z},
    {"Delete", KelvoEngine::KeyCode::Delete}, {"UpArrow", KelvoEngine::KeyCode::UpArrow}, {"DownArrow", KelvoEngine::KeyCode::DownArrow},
    {"RightArrow", KelvoEngine::KeyCode::RightArrow}, {"LeftArrow", KelvoEngine::KeyCode::LeftArrow},
    {"LeftShift", KelvoEngine::KeyCode::LeftShift}, {"Mouse0", KelvoEngine::KeyCode::Mouse0}, {"Mouse1", KelvoEngine::KeyCode::Mouse1},
    {"Mouse2", KelvoEngine::KeyCode::Mouse2}, {"Mouse3", KelvoEngine::KeyCode::Mouse3}, {"Mouse4", KelvoEngine::KeyCode::Mouse4},
    {"Mouse5", KelvoEngine::KeyCode::Mouse5}, {"Mouse6", KelvoEngine::KeyCode::Mouse6},
    {"JoystickButton0", KelvoEngine::KeyCode::JoystickButton0}, {"Joystick8Button19", KelvoEngine::KeyCode::Joystick8Button19});
KELVO_REFLECT_ENUM_IN(KelvoEngine::TouchPhase, KELVO_ASSEMBLY_NAME, {"Began", KelvoEngine::TouchPhase::Began},
    {"Moved", KelvoEngine::TouchPhase::Moved}, {"Stationary", KelvoEngine::TouchPhase::Stationary},
    {"Ended", KelvoEngine::TouchPhase::Ended}, {"Canceled", KelvoEngine::TouchPhase::Canceled});
KELVO_REFLECT_ENUM_IN(KelvoEngine::TouchType, KELVO_ASSEMBLY_NAME, {"Direct", KelvoEngine::TouchType::Direct},
    {"Indirect", KelvoEngine::TouchType::Indirect}, {"Stylus", KelvoEngine::TouchType::Stylus});
KELVO_REFLECT_ENUM_IN(KelvoEngine::IMECompositionMode, KELVO_ASSEMBLY_NAME, {"Auto", KelvoEngine::IMECompositionMode::Auto},
    {"On", KelvoEngine::IMECompositionMode::On}, {"Off", KelvoEngine::IMECompositionMode::Off});
KELVO_REFLECT_ENUM_IN(KelvoEngine::DeviceOrientation, KELVO_ASSEMBLY_NAME, {"Unknown", KelvoEngine::DeviceOrientation::Unknown},
    {"Portrait", KelvoEngine::DeviceOrientation::Portrait}, {"PortraitUpsideDown", KelvoEngine::DeviceOrientation::PortraitUpsideDown},
    {"LandscapeLeft", KelvoEngine::DeviceOrientation::LandscapeLeft}, {"LandscapeRight", KelvoEngine::DeviceOrientation::LandscapeRight},
    {"FaceUp", KelvoEngine::DeviceOrientation::FaceUp}, {"FaceDown", KelvoEngine::DeviceOrientation::FaceDown});
KELVO_REFLECT_ENUM_IN(KelvoEngine::CursorLockMode, KELVO_ASSEMBLY_NAME, {"None", KelvoEngine::CursorLockMode::None},
    {"Locked", KelvoEngine::CursorLockMode::Locked}, {"Confined", KelvoEngine::CursorLockMode::Confined});
KELVO_REFLECT_ENUM_IN(KelvoEngine::TouchScreenKeyboardType, KELVO_ASSEMBLY_NAME, {"Default", KelvoEngine::TouchScreenKeyboardType::Default},
    {"ASCIICapable", KelvoEngine::TouchScreenKeyboardType::ASCIICapable},
    {"NumbersAndPunctuation", KelvoEngine::TouchScreenKeyboardType::NumbersAndPunctuation}, {"URL", KelvoEngine::TouchScreenKeyboardType::URL},
    {"NumberPad", KelvoEngine::TouchScreenKeyboardType::NumberPad}, {"PhonePad", KelvoEngine::TouchScreenKeyboardType::PhonePad},
    {"NamePhonePad", KelvoEngine::TouchScreenKeyboardType::NamePhonePad}, {"EmailAddress", KelvoEngine::TouchScreenKeyboardType::EmailAddress},
    {"NetworkAccount", KelvoEngine::TouchScreenKeyboardType::NetworkAccount},
    {"Social", KelvoEngine::TouchScreenKeyboardType::Social}, {"Search", KelvoEngine::TouchScreenKeyboardType::Search});
KELVO_REFLECT_ENUM_IN(KelvoEngine::TouchScreenKeyboardStatus, KELVO_ASSEMBLY_NAME, {"Visible", KelvoEngine::TouchScreenKeyboardStatus::Visible},
    {"Done", KelvoEngine::TouchScreenKeyboardStatus::Done}, {"Canceled", KelvoEngine::TouchScreenKeyboardStatus::Canceled},
    {"LostFocus", KelvoEngine::TouchScreenKeyboardStatus::LostFocus});
