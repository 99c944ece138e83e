// Internal-call bodies of KelvoEngine.Input: keys, mouse buttons and virtual buttons from the
// input manager's key sets of the current frame, axes by name, the mouse and composition
// state, touches from the platform's touch table and the device's orientation. Before the
// input manager exists every key reads as up and every value as zero.

#include "Platform/iOS/UIKit/UIViews.h"
#include "Platform/ScriptRuntime/String.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/Input/InputFeed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace InputBindings
{
constexpr int32_t kNoKey = 0;
// The index of the one gyroscope.
constexpr int32_t kGyroIndex = 0;

// The check helpers hand their exception back; the body raises it once its temporaries are gone.
ScriptingExceptionPtr CheckKeyCode(int32_t key)
{
    if (key < kNoKey || key >= kKeyCodeCount)
        return Scripting::CreateArgumentException("Invalid KeyCode enum.");
    return ScriptingExceptionPtr();
}

ScriptingExceptionPtr CheckMouseButton(int32_t button)
{
    if (static_cast<uint32_t>(button) >= static_cast<uint32_t>(kMouseButtonCount))
        return Scripting::CreateArgumentException("Invalid mouse button index.");
    return ScriptingExceptionPtr();
}

// One bit of the key sets: the refusal (if any) is raised first; no key and no manager read 0.
template<class Read>
int32_t KeyBitBody(const ScriptingExceptionPtr& refusal, int32_t code, Read read)
{
    if (!refusal.IsNull())
        Scripting::RaiseManagedException(refusal);
    const InputManager* input = GetInputManager();
    if (code == kNoKey || input == nullptr)
        return 0;
    return read(*input, code) ? 1 : 0;
}

template<class Read>
int32_t KeyBody(int32_t key, Read read)
{
    return KeyBitBody(CheckKeyCode(key), key, read);
}

template<class Read>
int32_t MouseButtonBody(int32_t button, Read read)
{
    // The key code only of a valid button: a huge one would overflow.
    ScriptingExceptionPtr refusal = CheckMouseButton(button);
    const int32_t code = refusal.IsNull() ? button + kMouseButtonKeyCodeBase : kNoKey;
    return KeyBitBody(refusal, code, read);
}

// Held also covers a key that went down and up within this frame.
int32_t GetKeyInt(int32_t key)
{
    return KeyBody(key, [](const InputManager& m, int32_t code) { return m.GetKey(code); });
}

int32_t GetKeyUpInt(int32_t key)
{
    return KeyBody(key, [](const InputManager& m, int32_t code) { return m.GetKeyUp(code); });
}

int32_t GetKeyDownInt(int32_t key)
{
    return KeyBody(key, [](const InputManager& m, int32_t code) { return m.GetKeyDown(code); });
}

int32_t GetMouseButton(int32_t button)
{
    return MouseButtonBody(button, [](const InputManager& m, int32_t code) { return m.GetKey(code); });
}

int32_t GetMouseButtonDown(int32_t button)
{
    return MouseButtonBody(button, [](const InputManager& m, int32_t code) { return m.GetKeyDown(code); });
}

int32_t GetMouseButtonUp(int32_t button)
{
    return MouseButtonBody(button, [](const InputManager& m, int32_t code) { return m.GetKeyUp(code); });
}

// An axis no axis bears is 0 and logs nothing.
float GetAxisRaw(System::Object* name)
{
    Scripting::ScriptingStringMarshaller axis(name);
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxisRaw(axis.Get()) : 0.0f;
}

int32_t GetButtonDown(System::Object* name)
{
    Scripting::ScriptingStringMarshaller button(name);
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetButtonDown(button.Get()) ? 1 : 0;
}

int32_t GetButtonUp(System::Object* name)
{
    Scripting::ScriptingStringMarshaller button(name);
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetButtonUp(button.Get()) ? 1 : 0;
}

// The platform's reset of its input (the touches) and the manager's axes and keys.
void ResetInputAxes()
{
    ResetInput();
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

void GetTouch(int32_t index, Touch* out)
{
    const TouchTable* table = GetTouchTable();
    const size_t count = table != nullptr ? table->GetTouchCount() : 0;
    if (index < 0 || static_cast<size_t>(index) >= count)
        Scripting::RaiseManagedException(Scripting::CreateArgumentException("Index out of bounds."));
    if (!table->GetTouch(static_cast<size_t>(index), *out))
        Scripting::RaiseManagedException(Scripting::CreateArgumentException("Internal error."));
}

int32_t GetTouchCount()
{
    const TouchTable* table = GetTouchTable();
    return table != nullptr ? static_cast<int32_t>(table->GetTouchCount()) : 0;
}

void GetMousePosition(float* out)
{
    const InputManager* input = GetInputManager();
    out[0] = input != nullptr ? input->GetMousePosition()[0] : 0.0f;
    out[1] = input != nullptr ? input->GetMousePosition()[1] : 0.0f;
    out[2] = 0.0f;
}

void GetMouseScrollDelta(float* out)
{
    const InputManager* input = GetInputManager();
    out[0] = input != nullptr ? input->GetScrollDelta()[0] : 0.0f;
    out[1] = input != nullptr ? input->GetScrollDelta()[1] : 0.0f;
}

int32_t GetIMECompositionMode()
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetIMECompositionMode() : 0;
}

void SetIMECompositionMode(int32_t mode)
{
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}

ScriptingStringPtr GetCompositionString()
{
    const InputManager* input = GetInputManager();
    return Scripting::NewString(input != nullptr ? input->GetCompositionString().c_str() : "");
}

void GetCompositionCursorPos(float* out)
{
    const InputManager* input = GetInputManager();
    out[0] = input != nullptr ? input->GetCompositionCursorPos()[0] : 0.0f;
    out[1] = input != nullptr ? input->GetCompositionCursorPos()[1] : 0.0f;
}

void SetCompositionCursorPos(const float* value)
{
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(value[0], value[1]);
}

int32_t GetMousePresent()
{
    return 0;
}

int32_t GetTouchSupported()
{
    return 1;
}

// The device answers only while it generates orientation notifications: start them first.
int32_t GetDeviceOrientation()
{
    UIDevice& device = UIDevice::currentDevice();
    if (!device.isGeneratingDeviceOrientationNotifications())
        device.beginGeneratingDeviceOrientationNotifications();
    return static_cast<int32_t>(device.orientation());
}

int32_t GetGyroInternal()
{
    return kGyroIndex;
}
}

