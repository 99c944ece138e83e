#pragma once
// Platform exceptions that nothing caught, and the process's handler for them. The host
// raises one with IOSHost::RaiseUncaughtException, which calls the installed handler (the
// platform then ends the process; the host leaves that to its caller).

#include <string>
#include <vector>

struct NSException
{
    std::string name;
    std::string reason;
    std::vector<std::string> callStackSymbols;
};

typedef void (*NSUncaughtExceptionHandler)(const NSException& exception);

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler();
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler);

namespace IOSHost
{
// Calls the installed handler, when there is one.
void RaiseUncaughtException(const NSException& exception);
}

// The platform assertion handler's failure: logs "*** Assertion failure in FILE:LINE: TEXT", raises "NSInternalInconsistencyException" with it as an uncaught
// exception (the installed handler sees it), then ends the process (abort).
[[noreturn]] void NSAssertionFailure(const char* file, int line, const char* description);
