#include "Runtime/Math/Gradient.h"

#include <string.h>

#include <algorithm>

#include "Runtime/Math/FloatVector.h"

namespace GradientDetail
{
// The exchange sort of the key setters and the table builder: on an exchange it steps
// back, so equal times keep their order. less(i, j) compares entries, swap(i, j)
// exchanges them.
template<class Less, class Swap>
void StepBackExchangeSort(int count, Less less, Swap swap)
{
    if (count < 2)
        return;
    int j = 0;
    for (;;)
    {
        if (less(j + 1, j))
        {
            swap(j, j + 1);
            if (j > 0)
                j -= 2;
        }
        if (j + 2 >= count)
            return;
        j += 1;
    }
}

// Which half of the shared key entries a key list uses.
struct Channels
{
    int first, count; // r, g, b = 0, 3; a = 3, 1
};
constexpr Channels kColorChannels = {0, 3};
constexpr Channels kAlphaChannels = {3, 1};

float ClampTime(float t, float lo, float hi)
{
    // NaN lands on the first key.
    return t > lo ? (t < hi ? t : hi) : lo;
}

void EvaluateBlendKeys(const ColorRGBAf* keys, const uint16_t* times, int count, Channels channels, float t,
    ColorRGBAf& out)
{
    if (count < 2)
        return;
    t = ClampTime(t, times[0], times[count - 1]);
    int j = 1;
    while (j < count - 1 && !(float(times[j]) >= t))
        ++j;
    const float span = std::max(float(times[j]) - float(times[j - 1]), 1e-6f);
    const float f = std::min((t - float(times[j - 1])) / span, 1.0f);
    for (int c = channels.first; c < channels.first + channels.count; ++c)
        out[c] = keys[j - 1][c] + f * (keys[j][c] - keys[j - 1][c]);
}

void EvaluateFixedKeys(const ColorRGBAf* keys, const uint16_t* times, int count, Channels channels, float t,
    ColorRGBAf& out)
{
    if (count < 2)
        return;
    t = ClampTime(t, times[0], times[count - 1]);
    int j = 0;
    while (j < count - 1 && !(float(times[j]) >= t))
        ++j;
    for (int c = channels.first; c < channels.first + channels.count; ++c)
        out[c] = keys[j][c];
}

// Quantised key times as fractions of 1, colour times then alpha times.
int CollectTimes(const Gradient& g, float* times)
{
    int n = 0;
    for (int i = 0; i < g.GetNumColorKeys(); ++i)
        times[n++] = float(g.GetColorTime(i)) / 65535.0f;
    for (int i = 0; i < g.GetNumAlphaKeys(); ++i)
        times[n++] = float(g.GetAlphaTime(i)) / 65535.0f;
    return n;
}

int RemoveDuplicateTimes(float* times, int n)
{
    for (int i = 0; i < n; ++i)
    {
        for (int j = i + 1; j < n;)
        {
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }
    }
    return n;
}
}

uint16_t QuantizeGradientTime(float time)
{
    const float t = time > 0.0f ? (time < 1.0f ? time : 1.0f) : 0.0f;
    return static_cast<uint16_t>(t * 65535.0f + 0.5f);
}

Gradient::Gradient()
{
    Init();
}

void Gradient::Init()
{
    m_Mode = kGradientModeBlend;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = i < 2 ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_ColorTimes[1] = kTimeOne;
    m_AlphaTimes[1] = kTimeOne;
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    const int n = keys == nullptr ? 0 : std::clamp(count, 0, kMaxKeys);
    m_NumColorKeys = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = QuantizeGradientTime(keys[i].time);
    }
    GradientDetail::StepBackExchangeSort(
        n, [&](int a, int b) { return m_ColorTimes[a] < m_ColorTimes[b]; },
        [&](int a, int b) {
            std::swap(m_ColorTimes[a], m_ColorTimes[b]);
            std::swap(m_Keys[a].r, m_Keys[b].r);
            std::swap(m_Keys[a].g, m_Keys[b].g);
            std::swap(m_Keys[a].b, m_Keys[b].b);
        });
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = keys == nullptr ? 0 : std::clamp(count, 0, kMaxKeys);
    m_NumAlphaKeys = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = QuantizeGradientTime(keys[i].time);
    }
    GradientDetail::StepBackExchangeSort(
        n, [&](int a, int b) { return m_AlphaTimes[a] < m_AlphaTimes[b]; },
        [&](int a, int b) {
            std::swap(m_AlphaTimes[a], m_AlphaTimes[b]);
            std::swap(m_Keys[a].a, m_Keys[b].a);
        });
    ValidateAlphaKeys();
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kTimeOne;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kTimeOne;
}

