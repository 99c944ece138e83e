#include "Platform/iOS/Foundation/NSException.h"

namespace NSExceptionDetail
{
NSUncaughtExceptionHandler g_Handler = nullptr;
}

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler()
{
    return NSExceptionDetail::g_Handler;
}

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler)
{
    NSExceptionDetail::g_Handler = handler;
}

namespace IOSHost
{
void RaiseUncaughtException(const NSException& exception)
{
    if (NSExceptionDetail::g_Handler != nullptr)
        NSExceptionDetail::g_Handler(exception);
}
}

#include <cstdlib>
#include "Platform/iOS/Foundation/NSLog.h"

void NSAssertionFailure(const char* file, int line, const char* description)
{
    NSLog("*** Assertion failure in %s:%d: %s", file, line, description != nullptr ? description : "");
    NSException exception;
    exception.name = "NSInternalInconsistencyException";
    exception.reason = description != nullptr ? description : "";
    IOSHost::RaiseUncaughtException(exception);
    std::abort();
}
