#pragma once
// The engine's side of the application's start: the four stages the shell calls, in this
// order, before the first frame runs.
//
//   PlayerInitializeRuntime     after the boot configuration and the command line are read
//   PlayerInitEngineNoGraphics  after the script runtime started; reads the settings managers
//   PlayerInitEngineGraphics    after the shell made the graphics device; reads every manager
//                               and the preload data of the manager assets
//   PlayerStartFirstScene       loads "level0" (the build settings' first scene) with
//                               "sharedassets0.assets", at once or as a load operation
//
// The two init stages either complete or print one console line and answer false; the shell
// then ends the process. Nothing is undone on failure. Start-up also installs, in one place,
// the implementations that lower layers reach through seams (InstallPlayerSeams).
// Main thread only; the engine starts once per process.

#include "Runtime/Utilities/CoreString.h"

class LoadSceneOperation;

// A boolean command-line option ("-name [value]"). Absent: the default. No value, "", "true",
// "yes", "1" or "on": true; "false", "no", "0" or "off": false (ASCII case ignored); any other
// value: the default.
class CommandLineBoolOption
{
public:
    constexpr CommandLineBoolOption(const char* name, bool defaultValue = false) : m_Name(name), m_Default(defaultValue) {}
    bool Get() const;
    const char* GetName() const { return m_Name; }

private:
    const char* m_Name;
    bool m_Default;
};

// "wait-for-native-debugger" and "wait-for-managed-debugger".
const CommandLineBoolOption& GetWaitForNativeDebuggerOption();
const CommandLineBoolOption& GetWaitForManagedDebuggerOption();

// ---- the stages
// Only the first call acts: main thread recorded, its temporary allocator, the file system,
// the start-up registrations.
void PlayerInitializeRuntime();
bool IsPlayerRuntimeInitialized();
// dataFolder becomes the current directory; applicationFolder holds "Data/kelvo default
// resources". False, after one of "PlayerInitEngineNoGraphics: InitializeEngine failed\n",
// "No GlobalGameManagers file was found at %s, quitting player!\n" (the data folder) or
// "PlayerInitEngineNoGraphics settings: %s\n" (then the start-up failure function of
// ManagerContext.h has run: by default it ends the process with code 1); a missing
// "data.kelvo3d" is no error.
bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
// False after "PlayerInitEngineGraphics: InitializeEngineGraphics failed\n",
// "PlayerInitEngineGraphics: GPU not supported; %s\n" or "PlayerInitEngineGraphics: %s\n"
// (the manager assets' loading error, after which the start-up failure function has run).
bool PlayerInitEngineGraphics();
// The initial scene, the before-first-scene callbacks, then PlayerLoadFirstScene.
LoadSceneOperation* PlayerStartFirstScene(bool async);
// Loads the first scene of the build settings as "level0": the load operation when async
// (owned by the caller: Release it), otherwise null once the scene is loaded. Null without
// build settings or scenes (logged).
LoadSceneOperation* PlayerLoadFirstScene(bool async);

// ---- steps of the stages
// The engine-wide half of the first init stage: job system, deletion and read threads, class
// registration and hooks, message tables, manager classes, modules, player callbacks.
bool InitializeEngine();
// Once until CleanupEngineGraphics: prints "Initialize engine version: %s\n", completes the
// message tables and the built-in resources, fetches and holds the built-in
// "Internal-ErrorShader.shader" (its absence is logged and start-up goes on), tells the
// device about sRGB output.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();
// Remaps "library/kelvo default resources" to applicationFolder + "/Data/kelvo default
// resources" and the lower-cased "Resources/kelvo_builtin_extra" to its proper name.
void RegisterDefaultResourceFiles(const core::string& applicationFolder);
// Each waits once per process when its option is set (the managed one also when the
// environment names "KELVO_GIVE_CHANCE_TO_ATTACH_DEBUGGER"), through the shell's alert.
void WaitForNativeDebugger();
void WaitForManagedDebugger();
// The seams start-up fills: scene load operations, script component rules, the player
// frame's preloading, the graphics settings' warm-up of preloaded variant collections. False (logged) when one could not be installed.
bool InstallPlayerSeams();
void UninstallPlayerSeams();

// Joins two folder names with exactly one "/".
core::string JoinPlayerPath(const core::string& folder, const char* name);

// ---- for the shutdown (PlayerShutdown.cpp)
void ClearPlayerRuntimeInitialized();
void ClearEngineGraphicsInitialized();
