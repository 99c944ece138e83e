// The call-outs over test classes: their slots point at the test's own methods (the modules
// themselves are absent here), so the arguments, the result kinds, the exception rule and the
// skipped null slot can be seen.

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Export/Tests/CoreModuleWorldFixture.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingCallOuts.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingCallOutsTestsDetail
{
constexpr const char* kImage = "ScriptingCallOutsTests.Tests.dll";
using managed::Ref;

std::vector<std::string> g_Calls;
bool g_Answer = true;
bool g_Throw = false;

void MaybeThrow()
{
    if (g_Throw)
        managed::Raise<System::InvalidOperationException>("script failed");
}

class Target : public System::Object
{
    KELVO_CLASS(Target, System::Object)
public:
    static bool WantsToQuit()
    {
        g_Calls.push_back("wants to quit");
        MaybeThrow();
        return g_Answer;
    }
    static void FocusChanged(bool focus)
    {
        g_Calls.push_back(std::string("focus ") + (focus ? "true" : "false"));
        MaybeThrow();
    }
    static int32_t TargetValue(Ref<System::Object> klass, Ref<System::String> method)
    {
        g_Calls.push_back("target " + managed::ToUtf8(method) + (klass.IsNull() ? " null" : " object"));
        MaybeThrow();
        return 7;
    }
    static void UpdateCompleted(bool fromServer, bool changed, int32_t response)
    {
        g_Calls.push_back("update " + std::to_string(fromServer) + " " + std::to_string(changed) + " " + std::to_string(response));
    }
    static void SessionStateChanged(int32_t state, int64_t id, int64_t elapsed, bool changed)
    {
        g_Calls.push_back("session " + std::to_string(state) + " " + std::to_string(id) + " " + std::to_string(elapsed) + " " +
            std::to_string(changed));
    }
    static void DisplayList(Ref<managed::Array<void*>> pointers)
    {
        std::string line = "displays";
        for (void* pointer : *pointers)
            line += " " + std::to_string(reinterpret_cast<uintptr_t>(pointer));
        g_Calls.push_back(line);
    }
    void TrackingStateChanged(int32_t state)
    {
        g_Calls.push_back("tracking " + std::to_string(state) + " on " + std::to_string(id));
    }
    int32_t id = 0;
};

// Points a cache slot at a test method for the scope.
class SlotScope
{
public:
    SlotScope(ScriptingMethodPtr& slot, const char* method) : m_Slot(slot), m_Saved(slot) { slot = Target::StaticClass()->FindMethod(method); }
    ~SlotScope() { m_Slot = m_Saved; }

private:
    ScriptingMethodPtr& m_Slot;
    ScriptingMethodPtr m_Saved;
};
}

KELVO_REFLECT_IN(ScriptingCallOutsTestsDetail::Target, ScriptingCallOutsTestsDetail::kImage)
{
    KELVO_FIELD(id);
    KELVO_METHOD(WantsToQuit);
    KELVO_METHOD(FocusChanged);
    KELVO_METHOD(TargetValue);
    KELVO_METHOD(UpdateCompleted);
    KELVO_METHOD(SessionStateChanged);
    KELVO_METHOD(TrackingStateChanged);
    KELVO_METHOD(DisplayList);
}

namespace
{
using namespace ScriptingCallOutsTestsDetail;
namespace CO = ScriptingCallOuts;

class ScriptingCallOutsTests : public KelvoTesting::CoreModuleWorldFixture
{
protected:
    ScriptingCallOutsTests() : CoreModuleWorldFixture(kImage) {}
    void SetUp() override
    {
        CoreModuleWorldFixture::SetUp();
        g_Calls.clear();
        g_Answer = true;
        g_Throw = false;
    }
};

TEST_F(ScriptingCallOutsTests, TheQuitQuestionAnswersFalseForNoAndForAnException)
{
    SlotScope slot(GetCoreModuleScriptingClasses()->application_Internal_ApplicationWantsToQuit, "WantsToQuit");
    struct Case
    {
        bool answer;
        bool raises;
        bool expected;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.answer) + " " + std::to_string(c.raises));
        g_Answer = c.answer;
        g_Throw = c.raises;
        LogCapture log;
        EXPECT_EQ(c.expected, CO::Application_Internal_ApplicationWantsToQuit());
        EXPECT_EQ(c.raises ? 1 : 0, log.CountContaining("script failed"));
    }
}

