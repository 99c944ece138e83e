// The core module's classes that the class caches require: with the script API linked in,
// the checklist finds them in "KelvoEngine.CoreModule.dll".

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class CoreModuleDeclarationsTests : public ScriptAssetTests::ScriptAssetFixture
{
};

TEST_F(CoreModuleDeclarationsTests, TheChecklistFindsTheDeclaredCoreModuleClasses)
{
    ASSERT_NE(nullptr, monoManager);
    std::vector<ScriptingClassCacheEntryStatus> statuses;
    Scripting::CheckModuleClassCaches(statuses);
    std::set<std::string> missing;
    for (const ScriptingClassCacheEntryStatus& status : statuses)
        if (!status.found && std::string(status.assembly) == "KelvoEngine.CoreModule.dll")
            missing.insert(std::string(status.entry->nameSpace) + "." + status.entry->typeName +
                (status.entry->methodName != nullptr ? std::string("::") + status.entry->methodName : std::string()));
    const char* declared[] = {
        "Kelvo.Collections.DeallocateOnJobCompletionAttribute",
        "Kelvo.Collections.ReadOnlyAttribute",
        "Kelvo.Collections.LowLevel.Unsafe.NativeContainerSupportsDeferredConvertListToArray",
        "Kelvo.Collections.LowLevel.Unsafe.NativeSetThreadIndexAttribute",
        "KelvoEngine.AssemblyIsEditorAssembly",
        "KelvoEngine.ContextMenu",
        "KelvoEngine.ExtensionOfNativeClassAttribute",
        "KelvoEngine.FailedToLoadScriptObject",
        "KelvoEngine.PreferBinarySerialization",
        "KelvoEngine.PreloadData::PreloadDataDontStripMe",
        "KelvoEngine.Experimental.LowLevel.PlayerLoopSystemInternal",
        "KelvoEngine.Experimental.PlayerLoop.EarlyUpdate",
        "KelvoEngine.Experimental.PlayerLoop.EarlyUpdate/ClearLines",
        "KelvoEngine.Experimental.PlayerLoop.PostLateUpdate/SortingGroupsUpdate",
        "KelvoEngine.AttributeHelperEngine::GetRequiredComponents",
        "KelvoEngine.AttributeHelperEngine::CheckIsEditorScript",
        "KelvoEngine.DefaultExecutionOrder",
        "KelvoEngine.ExecuteAlways",
        "KelvoEngine.HideInInspector",
        "KelvoEngine.Serialization.FormerlySerializedAsAttribute",
        "KelvoEngine.Rect",
        "KelvoEngine.Bounds",
        "KelvoEngine.Plane",
        "KelvoEngine.Events.KelvoEventBase",
        "KelvoEngine.SerializeField",
        "KelvoEngine.ISerializationCallbackReceiver::OnAfterDeserialize",
        "KelvoEngine.SetupCoroutine",
        "KelvoEngine.SetupCoroutine::InvokeMember",
        "KelvoEngine.SetupCoroutine::InvokeMoveNext",
        "KelvoEngine.WaitForSeconds",
        "KelvoEngine.WaitForEndOfFrame",
        "KelvoEngine.WaitForFixedUpdate",
        "KelvoEngine.Display",
        "KelvoEngine.Display::FireDisplaysUpdated",
        "KelvoEngine.Display::RecreateDisplayList",
        "KelvoEngine.Networking.PlayerConnection.PlayerConnection::ConnectedCallbackInternal",
        "KelvoEngine.Networking.PlayerConnection.PlayerConnection::DisconnectedCallback",
        "KelvoEngine.Networking.PlayerConnection.PlayerConnection::MessageCallbackInternal",
        "KelvoEngine.Playables.IPlayableBehaviour::OnBehaviourPause",
        "KelvoEngine.Playables.IPlayableBehaviour::OnBehaviourPlay",
        "KelvoEngine.Playables.IPlayableBehaviour::OnGraphStart",
        "KelvoEngine.Playables.IPlayableBehaviour::OnGraphStop",
        "KelvoEngine.Playables.IPlayableBehaviour::OnPlayableCreate",
        "KelvoEngine.Playables.IPlayableBehaviour::OnPlayableDestroy",
        "KelvoEngine.Playables.IPlayableBehaviour::PrepareFrame",
        "KelvoEngine.Playables.IPlayableBehaviour::ProcessFrame",
        "KelvoEngine.Playables.Playable",
        "KelvoEngine.Playables.PlayableAsset",
        "KelvoEngine.Playables.PlayableAsset::Internal_CreatePlayable",
        "KelvoEngine.Playables.PlayableAsset::Internal_GetPlayableAssetDuration",
        "KelvoEngine.Playables.PlayableBehaviour",
        "KelvoEngine.Playables.PlayableOutput",
        "KelvoEngine.Profiling.Memory.Experimental.MemoryProfiler::PrepareMetadata",
        "KelvoEngine.Profiling.Memory.Experimental.MemoryProfiler::FinalizeSnapshot",
        "KelvoEngine.iOS.LocalNotification",
        "KelvoEngine.iOS.RemoteNotification",
    };
    for (const char* name : declared)
        EXPECT_EQ(0u, missing.count(name)) << name;
}

TEST_F(CoreModuleDeclarationsTests, TheCorlibAttributeClassesTheScriptingManagerNeedsAreThere)
{
    LogCapture log;
    EXPECT_NE(nullptr, Scripting::RequireCorlibClass("System", "AttributeUsageAttribute"));
    EXPECT_NE(nullptr, Scripting::RequireCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute"));
    EXPECT_EQ(0, log.CountContaining("Unable to find corlib type"));
}
}
