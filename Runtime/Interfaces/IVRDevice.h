#pragma once
// IVRDevice: the XR device as the rendering code sees it (GetIVRDevice in ModuleInterfaces.h
// answers the installed one, or none). Only the queries the blits make are declared so far;
// every operation has a neutral answer so that a device, or a test double, overrides what it
// supports. Main thread.

#include <cstdint>
#include "Runtime/Math/Rect.h"

// What the eye textures are made of.
struct VREyeTextureDesc
{
    // Bit 7 of flags: the eye textures are stored flipped, so blits keep projection inversion.
    static constexpr uint8_t kFlagFlipped = 0x80;

    int32_t width = 0;
    int32_t height = 0;
    int32_t volumeDepth = 1;
    int32_t dimension = 2;
    int32_t colorFormat = 0;
    int32_t depthFormat = 0;
    int32_t vrUsage = 0;
    uint8_t flags = 0;
};

class IVRDevice
{
public:
    virtual ~IVRDevice() = default;

    virtual bool IsActive() const { return false; }
    // True while cameras render into the device's eye textures.
    virtual bool RendersEyeTextures() const { return false; }
    // The part of an eye texture the eyes use, normalised (x, y, width, height).
    virtual Rectf GetEyeTextureViewportRect() const { return Rectf(0.0f, 0.0f, 1.0f, 1.0f); }
    virtual VREyeTextureDesc GetEyeTextureDesc() const { return VREyeTextureDesc(); }
};
