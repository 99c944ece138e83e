// The player's life over the recipe "minimal": start-up stages, the first scene, frames and
// shutdown. The engine starts once per process, so each life runs in a child process (a
// DISABLED_ test of this executable) that the parent starts and reads.

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerShutdown.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/ChildTest.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/ScopedSavedPreferences.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "scriptapi/core/Component.h"
#include "serialize/PathNamePersistentManager.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/Tests/ContentTestSupport.h"

namespace PlayerStartupTestsDetail
{
constexpr const char* kChildTest = "PlayerLifeChild.DISABLED_Run";
constexpr const char* kCaseVariable = "KELVO_PLAYER_LIFE_CASE";
constexpr const char* kAppVariable = "KELVO_PLAYER_LIFE_APP";

std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

size_t CountOf(const std::string& entry)
{
    size_t count = 0;
    for (const std::string& line : ScriptLog())
        count += line == entry ? 1 : 0;
    return count;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The recipe's two script classes.
class Spinner : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Spinner, KelvoEngine::MonoBehaviour)
public:
    void Awake() { ScriptLog().push_back("Spinner.Awake"); }
    void Start() { ScriptLog().push_back("Spinner.Start"); }
    void Update() { ScriptLog().push_back("Spinner.Update"); }
    void OnDisable() { ScriptLog().push_back("Spinner.OnDisable"); }
};
class Mover : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Mover, KelvoEngine::MonoBehaviour)
public:
    void Awake() { ScriptLog().push_back("Mover.Awake"); }
    void Start() { ScriptLog().push_back("Mover.Start"); }
    void Update() { ScriptLog().push_back("Mover.Update"); }
    void OnDisable() { ScriptLog().push_back("Mover.OnDisable"); }
};

// The script side refuses an unforced quit.
class RefusingScriptCalls : public PlayerScriptCalls
{
public:
    bool ApplicationWantsToQuit() override { return false; }
};

// A start-up registration made after the first PlayerInitializeRuntime: a second call that
// acted would run it.
int g_LateRecordRuns = 0;
void CountLateRecord(void*)
{
    ++g_LateRecordRuns;
}

// The process's threads, less the thread sanitizer's own background thread.
size_t ThreadCount()
{
#if defined(__SANITIZE_THREAD__)
    constexpr size_t kSanitizerThreads = 1;
#else
    constexpr size_t kSanitizerThreads = 0;
#endif
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count >= kSanitizerThreads ? count - kSanitizerThreads : 0;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string DataFolderOf(const std::string& app)
{
    return app + "/Data";
}

bool StartEngineWithoutGraphics(const std::string& app)
{
    PlayerInitializeRuntime();
    InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr);
    return PlayerInitEngineNoGraphics(core::string(DataFolderOf(app).c_str()), core::string(app.c_str()));
}

