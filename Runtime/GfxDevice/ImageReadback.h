#pragma once
// How devices reach a caller's CPU image when they read pixels back into it
// (GfxDevice::ReadbackImage). The image type belongs to the image subsystem above the device,
// so the device sees it only through two hooks that subsystem installs: one describes the
// image's memory, the other converts rows of 8-bit RGBA pixels into the image's format. An
// image already in 8-bit RGBA (texture format 4) is written without the converter.
//
// Hooks are installed at start-up, before any device reads back; reads may come from the
// device thread only.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ImageReadbackTarget
{
    uint8_t* data = nullptr; // the first row
    int32_t width = 0, height = 0;
    int32_t rowBytes = 0; // distance between rows
    int32_t format = 0; // texture format
};

struct ImageReadbackHooks
{
    // False when the image has no pixels.
    bool (*describe)(ImageReference* image, ImageReadbackTarget& out) = nullptr;
    // Writes width x height RGBA8 pixels (rows packed) at (x, y) of the target in its format.
    bool (*convert)(const ImageReadbackTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
        const uint8_t* rgba32) = nullptr;
};

// Installs the hooks; returns the ones installed before.
ImageReadbackHooks SetImageReadbackHooks(const ImageReadbackHooks& hooks);
// False without a describer or an image without pixels.
bool DescribeReadbackImage(ImageReference* image, ImageReadbackTarget& out);
// Writes the pixels into a described image (the rectangle is the caller's to check); false
// for a format other than 8-bit RGBA without a converter.
bool WriteReadbackPixels(const ImageReadbackTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
    const uint8_t* rgba32);
