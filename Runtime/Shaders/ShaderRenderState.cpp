#include "Runtime/Shaders/ShaderRenderState.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

bool ShaderStencilOpValues::IsDefault() const
{
    return comparison.IsConstant() && pass.IsConstant() && fail.IsConstant() && depthFail.IsConstant() &&
        comparison.value == 8.0f && pass.value == 0.0f && fail.value == 0.0f && depthFail.value == 0.0f;
}

float ResolveStateValue(const ShaderStateValue& value, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    if (value.IsConstant())
        return value.value;
    const GfxDevice* device = GetGfxDevicePtr();
    const BuiltinShaderParamValues* builtins = device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
    // Whichever kind holds the name, its first 32 bits are the value.
    for (const ShaderPropertySheet* sheet : {local, global})
    {
        if (sheet == nullptr)
            continue;
        int32_t index = sheet->FindFloat(value.propertyID);
        if (index < 0)
            index = sheet->FindVector(value.propertyID);
        if (index < 0)
            index = sheet->FindMatrix(value.propertyID);
        if (index >= 0)
        {
            float result;
            std::memcpy(&result, sheet->GetValuePointer(index), sizeof(result));
            return result;
        }
    }
    const ShaderPropertyLookup found = LookupVector(nullptr, nullptr, value.propertyID, builtins);
    if (found.source == kShaderPropertySourceBuiltin && found.value != nullptr)
    {
        float result;
        std::memcpy(&result, found.value, sizeof(result));
        return result;
    }
    return 0.0f;
}

int32_t ResolveStateInt(const ShaderStateValue& value, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global, int32_t limit)
{
    return std::clamp(FloatToInt32Saturated(ResolveStateValue(value, local, global)), 0, limit);
}

void SetDefaultRenderState(ResolvedRenderState& out)
{
    std::memset(&out, 0, sizeof(out));
    for (GfxBlendTargetState& target : out.blend.targets)
    {
        target.writeMask = 15;
        target.srcColor = 1;
        target.dstColor = 0;
        target.srcAlpha = 1;
        target.dstAlpha = 0;
    }
    out.depth.depthWrite = 1;
    out.depth.depthFunc = 2;
    out.raster.cullMode = 2;
    out.raster.depthClip = 1;
    out.stencil.readMask = 255;
    out.stencil.writeMask = 255;
    out.stencil.frontFunc = 8;
    out.stencil.backFunc = 8;
}

namespace ShaderRenderStateDetail
{
void ResolveFace(const ShaderStencilOpValues& op, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& depthFail, GfxStencilState& stencil)
{
    if (op.IsDefault())
        return;
    func = uint8_t(ResolveStateInt(op.comparison, local, global, 8));
    pass = uint8_t(ResolveStateInt(op.pass, local, global, 7));
    fail = uint8_t(ResolveStateInt(op.fail, local, global, 7));
    depthFail = uint8_t(ResolveStateInt(op.depthFail, local, global, 7));
    stencil.enabled = 1;
}

void ConvertValue(const SerializedShaderFloatValue& from, ShaderStateValue& to)
{
    to.value = from.name.IsValid() ? 0.0f : from.val;
    to.propertyID = from.name.index;
}

void ConvertOp(const SerializedStencilOp& from, ShaderStencilOpValues& to)
{
    ConvertValue(from.comp, to.comparison);
    ConvertValue(from.pass, to.pass);
    ConvertValue(from.fail, to.fail);
    ConvertValue(from.zFail, to.depthFail);
}
}