// The whole life: start-up, the first scene at once, frames, a refused and a forced quit.
void RunLife(const std::string& app)
{
    KelvoTesting::JournalGfxDevice device;
    PlayerInitializeRuntime();
    InitializeAndCleanupRecord late;
    RegisterInitializeAndCleanup(late, &CountLateRecord, nullptr, 0);
    PlayerInitializeRuntime();
    UnregisterInitializeAndCleanup(late);
    EXPECT_EQ(0, g_LateRecordRuns) << "a second PlayerInitializeRuntime acted";

    // The saved quality level wins over the stored one once the settings have loaded.
    KelvoTesting::ScopedSavedPreferences prefs;
    prefs.store.SetInt(QualitySettings::kQualityPreferenceKey, 4);
    ASSERT_TRUE(StartEngineWithoutGraphics(app));
    EXPECT_STREQ(DataFolderOf(app).c_str(), GetFileSystemCurrentDirectory().c_str());
    ASSERT_NE(nullptr, GetQualitySettingsPtr());
    EXPECT_EQ(QualitySettings::kPresetCount, GetQualitySettingsPtr()->GetLevelCount());
    EXPECT_EQ(4, GetQualitySettingsPtr()->GetCurrentIndex());
    ASSERT_NE(nullptr, GetGraphicsSettingsPtr());
    EXPECT_EQ(1u, GetGraphicsSettingsPtr()->m_AlwaysIncludedShaders.size());
    // Start-up installed the warm-up that preloaded variant collections go through.
    Object* collection = Object::CreateFromType(&Object::GetTypeStatic(), &ShaderVariantCollection::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, collection);
    GetGraphicsSettingsServices().WarmUpShaderVariants(*collection);
    EXPECT_TRUE(static_cast<ShaderVariantCollection*>(collection)->IsWarmedUp());
    Object::DestroyAndFree(collection);
    for (ManagerSlot slot : {kManagerPlayerSettings, kManagerInputManager, kManagerBuildSettings, kManagerGraphicsSettings,
             kManagerQualitySettings, kManagerRuntimeInitializeOnLoadManager})
        EXPECT_TRUE(IsManagerPresent(slot)) << GetManagerClassName(slot);
    EXPECT_FALSE(IsManagerPresent(kManagerTimeManager)) << "only the settings managers load before graphics";
    EXPECT_TRUE(IsBatchDeleteThreadRunning());

    ASSERT_TRUE(PlayerInitEngineGraphics());
    for (ManagerSlot slot : MinimalRecipe::kManagerSlots)
        EXPECT_TRUE(IsManagerPresent(slot)) << GetManagerClassName(slot);
    Object* preload = Object::IDToPointer(GetPersistentManager()->PathAndPathIDToInstanceID(
        core::string(MinimalRecipe::kManagerAssetsFile), MinimalRecipe::kPreloadDataPathID));
    EXPECT_NE(nullptr, dynamic_kelvo_cast<PreloadData>(preload));

    EXPECT_EQ(nullptr, PlayerStartFirstScene(false));
    Scene* scene = GetSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(Scene::kLoaded, scene->GetState());
    EXPECT_STREQ(MinimalRecipe::kScenePath, scene->GetPath().c_str());
    dynamic_array<Transform*> roots(kMemTempAlloc);
    scene->GetRoots(roots);
    ASSERT_EQ(1u, roots.size());
    EXPECT_STREQ("Root", roots[0]->GetGameObject().GetName());
    EXPECT_EQ(2u, roots[0]->GetChildCount());
    EXPECT_EQ(2u, CountOf("Spinner.Awake"));
    EXPECT_EQ(1u, CountOf("Mover.Awake"));

    constexpr int kFrames = 3;
    for (int frame = 0; frame < kFrames; ++frame)
        PlayerLoop();
    EXPECT_EQ(2u, CountOf("Spinner.Start"));
    EXPECT_EQ(1u, CountOf("Mover.Start"));
    EXPECT_EQ(2u * kFrames, CountOf("Spinner.Update"));
    EXPECT_EQ(static_cast<size_t>(kFrames), CountOf("Mover.Update"));

    // A refused quit leaves a paused player paused.
    SetPlayerPause(kPlayerPaused, true);
    RefusingScriptCalls refusing;
    PlayerScriptCalls* previousCalls = SetPlayerScriptCalls(&refusing);
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    EXPECT_TRUE(IsManagerPresent(kManagerPlayerSettings));

    // Forced, the cleanup runs although the scripts refuse.
    ASSERT_TRUE(PlayerCleanup(true));
    SetPlayerScriptCalls(previousCalls);
    EXPECT_EQ(2u, CountOf("Spinner.OnDisable"));
    EXPECT_EQ(0u, Object::GetLoadedObjectCount());
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        EXPECT_FALSE(IsManagerPresent(slot)) << slot;
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    PlayerCleanupRuntime();
    EXPECT_FALSE(IsPlayerRuntimeInitialized());
    EXPECT_EQ(1u, ThreadCount()) << "the engine's threads are gone";
    std::printf("life: complete\n");
}

void RunWithoutManagersFile(const std::string& app)
{
    EXPECT_FALSE(StartEngineWithoutGraphics(app));
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        EXPECT_FALSE(IsManagerPresent(slot)) << slot;
}

void RunWithOldGPU(const std::string& app)
{
    KelvoTesting::JournalGfxDevice device(kGfxRendererOpenGLES3x);
    GfxDevice* previous = SetGfxDevice(&device);
    PlayerInitializeRuntime();
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    caps->rendererName = "TestGPU";
    caps->glCaps.glLevel = 3;
    caps->glCaps.glMajorVersion = 3;
    caps->glCaps.glMinorVersion = 0;
    ASSERT_TRUE(StartEngineWithoutGraphics(app));
    EXPECT_FALSE(PlayerInitEngineGraphics());
    EXPECT_FALSE(IsManagerPresent(kManagerTimeManager)) << "nothing loads after the GPU check failed";
    SetGfxDevice(previous);
}

// Records a manager's destruction and whether slot 0 still held the player settings then.
void RecordManagerDestruction(void* userData, void*, int32_t eventKind)
{
    if (eventKind != kObjectEventWillDestroy)
        return;
    ScriptLog().push_back(std::string(static_cast<const char*>(userData)) + (IsManagerPresent(kManagerPlayerSettings) ? " +slot0" : " -slot0"));
}

