#pragma once
// BlendStateGLES: the GL form of a blend description (GfxBlendState): per render target the GL
// factors and equations with flags telling min/max and advanced equations apart, and whether
// blending is on at all. The device applies it against the form it applied before, issuing
// only the GL calls whose values changed (GfxDeviceBlendGLES.cpp).
//
// Pure data; any thread.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Bits of BlendTargetGLES::equationFlags.
enum BlendEquationFlagsGLES : uint16_t
{
    kBlendEquationMinMax = 0x1, // colour or alpha operation is min or max
    kBlendEquationAdvanced = 0x2, // colour or alpha operation is an advanced equation
};

// Engine blend operations that decide the flags.
enum : uint8_t
{
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    kBlendOpFirstAdvanced = 21, // multiply
    kBlendOpLastAdvanced = 35, // HSL luminosity
};

struct BlendTargetGLES
{
    uint16_t srcColor, dstColor, srcAlpha, dstAlpha; // GL factors
    uint16_t colorEquation, alphaEquation; // GL equations
    uint16_t equationFlags; // BlendEquationFlagsGLES
    bool operator==(const BlendTargetGLES&) const = default;
};

struct BlendStateGLES
{
    BlendTargetGLES targets[8];
    // On with the separate-per-target flag, or as soon as a target differs from {one, zero,
    // one, zero, add, add}; a description without the flag is judged by its target 0, which
    // stands for every target.
    bool enabled;
};

BlendStateGLES MakeBlendStateGLES(const GfxBlendState& state);
