#include <gtest/gtest.h>

#include <string>
#include "Runtime/Graphics/QualitySettings.h"

namespace QualityLevelDefaultsTestsDetail
{
TEST(QualityLevelDefaults, ANewLevelIsVeryLow)
{
    const QualitySetting level;
    EXPECT_EQ(std::string("Very Low"), level.name.c_str());
    const struct
    {
        const char* field;
        double value;
        double expected;
    } cases[] = {
        {"pixelLightCount", level.pixelLightCount, 0},
        {"shadows", level.shadows, 0},
        {"shadowResolution", level.shadowResolution, 0},
        {"shadowProjection", level.shadowProjection, 1},
        {"shadowCascades", level.shadowCascades, 1},
        {"shadowDistance", level.shadowDistance, 15},
        {"shadowNearPlaneOffset", level.shadowNearPlaneOffset, 3},
        {"shadowCascade2Split", level.shadowCascade2Split, 0.33333334f},
        {"shadowCascade4Split.x", level.shadowCascade4Split.x, 0.06666667f},
        {"shadowCascade4Split.y", level.shadowCascade4Split.y, 0.2f},
        {"shadowCascade4Split.z", level.shadowCascade4Split.z, 0.46666667f},
        {"shadowmaskMode", level.shadowmaskMode, 0},
        {"blendWeights", level.blendWeights, 1},
        {"textureQuality", level.textureQuality, 1},
        {"anisotropicTextures", level.anisotropicTextures, 0},
        {"antiAliasing", level.antiAliasing, 0},
        {"softParticles", level.softParticles, 0},
        {"softVegetation", level.softVegetation, 0},
        {"realtimeReflectionProbes", level.realtimeReflectionProbes, 0},
        {"billboardsFaceCameraPosition", level.billboardsFaceCameraPosition, 0},
        {"vSyncCount", level.vSyncCount, 0},
        {"lodBias", level.lodBias, 0.3f},
        {"maximumLODLevel", level.maximumLODLevel, 0},
        {"streamingMipmapsActive", level.streamingMipmapsActive, 0},
        {"streamingMipmapsAddAllCameras", level.streamingMipmapsAddAllCameras, 1},
        {"streamingMipmapsMemoryBudget", level.streamingMipmapsMemoryBudget, 512},
        {"streamingMipmapsRenderersPerFrame", level.streamingMipmapsRenderersPerFrame, 512},
        {"streamingMipmapsMaxLevelReduction", level.streamingMipmapsMaxLevelReduction, 2},
        {"streamingMipmapsMaxFileIORequests", level.streamingMipmapsMaxFileIORequests, 1024},
        {"particleRaycastBudget", level.particleRaycastBudget, 4},
        {"asyncUploadTimeSlice", level.asyncUploadTimeSlice, 2},
        {"asyncUploadBufferSize", level.asyncUploadBufferSize, 16},
        {"asyncUploadPersistentBuffer", level.asyncUploadPersistentBuffer, 1},
        {"resolutionScalingFixedDPIFactor", level.resolutionScalingFixedDPIFactor, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.value) << c.field;
    // Not the two-cascade split repeated.
    EXPECT_NE(level.shadowCascade2Split, level.shadowCascade4Split.x);
}
}