// A persistent root survives the destruction of the scene roots, so its scripts reach the
// disabling step: Mover's script runs first by its execution order.
void RunDestroyOrder(const std::string& app)
{
    KelvoTesting::JournalGfxDevice device;
    ASSERT_TRUE(StartEngineWithoutGraphics(app));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    PlayerStartFirstScene(false);
    MonoScript* mover = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(GetPersistentManager()->PathAndPathIDToInstanceID(
        core::string(MinimalRecipe::kManagerAssetsFile), MinimalRecipe::kMoverScript)));
    ASSERT_NE(nullptr, mover);
    ASSERT_NE(nullptr, mover->GetScriptCache());
    // The order the script's components read; loading copied the stored one into it.
    mover->GetScriptCache()->executionOrder = -5;
    dynamic_array<Transform*> roots(kMemTempAlloc);
    GetSceneManager().GetActiveScene()->GetRoots(roots);
    ASSERT_EQ(1u, roots.size());
    roots[0]->GetGameObject().SetPersistentFlag(true);
    static char kTagManager[] = "TagManager";
    static char kInputManager[] = "InputManager";
    GetManagerFromContext(kManagerTagManager)->AddListener(&RecordManagerDestruction, kTagManager);
    GetManagerFromContext(kManagerInputManager)->AddListener(&RecordManagerDestruction, kInputManager);
    // Slot 0 is not emptied by the managers' pass: its player settings go as a remaining object.
    static char kPlayerSettings[] = "PlayerSettings";
    GetManagerFromContext(kManagerPlayerSettings)->AddListener(&RecordManagerDestruction, kPlayerSettings);
    ScriptLog().clear();
    ASSERT_TRUE(PlayerCleanup(true));
    // The remaining objects are destroyed without messages; the managers go from the last
    // slot down, the player settings of slot 0 after them.
    const std::vector<std::string> expected = {"Mover.OnDisable", "Spinner.OnDisable", "Spinner.OnDisable", "TagManager +slot0",
        "InputManager +slot0", "PlayerSettings +slot0"};
    EXPECT_EQ(expected, ScriptLog());
    PlayerCleanupRuntime();
}

void RunDebuggerWaits()
{
    for (int twice = 0; twice < 2; ++twice)
    {
        WaitForNativeDebugger();
        WaitForManagedDebugger();
    }
}
}

using namespace PlayerStartupTestsDetail;

KELVO_REFLECT_AS_IN(PlayerStartupTestsDetail::Spinner, MinimalRecipe::kScriptNamespace, "Spinner", MinimalRecipe::kScriptAssembly) {}
KELVO_REFLECT_AS_IN(PlayerStartupTestsDetail::Mover, MinimalRecipe::kScriptNamespace, "Mover", MinimalRecipe::kScriptAssembly) {}

// The child: one case, chosen by the parent through the environment.
TEST(PlayerLifeChild, DISABLED_Run)
{
    const std::string which = Env(kCaseVariable);
    const std::string app = Env(kAppVariable);
    if (which == "life")
        RunLife(app);
    else if (which == "no-managers")
        RunWithoutManagersFile(app);
    else if (which == "old-gpu")
        RunWithOldGPU(app);
    else if (which == "destroy-order")
        RunDestroyOrder(app);
    else if (which == "debugger")
        RunDebuggerWaits();
    else
        FAIL() << "unknown case '" << which << "'";
}

class PlayerStartupTests : public ContentTests
{
protected:
    void SetUp() override
    {
        ContentTests::SetUp();
        ASSERT_EQ("", ContentTestSupport::RunRecipe(*FindContentRecipe("minimal"), m_Output.Path()));
    }
    std::string App() const { return m_Output.Path() + "/minimal"; }
    KelvoTesting::ChildResult Run(const char* which, const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {})
    {
        std::vector<std::string> childEnv = {std::string(kCaseVariable) + "=" + which, std::string(kAppVariable) + "=" + App()};
        childEnv.insert(childEnv.end(), env.begin(), env.end());
        return KelvoTesting::RunTestInChild(kChildTest, args, "detect_leaks=0", childEnv);
    }
};

TEST_F(PlayerStartupTests, ALifeStartsLoadsTheFirstSceneRunsFramesAndShutsDownWithExitCodeZero)
{
    const KelvoTesting::ChildResult child = Run("life");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_EQ(1u, Occurrences(child.output, "Initialize engine version: 1.0.0f1\n")) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("life: complete\n")) << child.output;
    // The recipe's built-in resources hold the error shader.
    EXPECT_EQ(0u, Occurrences(child.output, "The resource Internal-ErrorShader.shader could not be loaded from the resource file!"))
        << child.output;
    // No archive in the data folder is no error.
    EXPECT_EQ(std::string::npos, child.output.find("Failed to install Player data archive")) << child.output;
}

TEST_F(PlayerStartupTests, ScriptsAreDisabledInExecutionOrderBeforeAnythingIsDestroyedAndSlotZeroGoesLast)
{
    const KelvoTesting::ChildResult child = Run("destroy-order");
    EXPECT_EQ(0, child.exitCode) << child.output;
}

