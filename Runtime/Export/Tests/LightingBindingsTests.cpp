// The bodies behind the script render settings and lightmap settings, reached through the
// registry by their names as script code reaches them.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Testing/ScopedManager.h"

namespace LightingBindingsTestsDetail
{
class RecordingApplier : public RenderSettingsApplier
{
public:
    RecordingApplier() { SetRenderSettingsApplier(this); }
    ~RecordingApplier() override { SetRenderSettingsApplier(nullptr); }
    void UpdateAmbientProbe(RenderSettings&) override { calls.push_back("ambient probe"); }
    std::vector<std::string> calls;
};

class LightingBindingsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterAllInternalCalls();
            return true;
        }();
        (void)registered;
    }

    template<class F>
    static F* Body(const char* name)
    {
        managed::InternalCallEntry entry;
        EXPECT_TRUE(managed::LookupInternalCall(name, entry)) << name;
        EXPECT_STREQ(managed::InternalCallSignature<F>(), entry.signature) << name;
        return reinterpret_cast<F*>(const_cast<void*>(entry.function));
    }
};

TEST_F(LightingBindingsTests, RenderSettingsReadTheActiveScenesValues)
{
    auto fog = Body<int32_t()>("KelvoEngine.RenderSettings::get_fog");
    auto fogEnd = Body<float()>("KelvoEngine.RenderSettings::get_fogEndDistance");
    auto fogColor = Body<void(ColorRGBAf*)>("KelvoEngine.RenderSettings::get_fogColor_Injected");
    auto getAmbient = Body<void(ColorRGBAf*)>("KelvoEngine.RenderSettings::get_ambientLight_Injected");
    auto setAmbient = Body<void(ColorRGBAf*)>("KelvoEngine.RenderSettings::set_ambientLight_Injected");
    ColorRGBAf color(9.0f, 9.0f, 9.0f, 9.0f);
    // Without settings the reads give 0 and the writes change nothing.
    EXPECT_EQ(0, fog());
    EXPECT_EQ(0.0f, fogEnd());
    fogColor(&color);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), color);
    setAmbient(&color);

    KelvoTesting::ScopedManager<RenderSettings> settings(kManagerRenderSettings);
    RecordingApplier applier;
    settings->m_Fog = true;
    settings->m_LinearFogEnd = 120.0f;
    EXPECT_EQ(1, fog());
    EXPECT_EQ(120.0f, fogEnd());
    EXPECT_EQ(0.01f, Body<float()>("KelvoEngine.RenderSettings::get_fogDensity")());
    fogColor(&color);
    EXPECT_EQ(settings->m_FogColor, color);
    ColorRGBAf ambient(0.1f, 0.2f, 0.3f, 1.0f);
    setAmbient(&ambient);
    EXPECT_EQ(ambient, settings->m_AmbientSkyColor);
    EXPECT_EQ(std::vector<std::string>{"ambient probe"}, applier.calls);
    getAmbient(&color);
    EXPECT_EQ(ambient, color);
}

TEST_F(LightingBindingsTests, ANullLightProbesArgumentDetachesTheProbes)
{
    auto setProbes = Body<void(System::Object*)>("KelvoEngine.LightmapSettings::set_lightProbes");
    setProbes(nullptr);
    KelvoTesting::ScopedManager<LightmapSettings> settings(kManagerLightmapSettings);
    settings->SetLightProbes(PPtr<LightProbes>(77));
    setProbes(nullptr);
    EXPECT_EQ(0, settings->GetLightProbesID());
}
}
