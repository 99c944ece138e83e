#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/String.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace InternalCallRegistrationTestsDetail
{
std::vector<std::string> g_Heard;
std::vector<const void*> g_Bodies;

void Hook(const char* name, const void* body)
{
    g_Heard.push_back(name);
    g_Bodies.push_back(body);
}

void GizmosDraw() {}
void GLFlush() {}
void GraphicsSettingsGet() {}
void RenderSettingsGetFog() {}
void RenderSettingsSetFog(bool) {}
void TransformGetPosition(void*, float*) {}

// Binding units register their names from static initialisers, in any unit order.
InternalCallRegistrar s_RenderSettingsGet("KelvoEngine.RenderSettings", [] {
    Scripting::RegisterInternalCall("KelvoEngine.RenderSettings::get_fog", &RenderSettingsGetFog);
});
InternalCallRegistrar s_RenderSettingsSet("KelvoEngine.RenderSettings", [] {
    Scripting::RegisterInternalCall("KelvoEngine.RenderSettings::set_fog", &RenderSettingsSetFog);
});
InternalCallRegistrar s_GL("KelvoEngine.GL", [] { Scripting::RegisterInternalCall("KelvoEngine.GL::Flush", &GLFlush); });
InternalCallRegistrar s_GraphicsSettings("KelvoEngine.Rendering.GraphicsSettings", [] {
    Scripting::RegisterInternalCall("KelvoEngine.Rendering.GraphicsSettings::GetCurrent", &GraphicsSettingsGet);
});
InternalCallRegistrar s_Gizmos("KelvoEngine.Gizmos", [] { Scripting::RegisterInternalCall("KelvoEngine.Gizmos::Draw", &GizmosDraw); });
}

using namespace InternalCallRegistrationTestsDetail;

TEST(InternalCallRegistration, TheListRunsInItsFixedOrderAndHooksHearEveryName)
{
    Scripting::ClearInternalCallRegistrationHooks();
    g_Heard.clear();
    Scripting::AddInternalCallRegistrationHook(&Hook);
    RegisterAllInternalCalls();
    // Classes by full name without regard to case ("Gizmos" before "GL",
    // "Rendering.GraphicsSettings" before "RenderSettings"); names of a class in unit order.
    std::vector<std::string> expected = {"KelvoEngine.Gizmos::Draw", "KelvoEngine.GL::Flush",
        "KelvoEngine.Rendering.GraphicsSettings::GetCurrent", "KelvoEngine.RenderSettings::get_fog", "KelvoEngine.RenderSettings::set_fog"};
    // The engine's own binding units register in the same run; look at this file's names.
    std::vector<std::string> ours;
    for (const std::string& name : g_Heard)
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            ours.push_back(name);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(g_Heard.size(), GetInternalCallRegistrarCount());
    EXPECT_EQ(ScriptingRuntime::LookupInternalCall("KelvoEngine.GL::Flush()"), reinterpret_cast<const void*>(&GLFlush));
    Scripting::ClearInternalCallRegistrationHooks();
}

TEST(InternalCallRegistration, TheSecondRegistrationWinsAndHooksHearBoth)
{
    Scripting::ClearInternalCallRegistrationHooks();
    g_Heard.clear();
    g_Bodies.clear();
    Scripting::AddInternalCallRegistrationHook(&Hook);
    Scripting::RegisterInternalCall("KelvoEngine.Transform::get_position_Injected", &TransformGetPosition);
    Scripting::RegisterInternalCall("KelvoEngine.Transform::get_position_Injected", &GLFlush);
    ASSERT_EQ(g_Heard.size(), 2u);
    EXPECT_EQ(g_Bodies[0], reinterpret_cast<const void*>(&TransformGetPosition));
    EXPECT_EQ(g_Bodies[1], reinterpret_cast<const void*>(&GLFlush));
    EXPECT_EQ(ScriptingRuntime::LookupInternalCall("KelvoEngine.Transform::get_position_Injected(KelvoEngine.Vector3&)"),
        reinterpret_cast<const void*>(&GLFlush));
    // A hook added later hears only later registrations.
    size_t heard = g_Heard.size();
    Scripting::AddInternalCallRegistrationHook(&Hook);
    EXPECT_EQ(Scripting::GetInternalCallRegistrationHookCount(), 2u);
    EXPECT_EQ(g_Heard.size(), heard);
    Scripting::RegisterInternalCall("KelvoEngine.Transform::get_localPosition_Injected", &TransformGetPosition);
    EXPECT_EQ(g_Heard.size(), heard + 2); // both hooks, in the order they were added
    Scripting::ClearInternalCallRegistrationHooks();
}

// Every registration carries its body's signature code, so a declaration of another shape
// is refused at its first call instead of calling the body with the wrong arguments.
TEST(InternalCallRegistration, ADeclarationOfAnotherShapeIsRefused)
{
    Scripting::RegisterInternalCall("KelvoEngine.RenderSettings::set_fogDensity", &RenderSettingsSetFog);
    try
    {
        KELVO_ICALL(void(float), "KelvoEngine.RenderSettings::set_fogDensity(System.Single)")(0.5f);
        FAIL() << "a mismatched declaration was called";
    }
    catch (managed::Catch<System::MissingMethodException> e)
    {
        EXPECT_EQ(managed::ToUtf8(e->get_Message()),
            "KelvoEngine.RenderSettings::set_fogDensity(System.Single): the native function is registered with the signature v(b) but "
            "declared as v(f).");
    }
}
