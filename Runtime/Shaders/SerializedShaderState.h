#pragma once
// The render state of a pass in a shader's parsed form: blending for eight render targets,
// depth, culling, depth offset, alpha-to-mask, stencil, fog, lighting, tags and a level of
// detail. Every value is a SerializedShaderFloatValue: a constant, optionally taken from a
// material property, so that a material can drive the state.
//
// Stored form (SerializedShaderTransfer.h; "string" = int32 length, bytes, 4-byte alignment):
//   value   "val" float, "name" string (the property's name; "<noninit>" for none)
//   vector  "x" "y" "z" "w" values, then "name" string
//   state   type version 2: "m_Name", "rtBlend0" .. "rtBlend7", "rtSeparateBlend" bool (aligned),
//           "zClip" "zTest" "zWrite" "culling" "offsetFactor" "offsetUnits" "alphaToMask",
//           "stencilOp" "stencilOpFront" "stencilOpBack", "stencilReadMask"
//           "stencilWriteMask" "stencilRef", "fogStart" "fogEnd" "fogDensity", "fogColor",
//           "fogMode" int, "gpuProgramID" int, "m_Tags", "m_LOD" int, "lighting" bool (aligned)
// Version 1 data kept one blend state at the state's own level: the type-tree-checked read
// moves it into target 0.

#include <cstdint>
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/CoreString.h"

struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name; // the property that supplies the value; none by default

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    KELVO_SHADER_RECORD_TRANSFER("SerializedShaderFloatValue");
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name; // the property of the whole vector

    KELVO_SHADER_RECORD_TRANSFER("SerializedShaderVectorValue");
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    SerializedShaderFloatValue colMask{15.0f};

    KELVO_SHADER_RECORD_TRANSFER("SerializedShaderRTBlendState");
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    KELVO_SHADER_RECORD_TRANSFER("SerializedStencilOp");
};

struct SerializedShaderState
{
    static constexpr int32_t kRenderTargetCount = 8;
    static constexpr int32_t kTransferVersion = 2;

    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[kRenderTargetCount];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1; // none
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    KELVO_SHADER_RECORD_TRANSFER("SerializedShaderState");
};
