#include "Runtime/Misc/PlayerStartup.h"

#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptingCallOuts.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/ScriptRenderPipelineSupport.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTimeValues.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/PathNamePersistentManager.h"
#include "serialize/SerializedFile.h"

namespace PlayerStartupFile
{
constexpr const char* kManagersFile = "globalgamemanagers";
constexpr const char* kManagerAssetsFile = "globalgamemanagers.assets";
constexpr const char* kPlayerDataArchive = "data.kelvo3d";
constexpr const char* kFirstSceneFile = "level0";
constexpr const char* kFirstSharedAssetsFile = "sharedassets0.assets";
constexpr const char* kManagedDebuggerVariable = "KELVO_GIVE_CHANCE_TO_ATTACH_DEBUGGER";
constexpr int32_t kLinearColorSpace = 1;
constexpr const char* kErrorShaderName = "Internal-ErrorShader.shader";

constinit const CommandLineBoolOption g_WaitForNativeDebugger("wait-for-native-debugger");
constinit const CommandLineBoolOption g_WaitForManagedDebugger("wait-for-managed-debugger");

bool g_RuntimeInitialized = false;
bool g_GraphicsInitialized = false;
PPtr<Object> g_ErrorShader;
bool g_NativeDebuggerWaitDone = false;

// The shader system's error and clear shaders come from the built-in resources; the error
// shader is the one graphics start-up looked up (its absence is told once).
Shader* LoadBuiltinShader(const char* name)
{
    if (std::strcmp(name, kErrorShaderName) == 0)
        return dynamic_kelvo_cast<Shader>(g_ErrorShader.Get());
    return dynamic_kelvo_cast<Shader>(GetBuiltinResourceManager().GetResource(GetEngineClassType(kClassIDShader), name));
}
bool g_ManagedDebuggerWaitDone = false;

// The player frame's loading work goes to the process-wide preload manager.
class PreloadingFrameModules final : public PlayerFrameModules
{
public:
    constexpr PreloadingFrameModules() = default;
    void UpdatePreloading() override { GetPreloadManager().UpdatePreloading(); }
    void StopPreloading() override { StopPreloadManager(); }
    // The cameras drawing into textures first, then each display's screen cameras.
    void BeginFrameCameras() override
    {
        if (RenderManager* cameras = GetRenderManagerPtr())
            cameras->RenderOffscreenCameras();
    }
    void RenderDisplayCameras(int32_t display) override
    {
        if (RenderManager* cameras = GetRenderManagerPtr())
            cameras->RenderCameras(display, nullptr);
    }
};
constinit PreloadingFrameModules g_FrameModules;

// The graphics settings' preloaded variant collections warm up through the shader code; the
// lights' colour recompute stays the default until lights exist.
class PlayerGraphicsSettingsServices final : public GraphicsSettingsServices
{
public:
    void WarmUpShaderVariants(Object& collection) override
    {
        if (ShaderVariantCollection* variants = dynamic_kelvo_cast<ShaderVariantCollection>(&collection))
            variants->WarmUp();
    }
};
PlayerGraphicsSettingsServices g_GraphicsSettingsServices;
// Lighting's fallback textures are entries of the built-in resources; a build without them
// gives none (lightmaps then bind texture 0 where a texture is missing).
class PlayerLightingTextures final : public BuiltinLightingTextures
{
public:
    int32_t FindTexture2D(const char* name) override
    {
        // The generated textures first ("KelvoBlack", ...), then the built-in resources ("Soft.psd").
        if (Texture* generated = FindBuiltinTexture(name); generated != nullptr && generated->Is<Texture2D>())
            return generated->GetInstanceID();
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        return resources.IsRegistered() ? resources.Find(GetEngineClassType(kClassIDTexture2D), name) : 0;
    }
    TextureID GetBlackTextureID() override
    {
        if (const TextureID generated = ::GetBlackTextureID(); generated != 0)
            return generated;
        Texture2D* black = PPtr<Texture2D>(FindTexture2D(kBlackTextureName)).Get();
        return black != nullptr ? black->GetTextureID() : 0;
    }
};
PlayerLightingTextures g_LightingTextures;
BuiltinLightingTextures* g_PreviousLightingTextures = nullptr;
RenderPipelineLightmapSupport* g_PreviousPipelineLightmapSupport = nullptr;
// What the installation replaced, given back by UninstallPlayerSeams.
PlayerFrameModules* g_PreviousFrameModules = nullptr;
GraphicsSettingsServices* g_PreviousGraphicsSettingsServices = nullptr;
const ComponentScriptRules* g_PreviousScriptRules = nullptr;
bool g_SeamsInstalled = false;

bool ParseBoolWord(const core::string& word, bool defaultValue)
{
    static const char* const kTrue[] = {"", "true", "yes", "1", "on"};
    static const char* const kFalse[] = {"false", "no", "0", "off"};
    for (const char* yes : kTrue)
    {
        if (StrICmp(word.c_str(), yes) == 0)
            return true;
    }
    for (const char* no : kFalse)
    {
        if (StrICmp(word.c_str(), no) == 0)
            return false;
    }
    return defaultValue;
}

void WaitForDebugger(bool& done, bool wanted, const char* message)
{
    if (done)
        return;
    done = true;
    if (wanted)
        GetPlayerShellServices().ShowModalDebugAlert(message);
}

// The settings managers (slots 0, 1, 10, 6, 11, 16); the settings-loaded callbacks follow.
// A failure has printed its line and called the start-up failure function (ManagerContext.h).
bool LoadSettingsManagers()
{
    if (!PlayerLoadGlobalManagersEarly(kManagersFile))
        return false;
    GetGlobalCallbacks().settingsLoaded.Invoke();
    return true;
}

void TellDeviceAboutSRGBOutput()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
}

