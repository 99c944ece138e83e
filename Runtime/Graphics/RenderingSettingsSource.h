#pragma once
// The player and build settings that rendering code reads. Those settings classes sit above
// the rendering code; they install a source that reads them (Runtime/Misc). Without a source the
// answers are the settings' defaults.

class RenderingSettingsSource
{
public:
    virtual ~RenderingSettingsSource() = default;
    // The build's "enableDynamicBatching" (off without build settings).
    virtual bool GetDynamicBatching() const { return false; }
    // The player settings' "gpuSkinning".
    virtual bool GetGPUSkinning() const { return false; }
    // The player settings' legacy clamp of blend-shape weights.
    virtual bool GetLegacyClampBlendShapeWeights() const { return false; }
};

// Null puts the defaults back.
void SetRenderingSettingsSource(const RenderingSettingsSource* source);
const RenderingSettingsSource& GetRenderingSettingsSource();
