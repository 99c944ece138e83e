// Internal-call bodies of KelvoEngine.TouchScreenKeyboard: a value holder whose script object
// owns a NativeTouchScreenKeyboard record (label Default) through the address in its first
// field. There is one on-screen keyboard: the record only notes what it was opened with, and
// the members act on the shell's keyboard controller. Instance members refuse a released
// record with ArgumentNullException "_kelvo_self"; the static ones need none.

#include "PlatformDependent/dOvivuZivove/NativeTouchScreenKeyboard.h"
#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace TouchScreenKeyboardBindings
{
using Scripting::ResolveValueHolder;

// The script struct passed by address, fields in order.
struct ConstructorArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
    int32_t characterLimit;
};

// A null placeholder reaches the shell as "".
void* InternalConstructorHelper(ConstructorArguments* arguments, System::Object* text, System::Object* placeholder)
{
    Scripting::ScriptingStringMarshaller textString(text);
    Scripting::ScriptingStringMarshaller placeholderString(placeholder);
    return KELVO_NEW(NativeTouchScreenKeyboard, kMemDefault)(textString.Get(), static_cast<int32_t>(arguments->keyboardType),
        arguments->autocorrection != 0, arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0, placeholderString.Get(),
        arguments->characterLimit);
}

// A zero address does nothing.
void InternalDestroy(void* address)
{
    NativeTouchScreenKeyboard* keyboard = static_cast<NativeTouchScreenKeyboard*>(address);
    if (keyboard != nullptr)
        KELVO_DELETE(keyboard, kMemDefault);
}

ScriptingStringPtr GetText(System::Object* self)
{
    ResolveValueHolder<NativeTouchScreenKeyboard>(self);
    const core::string text = NativeTouchScreenKeyboard::GetText();
    return Scripting::NewStringWithLength(text.c_str(), text.size());
}

void SetText(System::Object* self, System::Object* value)
{
    ResolveValueHolder<NativeTouchScreenKeyboard>(self);
    Scripting::ScriptingStringMarshaller text(value);
    GetScriptShellServices().SetKeyboardText(text.Get().c_str());
}

void SetHideInput(int32_t hidden)
{
    NativeTouchScreenKeyboard::SetInputHidden(Scripting::ToBool(hidden));
}

int32_t GetActive(System::Object* self)
{
    ResolveValueHolder<NativeTouchScreenKeyboard>(self);
    return NativeTouchScreenKeyboard::IsActive() ? 1 : 0;
}

void SetActive(System::Object* self, int32_t active)
{
    ResolveValueHolder<NativeTouchScreenKeyboard>(self);
    if (Scripting::ToBool(active))
        GetScriptShellServices().ShowKeyboard();
    else
        GetScriptShellServices().HideKeyboard();
}

int32_t GetStatus(System::Object* self)
{
    ResolveValueHolder<NativeTouchScreenKeyboard>(self);
    return NativeTouchScreenKeyboard::GetStatus();
}

void SetCharacterLimit(System::Object* self, int32_t limit)
{
    ResolveValueHolder<NativeTouchScreenKeyboard>(self).SetCharacterLimit(limit);
    GetScriptShellServices().SetKeyboardCharacterLimit(limit);
}

void GetSelection(int32_t* start, int32_t* length)
{
    GetScriptShellServices().GetKeyboardSelection(*start, *length);
}

void SetSelection(int32_t start, int32_t length)
{
    GetScriptShellServices().SetKeyboardSelection(start, length);
}
}

KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "Internal_Destroy", TouchScreenKeyboardBindings::InternalDestroy);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "TouchScreenKeyboard_InternalConstructorHelper",
    TouchScreenKeyboardBindings::InternalConstructorHelper);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "get_text", TouchScreenKeyboardBindings::GetText);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "set_text", TouchScreenKeyboardBindings::SetText);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "set_hideInput", TouchScreenKeyboardBindings::SetHideInput);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "get_active", TouchScreenKeyboardBindings::GetActive);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "set_active", TouchScreenKeyboardBindings::SetActive);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "get_status", TouchScreenKeyboardBindings::GetStatus);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "set_characterLimit", TouchScreenKeyboardBindings::SetCharacterLimit);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "GetSelection", TouchScreenKeyboardBindings::GetSelection);
KELVO_BINDING("KelvoEngine.TouchScreenKeyboard", "SetSelection", TouchScreenKeyboardBindings::SetSelection);