// A text when the device cannot run the player; empty when it can (or no caps exist yet).
core::string CheckGPUSupport()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return core::string();
    return CheckGpuRequirements(*caps, GetActiveColorSpace() == kLinearColorSpace ? kColorSpaceLinear : kColorSpaceGamma);
}
}

bool CommandLineBoolOption::Get() const
{
    if (!HasARGV(m_Name))
        return m_Default;
    const std::vector<core::string> values = GetValuesForARGV(m_Name);
    return PlayerStartupFile::ParseBoolWord(values.empty() ? core::string() : values.front(), m_Default);
}

const CommandLineBoolOption& GetWaitForNativeDebuggerOption()
{
    return PlayerStartupFile::g_WaitForNativeDebugger;
}

const CommandLineBoolOption& GetWaitForManagedDebuggerOption()
{
    return PlayerStartupFile::g_WaitForManagedDebugger;
}

core::string JoinPlayerPath(const core::string& folder, const char* name)
{
    size_t length = folder.size();
    while (length > 0 && folder[length - 1] == '/')
        --length;
    while (*name == '/')
        ++name;
    core::string joined(folder.c_str(), length);
    if (!folder.empty())
        joined.append("/");
    joined.append(name);
    return joined;
}

// ---------------------------------------------------------------------------------------
// The stages

void PlayerInitializeRuntime()
{
    using namespace PlayerStartupFile;
    if (g_RuntimeInitialized)
        return;
    InitializeMainThreadID();
    g_RuntimeInitialized = true;
    AttachMainThreadMemory();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    ExecuteInitializations();
}

bool IsPlayerRuntimeInitialized()
{
    return PlayerStartupFile::g_RuntimeInitialized;
}