TEST_F(PlayerStartupTests, WithoutTheManagersFileStartUpNamesTheDataFolderAndLoadsNothing)
{
    ASSERT_EQ(0, std::remove((App() + "/Data/" + MinimalRecipe::kManagersFile).c_str()));
    const KelvoTesting::ChildResult child = Run("no-managers");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_EQ(1u, Occurrences(child.output, "No GlobalGameManagers file was found at " + App() + "/Data, quitting player!\n")) << child.output;
}

TEST_F(PlayerStartupTests, AMissingSettingsManagerNamesItsClassAndSlotAndEndsThePlayer)
{
    // A managers file that holds the player settings only.
    {
        KelvoTesting::ScopedPersistentManager writer;
        ContentBuilder builder(*writer);
        ASSERT_NE(nullptr, builder.CreateObject(MinimalRecipe::kManagersFile, kManagerPlayerSettings + 1, "PlayerSettings"));
        ASSERT_TRUE(builder.WriteFiles(App() + "/Data")) << builder.GetRefusal();
    }
    const KelvoTesting::ChildResult child = Run("no-managers");
    EXPECT_EQ(1, child.exitCode) << child.output;
    EXPECT_EQ(1u, Occurrences(child.output, "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).\r\nMost "
                                            "likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.\n"))
        << child.output;
}

TEST_F(PlayerStartupTests, AFailingGPUCheckStopsTheGraphicsStageWithOneLine)
{
    const KelvoTesting::ChildResult child = Run("old-gpu");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_EQ(1u, Occurrences(child.output, "PlayerInitEngineGraphics: GPU not supported; OpenGL ES 3.1 is required. Your GPU (TestGPU) or "
                                            "OpenGL ES drivers only supports OpenGL 3.0\n"))
        << child.output;
}

TEST_F(PlayerStartupTests, DebuggerWaitsFollowTheirOptionsAndTheEnvironmentOncePerProcess)
{
    constexpr const char* kNative = "You can attach a native debugger now if you want\n";
    constexpr const char* kManaged = "You can attach a managed debugger now if you want\n";
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> env;
        size_t native;
        size_t managed;
    };
    const Case cases[] = {
        {{}, {}, 0, 0},
        {{"-wait-for-native-debugger", "false"}, {}, 0, 0},
        {{"-wait-for-native-debugger", "1"}, {}, 1, 0},
        {{"-wait-for-native-debugger", "on"}, {}, 1, 0},
        {{}, {"KELVO_GIVE_CHANCE_TO_ATTACH_DEBUGGER=1"}, 0, 1},
        {{"-wait-for-managed-debugger"}, {}, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.empty() ? (c.env.empty() ? std::string("nothing") : c.env[0]) : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const KelvoTesting::ChildResult child = Run("debugger", c.args, c.env);
        EXPECT_EQ(0, child.exitCode) << child.output;
        EXPECT_EQ(c.native, Occurrences(child.output, kNative)) << child.output;
        EXPECT_EQ(c.managed, Occurrences(child.output, kManaged)) << child.output;
    }
}

TEST(CommandLineBoolOptionTests, ValuesGiveTrueFalseOrTheDefault)
{
    struct Case
    {
        std::vector<const char*> argv;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {{"player"}, false, false},
        {{"player"}, true, true},
        {{"player", "-opt"}, false, true},
        {{"player", "-opt", "-other"}, false, true},
        {{"player", "-opt", ""}, false, true},
        {{"player", "-opt", "YES"}, false, true},
        {{"player", "-opt", "on"}, false, true},
        {{"player", "-opt", "1"}, false, true},
        {{"player", "-opt", "Off"}, true, false},
        {{"player", "-opt", "no"}, true, false},
        {{"player", "-opt", "0"}, true, false},
        {{"player", "-opt", "maybe"}, true, true},
        {{"player", "-opt", "maybe"}, false, false},
    };
    const int savedArgc = GetArgc();
    const char* const* savedArgv = GetArgv();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argv.size() > 2 ? c.argv[2] : (c.argv.size() > 1 ? c.argv[1] : "absent"));
        SetupArgv(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(c.expected, CommandLineBoolOption("opt", c.defaultValue).Get());
    }
    SetupArgv(savedArgc, savedArgv);
}

TEST(PlayerStartupPathTests, FolderNamesJoinWithExactlyOneSlash)
{
    EXPECT_STREQ("app/Data", JoinPlayerPath(core::string("app"), "Data").c_str());
    EXPECT_STREQ("app/Data", JoinPlayerPath(core::string("app/"), "/Data").c_str());
    EXPECT_STREQ("/Data", JoinPlayerPath(core::string("/"), "Data").c_str());
    EXPECT_STREQ("Data", JoinPlayerPath(core::string(), "Data").c_str());
}
