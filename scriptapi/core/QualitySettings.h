#pragma once
// KelvoEngine.QualitySettings: the current quality level's shadow distance, the choice of
// level (the engine clamps the index to the defined levels and remembers it in the saved
// preferences) and the player's colour space.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class QualitySettings : public System::Object
{
    KELVO_CLASS(QualitySettings, System::Object)
public:
    static float get_shadowDistance();
    static void set_shadowDistance(float value);
    static void SetQualityLevel(int32_t index, bool applyExpensiveChanges);
    static void SetQualityLevel(int32_t index) { SetQualityLevel(index, true); }
    // 0 gamma, 1 linear (the engine's numbering).
    static int32_t get_activeColorSpace();
};
}