void ClearPlayerRuntimeInitialized()
{
    PlayerStartupFile::g_RuntimeInitialized = false;
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    using namespace PlayerStartupFile;
    WaitForNativeDebugger();
    SetFileSystemCurrentDirectory(dataFolder.c_str());
    if (GetPersistentManager() == nullptr)
        CreatePersistentManager();
    RegisterDefaultResourceFiles(applicationFolder);
    if (!InitializeEngine())
    {
        PrintfConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // A missing archive is no error: the data folder's loose files are read then.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->InstallPlayerDataArchive(dataFolder, JoinPlayerPath(dataFolder, kPlayerDataArchive));
    if (!IsFileCreated(JoinPlayerPath(dataFolder, kManagersFile)))
    {
        PrintfConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    return LoadSettingsManagers();
}

bool PlayerInitEngineGraphics()
{
    using namespace PlayerStartupFile;
    if (!InitializeEngineGraphics())
    {
        PrintfConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const core::string unsupported = CheckGPUSupport();
    if (!unsupported.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    WaitForManagedDebugger();
    if (!PlayerLoadGlobalManagersAndPreloadData(kManagersFile, kManagerAssetsFile))
        return false;
    if (GetGfxDevicePtr() != nullptr)
        SetShaderTimeValues(-1.0f);
    TellDeviceAboutSRGBOutput();
    GetGlobalCallbacks().managerAssetsLoaded.Invoke();
    return true;
}

LoadSceneOperation* PlayerStartFirstScene(bool async)
{
    Scene* initial = GetSceneManager().CreateInitialScene();
    GetGlobalCallbacks().beforeFirstScene.Invoke(initial != nullptr ? initial->GetHandle() : 0);
    return PlayerLoadFirstScene(async);
}

LoadSceneOperation* PlayerLoadFirstScene(bool async)
{
    using namespace PlayerStartupFile;
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.GetDontDestroyOnLoadScene().UnlinkRoots();
    if (TimeManager* time = GetTimeManager())
        time->NotifyLevelLoaded();
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || build->GetSceneCount() == 0)
    {
        ErrorString("The first scene cannot be loaded: the build settings list no scene.");
        return nullptr;
    }
    ResolvedScene first;
    first.scenePath = build->GetScenePath(0);
    first.sceneFile = kFirstSceneFile;
    first.sharedAssetsPath = kFirstSharedAssetsFile;
    first.buildIndex = 0;
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirstScene;
    parameters.mustCompleteNextFrame = !async;
    if (async)
        return scenes.LoadScene(first, parameters, nullptr);
    scenes.LoadSceneSync(first, parameters);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Steps

bool InitializeEngine()
{
    InitializeMainThreadID();
    CreateJobSystem();
    StartBatchDeleteThread();
    if (!RegisterAllClasses())
        return false;
    // Files name classes by the ids they had when they were written.
    BuildFormerClassIdTable();
    CreateManagedAttributeManager();
    InitializeAsyncReadManager();
    // The message table first: the classes' hooks register their handlers in it.
    GetMessageHandler().Initialize(&Object::GetTypeStatic());
    GetRuntimeTypeRegistry().CallInitializeHooks();
    InitializeManagerTypes();
    InitializeEngineModules();
    GetPlayerShellServices().CreateScreenManager();
    GetRuntimeTypeRegistry().CallPostInitializeHooks();
    RegisterPlayerCallbacks();
    return InstallPlayerSeams();
}

bool InitializeEngineGraphics()
{
    using namespace PlayerStartupFile;
    if (g_GraphicsInitialized)
        return true;
    PrintfConsole("Initialize engine version: %s\n", kKelvoVersionString);
    GetMessageHandler().ResolveCallbacks();
    InitBuiltinResources();
    // Held for the player's life; a build without it logs its absence and goes on.
    g_ErrorShader = PPtr<Object>(GetBuiltinResourceManager().GetResource(GetEngineClassType(kClassIDShader), kErrorShaderName));
    Shader::SetBuiltinShaderLoader(&PlayerStartupFile::LoadBuiltinShader);
    Shader::GetErrorShader();
    // After the device and its capabilities: the built-in textures upload as they are made.
    InitializeBuiltinTextures();
    g_GraphicsInitialized = true;
    TellDeviceAboutSRGBOutput();
    GetGlobalCallbacks().graphicsInitialized.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return PlayerStartupFile::g_GraphicsInitialized;
}

void ClearEngineGraphicsInitialized()
{
    PlayerStartupFile::g_GraphicsInitialized = false;
    PlayerStartupFile::g_ErrorShader = PPtr<Object>();
    Shader::ReleaseDefaults();
    ReleaseBuiltinTextures();
}

void RegisterDefaultResourceFiles(const core::string& applicationFolder)
{
    PathNamePersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return;
    manager->SetPathRedirection(core::string("library/kelvo default resources"), JoinPlayerPath(applicationFolder, "Data/kelvo default resources"));
    const core::string extra("Resources/kelvo_builtin_extra");
    core::string lowered(extra);
    ToLowerASCII(lowered);
    manager->SetPathRedirection(lowered, extra);
}

void WaitForNativeDebugger()
{
    using namespace PlayerStartupFile;
    WaitForDebugger(g_NativeDebuggerWaitDone, g_WaitForNativeDebugger.Get(), "You can attach a native debugger now if you want");
}

void WaitForManagedDebugger()
{
    using namespace PlayerStartupFile;
    const bool wanted = std::getenv(kManagedDebuggerVariable) != nullptr || g_WaitForManagedDebugger.Get();
    WaitForDebugger(g_ManagedDebuggerWaitDone, wanted, "You can attach a managed debugger now if you want");
}

bool InstallPlayerSeams()
{
    using namespace PlayerStartupFile;
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    if (scenes == nullptr)
    {
        ErrorString("Start-up found no scene manager: scenes cannot be loaded.");
        return false;
    }
    if (g_SeamsInstalled)
        return true;
    scenes->SetLoadOperationFactory(&GetPreloadSceneLoadOperationFactory());
    scenes->SetScriptCallbacks(&ScriptingCallOuts::GetSceneScriptCallOuts());
    g_PreviousScriptRules = SetComponentScriptRules(&Scripting::GetScriptComponentRules());
    g_PreviousFrameModules = SetPlayerFrameModules(&g_FrameModules);
    g_PreviousGraphicsSettingsServices = SetGraphicsSettingsServices(&g_GraphicsSettingsServices);
    g_PreviousLightingTextures = SetBuiltinLightingTextures(&g_LightingTextures);
    g_PreviousPipelineLightmapSupport = SetRenderPipelineLightmapSupport(&GetScriptRenderPipelineLightmapSupport());
    g_SeamsInstalled = true;
    return true;
}

void UninstallPlayerSeams()
{
    using namespace PlayerStartupFile;
    if (!g_SeamsInstalled)
        return;
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
    {
        scenes->SetLoadOperationFactory(nullptr);
        scenes->SetScriptCallbacks(nullptr);
    }
    SetComponentScriptRules(g_PreviousScriptRules);
    SetPlayerFrameModules(g_PreviousFrameModules);
    SetGraphicsSettingsServices(g_PreviousGraphicsSettingsServices);
    SetBuiltinLightingTextures(g_PreviousLightingTextures);
    SetRenderPipelineLightmapSupport(g_PreviousPipelineLightmapSupport);
    g_PreviousLightingTextures = nullptr;
    g_PreviousPipelineLightmapSupport = nullptr;
    g_PreviousScriptRules = nullptr;
    g_PreviousFrameModules = nullptr;
    g_PreviousGraphicsSettingsServices = nullptr;
    g_SeamsInstalled = false;
}
