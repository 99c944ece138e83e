#include "Classes/KelvoMain.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include "Classes/KelvoAppController.h"
#include "Classes/ShellGraphics.h"
#include "Classes/ShellParts.h"
#include "PlatformDependent/dOvivuZivove/EngineServices.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Host/HostSession.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include "Platform/iOS/UIKit/UIApplication.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/CrashReporter.h"
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Classes/MotionSensors.h"
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/UnhandledExceptionReport.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Utilities/Argv.h"

bool systemVersionAtLeast9_1 = false;
bool systemVersionAtLeast11_0 = false;
bool motionSensorsEnabled = false;
bool preciseTouchTracking = false;

const char* const kAppControllerClassName = "KelvoAppController";
const char* const kBuildBranch = "main";
const char* const kBuildVersion = "1.0.0";
const char* const kScriptingBackendName = "KelvoScript";

namespace KelvoMainDetail
{
constexpr double kFallbackRefreshRate = 60.0;
constexpr int64_t kFallbackMaximumFramesPerSecond = 60;

NSUncaughtExceptionHandler g_PreviousHandler = nullptr;

// Statically linked engine modules: none in this build.
struct StaticModule
{
    const char* name;
};
constinit StaticModule g_StaticModules[1] = {{nullptr}};

void InstallMethodFallbacks()
{
    if (!CADisplayLink::instancesRespondToSetPreferredFramesPerSecond())
    {
        CADisplayLink::ReplaceSetPreferredFramesPerSecond([](CADisplayLink& link, int64_t framesPerSecond) {
            if (framesPerSecond > 0)
                link.setFrameInterval(static_cast<int64_t>(kFallbackRefreshRate / static_cast<double>(framesPerSecond)));
        });
    }
    if (!UIScreen::instancesRespondToMaximumFramesPerSecond())
        UIScreen::ReplaceMaximumFramesPerSecond([](const UIScreen&) { return kFallbackMaximumFramesPerSecond; });
    if (!UIView::instancesRespondToSafeAreaInsets())
        UIView::ReplaceSafeAreaInsets([](const UIView&) { return UIEdgeInsets(); });
}
}

void StampStartupTime()
{
    (void)GetTimeSinceStartup();
}

void InstallUncaughtExceptionHandler()
{
    NSUncaughtExceptionHandler current = NSGetUncaughtExceptionHandler();
    if (current != &HandleUncaughtException)
        KelvoMainDetail::g_PreviousHandler = current;
    NSSetUncaughtExceptionHandler(&HandleUncaughtException);
}

void HandleUncaughtException(const NSException& exception)
{
    std::string stack;
    for (const std::string& symbol : exception.callStackSymbols)
        stack += symbol + "\n";
    NSLog("Uncaught exception: %s: %s\n%s", exception.name.c_str(), exception.reason.c_str(), stack.c_str());
    if (KelvoMainDetail::g_PreviousHandler != nullptr)
        KelvoMainDetail::g_PreviousHandler(exception);
}

bool IsDebuggerAttachedToConsole()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    bool found = false;
    long tracer = 0;
    while (!found && std::getline(status, line))
    {
        if (line.compare(0, 10, "TracerPid:") == 0)
        {
            tracer = std::strtol(line.c_str() + 10, nullptr, 10);
            found = true;
        }
    }
    if (!found)
        NSAssertionFailure("Classes/main", __LINE__, "junk == 0");
    return tracer != 0;
}

bool WriteConsoleToSystemLog(int, const char* format, va_list args)
{
    NSLogv(format, args);
    // The console hook's answer is whether the line goes on to the stream as well: it is
    // handled here.
    return false;
}

void InitializePlatformShell()
{
    InstallUncaughtExceptionHandler();
    // Script exceptions that nothing caught end the process, so the crash recorder sees them.
    Scripting::SetUnhandledExceptionReporter(&GetManagedExceptionCrashReporter());
    const std::string version = UIDevice::currentDevice().systemVersion();
    systemVersionAtLeast9_1 = NSNumericCompare(version, "9.1") >= 0;
    systemVersionAtLeast11_0 = NSNumericCompare(version, "11.0") >= 0;
    KelvoMainDetail::InstallMethodFallbacks();
    if (!IsDebuggerAttachedToConsole())
        SetConsoleHook(&WriteConsoleToSystemLog);
}

void BootEngineRuntime(int argc, char** argv)
{
    // The boot configuration allocates: the main thread's memory comes first.
    InitializeMainThreadID();
    AttachMainThreadMemory();
    NSLog("Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'", kBuildBranch, kBuildVersion, "Release",
        kScriptingBackendName);
    // Reads "<bundle>/Data/boot.config" with the arguments after the program's name merged in;
    // without the file: "no boot config - using default values" and the arguments alone.
    LoadPlayerBootConfig(GetMainBundlePath().c_str(), argc, argv);
    SetupArgv(argc, argv);
    SetJobSystemSettings(GetJobSystemSettingsFromBootConfig(GetBootConfig()));
    PlayerInitializeRuntime();
}

void RegisterStaticModules()
{
}

void SetInputFeatureFlags()
{
    SetMotionUpdatesEnabled(true);
    preciseTouchTracking = false;
    SetPreciseTouchTracking(preciseTouchTracking);
}

void IgnoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

int KelvoMain(int argc, char** argv)
{
    StampStartupTime();
    // On a device the platform has read its own options by now; the host reads its options here.
    IOSHost::ConfigureSessionFromCommandLine(argc, argv);
    InitializePlatformShell();
    BootEngineRuntime(argc, argv);
    RegisterStaticModules();
    NSLog("-> registered mono modules %p\n", static_cast<void*>(KelvoMainDetail::g_StaticModules));
    SetInputFeatureFlags();
    IgnoreBrokenPipeSignal();
    InstallEngineServices();
    InstallShellGraphicsDevice();
    InstallShellParts();
    return UIApplicationMain(argc, argv, nullptr, kAppControllerClassName);
}
