#pragma once
// What the main display's surface is built with, as the player settings and the quality level
// ask for it. Each answer is read again on every call (the settings may change between
// frames). Main thread.

#include <cstdint>

// The quality level's anti-aliasing sample count (or `defaultCount` without quality
// settings), clamped to 1..4.
int32_t GetDisplayMSAASampleCount(int32_t defaultCount);
// The active colour space is linear: the display uses an sRGB colour buffer.
bool IsLinearColorSpaceActive();
// The engine's colour output asks for wide colour; it never does on this device.
bool IsWideColorRequested();
bool GetMetalFramebufferOnlySetting();
// Memoryless depth applies (always, or when the device asks for it) and the device supports
// memoryless storage.
bool GetMetalMemorylessDepthSetting(bool deviceSupportsMemoryless = false);
bool GetDisableDepthAndStencilSetting();
