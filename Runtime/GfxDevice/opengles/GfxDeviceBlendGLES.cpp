// Blend states of the OpenGL ES device: per-target masks, factors and equations, advanced
// equations and their barrier.
#include <algorithm>
#include "Runtime/GfxDevice/opengles/BlendStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace GfxDeviceBlendGLESImpl
{
bool IsAdvanced(uint8_t operation)
{
    return operation >= kBlendOpFirstAdvanced && operation <= kBlendOpLastAdvanced;
}

BlendTargetGLES MakeTarget(const GfxBlendTargetState& t)
{
    BlendTargetGLES gl{};
    gl.srcColor = static_cast<uint16_t>(TranslationGLES::BlendFactor(t.srcColor));
    gl.dstColor = static_cast<uint16_t>(TranslationGLES::BlendFactor(t.dstColor));
    gl.srcAlpha = static_cast<uint16_t>(TranslationGLES::BlendFactor(t.srcAlpha));
    gl.dstAlpha = static_cast<uint16_t>(TranslationGLES::BlendFactor(t.dstAlpha));
    gl.colorEquation = static_cast<uint16_t>(TranslationGLES::BlendOperation(t.colorOp));
    gl.alphaEquation = static_cast<uint16_t>(TranslationGLES::BlendOperation(t.alphaOp));
    auto minMax = [](uint8_t op) { return op == kBlendOpMin || op == kBlendOpMax; };
    if (minMax(t.colorOp) || minMax(t.alphaOp))
        gl.equationFlags |= kBlendEquationMinMax;
    if (IsAdvanced(t.colorOp) || IsAdvanced(t.alphaOp))
        gl.equationFlags |= kBlendEquationAdvanced;
    return gl;
}

bool IsPassThrough(const BlendTargetGLES& t)
{
    return t.srcColor == GL_ONE && t.dstColor == GL_ZERO && t.srcAlpha == GL_ONE && t.dstAlpha == GL_ZERO
        && t.colorEquation == GL_FUNC_ADD && t.alphaEquation == GL_FUNC_ADD;
}

enum class EquationForm
{
    kNone,
    kSingle,
    kSeparate
};

EquationForm ChooseEquation(const BlendTargetGLES& t)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (t.equationFlags & kBlendEquationAdvanced)
        return caps.hasAdvancedBlend ? EquationForm::kSingle : EquationForm::kNone;
    if ((t.equationFlags & kBlendEquationMinMax) && !caps.hasBlendMinMax)
        return EquationForm::kNone;
    return EquationForm::kSeparate;
}

bool FactorsDiffer(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.srcColor != b.srcColor || a.dstColor != b.dstColor || a.srcAlpha != b.srcAlpha || a.dstAlpha != b.dstAlpha;
}

bool EquationsDiffer(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.colorEquation != b.colorEquation || a.alphaEquation != b.alphaEquation;
}

// Applies one target's mask, factors and equation; index -1 addresses every target at once.
void ApplyTarget(const GLESFunctions& gl, int32_t index, uint8_t mask, const BlendTargetGLES& next,
    const BlendTargetGLES* previous, bool maskChanged, bool blending)
{
    if (maskChanged)
    {
        const GLboolean r = (mask >> 3) & 1, g = (mask >> 2) & 1, b = (mask >> 1) & 1, a = mask & 1;
        if (index < 0)
            gl.glColorMask(r, g, b, a);
        else
            gl.glColorMaski(index, r, g, b, a);
    }
    if (!blending)
        return;
    if (previous == nullptr || FactorsDiffer(*previous, next))
    {
        if (index < 0)
            gl.glBlendFuncSeparate(next.srcColor, next.dstColor, next.srcAlpha, next.dstAlpha);
        else
            gl.glBlendFuncSeparatei(index, next.srcColor, next.dstColor, next.srcAlpha, next.dstAlpha);
    }
    if (previous != nullptr && !EquationsDiffer(*previous, next))
        return;
    switch (ChooseEquation(next))
    {
        case EquationForm::kSingle:
            if (index < 0)
                gl.glBlendEquation(next.colorEquation);
            else
                gl.glBlendEquationi(index, next.colorEquation);
            break;
        case EquationForm::kSeparate:
            if (index < 0)
                gl.glBlendEquationSeparate(next.colorEquation, next.alphaEquation);
            else
                gl.glBlendEquationSeparatei(index, next.colorEquation, next.alphaEquation);
            break;
        case EquationForm::kNone:
            break;
    }
}
}