TEST_F(ScriptingCallOutsTests, AnExceptionGoesToTheOutParameterUnloggedOrIsLoggedOnce)
{
    SlotScope slot(GetCoreModuleScriptingClasses()->application_InvokeFocusChanged, "FocusChanged");
    g_Throw = true;
    {
        LogCapture log;
        ScriptingExceptionPtr exception;
        CO::Application_InvokeFocusChanged(true, &exception);
        ASSERT_FALSE(exception.IsNull());
        EXPECT_EQ("script failed", managed::ToUtf8(managed::Cast<System::Exception>(exception)->get_Message()));
        EXPECT_TRUE(log.Messages().empty());
    }
    {
        LogCapture log;
        CO::Application_InvokeFocusChanged(false);
        EXPECT_EQ(1, log.CountContaining("script failed"));
    }
    EXPECT_EQ((std::vector<std::string>{"focus true", "focus false"}), g_Calls);
}

TEST_F(ScriptingCallOutsTests, ArgumentsArriveInParameterOrderWithTheirKinds)
{
    IMGUIModuleScriptingClasses* gui = GetIMGUIModuleScriptingClasses();
    KelvoAnalyticsModuleScriptingClasses* analytics = GetKelvoAnalyticsModuleScriptingClasses();
    XRModuleScriptingClasses* xr = GetXRModuleScriptingClasses();
    SlotScope targetValue(gui->gUITargetAttribute_GetGUITargetAttrValue, "TargetValue");
    SlotScope updated(analytics->remoteSettings_RemoteSettingsUpdateCompleted, "UpdateCompleted");
    SlotScope session(analytics->analyticsSessionInfo_CallSessionStateChanged, "SessionStateChanged");
    SlotScope tracking(xr->xRSessionSubsystem_InvokeTrackingStateChangedEvent, "TrackingStateChanged");

    Ref<Target> target = managed::New<Target>();
    target->id = 42;
    EXPECT_EQ(7, CO::GUITargetAttribute_GetGUITargetAttrValue(target, "OnGUI"));
    CO::RemoteSettings_RemoteSettingsUpdateCompleted(true, false, 200);
    CO::AnalyticsSessionInfo_CallSessionStateChanged(2, 5000000000LL, -3, true);
    CO::XRSessionSubsystem_InvokeTrackingStateChangedEvent(target, 3);
    EXPECT_EQ((std::vector<std::string>{"target OnGUI object", "update 1 0 200", "session 2 5000000000 -3 1", "tracking 3 on 42"}), g_Calls);

    // The integer call-out answers 0 after an exception.
    g_Throw = true;
    LogCapture log;
    EXPECT_EQ(0, CO::GUITargetAttribute_GetGUITargetAttrValue(Ref<System::Object>(), "OnGUI"));
    EXPECT_EQ(1, log.CountContaining("script failed"));
}

