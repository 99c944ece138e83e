#pragma once
// The engine's real time: seconds since start-up (the first reading of the process answers
// 0). It is the monotonic reading of the process's one clock (Platform/ScriptRuntime/Clock.h),
// so the time manager, the script API's real time, DateTime and Environment.TickCount all
// follow the same source; tests and the host player install a clock there, not here.

// Seconds since start-up from the installed clock (the system's high-resolution clock unless
// one is installed). Any thread.
double GetTimeSinceStartup();
