#pragma once
// System.DateTime, System.TimeSpan and System.Environment.
//
// A DateTime counts 100-nanosecond ticks from 0001-01-01 00:00 (the top two bits of the
// stored value hold its kind: unspecified, UTC or local); a TimeSpan is a signed tick count.
// Text uses the invariant culture ("MM/dd/yyyy HH:mm:ss" by default, English day and month
// names). Fractional additions (AddDays(1.5), TimeSpan::FromSeconds(0.25)) round to the
// millisecond, as the managed library does.
//
// Now, UtcNow and TickCount read the process's one clock (Platform/ScriptRuntime/Clock.h): its
// wall clock, its time zone and its monotonic reading. Tests and the host player's virtual
// clock install a clock there, and every reader of the time follows it.

#include <cstdint>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/String.h"

namespace System
{
enum class DayOfWeek : int32_t
{
    Sunday = 0,
    Monday = 1,
    Tuesday = 2,
    Wednesday = 3,
    Thursday = 4,
    Friday = 5,
    Saturday = 6,
};

enum class DateTimeKind : int32_t
{
    Unspecified = 0,
    Utc = 1,
    Local = 2,
};
}

KELVO_ENUM(System::DayOfWeek);
KELVO_ENUM(System::DateTimeKind);

namespace System
{
struct TimeSpan
{
    KELVO_STRUCT(TimeSpan)

    static constexpr int64_t TicksPerMillisecond = 10000;
    static constexpr int64_t TicksPerSecond = 10000000;
    static constexpr int64_t TicksPerMinute = 600000000;
    static constexpr int64_t TicksPerHour = 36000000000;
    static constexpr int64_t TicksPerDay = 864000000000;

    int64_t _ticks = 0;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t ticks) : _ticks(ticks) {}
    TimeSpan(int32_t hours, int32_t minutes, int32_t seconds);
    TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);
    TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);

    static constexpr TimeSpan Zero() { return TimeSpan(0); }
    static constexpr TimeSpan MaxValue() { return TimeSpan(INT64_MAX); }
    static constexpr TimeSpan MinValue() { return TimeSpan(INT64_MIN); }
    static TimeSpan FromDays(double value);
    static TimeSpan FromHours(double value);
    static TimeSpan FromMinutes(double value);
    static TimeSpan FromSeconds(double value);
    static TimeSpan FromMilliseconds(double value);
    static constexpr TimeSpan FromTicks(int64_t value) { return TimeSpan(value); }

    int64_t get_Ticks() const noexcept { return _ticks; }
    int32_t get_Days() const noexcept { return static_cast<int32_t>(_ticks / TicksPerDay); }
    int32_t get_Hours() const noexcept { return static_cast<int32_t>((_ticks / TicksPerHour) % 24); }
    int32_t get_Minutes() const noexcept { return static_cast<int32_t>((_ticks / TicksPerMinute) % 60); }
    int32_t get_Seconds() const noexcept { return static_cast<int32_t>((_ticks / TicksPerSecond) % 60); }
    int32_t get_Milliseconds() const noexcept { return static_cast<int32_t>((_ticks / TicksPerMillisecond) % 1000); }
    double get_TotalDays() const noexcept { return static_cast<double>(_ticks) * (1.0 / TicksPerDay); }
    double get_TotalHours() const noexcept { return static_cast<double>(_ticks) * (1.0 / TicksPerHour); }
    double get_TotalMinutes() const noexcept { return static_cast<double>(_ticks) * (1.0 / TicksPerMinute); }
    double get_TotalSeconds() const noexcept { return static_cast<double>(_ticks) * (1.0 / TicksPerSecond); }
    double get_TotalMilliseconds() const noexcept;

    // Overflow raises OverflowException.
    TimeSpan Add(TimeSpan other) const;
    TimeSpan Subtract(TimeSpan other) const;
    TimeSpan Negate() const;
    TimeSpan Duration() const;
    static int32_t Compare(TimeSpan a, TimeSpan b) noexcept { return a._ticks < b._ticks ? -1 : a._ticks > b._ticks ? 1 : 0; }
    int32_t CompareTo(TimeSpan other) const noexcept { return Compare(*this, other); }
    bool Equals(TimeSpan other) const noexcept { return _ticks == other._ticks; }
    int32_t GetHashCode() const noexcept { return static_cast<int32_t>(_ticks) ^ static_cast<int32_t>(_ticks >> 32); }

    // "c" (the default, [-][d.]hh:mm:ss[.fffffff]), "g", "G" and custom formats ("hh\:mm").
    managed::Ref<String> ToString() const;
    managed::Ref<String> ToString(const managed::Ref<String>& format) const;
    // [ws][-]{ d | [d.]hh:mm[:ss[.fffffff]] }[ws]
    static TimeSpan Parse(const managed::Ref<String>& text);
    static bool TryParse(const managed::Ref<String>& text, TimeSpan& result) noexcept;

    friend TimeSpan operator+(TimeSpan a, TimeSpan b) { return a.Add(b); }
    friend TimeSpan operator-(TimeSpan a, TimeSpan b) { return a.Subtract(b); }
    TimeSpan operator-() const { return Negate(); }
    friend bool operator==(TimeSpan a, TimeSpan b) noexcept { return a._ticks == b._ticks; }
    friend auto operator<=>(TimeSpan a, TimeSpan b) noexcept { return a._ticks <=> b._ticks; }
};

struct DateTime
{
    KELVO_STRUCT(DateTime)

    static constexpr int64_t MinTicks = 0;
    static constexpr int64_t MaxTicks = 3155378975999999999;
    static constexpr uint64_t TicksMask = 0x3FFFFFFFFFFFFFFF;