TEST_F(ScriptingCallOutsTests, ANullSlotIsSkippedWithTheFailureResultOfItsKind)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    // The modules other than the core one are absent here: their slots are null already.
    SlotScope wants(core->application_Internal_ApplicationWantsToQuit, "Missing");
    SlotScope quit(core->application_Internal_ApplicationQuit, "Missing");
    SlotScope focus(core->application_InvokeFocusChanged, "Missing");
    SlotScope execute(core->kelvoSynchronizationContext_ExecuteTasks, "Missing");
    SlotScope initialize(core->kelvoSynchronizationContext_InitializeSynchronizationContext, "Missing");
    Ref<System::Object> target = managed::New<Target>();
    int32_t value = 0;
    const std::vector<std::function<bool()>> calls = {
        [] { return CO::TerrainUtility_AutoConnect().IsNull(); },
        [] { return CO::AudioSettings_InvokeOnAudioManagerUpdate().IsNull(); },
        [&] { return CO::AudioSettings_InvokeOnAudioSourcePlay(target).IsNull(); },
        [] { return CO::Event_Internal_MakeMasterEventCurrent(0).IsNull(); },
        [&] { return CO::GUI_CallWindowDelegate(target, 1, 2, target, 0, 1.0f, 2.0f, target).IsNull(); },
        [&] { return CO::GUITargetAttribute_GetGUITargetAttrValue(target, "OnGUI") == 0; },
        [&] { return !CO::GUIUtility_EndGUIFromException(target); },
        [] { return CO::GUIUtility_BeginGUI(0, 1, 1).IsNull(); },
        [] { return CO::GUIUtility_EndGUI(0).IsNull(); },
        [] { return CO::GUIUtility_MarkGUIChanged().IsNull(); },
        [] { return CO::GUIUtility_RemoveCapture().IsNull(); },
        [] { return CO::GUIUtility_TakeCapture().IsNull(); },
        [] { return CO::VFXManager_RegisterPerCameraCallback().IsNull(); },
        [] { return !CO::Application_Internal_ApplicationWantsToQuit(); },
        [] { return CO::Application_Internal_ApplicationQuit().IsNull(); },
        [] { return CO::Application_InvokeFocusChanged(true).IsNull(); },
        [] { return CO::BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New().IsNull(); },
        [&] { return CO::ScriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system(target).IsNull(); },
        [] { return CO::ScriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance().IsNull(); },
        [&] { return CO::ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(target, &value).IsNull(); },
        [&] { return CO::SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(1, &value).IsNull(); },
        [] { return CO::SendMouseEvents_SetMouseMoved().IsNull(); },
        [] { return CO::KelvoSynchronizationContext_ExecuteTasks().IsNull(); },
        [] { return CO::KelvoSynchronizationContext_InitializeSynchronizationContext().IsNull(); },
        [] { return CO::AnalyticsSessionInfo_CallSessionStateChanged(1, 2, 3, false).IsNull(); },
        [] { return CO::RemoteSettings_RemoteSettingsBeforeFetchFromServer().IsNull(); },
        [] { return CO::RemoteSettings_RemoteSettingsUpdateCompleted(true, true, 1).IsNull(); },
        [] { return CO::RemoteSettings_RemoteSettingsUpdated(true).IsNull(); },
        [] { return CO::Internal_SubsystemDescriptors_Internal_ClearManagedDescriptors().IsNull(); },
        [&] { return CO::Internal_SubsystemDescriptors_Internal_InitializeManagedDescriptor(&value, target).IsNull(); },
        [] { return CO::Internal_SubsystemInstances_Internal_ClearManagedInstances().IsNull(); },
        [&] { return CO::Internal_SubsystemInstances_Internal_InitializeManagedInstance(&value, target).IsNull(); },
        [&] { return CO::XRCameraSubsystem_InvokeFrameReceivedEvent(target).IsNull(); },
        [&] { return CO::XRDepthSubsystem_InvokePointCloudUpdatedEvent(target).IsNull(); },
        [&] { return CO::XRPlaneSubsystem_InvokePlaneAddedEvent(target, &value).IsNull(); },
        [&] { return CO::XRPlaneSubsystem_InvokePlaneRemovedEvent(target, &value).IsNull(); },
        [&] { return CO::XRPlaneSubsystem_InvokePlaneUpdatedEvent(target, &value).IsNull(); },
        [&] { return CO::XRReferencePointSubsystem_InvokeReferencePointUpdatedEvent(target, &value, 1, &value).IsNull(); },
        [&] { return CO::XRSessionSubsystem_InvokeTrackingStateChangedEvent(target, 1).IsNull(); },
    };
    ASSERT_EQ(39u, calls.size());
    {
        // Building a cache reports its missing entries once; that is the cache's, not the call-outs'.
        LogCapture quiet;
        GetTerrainModuleScriptingClasses();
        GetAudioModuleScriptingClasses();
        GetIMGUIModuleScriptingClasses();
        GetVFXModuleScriptingClasses();
        GetKelvoAnalyticsModuleScriptingClasses();
        GetXRModuleScriptingClasses();
    }
    LogCapture log;
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_TRUE(calls[i]()) << i;
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(g_Calls.empty());
}
}

TEST_F(ScriptingCallOutsTests, TheDisplayListGoesOverAsNativePointersInTableOrder)
{
    SlotScope slot(GetCoreModuleScriptingClasses()->display_RecreateDisplayList, "DisplayList");
    const uint64_t handles[] = {0x7000, 0x9000, 0x1000};
    CO::Display_RecreateDisplayList(handles, 3);
    CO::Display_RecreateDisplayList(nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"displays 28672 36864 4096", "displays"}), g_Calls);
}
