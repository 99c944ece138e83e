#pragma once
// The process-wide real-time clock: seconds since its own first call (that call reads 0).
// The time manager, the script API's real time and everything else that measures real time
// read it. Tests install a clock of their own so that time moves only when they say so.

// Seconds since the first call, from a high-resolution clock; the installed clock's answer
// while one is installed.
double GetTimeSinceStartup();

// A replacement clock: (user data) -> seconds. Null restores the system clock. Install it
// before the code under test reads the time; main thread.
typedef double (*TimeSinceStartupClock)(void* userData);
void SetTimeSinceStartupClock(TimeSinceStartupClock clock, void* userData);
