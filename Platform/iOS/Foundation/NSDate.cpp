#include "Platform/iOS/Foundation/NSDate.h"
#include "Platform/ScriptRuntime/Clock.h"

namespace NSDateDetail
{
constexpr double kReferenceDateUnixSeconds = 978307200.0; // 2001-01-01 00:00 UTC
}

double NSDate::timeIntervalSinceReferenceDate()
{
    return static_cast<double>(managed::CurrentClock().UtcNanoseconds()) / 1e9 - NSDateDetail::kReferenceDateUnixSeconds;
}
