#pragma once
// The keys the animation curve and colour gradient bodies exchange with the engine:
// KelvoEngine.Keyframe (28 bytes, the engine's own keyframe layout, so key arrays are shared
// in place) and KelvoEngine.GradientColorKey (a colour, then its time; 20 bytes).
//
// | type             | offset | size | field                                           |
// |------------------|--------|------|-------------------------------------------------|
// | Keyframe         | 0      | 4    | m_Time                                          |
// |                  | 4      | 4    | m_Value                                         |
// |                  | 8      | 4    | m_InTangent                                     |
// |                  | 12     | 4    | m_OutTangent                                    |
// |                  | 16     | 4    | m_WeightedMode (bit 1 in weight, bit 2 out)     |
// |                  | 20     | 4    | m_InWeight                                      |
// |                  | 24     | 4    | m_OutWeight                                     |
// | GradientColorKey | 0      | 16   | color (r, g, b, a floats)                       |
// |                  | 16     | 4    | time                                            |

#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Color.h"

namespace KelvoEngine
{
struct Keyframe
{
    KELVO_STRUCT(Keyframe)

    float m_Time = 0.0f;
    float m_Value = 0.0f;
    float m_InTangent = 0.0f;
    float m_OutTangent = 0.0f;
    int32_t m_WeightedMode = 0;
    float m_InWeight = 0.0f;
    float m_OutWeight = 0.0f;

    constexpr Keyframe() = default;
    // Tangents, weighted mode and weights 0.
    constexpr Keyframe(float time, float value) : m_Time(time), m_Value(value) {}
    // Weighted mode and weights 0.
    constexpr Keyframe(float time, float value, float inTangent, float outTangent)
        : m_Time(time), m_Value(value), m_InTangent(inTangent), m_OutTangent(outTangent)
    {
    }

    float get_time() const { return m_Time; }
    void set_time(float value) { m_Time = value; }
    float get_value() const { return m_Value; }
    float get_inTangent() const { return m_InTangent; }
    void set_inTangent(float value) { m_InTangent = value; }
    float get_outTangent() const { return m_OutTangent; }
    void set_outTangent(float value) { m_OutTangent = value; }
    // Kept for old scripts: always 0, and setting it changes nothing.
    int32_t get_tangentMode() const { return 0; }
    void set_tangentMode(int32_t) {}
};

struct GradientColorKey
{
    KELVO_STRUCT(GradientColorKey)

    Color color;
    float time = 0.0f;

    constexpr GradientColorKey() = default;
    constexpr GradientColorKey(const Color& inColor, float inTime) : color(inColor), time(inTime) {}
};

static_assert(sizeof(Keyframe) == 28 && offsetof(Keyframe, m_WeightedMode) == 16 && offsetof(Keyframe, m_OutWeight) == 24,
    "Keyframe is seven packed four-byte values");
static_assert(sizeof(GradientColorKey) == 20 && offsetof(GradientColorKey, time) == 16, "GradientColorKey is a colour and a time");
}
