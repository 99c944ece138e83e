#pragma once
// The process's one clock. Everything that reads the time reads it: the engine's real time
// (GetTimeSinceStartup, and through it the time manager), DateTime.Now, DateTime.UtcNow and
// Environment.TickCount. It answers three things:
//   - a monotonic reading, seconds since the clock's start;
//   - the wall clock, UTC nanoseconds since 1970-01-01 00:00;
//   - the local time zone's offset from UTC at a given instant.
//
// By default the system's clocks answer. A test or the host player installs a clock of its
// own once (InstallClock); a VirtualClock moves every reading together, so setting its
// seconds moves the real time, the UTC and local dates and the tick count by the same amount.
//
//     managed::VirtualClock clock(10.0);
//     managed::ScopedClock installed(clock);
//     clock.now += 2.5;       // real time, DateTime.UtcNow and TickCount all move 2.5 s
//
// Readers may be on any thread; install and replace a clock on the main thread, before the
// code under test reads it, and keep it alive while it is installed.

#include <cstdint>

namespace managed
{
class Clock
{
public:
    virtual ~Clock() = default;

    // Seconds since the clock's start; never decreases.
    virtual double SecondsSinceStart() const = 0;
    // The wall clock: nanoseconds since 1970-01-01 00:00 UTC.
    virtual int64_t UtcNanoseconds() const = 0;
    // Local time minus UTC, in seconds, at the instant utcSeconds (seconds since 1970).
    virtual int64_t LocalOffsetSeconds(int64_t utcSeconds) const = 0;
};

// The clock every reader reads: the installed one, else the system clock.
const Clock& CurrentClock() noexcept;
// Makes `clock` the one every reader reads; null puts the system clock back. Returns the
// clock installed before (null for the system clock). Main thread.
Clock* InstallClock(Clock* clock) noexcept;

// The system's clocks. The monotonic reading counts from the first reading of the process
// (which answers exactly 0) and keeps counting while the device sleeps; the time zone is the
// process's local zone.
const Clock& SystemClock() noexcept;

// A clock that moves only when told. Its monotonic reading is `now`; the wall clock reads
// `utcAtStart` plus `now`, so both move together; the time zone is a fixed offset.
struct VirtualClock final : Clock
{
    static constexpr int64_t kDefaultUtcAtStart = 1704067200LL * 1000000000LL; // 2024-01-01 00:00 UTC

    constexpr VirtualClock() = default;
    constexpr explicit VirtualClock(double seconds, int64_t utcNanosecondsAtStart = kDefaultUtcAtStart, int64_t offsetSeconds = 0)
        : now(seconds), utcAtStart(utcNanosecondsAtStart), localOffsetSeconds(offsetSeconds)
    {
    }

    // `now`.
    double SecondsSinceStart() const override { return now; }
    // `utcAtStart` plus `now`, to the nearest nanosecond.
    int64_t UtcNanoseconds() const override;
    // `localOffsetSeconds`, whatever the instant.
    int64_t LocalOffsetSeconds(int64_t) const override { return localOffsetSeconds; }

    double now = 0.0; // seconds since start: what every reading follows
    int64_t utcAtStart = kDefaultUtcAtStart; // UTC nanoseconds since 1970 when now is 0
    int64_t localOffsetSeconds = 0; // local time minus UTC
};

// Installs a clock for the length of a scope and then puts back the one it replaced.
class ScopedClock
{
public:
    explicit ScopedClock(Clock& clock) noexcept : m_Previous(InstallClock(&clock)) {}
    ~ScopedClock() { InstallClock(m_Previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_Previous; // not owned; null for the system clock
};
}
