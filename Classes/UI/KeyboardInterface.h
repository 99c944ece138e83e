#pragma once
// The flat keyboard interface, apart from the keyboard's own classes so that engine code can
// call it without the text-input stand-ins. Bodies: Classes/UI/Keyboard.cpp.

#include <cstdint>
#include "Platform/iOS/Foundation/NSString.h"

// ---- the flat interface the engine's on-screen keyboard calls (main thread)
// Keyboard types 0..10 map to the platform's (8 to the default); any other type, and flags
// other than 0 or 1, count as the default.
void KeyboardShowWithParams(int32_t keyboardType, int32_t autocorrection, int32_t multiline, int32_t secure, int32_t alert,
    const char* text, const char* placeholder, int32_t characterLimit);
void KeyboardShow();
void KeyboardHide();
void KeyboardSetText(const char* text);
NSStringRef KeyboardGetText();
bool KeyboardIsActive();
// kKeyboardCancelled without an instance.
int32_t KeyboardGetStatus();
void KeyboardSetInputHidden(bool hidden);
void KeyboardSetCharacterLimit(int32_t limit);
// (0, 0) without an instance.
void KeyboardGetSelection(int32_t& start, int32_t& length);
void KeyboardSetSelection(int32_t start, int32_t length);
