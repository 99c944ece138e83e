#pragma once
// The process-wide record of engine event lists through which subsystems announce
// events to each other. It is constant-initialised, so static initialisers may
// register in it; each subsystem knows its lists by their place in the record.

#include "Runtime/Utilities/CallbackArray.h"

struct GlobalCallbacks
{
    // The record grows as subsystems bring their events; new lists are added after
    // the existing ones so that every list keeps its place.

    // Log listeners: (entry, log type, is main thread). Change them through
    // RegisterLogCallback / UnregisterLogCallback (LogAssert.h).
    CallbackArray<const LogEntry&, LogType, bool> log;
    // Invoked with no arguments at the end of every time reset of the time manager.
    CallbackArray<> didResetTime;

    constexpr GlobalCallbacks() = default;
    GlobalCallbacks(const GlobalCallbacks&) = delete;
    GlobalCallbacks& operator=(const GlobalCallbacks&) = delete;
};

GlobalCallbacks& GetGlobalCallbacks();
