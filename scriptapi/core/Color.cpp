#include "scriptapi/core/Color.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine
{
using namespace managed::literals;

namespace ColorScript
{
// The low byte of the truncated value, as the conversion to a byte keeps it.
uint8_t LowByte(float value)
{
    return static_cast<uint8_t>(managed::ToInt32(value) & 0xFF);
}

uint8_t LerpChannel(uint8_t a, uint8_t b, float t)
{
    return LowByte(static_cast<float>(static_cast<int32_t>(b) - static_cast<int32_t>(a)) * t + static_cast<float>(a));
}
}

Color Color::get_linear() const
{
    return Color(Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a);
}

Color Color::get_gamma() const
{
    return Color(Mathf::LinearToGammaSpace(r), Mathf::LinearToGammaSpace(g), Mathf::LinearToGammaSpace(b), a);
}

void Color::RGBToHSV(const Color& rgbColor, float& H, float& S, float& V)
{
    if (rgbColor.b > rgbColor.g && rgbColor.b > rgbColor.r)
        RGBToHSVHelper(4.0f, rgbColor.b, rgbColor.r, rgbColor.g, H, S, V);
    else if (rgbColor.g > rgbColor.r)
        RGBToHSVHelper(2.0f, rgbColor.g, rgbColor.b, rgbColor.r, H, S, V);
    else
        RGBToHSVHelper(0.0f, rgbColor.r, rgbColor.g, rgbColor.b, H, S, V);
}

void Color::RGBToHSVHelper(float offset, float dominantcolor, float colorone, float colortwo, float& H, float& S, float& V)
{
    V = dominantcolor;
    if (V == 0.0f)
    {
        S = 0.0f;
        H = 0.0f;
        return;
    }
    const float smallest = colorone > colortwo ? colortwo : colorone;
    const float diff = V - smallest;
    float h;
    if (diff != 0.0f)
    {
        S = diff / V;
        h = (colorone - colortwo) / diff;
    }
    else
    {
        S = 0.0f;
        h = colorone - colortwo;
    }
    H = (h + offset) / 6.0f;
    if (H < 0.0f)
        H = H + 1.0f;
}

managed::Ref<System::String> Color::ToString() const
{
    return KelvoString::Format(u"RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})"_s, r, g, b, a);
}

bool Color::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}

Color32 Color32::op_Implicit_FromColor(const Color& c)
{
    using ColorScript::LowByte;
    return Color32(LowByte(Mathf::Clamp01(c.r) * 255.0f), LowByte(Mathf::Clamp01(c.g) * 255.0f), LowByte(Mathf::Clamp01(c.b) * 255.0f),
        LowByte(Mathf::Clamp01(c.a) * 255.0f));
}

Color32 Color32::Lerp(const Color32& a, const Color32& b, float t)
{
    using ColorScript::LerpChannel;
    t = Mathf::Clamp01(t);
    return Color32(LerpChannel(a.r, b.r, t), LerpChannel(a.g, b.g, t), LerpChannel(a.b, b.b, t), LerpChannel(a.a, b.a, t));
}

managed::Ref<System::String> Color32::ToString() const
{
    return KelvoString::Format(u"RGBA({0}, {1}, {2}, {3})"_s, r, g, b, a);
}
}

KELVO_REFLECT(KelvoEngine::Color)
{
    KELVO_FIELD(r);
    KELVO_FIELD(g);
    KELVO_FIELD(b);
    KELVO_FIELD(a);
}
KELVO_REFLECT(KelvoEngine::Color32)
{
    KELVO_FIELD(r);
    KELVO_FIELD(g);
    KELVO_FIELD(b);
    KELVO_FIELD(a);
}
