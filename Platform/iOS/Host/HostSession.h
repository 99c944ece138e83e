#pragma once
// The host player's session: the options that set up the simulated device and the frames to
// run, and the session itself, which UIApplicationMain runs in place of the platform's
// endless loop.
//
// Options (single dash, so the engine's boot configuration sees them too):
//   -app-folder DIR     the main bundle (holds Data/ and res/); default: "content/minimal"
//                       beside the program
//   -home DIR           the home folder (Documents, Library/Caches, Library/Preferences)
//   -frames N           refreshes to run (vsync 1/60 s), 0 to 1000000; default 3
//   -clock virtual|real default virtual
//   -screen WxH         the main screen in pixels, 1 to 16384 each
//   -input FILE         lifecycle events at given frames, one "FRAME EVENT [TEXT]" a line
//                       ('#' starts a comment); EVENT is resign, active, background,
//                       foreground, memory-warning, notification (TEXT: its alert body),
//                       url (TEXT: the URL), terminate (the session ends there) or touch
//                       (TEXT: "PHASE FINGER X Y": began, moved, stationary, ended or
//                       cancelled; a finger number; the key window's point)
//   -expect-log REGEX   some line of the system log or console must match (ECMAScript)
//   -png-every K        save every K-th presented frame of the main display (K 1 to 1000000)
//   -png-at F,F         save the presented frames of these numbers (from 1; at most 1000 numbers)
//   -png-dir DIR        where the frames go ("frame-NNNNNN.png"); needed by the two above.
//                       The session ends with "kelvo-player: N PNG frames in DIR".
// Exit codes: 0 normal, 1 fatal start-up, 2 usage, 3 an unmet expectation.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>
#include "Platform/iOS/Host/HostFrames.h"

class UIApplication;

namespace IOSHost
{
enum HostExitCode : int
{
    kHostExitNormal = 0,
    kHostExitStartupFailed = 1,
    kHostExitUsage = 2,
    kHostExitExpectationUnmet = 3,
};

enum class SessionEvent
{
    kResign,
    kActive,
    kBackground,
    kForeground,
    kMemoryWarning,
    kNotification,
    kOpenURL,
    kTerminate,
    kTouch,
};

struct ScriptedEvent
{
    int64_t frame = 0; // raised before that refresh (0: before the first)
    SessionEvent event = SessionEvent::kResign;
    std::string text;
};

struct SessionOptions
{
    std::string appFolder;
    std::string home;
    int64_t frames = 3;
    bool virtualClock = true;
    int screenWidth = 0, screenHeight = 0; // 0: the device profile's
    std::string expectLog; // empty: no expectation
    std::vector<ScriptedEvent> events;
    FrameOutputOptions frameOutput;
};

// Reads the options from the command line; false with the reason for a malformed one
// (an unreadable or malformed input file among them). Other arguments are left alone.
bool ParseSessionOptions(int argc, const char* const* argv, SessionOptions& options, std::string& error);
// Parses one input file's text; false with the line's number and reason.
bool ParseSessionInput(const std::string& text, std::vector<ScriptedEvent>& events, std::string& error);
// The usage line printed for exit code 2.
const char* SessionUsage();

// Applies the options: bundle and home folders, screen, clock. Kept for RunSession.
void ConfigureSession(const SessionOptions& options);
const SessionOptions& GetSessionOptions();
// Parses and configures; on a malformed option prints the reason and the usage to standard
// error and ends the process with kHostExitUsage.
void ConfigureSessionFromCommandLine(int argc, const char* const* argv);

// Launch, first activation, the frames with their events, termination; then the log
// expectation. Answers the exit code.
int RunSession(UIApplication& application);
// Raises one event on the application (also for tests).
void RaiseSessionEvent(UIApplication& application, const ScriptedEvent& event);
}
