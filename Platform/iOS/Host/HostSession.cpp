#include "Platform/iOS/Host/HostSession.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/Host/HostTouches.h"
#include "Platform/iOS/UIKit/UIApplication.h"

namespace HostSessionDetail
{
constexpr int64_t kMaxFrames = 1000000;
constexpr int kMaxScreenSide = 16384;
constexpr size_t kMaxInputBytes = 1024 * 1024;
constexpr size_t kMaxFrameNumbers = 1000;

IOSHost::SessionOptions& Current()
{
    static IOSHost::SessionOptions s_Options;
    return s_Options;
}

// The value after "-name" (case ignored, as the engine's command line reads it); null when
// the option is absent, "" when it has no value.
const char* FindOption(int argc, const char* const* argv, const char* name, bool& present)
{
    present = false;
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i] != nullptr && argv[i][0] == '-' && strcasecmp(argv[i] + 1, name) == 0)
        {
            present = true;
            return i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '-' ? argv[i + 1] : "";
        }
    }
    return nullptr;
}

bool ParseInteger(const char* text, int64_t low, int64_t high, int64_t& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseScreen(const char* text, int& width, int& height)
{
    const char* x = text != nullptr ? std::strchr(text, 'x') : nullptr;
    if (x == nullptr)
        return false;
    int64_t w = 0, h = 0;
    const std::string first(text, static_cast<size_t>(x - text));
    if (!ParseInteger(first.c_str(), 1, kMaxScreenSide, w) || !ParseInteger(x + 1, 1, kMaxScreenSide, h))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool EventOfWord(const std::string& word, IOSHost::SessionEvent& event)
{
    using IOSHost::SessionEvent;
    static const struct
    {
        const char* word;
        SessionEvent event;
    } kWords[] = {{"resign", SessionEvent::kResign}, {"active", SessionEvent::kActive}, {"background", SessionEvent::kBackground},
        {"foreground", SessionEvent::kForeground}, {"memory-warning", SessionEvent::kMemoryWarning},
        {"notification", SessionEvent::kNotification}, {"url", SessionEvent::kOpenURL}, {"terminate", SessionEvent::kTerminate},
        {"touch", SessionEvent::kTouch}};
    for (const auto& entry : kWords)
    {
        if (word == entry.word)
        {
            event = entry.event;
            return true;
        }
    }
    return false;
}

// A touch line's text: "PHASE FINGER X Y".
bool ParseTouchText(const std::string& text, int64_t& phase, int64_t& finger, double& x, double& y)
{
    std::istringstream words(text);
    std::string phaseWord, rest;
    if (!(words >> phaseWord >> finger >> x >> y) || (words >> rest))
        return false;
    phase = IOSHost::TouchPhaseOfWord(phaseWord);
    return phase >= 0 && finger >= 0;
}

bool ReadInputFile(const char* path, std::string& text, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = std::string("cannot read the input file '") + path + "'";
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    if (text.size() > kMaxInputBytes)
    {
        error = std::string("the input file '") + path + "' is larger than 1 MiB";
        return false;
    }
    return true;
}

std::string DefaultAppFolder()
{
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
        return "content/minimal";
    std::string path(exe, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/content/minimal";
}

bool MatchesLog(const std::string& pattern)
{
    const std::regex expression(pattern, std::regex::ECMAScript);
    for (const std::string& line : IOSHost::GetKeptLog())
    {
        if (std::regex_search(line, expression))
            return true;
    }
    return false;
}
}

namespace HostSessionDetail
{
// "F,F,...": frame numbers from 1, each checked, at most kMaxFrameNumbers of them.
bool ParseFrameList(const char* text, std::vector<int64_t>& frames)
{
    std::string list(text);
    size_t start = 0;
    while (start <= list.size())
    {
        const size_t comma = std::min(list.find(',', start), list.size());
        int64_t frame = 0;
        if (frames.size() >= kMaxFrameNumbers || !ParseInteger(list.substr(start, comma - start).c_str(), 1, kMaxFrames, frame))
            return false;
        frames.push_back(frame);
        start = comma + 1;
    }
    return !frames.empty();
}

bool ParseFrameOutput(int argc, const char* const* argv, IOSHost::FrameOutputOptions& output, std::string& error)
{
    bool present = false;
    const char* value = FindOption(argc, argv, "png-every", present);
    if (present && !ParseInteger(value, 1, kMaxFrames, output.every))
        return error = "-png-every needs a number from 1 to 1000000", false;
    value = FindOption(argc, argv, "png-at", present);
    if (present && !ParseFrameList(value, output.at))
        return error = "-png-at needs frame numbers from 1 to 1000000, separated by commas", false;
    value = FindOption(argc, argv, "png-dir", present);
    if (present && value[0] == '\0')
        return error = "-png-dir needs a folder", false;
    output.directory = present ? value : "";
    if ((output.every > 0 || !output.at.empty()) && output.directory.empty())
        return error = "-png-every and -png-at need -png-dir", false;
    return true;
}
}

namespace IOSHost
{
const char* SessionUsage()
{
    return "usage: kelvo-player [-app-folder DIR] [-home DIR] [-frames N] [-clock virtual|real] [-screen WxH] "
           "[-input FILE] [-expect-log REGEX] [-png-every K] [-png-at F,F] [-png-dir DIR]";
}

bool ParseSessionInput(const std::string& text, std::vector<ScriptedEvent>& events, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string frameWord, eventWord;
        if (!(words >> frameWord))
            continue;
        ScriptedEvent event;
        if (!HostSessionDetail::ParseInteger(frameWord.c_str(), 0, HostSessionDetail::kMaxFrames, event.frame) || !(words >> eventWord) ||
            !HostSessionDetail::EventOfWord(eventWord, event.event))
        {
            error = "input line " + std::to_string(number) + ": expected \"FRAME EVENT [TEXT]\"";
            return false;
        }
        std::getline(words >> std::ws, event.text);
        while (!event.text.empty() && (event.text.back() == ' ' || event.text.back() == '\r' || event.text.back() == '\t'))
            event.text.pop_back();
        int64_t phase = 0, finger = 0;
        double x = 0, y = 0;
        if (event.event == SessionEvent::kTouch && !HostSessionDetail::ParseTouchText(event.text, phase, finger, x, y))
        {
            error = "input line " + std::to_string(number) + ": expected \"FRAME touch PHASE FINGER X Y\"";
            return false;
        }
        events.push_back(event);
    }
    return true;
}

bool ParseSessionOptions(int argc, const char* const* argv, SessionOptions& options, std::string& error)
{
    using namespace HostSessionDetail;
    bool present = false;
    const char* value = FindOption(argc, argv, "app-folder", present);
    options.appFolder = present && value[0] != '\0' ? value : DefaultAppFolder();
    if (present && value[0] == '\0')
        return error = "-app-folder needs a folder", false;
    value = FindOption(argc, argv, "home", present);
    if (present && value[0] == '\0')
        return error = "-home needs a folder", false;
    options.home = present ? value : "";
    value = FindOption(argc, argv, "frames", present);
    if (present && !ParseInteger(value, 0, kMaxFrames, options.frames))
        return error = "-frames needs a number from 0 to 1000000", false;
    value = FindOption(argc, argv, "clock", present);
    if (present && std::strcmp(value, "virtual") != 0 && std::strcmp(value, "real") != 0)
        return error = "-clock is virtual or real", false;
    options.virtualClock = !present || std::strcmp(value, "virtual") == 0;
    value = FindOption(argc, argv, "screen", present);
    if (present && !ParseScreen(value, options.screenWidth, options.screenHeight))
        return error = "-screen needs WIDTHxHEIGHT", false;
    value = FindOption(argc, argv, "expect-log", present);
    if (present)
    {
        if (value[0] == '\0')
            return error = "-expect-log needs a pattern", false;
        try
        {
            std::regex check(value, std::regex::ECMAScript);
        }
        catch (const std::regex_error&)
        {
            return error = std::string("-expect-log: not a regular expression: ") + value, false;
        }
        options.expectLog = value;
    }
    if (!ParseFrameOutput(argc, argv, options.frameOutput, error))
        return false;
    value = FindOption(argc, argv, "input", present);
    if (present)
    {
        std::string text;
        if (value[0] == '\0')
            return error = "-input needs a file", false;
        if (!ReadInputFile(value, text, error) || !ParseSessionInput(text, options.events, error))
            return false;
    }
    return true;
}

void ConfigureSession(const SessionOptions& options)
{
    HostSessionDetail::Current() = options;
    IOSHost::SetMainBundlePath(options.appFolder);
    if (!options.home.empty())
        IOSHost::SetHomeDirectory(options.home);
    if (options.screenWidth > 0)
    {
        DeviceProfile profile = GetDeviceProfile();
        profile.screenWidth = options.screenWidth;
        profile.screenHeight = options.screenHeight;
        SetDeviceProfile(profile);
    }
    RunLoop::main().UseVirtualClock(options.virtualClock);
    ConfigureFrameOutput(options.frameOutput);
}

const SessionOptions& GetSessionOptions()
{
    return HostSessionDetail::Current();
}

void ConfigureSessionFromCommandLine(int argc, const char* const* argv)
{
    SessionOptions options;
    std::string error;
    if (!ParseSessionOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "kelvo-player: %s\n%s\n", error.c_str(), SessionUsage());
        std::exit(kHostExitUsage);
    }
    ConfigureSession(options);
}

void RaiseSessionEvent(UIApplication& application, const ScriptedEvent& event)
{
    switch (event.event)
    {
        case SessionEvent::kResign: application.ResignActive(); break;
        case SessionEvent::kActive: application.BecomeActive(); break;
        case SessionEvent::kBackground: application.EnterBackground(); break;
        case SessionEvent::kForeground: application.EnterForeground(); break;
        case SessionEvent::kMemoryWarning: application.ReceiveMemoryWarning(); break;
        case SessionEvent::kNotification:
        {
            UILocalNotification notification;
            notification.alertBody = event.text;
            application.ReceiveLocalNotification(notification);
            break;
        }
        case SessionEvent::kOpenURL: application.OpenURL(event.text, UIOpenURLOptions()); break;
        case SessionEvent::kTerminate: break; // the session ends
        case SessionEvent::kTouch:
        {
            int64_t phase = 0, finger = 0;
            double x = 0, y = 0;
            if (HostSessionDetail::ParseTouchText(event.text, phase, finger, x, y))
                DeliverHostTouch(phase, finger, x, y);
            break;
        }
    }
}

int RunSession(UIApplication& application)
{
    const SessionOptions& options = GetSessionOptions();
    RunLoop& loop = RunLoop::main();
    application.Launch(UILaunchOptions());
    application.BecomeActive();
    loop.RunTurn();
    bool terminated = false;
    for (int64_t frame = 0; frame < options.frames && !terminated; ++frame)
    {
        for (const ScriptedEvent& event : options.events)
        {
            if (event.frame != frame)
                continue;
            terminated = terminated || event.event == SessionEvent::kTerminate;
            if (!terminated)
                RaiseSessionEvent(application, event);
        }
        if (!terminated)
            loop.StepVsync();
    }
    application.Terminate();
    if (!options.frameOutput.directory.empty())
        std::printf("kelvo-player: %zu PNG frames in %s\n", WrittenFrameFiles().size(), options.frameOutput.directory.c_str());
    if (!options.expectLog.empty() && !HostSessionDetail::MatchesLog(options.expectLog))
    {
        std::fprintf(stderr, "kelvo-player: no log line matched '%s'\n", options.expectLog.c_str());
        return kHostExitExpectationUnmet;
    }
    return kHostExitNormal;
}
}
