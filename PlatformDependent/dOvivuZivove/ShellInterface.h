#pragma once
// The shell's functions that the engine's iOS services call, declared below the shell so that
// engine code reaches them without the shell's classes; the bodies are the shell's
// (Classes/KelvoAppControllerRendering.cpp, Classes/Kelvo/DisplayManager.cpp,
// Classes/UI/Keyboard.cpp, Classes/ShellEngine.cpp). Main thread unless said otherwise.

#include <cstdint>
#include "Platform/iOS/Foundation/NSString.h"
#include "PlatformDependent/dOvivuZivove/KelvoFrameStats.h"

class EAGLContext;

// ---- rendering
// The API chosen at launch (apiOpenGLES2, apiOpenGLES3, apiMetal; 0 before).
int32_t KelvoSelectedRenderingAPI();
// The OpenGL ES master context of the API choice, or null.
EAGLContext* GetMainGLESContext();
// The main display makes its surface record (its context in the master context's group).
void InitMainDisplayRendering();
// The main display surface's context, or null.
EAGLContext* GetMainDisplaySurfaceContext();


// The controller's callbackPresent: presents the displays (the thread of the real device).
void NotifyPresent(const KelvoFrameStats* stats);

// ---- the on-screen keyboard
// The shell shows the keyboard on its next frame.
void RequestKeyboardShow();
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
