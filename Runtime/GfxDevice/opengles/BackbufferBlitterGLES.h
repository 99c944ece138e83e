#pragma once
// BackbufferBlitter: the process-wide record of the shell's back-buffer copy, seven words
// that the engine services zero at the device's start. Initialize builds the shader copy
// (TextureBlitterGLES) only while the record has no program, so the variant and sRGB flag of
// the first request after zeroing stay in force; Release gives the program back. The thread
// that owns the OpenGL ES device.

#include <cstdint>

class TextureBlitterGLES;

struct BackbufferBlitter
{
    TextureBlitterGLES* blitter; // owned (kMemGfxDevice); null until built
    int64_t variant; // 0: the plain copy
    int64_t srgb; // 1: converts linear to sRGB
    int64_t reserved[4];

    // Builds the copy over the active OpenGL ES device; nothing when built already or
    // without a device.
    void Initialize(int32_t variantIndex, bool convertToSRGB);
    void Release();
    bool HasProgram() const;
};
static_assert(sizeof(BackbufferBlitter) == 7 * 8, "seven words");
