#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"

#include "Platform/ScriptRuntime/Clock.h"

double GetTimeSinceStartup()
{
    return managed::CurrentClock().SecondsSinceStart();
}