KELVO_BINDING("KelvoEngine.Input", "GetKeyInt", InputBindings::GetKeyInt);
KELVO_BINDING("KelvoEngine.Input", "GetKeyUpInt", InputBindings::GetKeyUpInt);
KELVO_BINDING("KelvoEngine.Input", "GetKeyDownInt", InputBindings::GetKeyDownInt);
KELVO_BINDING("KelvoEngine.Input", "GetAxisRaw", InputBindings::GetAxisRaw);
KELVO_BINDING("KelvoEngine.Input", "GetButtonDown", InputBindings::GetButtonDown);
KELVO_BINDING("KelvoEngine.Input", "GetButtonUp", InputBindings::GetButtonUp);
KELVO_BINDING("KelvoEngine.Input", "GetMouseButton", InputBindings::GetMouseButton);
KELVO_BINDING("KelvoEngine.Input", "GetMouseButtonDown", InputBindings::GetMouseButtonDown);
KELVO_BINDING("KelvoEngine.Input", "GetMouseButtonUp", InputBindings::GetMouseButtonUp);
KELVO_BINDING("KelvoEngine.Input", "ResetInputAxes", InputBindings::ResetInputAxes);
KELVO_BINDING("KelvoEngine.Input", "GetTouch_Injected", InputBindings::GetTouch);
KELVO_BINDING("KelvoEngine.Input", "get_mousePosition_Injected", InputBindings::GetMousePosition);
KELVO_BINDING("KelvoEngine.Input", "get_mouseScrollDelta_Injected", InputBindings::GetMouseScrollDelta);
KELVO_BINDING("KelvoEngine.Input", "get_imeCompositionMode", InputBindings::GetIMECompositionMode);
KELVO_BINDING("KelvoEngine.Input", "set_imeCompositionMode", InputBindings::SetIMECompositionMode);
KELVO_BINDING("KelvoEngine.Input", "get_compositionString", InputBindings::GetCompositionString);
KELVO_BINDING("KelvoEngine.Input", "get_compositionCursorPos_Injected", InputBindings::GetCompositionCursorPos);
KELVO_BINDING("KelvoEngine.Input", "set_compositionCursorPos_Injected", InputBindings::SetCompositionCursorPos);
KELVO_BINDING("KelvoEngine.Input", "get_mousePresent", InputBindings::GetMousePresent);
KELVO_BINDING("KelvoEngine.Input", "get_touchCount", InputBindings::GetTouchCount);
KELVO_BINDING("KelvoEngine.Input", "get_touchSupported", InputBindings::GetTouchSupported);
KELVO_BINDING("KelvoEngine.Input", "get_deviceOrientation", InputBindings::GetDeviceOrientation);
KELVO_BINDING("KelvoEngine.Input", "GetGyroInternal", InputBindings::GetGyroInternal);
