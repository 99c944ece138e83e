#pragma once
// The process entry of the shell and the engine's bootstrap: what `main` does, in order,
// before the application loop takes over.
//
//   StampStartupTime        the first GetTimeSinceStartup (it reads 0.0)
//   (host)                  the host player's options (Platform/iOS/Host/HostSession.h)
//   InitializePlatformShell uncaught-exception handler, the crash path of unhandled script
//                           exceptions, system version flags, the method
//                           fallbacks of old systems, the console route
//   BootEngineRuntime       build banner, boot configuration with the command line merged in,
//                           the command line, PlayerInitializeRuntime
//   RegisterStaticModules   "-> registered mono modules %p\n"
//   SetInputFeatureFlags, SIGPIPE ignored, UIApplicationMain with "KelvoAppController"
//
// Main thread, once per process.

#include <cstdarg>

struct NSException;

// ---- the flags the shell computes once
extern bool systemVersionAtLeast9_1;
extern bool systemVersionAtLeast11_0;
// Input feature flags, owned by the input parts: motion sensors on, precise touches off.
extern bool motionSensorsEnabled;
extern bool preciseTouchTracking;

// The delegate class name handed to the application loop.
extern const char* const kAppControllerClassName;

void StampStartupTime();
void InitializePlatformShell();
// Saves the handler installed before and installs HandleUncaughtException.
void InstallUncaughtExceptionHandler();
// Logs "Uncaught exception: %s: %s\n%s" (name, reason, call stack) once, then calls the
// handler that was installed before, when there was one.
void HandleUncaughtException(const NSException& exception);
// True when the process is traced (TracerPid in /proc/self/status is not 0). A status that
// cannot be read is a fatal assertion ("junk == 0").
bool IsDebuggerAttachedToConsole();
// The engine console's route when no debugger is attached: one system-log line. Answers
// false: the engine's console hook passes a line on to its stream only on true, and the line
// is handled.
bool WriteConsoleToSystemLog(int channel, const char* format, va_list args);
void BootEngineRuntime(int argc, char** argv);
void RegisterStaticModules();
void SetInputFeatureFlags();
// Writes to closed sockets and pipes then fail with EPIPE instead of ending the process.
void IgnoreBrokenPipeSignal();
// The whole of `main`: answers the application loop's exit code.
int KelvoMain(int argc, char** argv);

// The build constants of the banner.
extern const char* const kBuildBranch;
extern const char* const kBuildVersion;
extern const char* const kScriptingBackendName;