void Gradient::EvaluateLanes(const float times[4], ColorRGBAf out[4], bool fixed) const
{
    const auto evaluateKeys = fixed ? &GradientDetail::EvaluateFixedKeys : &GradientDetail::EvaluateBlendKeys;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float t = times[lane] * 65535.0f;
        out[lane] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        evaluateKeys(m_Keys, m_ColorTimes, GetNumColorKeys(), GradientDetail::kColorChannels, t, out[lane]);
        evaluateKeys(m_Keys, m_AlphaTimes, GetNumAlphaKeys(), GradientDetail::kAlphaChannels, t, out[lane]);
    }
}

void Gradient::EvaluateBlend4(const float times[4], ColorRGBAf out[4]) const
{
    EvaluateLanes(times, out, false);
}

void Gradient::EvaluateFixed4(const float times[4], ColorRGBAf out[4]) const
{
    EvaluateLanes(times, out, true);
}

void Gradient::EvaluateFloat4(const float times[4], ColorRGBAf out[4]) const
{
    if (m_Mode == kGradientModeBlend)
        EvaluateBlend4(times, out);
    else
        EvaluateFixed4(times, out);
}

void Gradient::Evaluate4(const float times[4], ColorRGBA32 out[4]) const
{
    ColorRGBAf colors[4];
    EvaluateFloat4(times, colors);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ToColorRGBA32(colors[lane]);
}

ColorRGBAf Gradient::Evaluate(float time) const
{
    const float times[4] = {time, time, time, time};
    ColorRGBAf colors[4];
    EvaluateFloat4(times, colors);
    return colors[0];
}

bool Gradient::operator==(const Gradient& o) const
{
    if (m_Mode != o.m_Mode || m_NumColorKeys != o.m_NumColorKeys || m_NumAlphaKeys != o.m_NumAlphaKeys)
        return false;
    const int colorKeys = GetNumColorKeys();
    const int alphaKeys = GetNumAlphaKeys();
    for (int i = 0; i < colorKeys; ++i)
    {
        if (m_ColorTimes[i] != o.m_ColorTimes[i] || memcmp(&m_Keys[i].r, &o.m_Keys[i].r, 3 * sizeof(float)) != 0)
            return false;
    }
    for (int i = 0; i < alphaKeys; ++i)
    {
        if (m_AlphaTimes[i] != o.m_AlphaTimes[i] || memcmp(&m_Keys[i].a, &o.m_Keys[i].a, sizeof(float)) != 0)
            return false;
    }
    return true;
}

void EvaluateGradient4(const Gradient& gradient, const float times[4], ColorRGBA32 out[4])
{
    gradient.Evaluate4(times, out);
}

void BuildGradientTable(const Gradient& gradient, GradientTable& out)
{
    out = GradientTable();
    float* times = out.times;
    int n = GradientDetail::RemoveDuplicateTimes(times, GradientDetail::CollectTimes(gradient, times));
    if (gradient.GetMode() == kGradientModeFixed)
    {
        for (int i = 0; i < n; ++i)
            times[i] -= 1.0f / 65535.0f;
    }
    if (n >= 2)
    {
        GradientDetail::StepBackExchangeSort(
            n, [&](int a, int b) { return times[a] < times[b]; }, [&](int a, int b) { std::swap(times[a], times[b]); });
    }
    if (n < GradientTable::kCapacity)
        times[n++] = 1.0f;
    else
        times[GradientTable::kCapacity - 1] = 1.0f;
    out.count = n;
    const int padded = (n + 3) & ~3;
    for (int i = n; i < padded; ++i)
        times[i] = 1.0f;

    for (int group = 0; group < padded; group += 4)
    {
        EvaluateGradient4(gradient, times + group, out.colors + group);
        const float4 previous(group == 0 ? 0.0f : times[group - 1], times[group], times[group + 1], times[group + 2]);
        const float4 current(times[group], times[group + 1], times[group + 2], times[group + 3]);
        const float4 step = current - previous;
        const float4 steps =
            rcpApprox(float4(fmaxf(step.x, 1e-6f), fmaxf(step.y, 1e-6f), fmaxf(step.z, 1e-6f), fmaxf(step.w, 1e-6f)));
        for (int lane = 0; lane < 4; ++lane)
            out.inverseSteps[group + lane] = steps[lane];
    }
    out.inverseSteps[0] = 0.0f;
}
