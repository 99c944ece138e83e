// Internal-call bodies of KelvoEngine.QualitySettings: the current level's shadow distance,
// the level choice (clamped, saved and applied by the quality settings) and the player
// settings' colour space. Without the managers the reads give 0 and the writes do nothing.

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/InternalCallRegistration.h"

namespace QualitySettingsBindings
{
float GetShadowDistance()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetShadowDistance() : 0.0f;
}

void SetShadowDistance(float value)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetShadowDistance(value);
}

void SetQualityLevel(int32_t index, int32_t applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->SetQualityLevel(index, applyExpensiveChanges != 0);
}

int32_t GetActiveColorSpace()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? player->GetActiveColorSpace() : 0;
}
}

KELVO_BINDING("KelvoEngine.QualitySettings", "get_shadowDistance", QualitySettingsBindings::GetShadowDistance);
KELVO_BINDING("KelvoEngine.QualitySettings", "set_shadowDistance", QualitySettingsBindings::SetShadowDistance);
KELVO_BINDING("KelvoEngine.QualitySettings", "SetQualityLevel", QualitySettingsBindings::SetQualityLevel);
KELVO_BINDING("KelvoEngine.QualitySettings", "get_activeColorSpace", QualitySettingsBindings::GetActiveColorSpace);