BlendStateGLES MakeBlendStateGLES(const GfxBlendState& state)
{
    using namespace GfxDeviceBlendGLESImpl;
    BlendStateGLES gl{};
    gl.enabled = state.separateTargetBlend != 0;
    const int32_t judged = state.separateTargetBlend ? 8 : 1;
    for (int32_t i = 0; i < 8; ++i)
    {
        gl.targets[i] = MakeTarget(state.targets[i]);
        if (i < judged && !IsPassThrough(gl.targets[i]))
            gl.enabled = true;
    }
    return gl;
}

const DeviceBlendState* GfxDeviceGLES::ForceColorMask(const DeviceBlendState* state, uint8_t mask)
{
    if (state == nullptr)
        state = m_Blend;
    GfxBlendState forced{};
    if (state != nullptr)
        forced = state->sourceState;
    else
        for (GfxBlendTargetState& target : forced.targets)
            target = GfxBlendTargetState{0xF, 1, 0, 1, 0, 0, 0, 0};
    bool changed = state == nullptr;
    for (GfxBlendTargetState& target : forced.targets)
    {
        changed = changed || target.writeMask != mask;
        target.writeMask = mask;
    }
    return changed ? CreateBlendState(forced) : state;
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    using namespace GfxDeviceBlendGLESImpl;
    if (state == nullptr)
        return;
    // A colour target without storage takes no writes; a zero mask may need the
    // destination-preserving form on drivers that mishandle it.
    const RenderSurfaceGLES* color0 = GetFramebufferManager().GetActiveSetup().colors[0];
    if (color0 != nullptr && (color0->flags & kSurfaceGLESNoStorage))
        state = ForceColorMask(state, 0);
    else if (state->sourceState.targets[0].writeMask == 0 && GetGraphicsCapsGLES().zeroColorMaskUnreliable)
    {
        GfxBlendState keep = state->sourceState;
        for (GfxBlendTargetState& target : keep.targets)
            target = GfxBlendTargetState{0xF, 0, 1, 0, 1, 0, 0, 0};
        state = CreateBlendState(keep);
    }
    if (state == m_Blend)
        return;

    const GfxBlendState& next = state->sourceState;
    const BlendStateGLES nextGL = MakeBlendStateGLES(next);
    const GfxBlendState* previous = m_Blend != nullptr ? &m_Blend->sourceState : nullptr;
    const BlendStateGLES previousGL = previous != nullptr ? MakeBlendStateGLES(*previous) : BlendStateGLES{};
    const bool previousEnabled = previous != nullptr && previousGL.enabled;
    // Switching between per-target and shared forms leaves other targets' GL values unknown.
    const bool sameForm = previous != nullptr && previous->separateTargetBlend == next.separateTargetBlend;
    const bool perTarget = next.separateTargetBlend != 0 && nextGL.enabled;
    if (nextGL.enabled && !previousEnabled)
        m_Api.Enable(kGLCapBlend);
    else if (!nextGL.enabled && (previousEnabled || previous == nullptr))
        m_Api.Disable(kGLCapBlend);

    const GLESFunctions& gl = m_Api.GL();
    const int32_t targets = std::clamp(GetActiveRenderTargetCount(), 1, 8);
    for (int32_t i = 0; i < (perTarget ? targets : 1); ++i)
    {
        const uint8_t mask = next.targets[i].writeMask;
        const bool maskChanged = !sameForm || previous->targets[i].writeMask != mask;
        // Values GL holds are only known when the previous state blended in the same form.
        const BlendTargetGLES* before = sameForm && previousEnabled ? &previousGL.targets[i] : nullptr;
        ApplyTarget(gl, perTarget ? i : -1, mask, nextGL.targets[i], before, maskChanged, nextGL.enabled);
    }
    if (next.alphaToCoverage)
        m_Api.Enable(kGLCapAlphaToCoverage);
    else
        m_Api.Disable(kGLCapAlphaToCoverage);
    m_Blend = state;
}

void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.GL().glBlendBarrier != nullptr)
        m_Api.GL().glBlendBarrier();
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    GfxDevice::SetSRGBWrite(enable);
    ApplySRGBWrite();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    return caps.hasSRGBWrite && caps.hasFramebufferSRGBControl && GfxDevice::GetSRGBWrite();
}

void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool wanted = GfxDevice::GetSRGBWrite() && !(caps.suppressSRGBWriteOnLinearTargets && m_SRGBWriteSuppressed);
    if (!caps.hasSRGBWrite || wanted == m_SRGBWriteApplied)
        return;
    if (caps.hasFramebufferSRGBControl)
    {
        if (wanted)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    m_SRGBWriteApplied = wanted;
}