void ResolveRenderState(const ShaderRenderStateValues& values, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global, ResolvedRenderState& out)
{
    SetDefaultRenderState(out);
    const int targets = values.rtSeparateBlend ? ShaderRenderStateValues::kTargetCount : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderRenderStateValues::Target& in = values.targets[i];
        GfxBlendTargetState& target = out.blend.targets[i];
        target.srcColor = uint8_t(ResolveStateInt(in.srcBlend, local, global, 10));
        target.dstColor = uint8_t(ResolveStateInt(in.destBlend, local, global, 10));
        target.srcAlpha = uint8_t(ResolveStateInt(in.srcBlendAlpha, local, global, 10));
        target.dstAlpha = uint8_t(ResolveStateInt(in.destBlendAlpha, local, global, 10));
        target.colorOp = uint8_t(ResolveStateInt(in.blendOp, local, global, 35));
        target.alphaOp = uint8_t(ResolveStateInt(in.blendOpAlpha, local, global, 35));
        target.writeMask = uint8_t(ResolveStateInt(in.colMask, local, global, 15));
    }
    out.blend.alphaToCoverage = ResolveStateValue(values.alphaToMask, local, global) != 0.0f;
    out.blend.separateTargetBlend = values.rtSeparateBlend;

    out.depth.depthWrite = ResolveStateValue(values.zWrite, local, global) != 0.0f;
    out.depth.depthFunc = uint8_t(ResolveStateInt(values.zTest, local, global, 8));

    out.raster.cullMode = ResolveStateInt(values.culling, local, global, 2);
    out.raster.depthBias = FloatToInt32Saturated(ResolveStateValue(values.offsetUnits, local, global));
    out.raster.slopeScaledDepthBias = ResolveStateValue(values.offsetFactor, local, global);
    out.raster.depthClip = uint8_t(ResolveStateInt(values.zClip, local, global, 1));

    GfxStencilState& stencil = out.stencil;
    stencil.readMask = uint8_t(FloatToInt32Saturated(ResolveStateValue(values.stencilReadMask, local, global)));
    stencil.writeMask = uint8_t(FloatToInt32Saturated(ResolveStateValue(values.stencilWriteMask, local, global)));
    const ShaderStencilOpValues* front = &values.stencilOpFront;
    const ShaderStencilOpValues* back = &values.stencilOpBack;
    if (!values.stencilOp.IsDefault())
    {
        switch (out.raster.cullMode)
        {
            case 0: front = back = &values.stencilOp; break;
            case 1: back = &values.stencilOp; break;
            default: front = &values.stencilOp; break;
        }
    }
    ShaderRenderStateDetail::ResolveFace(*front, local, global, stencil.frontFunc, stencil.frontPass,
        stencil.frontFail, stencil.frontDepthFail, stencil);
    ShaderRenderStateDetail::ResolveFace(*back, local, global, stencil.backFunc, stencil.backPass, stencil.backFail,
        stencil.backDepthFail, stencil);
}

void ConvertSerializedRenderState(const SerializedShaderState& state, ShaderRenderStateValues& out)
{
    using ShaderRenderStateDetail::ConvertValue;
    out = ShaderRenderStateValues();
    out.rtSeparateBlend = state.rtSeparateBlend;
    const int targets = state.rtSeparateBlend ? ShaderRenderStateValues::kTargetCount : 1;
    for (int i = 0; i < targets; ++i)
    {
        const SerializedShaderRTBlendState& from = state.rtBlend[i];
        ShaderRenderStateValues::Target& to = out.targets[i];
        ConvertValue(from.srcBlend, to.srcBlend);
        ConvertValue(from.destBlend, to.destBlend);
        ConvertValue(from.srcBlendAlpha, to.srcBlendAlpha);
        ConvertValue(from.destBlendAlpha, to.destBlendAlpha);
        ConvertValue(from.blendOp, to.blendOp);
        ConvertValue(from.blendOpAlpha, to.blendOpAlpha);
        ConvertValue(from.colMask, to.colMask);
    }
    ConvertValue(state.zClip, out.zClip);
    ConvertValue(state.zTest, out.zTest);
    ConvertValue(state.zWrite, out.zWrite);
    ConvertValue(state.culling, out.culling);
    ConvertValue(state.offsetFactor, out.offsetFactor);
    ConvertValue(state.offsetUnits, out.offsetUnits);
    ConvertValue(state.alphaToMask, out.alphaToMask);
    ConvertValue(state.stencilReadMask, out.stencilReadMask);
    ConvertValue(state.stencilWriteMask, out.stencilWriteMask);
    ConvertValue(state.stencilRef, out.stencilRef);
    ShaderRenderStateDetail::ConvertOp(state.stencilOp, out.stencilOp);
    ShaderRenderStateDetail::ConvertOp(state.stencilOpFront, out.stencilOpFront);
    ShaderRenderStateDetail::ConvertOp(state.stencilOpBack, out.stencilOpBack);
}

ShaderStateObjects CreateStateObjects(GfxDevice& device, const ResolvedRenderState& state)
{
    ShaderStateObjects objects;
    objects.blend = device.CreateBlendState(state.blend);
    objects.depth = device.CreateDepthState(state.depth);
    objects.raster = device.CreateRasterState(state.raster);
    objects.stencil = device.CreateStencilState(state.stencil);
    return objects;
}
