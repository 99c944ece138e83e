// The process entry's steps that can run inside a test process: the platform shell's
// preparation on old and new systems, the uncaught-exception chain, broken pipes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include "Classes/KelvoMain.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "PlatformDependent/dOvivuZivove/CrashReporter.h"
#include "Runtime/Scripting/UnhandledExceptionReport.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Runtime/Logging/LogAssert.h"

namespace KelvoMainTestsDetail
{
int g_EarlierHandlerCalls = 0;
void EarlierHandler(const NSException&)
{
    ++g_EarlierHandlerCalls;
}

// Prepares the shell on a device of the given system, then puts the process's hooks back.
void PrepareShellOn(const char* version)
{
    IOSHost::DeviceProfile profile = IOSHost::GetDeviceProfile();
    profile.systemVersion = version;
    IOSHost::SetDeviceProfile(profile);
    ConsoleHookFunc previousHook = GetConsoleHook();
    NSUncaughtExceptionHandler previousHandler = NSGetUncaughtExceptionHandler();
    InitializePlatformShell();
    EXPECT_EQ(&WriteConsoleToSystemLog, GetConsoleHook()) << "untraced, the console goes to the system log";
    Scripting::UnhandledExceptionReporter* installed = Scripting::SetUnhandledExceptionReporter(nullptr);
    EXPECT_EQ(&GetManagedExceptionCrashReporter(), installed) << "unhandled script exceptions take the crash path";
    SetConsoleHook(previousHook);
    NSSetUncaughtExceptionHandler(previousHandler);
}
}

TEST(KelvoMain, AnOldSystemGetsTheThreeMethodFallbacks)
{
    using namespace KelvoMainTestsDetail;
    const IOSHost::DeviceProfile saved = IOSHost::GetDeviceProfile();
    PrepareShellOn("9.0");
    EXPECT_FALSE(systemVersionAtLeast9_1);
    EXPECT_FALSE(systemVersionAtLeast11_0);
    EXPECT_EQ(60, UIScreen::mainScreen().maximumFramesPerSecond());
    UIView view;
    const UIEdgeInsets insets = view.safeAreaInsets();
    EXPECT_EQ(0.0, insets.top + insets.left + insets.bottom + insets.right);
    auto link = CADisplayLink::displayLinkWithTarget([] {});
    link->setPreferredFramesPerSecond(20);
    EXPECT_EQ(3, link->frameInterval()) << "60 divided by the rate, as a frame interval";
    EXPECT_EQ(3, link->EffectiveInterval());

    PrepareShellOn("11.0");
    EXPECT_TRUE(systemVersionAtLeast9_1);
    EXPECT_TRUE(systemVersionAtLeast11_0);
    IOSHost::SetDeviceProfile(saved);
}

TEST(KelvoMain, AnUncaughtExceptionIsLoggedOnceAndReachesTheEarlierHandler)
{
    using namespace KelvoMainTestsDetail;
    NSUncaughtExceptionHandler previous = NSGetUncaughtExceptionHandler();
    NSSetUncaughtExceptionHandler(&EarlierHandler);
    InstallUncaughtExceptionHandler();
    InstallUncaughtExceptionHandler(); // a second install keeps the earlier handler, not itself
    EXPECT_EQ(&HandleUncaughtException, NSGetUncaughtExceptionHandler());
    IOSHost::ClearKeptLog();
    g_EarlierHandlerCalls = 0;
    NSException exception;
    exception.name = "Boom";
    exception.reason = "went wrong";
    exception.callStackSymbols = {"0 frame", "1 frame"};
    IOSHost::RaiseUncaughtException(exception);
    EXPECT_EQ(1, g_EarlierHandlerCalls);
    size_t lines = 0;
    for (const std::string& line : IOSHost::GetKeptLog())
        lines += line.rfind("Uncaught exception: Boom: went wrong\n0 frame\n1 frame", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1u, lines);
    NSSetUncaughtExceptionHandler(previous);
}

TEST(KelvoMain, WritesToAClosedSocketFailWithBrokenPipe)
{
    IgnoreBrokenPipeSignal();
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    close(pair[1]);
    errno = 0;
    EXPECT_EQ(-1, write(pair[0], "x", 1));
    EXPECT_EQ(EPIPE, errno);
    close(pair[0]);
}
