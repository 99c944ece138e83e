// Interim main program: runs the player's start-up stages over an application folder, a few
// frames without a graphics device, and the shutdown, as the application shell will once it
// exists. Options (single dash): -app-folder DIR (holds Data/; default: the content builder's
// "minimal" beside this program), -frames N (default 3).
// Exit codes: 0 normal, 1 start-up failed, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerShutdown.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Utilities/Argv.h"

namespace PlayerMain
{
constexpr int kExitStartupFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kDefaultFrames = 3;

// The boot configuration comes from "-app-folder DIR" (which holds Data/boot.config)
// and the command line. It is fixed once the engine starts; the job system reads no
// configuration, so its switches are handed over here, before it is built.
void LoadBootConfig(int argc, char** argv, const std::string& appFolder)
{
    LoadPlayerBootConfig(appFolder.c_str(), argc, argv);
    SetJobSystemSettings(GetJobSystemSettingsFromBootConfig(GetBootConfig()));
}

// The content builder writes "content/minimal" beside the programs of the build.
std::string DefaultAppFolder()
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
        return "content/minimal";
    std::string path(exe, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/content/minimal";
}

bool ParseFrames(int& frames)
{
    frames = kDefaultFrames;
    if (!HasARGV("frames"))
        return true;
    const core::string value = GetFirstValueForARGV("frames");
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || parsed < 0 || parsed > 1000000)
        return false;
    frames = static_cast<int>(parsed);
    return true;
}

int RunPlayer(const std::string& appFolder, int frames, int argc, char** argv)
{
    InitializeScriptingRuntime(nullptr, nullptr, argc, argv);
    const core::string application(appFolder.c_str());
    if (!PlayerInitEngineNoGraphics(JoinPlayerPath(application, "Data"), application) || !PlayerInitEngineGraphics())
    {
        std::fprintf(stderr, "kelvo-player: the engine did not start\n");
        return kExitStartupFailed;
    }
    PlayerStartFirstScene(false);
    Scene* scene = GetSceneManager().GetActiveScene();
    std::printf("kelvo-player: first scene '%s' loaded with %d root objects\n", scene != nullptr ? scene->GetName().c_str() : "",
        scene != nullptr ? scene->GetRootCount() : 0);
    for (int frame = 0; frame < frames; ++frame)
        PlayerLoop();
    std::printf("kelvo-player: ran %d frames\n", frames);
    PlayerCleanup(true);
    return 0;
}
}

int main(int argc, char** argv)
{
    InitializeMainThreadID();
    SetupArgv(argc, argv);
    AttachMainThreadMemory();
    int frames = 0;
    if (!PlayerMain::ParseFrames(frames))
    {
        std::fprintf(stderr, "usage: kelvo-player [-app-folder DIR] [-frames N]\n");
        return PlayerMain::kExitUsage;
    }
    const std::string appFolder = HasARGV("app-folder") ? std::string(GetFirstValueForARGV("app-folder").c_str()) : PlayerMain::DefaultAppFolder();
    PlayerMain::LoadBootConfig(argc, argv, appFolder);
    PlayerInitializeRuntime();
    const int result = PlayerMain::RunPlayer(appFolder, frames, argc, argv);
    if (result == 0)
    {
        PlayerCleanupRuntime();
        std::printf("kelvo-player: shut down cleanly\n");
    }
    return result;
}
