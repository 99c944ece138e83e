#pragma once
// The render state of a shader pass at run time: every value (blend factors and operations,
// depth test and write, culling and depth bias, stencil masks and operations) is a constant
// or the id of a shader property that a material or a global value drives. Resolving takes
// the current property values (material sheet, then global sheet, then the device's
// built-ins) and fills the four device state descriptions with their clamps and defaults.
//
// Values become integers through the checked conversion (truncated toward zero, NaN 0,
// saturating at the int32 range) since they may come from files or scripts.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ShaderPropertySheet;
class GfxDevice;
struct SerializedShaderState;

// A constant (propertyID -1) or the property whose first 32 bits are read as a float.
struct ShaderStateValue
{
    float value = 0.0f;
    int32_t propertyID = -1;

    ShaderStateValue() = default;
    explicit ShaderStateValue(float constant) : value(constant) {}
    bool IsConstant() const { return propertyID == -1; }
};

struct ShaderStencilOpValues
{
    ShaderStateValue comparison{8.0f}, pass, fail, depthFail;

    // All four constants, comparison 8 (always) and the operations 0 (keep).
    bool IsDefault() const;
};

struct ShaderRenderStateValues
{
    static constexpr int kTargetCount = 8;
    struct Target
    {
        ShaderStateValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
    };

    ShaderStateValue stencilRef;
    Target targets[kTargetCount];
    ShaderStateValue alphaToMask;
    bool rtSeparateBlend = false;
    ShaderStateValue zWrite, zTest;
    ShaderStateValue culling, offsetUnits, offsetFactor, zClip{1.0f};
    ShaderStateValue stencilReadMask{255.0f}, stencilWriteMask{255.0f};
    ShaderStencilOpValues stencilOp, stencilOpFront, stencilOpBack;

    // Calls f(value) for the blend values of the used targets (8 with separate blending,
    // else 1), alpha-to-mask, then the 20 depth, raster and stencil values.
    template<class Function>
    void ForEachStateValue(Function f) const
    {
        const int count = rtSeparateBlend ? kTargetCount : 1;
        for (int i = 0; i < count; ++i)
        {
            const Target& t = targets[i];
            for (const ShaderStateValue* v : {&t.srcBlend, &t.destBlend, &t.srcBlendAlpha, &t.destBlendAlpha,
                     &t.blendOp, &t.blendOpAlpha, &t.colMask})
                f(*v);
        }
        f(alphaToMask);
        for (const ShaderStateValue* v : {&zWrite, &zTest, &culling, &offsetUnits, &offsetFactor, &zClip,
                 &stencilReadMask, &stencilWriteMask})
            f(*v);
        for (const ShaderStencilOpValues* op : {&stencilOp, &stencilOpFront, &stencilOpBack})
            for (const ShaderStateValue* v : {&op->comparison, &op->pass, &op->fail, &op->depthFail})
                f(*v);
    }
};

// The four device state descriptions of a resolved state.
struct ResolvedRenderState
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
};

// The value of a reference: the constant, or the property's first 32 bits as a float
// (material sheet, global sheet, then the running device's built-ins; 0 when found nowhere).
float ResolveStateValue(const ShaderStateValue& value, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
// Truncated, clamped to [0, limit].
int32_t ResolveStateInt(const ShaderStateValue& value, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global, int32_t limit);
// The start values of the four descriptions (before resolution).
void SetDefaultRenderState(ResolvedRenderState& out);
void ResolveRenderState(const ShaderRenderStateValues& values, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global, ResolvedRenderState& out);

// The runtime values of a parsed pass state.
void ConvertSerializedRenderState(const SerializedShaderState& state, ShaderRenderStateValues& out);

struct ShaderStateObjects
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};
// Creates the device's four state objects of a resolved state.
ShaderStateObjects CreateStateObjects(GfxDevice& device, const ResolvedRenderState& state);