    // Ticks in the low 62 bits, the kind in the top two.
    uint64_t dateData = 0;

    constexpr DateTime() = default;
    explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int32_t year, int32_t month, int32_t day, DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
        DateTimeKind kind = DateTimeKind::Unspecified);

    static DateTime MinValue() { return DateTime(MinTicks); }
    static DateTime MaxValue() { return DateTime(MaxTicks); }
    static DateTime get_Now();
    static DateTime get_UtcNow();
    static DateTime get_Today();

    int64_t get_Ticks() const noexcept { return static_cast<int64_t>(dateData & TicksMask); }
    DateTimeKind get_Kind() const noexcept;
    int32_t get_Year() const noexcept;
    int32_t get_Month() const noexcept;
    int32_t get_Day() const noexcept;
    int32_t get_DayOfYear() const noexcept;
    DayOfWeek get_DayOfWeek() const noexcept { return static_cast<DayOfWeek>((get_Ticks() / TimeSpan::TicksPerDay + 1) % 7); }
    int32_t get_Hour() const noexcept { return static_cast<int32_t>((get_Ticks() / TimeSpan::TicksPerHour) % 24); }
    int32_t get_Minute() const noexcept { return static_cast<int32_t>((get_Ticks() / TimeSpan::TicksPerMinute) % 60); }
    int32_t get_Second() const noexcept { return static_cast<int32_t>((get_Ticks() / TimeSpan::TicksPerSecond) % 60); }
    int32_t get_Millisecond() const noexcept { return static_cast<int32_t>((get_Ticks() / TimeSpan::TicksPerMillisecond) % 1000); }
    DateTime get_Date() const noexcept;
    TimeSpan get_TimeOfDay() const noexcept { return TimeSpan(get_Ticks() % TimeSpan::TicksPerDay); }

    // Results outside 0001..9999 raise ArgumentOutOfRangeException.
    DateTime Add(TimeSpan value) const { return AddTicks(value._ticks); }
    DateTime AddTicks(int64_t value) const;
    DateTime AddMilliseconds(double value) const;
    DateTime AddSeconds(double value) const;
    DateTime AddMinutes(double value) const;
    DateTime AddHours(double value) const;
    DateTime AddDays(double value) const;
    // The day is clamped to the end of the target month (Jan 31 + 1 month = Feb 28/29).
    DateTime AddMonths(int32_t months) const;
    DateTime AddYears(int32_t years) const;
    TimeSpan Subtract(DateTime other) const noexcept { return TimeSpan(get_Ticks() - other.get_Ticks()); }
    DateTime Subtract(TimeSpan value) const { return AddTicks(-value._ticks); }
    DateTime ToLocalTime() const;
    DateTime ToUniversalTime() const;
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind) { return DateTime(value.get_Ticks(), kind); }

    static bool IsLeapYear(int32_t year);
    static int32_t DaysInMonth(int32_t year, int32_t month);
    static int32_t Compare(DateTime a, DateTime b) noexcept { return a.get_Ticks() < b.get_Ticks() ? -1 : a.get_Ticks() > b.get_Ticks() ? 1 : 0; }
    int32_t CompareTo(DateTime other) const noexcept { return Compare(*this, other); }
    bool Equals(DateTime other) const noexcept { return get_Ticks() == other.get_Ticks(); }
    int32_t GetHashCode() const noexcept { return static_cast<int32_t>(get_Ticks()) ^ static_cast<int32_t>(get_Ticks() >> 32); }

    // OLE Automation dates: days since 1899-12-30 (the fraction is the time of day).
    static DateTime FromOADate(double value);
    double ToOADate() const;
    // POSIX seconds.
    static DateTime FromUnixSeconds(int64_t seconds);

    // Standard ("d", "D", "f", "F", "g", "G", "M", "o", "r", "s", "t", "T", "u", "U", "Y") or
    // custom ("yyyy-MM-dd HH:mm:ss.fff") formats; the default is "G".
    managed::Ref<String> ToString() const;
    managed::Ref<String> ToString(const managed::Ref<String>& format) const;
    // ISO 8601 ("2024-03-05", "2024-03-05T10:20:30.5Z", with an offset) and the invariant
    // "MM/dd/yyyy[ HH:mm[:ss]]" form.
    static DateTime Parse(const managed::Ref<String>& text);
    static bool TryParse(const managed::Ref<String>& text, DateTime& result) noexcept;
    // Exactly the custom format's shape (digits for y, M, d, H, h, m, s, f; literals as given).
    static DateTime ParseExact(const managed::Ref<String>& text, const managed::Ref<String>& format);
    static bool TryParseExact(const managed::Ref<String>& text, const managed::Ref<String>& format, DateTime& result) noexcept;

    friend DateTime operator+(DateTime a, TimeSpan b) { return a.Add(b); }
    friend DateTime operator-(DateTime a, TimeSpan b) { return a.Subtract(b); }
    friend TimeSpan operator-(DateTime a, DateTime b) { return a.Subtract(b); }
    friend bool operator==(DateTime a, DateTime b) noexcept { return a.get_Ticks() == b.get_Ticks(); }
    friend auto operator<=>(DateTime a, DateTime b) noexcept { return a.get_Ticks() <=> b.get_Ticks(); }
};

class Environment
{
public:
    // Whole milliseconds of the clock's monotonic reading (since its start), wrapping as a
    // 32-bit integer.
    static int32_t get_TickCount();
    static managed::Ref<String> get_NewLine();
    static int32_t get_ProcessorCount();
};
}
