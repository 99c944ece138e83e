#pragma once
// KelvoEngine.Random: draws from the engine's single process-wide xorshift-128 generator (no
// script-side state), and KelvoEngine.LayerMask: a 32-bit set of layers (bit n is layer n)
// with the engine's layer-name lookup. Every member forwards to an internal call except the
// mask's conversions.

#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
class Random : public System::Object
{
    KELVO_CLASS(Random, System::Object)
public:
    // Between min and max with both ends reachable (min > max allowed).
    static float Range(float min, float max);
    // From min inclusive to max exclusive (max < min: from min down to max exclusive); min
    // itself, without a draw, when they are equal.
    static int32_t Range(int32_t min, int32_t max);
    // In [0, 1], both ends reachable.
    static float get_value();
    // A point in the unit disc.
    static Vector2 get_insideUnitCircle();
};

struct LayerMask
{
    KELVO_STRUCT(LayerMask)

    int32_t m_Mask = 0;

    int32_t get_value() const { return m_Mask; }
    void set_value(int32_t value) { m_Mask = value; }
    // Every bit kept, the sign bit too.
    static int32_t op_Implicit_ToInt(const LayerMask& mask) { return mask.m_Mask; }
    static LayerMask op_Implicit_FromInt(int32_t value)
    {
        LayerMask mask;
        mask.m_Mask = value;
        return mask;
    }
    // The index of the layer with exactly this name (case counts), or -1.
    static int32_t NameToLayer(const managed::Ref<System::String>& layerName);
};

static_assert(sizeof(LayerMask) == 4, "LayerMask is one int");
}
