#pragma once
// The colour-over-parameter value: up to eight colour keys and eight alpha keys on a
// parameter from 0 to 1, with 16-bit key times (0 is 0, 65535 is 1). A plain value owned
// by its holder; nothing here locks or allocates.
//
// Stored form ("Gradient"; field names as stored):
//
// | field                  | type           | meaning                                          |
// |------------------------|----------------|--------------------------------------------------|
// | key0 ... key7          | ColorRGBAf     | r, g, b of colour key i; a of alpha key i        |
// | ctime0 ... ctime7      | uint16         | colour key times                                 |
// | atime0 ... atime7      | uint16         | alpha key times                                  |
// | m_NumColorKeys         | uint8          | 2..8 in a consistent gradient                    |
// | m_NumAlphaKeys         | uint8          | 2..8 in a consistent gradient                    |
// | m_Mode                 | int            | 0 blend between keys, anything else fixed keys   |
//
// Invariant kept by the setters: key times ascending, at least two keys of each kind.
// Counts written from stored data may be anything: every reader takes at most eight keys.

#include <stdint.h>

#include "Runtime/Math/Color.h"

struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

enum GradientMode : int32_t
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1
};

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;
    static constexpr uint16_t kTimeOne = 65535;

    // Blend mode; two colour and two alpha keys, opaque white at times 0 and 1.
    Gradient();
    ~Gradient() = default;
    // Back to the constructor's state.
    void Init();

    // ---- keys

    // Keeps the first eight keys, quantises their times (clamped to [0, 1]) and sorts them
    // by time, equal times in their given order. Colour keys set r, g, b only, alpha keys a
    // only. Fewer than two keys become two keys at times 0 and 1 with the colour of the
    // single key (or of the colour already stored when no key is given).
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    // Brings a count below 2 up to 2 as the setters do (after reading stored data).
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    // Counts clamped to kMaxKeys, whatever was stored.
    int GetNumColorKeys() const { return m_NumColorKeys < kMaxKeys ? m_NumColorKeys : kMaxKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys < kMaxKeys ? m_NumAlphaKeys : kMaxKeys; }
    const ColorRGBAf& GetKey(int index) const { return m_Keys[index]; }
    uint16_t GetColorTime(int index) const { return m_ColorTimes[index]; }
    uint16_t GetAlphaTime(int index) const { return m_AlphaTimes[index]; }
    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }

    // ---- stored form, for transfers (no checks: the readers clamp the counts)

    ColorRGBAf& GetKeyForEditing(int index) { return m_Keys[index]; }
    uint16_t& GetColorTimeForEditing(int index) { return m_ColorTimes[index]; }
    uint16_t& GetAlphaTimeForEditing(int index) { return m_AlphaTimes[index]; }
    uint8_t& GetNumColorKeysStored() { return m_NumColorKeys; }
    uint8_t& GetNumAlphaKeysStored() { return m_NumAlphaKeys; }

    // ---- evaluation

    // Interpolated colour at four times in [0, 1] (times outside clamp to the end keys).
    // Channels without two keys stay 1.
    void EvaluateBlend4(const float times[4], ColorRGBAf out[4]) const;
    // The colour of the first key at or after each time, no interpolation.
    void EvaluateFixed4(const float times[4], ColorRGBAf out[4]) const;
    // Blend or fixed by the mode.
    void EvaluateFloat4(const float times[4], ColorRGBAf out[4]) const;
    // EvaluateFloat4 converted with ToColorRGBA32.
    void Evaluate4(const float times[4], ColorRGBA32 out[4]) const;
    // One time, blend or fixed by the mode.
    ColorRGBAf Evaluate(float time) const;

    // Equal mode and counts, and bitwise equal times and channels of the keys in use.
    bool operator==(const Gradient& o) const;
    bool operator!=(const Gradient& o) const { return !(*this == o); }

private:
    void EvaluateLanes(const float times[4], ColorRGBAf out[4], bool fixed) const;

    ColorRGBAf m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// A time in [0, 1] as a 16-bit key time: clamped, times 65535, plus 0.5, truncated (NaN
// gives 0).
uint16_t QuantizeGradientTime(float time);

// Four packed colours of the gradient at four times, blend or fixed by the gradient's mode.
void EvaluateGradient4(const Gradient& gradient, const float times[4], ColorRGBA32 out[4]);

// The gradient baked for fast evaluation: the merged key times (ending at 1), the colour
// at each, and the reciprocal of each time step. Entries from count up to the next
// multiple of four are padding at time 1.
struct GradientTable
{
    static constexpr int kCapacity = 16;
    ColorRGBA32 colors[kCapacity];
    float times[kCapacity] = {};
    float inverseSteps[kCapacity] = {};
    int count = 0;
};

void BuildGradientTable(const Gradient& gradient, GradientTable& out);
