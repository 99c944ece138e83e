#include "Classes/SurfaceSettings.h"
#include <algorithm>
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace SurfaceSettingsDetail
{
constexpr int32_t kMaxSamples = 4;
constexpr int32_t kMemorylessNever = 0;
}

int32_t GetDisplayMSAASampleCount(int32_t defaultCount)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int32_t count = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().antiAliasing : defaultCount;
    return std::clamp(count, 1, SurfaceSettingsDetail::kMaxSamples);
}

bool IsLinearColorSpaceActive()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

bool IsWideColorRequested()
{
    return false;
}

bool GetMetalFramebufferOnlySetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->metalFramebufferOnly;
}

bool GetMetalMemorylessDepthSetting(bool deviceSupportsMemoryless)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->framebufferDepthMemorylessMode != SurfaceSettingsDetail::kMemorylessNever &&
        deviceSupportsMemoryless;
}

bool GetDisableDepthAndStencilSetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}
