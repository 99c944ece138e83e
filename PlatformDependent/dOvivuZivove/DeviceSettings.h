#pragma once
// What the engine, its analytics and the script API ask about the device: model and
// generation, screen density and orientations, identifiers, system name and version, memory,
// the preferred language, the clipboard and vibration. Answers come from the device (UIKit,
// the kernel's "hw.machine", the user defaults, the advertising framework).
//
// Every text answer is copied once and kept for the process, so a returned pointer stays
// valid; the advertising identifier is read again on every call, and a changed identifier
// gets a new copy while the old ones stay valid. Numbers are computed once and kept. Any
// thread may ask (one lock).

#include <cstdint>
#include <string>
#include "Runtime/Utilities/CoreString.h"

// Device generations the answers below single out (the others come from the model table).
enum DeviceGeneration
{
    kDeviceGenerationUnknown = 0,
    kDeviceGenerationIPhoneX = 39, // no portrait upside down
    kDeviceGenerationIPhoneUnknown = 10001,
    kDeviceGenerationIPadUnknown = 10002,
    kDeviceGenerationIPodUnknown = 10003,
};

// Interface orientation mask bits (UIInterfaceOrientationMask).
enum InterfaceOrientationMask
{
    kOrientationMaskPortrait = 1 << 1,
    kOrientationMaskPortraitUpsideDown = 1 << 2,
    kOrientationMaskLandscapeRight = 1 << 3,
    kOrientationMaskLandscapeLeft = 1 << 4,
    kOrientationMaskAllButUpsideDown = kOrientationMaskPortrait | kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight, // 26
    kOrientationMaskAll = kOrientationMaskAllButUpsideDown | kOrientationMaskPortraitUpsideDown, // 30
};

// ---- model, generation, screen
// The kernel's "hw.machine" ("iPhone9,1").
const char* GetDeviceModel();
int GetDeviceGeneration();
// kOrientationMaskAllButUpsideDown for kDeviceGenerationIPhoneX, else kOrientationMaskAll.
int GetDeviceOrientationMask();
bool IsStylusCapableDevice();
float GetScreenDpi();
// The main screen shows the P3 gamut.
bool IsWideColorDisplay();
bool IsIPhone();
// The main display is display 0.
bool IsMainDisplayIndex(int index);

// ---- identifiers
const char* GetVendorIdentifier();
// Null while the advertising framework is absent and no identifier was ever read.
const char* GetAdvertisingIdentifier();
bool IsAdvertisingTrackingEnabled();

// ---- system
// Null when the device does not answer.
const char* GetDeviceName();
const char* GetSystemName();
const char* GetSystemVersion();
// "%s %s" of system name and version.
const char* GetOperatingSystem();
// major * 10000 + minor * 100 + patch; a missing part counts 0 ("12.1" gives 120100).
int GetSystemVersionNumber();
// The processor architecture's name ("UNKNOWN" when the system has none).
const char* GetProcessorType();
int GetSystemMemoryMB();
// The next power of two of the system memory, divided by 4.
int GetGraphicsMemoryMB();
// A loaded library other than the application has "ARKit" in its path.
bool HasARKit();

// ---- language, clipboard, vibration
// The first of the user defaults' "AppleLanguages"; null when the list is empty.
const char* GetPreferredLanguage();
core::string GetClipboardText();
void SetClipboardText(const core::string& text);
// Plays the vibration system sound.
void Vibrate();

// ---- kept texts
// A copy of the text that stays valid for the process (how the answers here and the
// application information hand out texts).
const char* KeepTextForProcess(const std::string& text);

// ---- the tables, for any model
int DeviceGenerationForModel(const char* model);
float ScreenDpiForGeneration(int generation);
// The version number of a "major.minor.patch" text (missing parts 0; no digits: 0).
int SystemVersionNumberFromText(const char* version);
int GraphicsMemoryForSystemMemory(int systemMemoryMB);

// Tests: forgets every kept answer, so the next questions read the device profile again.
// Texts handed out before stay valid.
void ResetDeviceSettingsForTests();
