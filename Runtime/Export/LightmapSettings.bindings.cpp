// Internal-call bodies of KelvoEngine.LightmapSettings: the active scene's light probes.
// Without lightmap settings the write does nothing.

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"

namespace LightmapSettingsBindings
{
// A null or destroyed argument detaches the probes.
void SetLightProbes(System::Object* probes)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const LightProbes* native = dynamic_kelvo_cast<LightProbes>(Scripting::NativeFromWrapper(probes));
    settings->SetLightProbes(PPtr<LightProbes>(native != nullptr ? native->GetInstanceID() : 0));
}
}

KELVO_BINDING("KelvoEngine.LightmapSettings", "set_lightProbes", LightmapSettingsBindings::SetLightProbes);
