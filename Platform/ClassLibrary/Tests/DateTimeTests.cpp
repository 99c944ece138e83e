// DateTime and TimeSpan against a table that Python's datetime computed
// (tools/fixtures/datetime_vectors.py), plus the clock and OLE dates.

#include <gtest/gtest.h>
#include "Platform/ClassLibrary/ClassLibrary.h"
#include "Platform/ClassLibrary/Tests/ClassLibraryTestSupport.h"
#include "Platform/ScriptRuntime/Clock.h"

using managed::Ref;
using System::DateTime;
using System::String;
using System::TimeSpan;
using namespace managed::literals;

namespace DateTimeTestsFile
{
struct Vector
{
    int32_t year, month, day, hour, minute, second, fraction;
    int64_t ticks;
    int32_t dayOfWeek, dayOfYear;
    const char* iso;
    const char* general;
    const char* custom;
    const char* shortText;
    double addDays;
    int64_t ticksAfterAddDays;
    int32_t addMonths, yearAfter, monthAfter, dayAfter;
    int64_t otherTicks, spanTicks;
    int32_t spanDays, spanHours, spanMinutes, spanSeconds, spanMilliseconds;
    const char* spanText;
};

const Vector kVectors[] = {
#include "Platform/ClassLibrary/Tests/fixtures/DateTimeVectors.inc"
};

// UTC nanoseconds since 1970 of a DateTime.
int64_t UnixNanoseconds(DateTime utc)
{
    return (utc.get_Ticks() - DateTime(1970, 1, 1).get_Ticks()) * 100;
}
}

using ClassLibraryTests::ManagedError;

TEST(ClassLibraryDateTime, MatchesPythonDatetime)
{
    for (const DateTimeTestsFile::Vector& v : DateTimeTestsFile::kVectors)
    {
        SCOPED_TRACE(v.iso);
        DateTime date = DateTime(v.year, v.month, v.day, v.hour, v.minute, v.second).AddTicks(v.fraction);
        EXPECT_EQ(date.get_Ticks(), v.ticks);
        EXPECT_EQ(date.get_Year(), v.year);
        EXPECT_EQ(date.get_Month(), v.month);
        EXPECT_EQ(date.get_Day(), v.day);
        EXPECT_EQ(date.get_Hour(), v.hour);
        EXPECT_EQ(date.get_Minute(), v.minute);
        EXPECT_EQ(date.get_Second(), v.second);
        EXPECT_EQ(static_cast<int32_t>(date.get_DayOfWeek()), v.dayOfWeek);
        EXPECT_EQ(date.get_DayOfYear(), v.dayOfYear);
        EXPECT_EQ(managed::ToUtf8(date.ToString(u"yyyy-MM-ddTHH:mm:ss.fffffff"_s)), v.iso);
        EXPECT_EQ(managed::ToUtf8(date.ToString()), v.general);
        EXPECT_EQ(managed::ToUtf8(date.ToString(u"dddd, dd MMMM yyyy h:mm tt"_s)), v.custom);
        EXPECT_EQ(managed::ToUtf8(date.ToString(u"MMM d, yy ddd.fff"_s)), v.shortText);
        EXPECT_EQ(date.AddDays(v.addDays).get_Ticks(), v.ticksAfterAddDays);
        DateTime later = date.AddMonths(v.addMonths);
        EXPECT_EQ(later.get_Year(), v.yearAfter);
        EXPECT_EQ(later.get_Month(), v.monthAfter);
        EXPECT_EQ(later.get_Day(), v.dayAfter);
        EXPECT_EQ(later.get_TimeOfDay(), date.get_TimeOfDay());

        TimeSpan span = date - DateTime(v.otherTicks);
        EXPECT_EQ(span.get_Ticks(), v.spanTicks);
        EXPECT_EQ(span.get_Days(), v.spanDays);
        EXPECT_EQ(span.get_Hours(), v.spanHours);
        EXPECT_EQ(span.get_Minutes(), v.spanMinutes);
        EXPECT_EQ(span.get_Seconds(), v.spanSeconds);
        EXPECT_EQ(span.get_Milliseconds(), v.spanMilliseconds);
        EXPECT_EQ(managed::ToUtf8(span.ToString()), v.spanText);
        EXPECT_EQ(TimeSpan::Parse(span.ToString()), span);
        EXPECT_EQ(DateTime(v.otherTicks) + span, date);
        // The round-trip text reads back.
        EXPECT_EQ(DateTime::Parse(date.ToString(u"s"_s)).get_Ticks(), v.ticks - v.fraction);
        EXPECT_EQ(DateTime::ParseExact(date.ToString(u"yyyy-MM-dd HH:mm:ss.fffffff"_s), u"yyyy-MM-dd HH:mm:ss.fffffff"_s).get_Ticks(), v.ticks);
    }
}

TEST(ClassLibraryDateTime, StandardFormatsAndEdges)
{
    DateTime date(2009, 6, 15, 13, 45, 30, 90);
    struct Case
    {
        const char16_t* format;
        const char* expected;
    };
    const Case cases[] = {
        {u"d", "06/15/2009"},
        {u"D", "Monday, 15 June 2009"},
        {u"f", "Monday, 15 June 2009 13:45"},
        {u"F", "Monday, 15 June 2009 13:45:30"},
        {u"g", "06/15/2009 13:45"},
        {u"G", "06/15/2009 13:45:30"},
        {u"M", "June 15"},
        {u"o", "2009-06-15T13:45:30.0900000"},
        {u"s", "2009-06-15T13:45:30"},
        {u"t", "13:45"},
        {u"T", "13:45:30"},
        {u"u", "2009-06-15 13:45:30Z"},
        {u"Y", "2009 June"},
        {u"yyyyMMdd", "20090615"},
        {u"HH:mm:ss.FFF", "13:45:30.09"},
        {u"ss.FFFF", "30.09"},
        {u"%d", "15"},
        {u"'Day' d", "Day 15"},
        {u"hh tt", "01 PM"},
        {u"t%t", "PP"},
        {u"yyyyy", "02009"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(managed::ToUtf8(date.ToString(String::FromUtf16(c.format))), c.expected) << managed::Utf16ToUtf8(c.format);
    EXPECT_EQ(managed::ToUtf8(DateTime(2009, 6, 15, 13, 45, 30).ToString(u"ss.F"_s)), "30");
    EXPECT_EQ(managed::ToUtf8(DateTime(2009, 6, 15, 13, 45, 30).ToString(u"HH:mm:ss.F"_s)), "13:45:30");
    EXPECT_EQ(ManagedError([&] { date.ToString(u"Q"_s); }), "FormatException");
    EXPECT_EQ(ManagedError([&] { date.ToString(u"ffffffff"_s); }), "FormatException");
    EXPECT_EQ(ManagedError([] { DateTime(2023, 2, 29); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(ManagedError([] { DateTime::MaxValue().AddTicks(1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(ManagedError([] { DateTime::MinValue().AddDays(-1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(DateTime(2024, 1, 31).AddMonths(1), DateTime(2024, 2, 29));
    EXPECT_EQ(DateTime(2023, 1, 31).AddMonths(1), DateTime(2023, 2, 28));
    EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28));
    // Fractional additions round to the millisecond.
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(0.0004).get_Ticks(), DateTime(2024, 1, 1).get_Ticks());
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(0.0005).get_Ticks(), DateTime(2024, 1, 1).get_Ticks() + TimeSpan::TicksPerMillisecond);
    EXPECT_TRUE(DateTime::IsLeapYear(2000));
    EXPECT_FALSE(DateTime::IsLeapYear(1900));
    EXPECT_EQ(DateTime::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DateTime::ParseExact(u"05/03/2024 07:08 PM"_s, u"dd/MM/yyyy hh:mm tt"_s), DateTime(2024, 3, 5, 19, 8, 0));
    EXPECT_EQ(ManagedError([] { DateTime::ParseExact(u"2024-13-01"_s, u"yyyy-MM-dd"_s); }), "FormatException");
    EXPECT_EQ(ManagedError([] { DateTime::Parse(u"not a date"_s); }), "FormatException");
    EXPECT_EQ(DateTime::Parse(u"03/05/2024 10:20"_s), DateTime(2024, 3, 5, 10, 20, 0));
}

TEST(ClassLibraryDateTime, TimeSpanRules)
{
    EXPECT_EQ(TimeSpan(1, 2, 3).get_Ticks(), (3600 + 120 + 3) * TimeSpan::TicksPerSecond);
    EXPECT_EQ(TimeSpan(1, 2, 3, 4, 5).get_TotalMilliseconds(), 93784005.0);
    EXPECT_EQ(TimeSpan::FromSeconds(1.5).get_Ticks(), 15000000);
    EXPECT_EQ(TimeSpan::FromMilliseconds(0.4).get_Ticks(), 0);
    EXPECT_EQ(TimeSpan::FromMilliseconds(-0.5).get_Ticks(), -TimeSpan::TicksPerMillisecond);
    EXPECT_EQ(TimeSpan::FromDays(1.5).get_TotalHours(), 36.0);
    EXPECT_EQ(ManagedError([] { TimeSpan::FromSeconds(std::numeric_limits<double>::quiet_NaN()); }), "ArgumentException");
    EXPECT_EQ(ManagedError([] { TimeSpan::FromDays(1e300); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { TimeSpan::MaxValue().Add(TimeSpan(1)); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { TimeSpan::MinValue().Negate(); }), "OverflowException");
    TimeSpan span(-1, -2, -3, -4, -5);
    EXPECT_EQ(span.get_Days(), -1);
    EXPECT_EQ(span.get_Hours(), -2);
    EXPECT_EQ(managed::ToUtf8(span.ToString()), "-1.02:03:04.0050000");
    EXPECT_EQ(managed::ToUtf8(TimeSpan(0, 1, 2, 3, 400).ToString(u"g"_s)), "1:02:03.4");
    EXPECT_EQ(managed::ToUtf8(TimeSpan(0, 1, 2, 3, 400).ToString(u"G"_s)), "0:01:02:03.4000000");
    EXPECT_EQ(managed::ToUtf8(TimeSpan(0, 1, 2, 3, 400).ToString(u"hh\\:mm\\:ss"_s)), "01:02:03");
    EXPECT_EQ(managed::ToUtf8(TimeSpan(3, 1, 2, 3).ToString(u"%d"_s)), "3");
    EXPECT_EQ(ManagedError([] { TimeSpan(1, 2, 3).ToString(u"hh:mm"_s); }), "FormatException");
    EXPECT_EQ(TimeSpan::Parse(u" 1.02:03:04.5 "_s), TimeSpan(1, 2, 3, 4, 500));
    EXPECT_EQ(TimeSpan::Parse(u"-00:00:01"_s), TimeSpan(0, 0, -1));
    EXPECT_EQ(TimeSpan::Parse(u"7"_s), TimeSpan(7, 0, 0, 0));
    TimeSpan parsed;
    EXPECT_FALSE(TimeSpan::TryParse(u"25:00"_s, parsed));
    EXPECT_EQ(managed::ToUtf8(String::Format(u"{0:c}|{1}"_s, TimeSpan(0, 0, 5), DateTime(2020, 1, 2))), "00:00:05|01/02/2020 00:00:00");
}

TEST(ClassLibraryDateTime, NowUtcNowAndTickCountReadTheInstalledClock)
{
    // 2^32 + 204 milliseconds since start: the tick count wraps to 204.
    const double seconds = 4294967.5;
    managed::VirtualClock clock(seconds);
    clock.utcAtStart = DateTimeTestsFile::UnixNanoseconds(DateTime(2024, 3, 10, 1, 30, 0)) - 4294967500000000LL;
    clock.localOffsetSeconds = 9 * 3600;
    {
        managed::ScopedClock installed(clock);
        EXPECT_EQ(DateTime::get_UtcNow(), DateTime(2024, 3, 10, 1, 30, 0));
        EXPECT_EQ(DateTime::get_UtcNow().get_Kind(), System::DateTimeKind::Utc);
        EXPECT_EQ(DateTime::get_Now(), DateTime(2024, 3, 10, 10, 30, 0));
        EXPECT_EQ(DateTime::get_Now().get_Kind(), System::DateTimeKind::Local);
        EXPECT_EQ(DateTime::get_Today(), DateTime(2024, 3, 10));
        EXPECT_EQ(DateTime::get_Now().ToUniversalTime(), DateTime(2024, 3, 10, 1, 30, 0));
        EXPECT_EQ(managed::ToUtf8(DateTime::get_Now().ToString(u"o"_s)), "2024-03-10T10:30:00.0000000+09:00");
        EXPECT_EQ(managed::ToUtf8(DateTime::get_UtcNow().ToString(u"o"_s)), "2024-03-10T01:30:00.0000000Z");
        EXPECT_EQ(managed::ToUtf8(DateTime::get_Now().ToString(u"r"_s)), "Sun, 10 Mar 2024 01:30:00 GMT");
        EXPECT_EQ(System::Environment::get_TickCount(), 204);
        // A time with a zone reads as local time.
        EXPECT_EQ(DateTime::Parse(u"2024-03-10T01:30:00Z"_s), DateTime(2024, 3, 10, 10, 30, 0));

        // Moving the clock moves all three readings together.
        clock.now += 1.25;
        EXPECT_EQ(DateTime::get_UtcNow(), DateTime(2024, 3, 10, 1, 30, 1, 250));
        EXPECT_EQ(DateTime::get_Now(), DateTime(2024, 3, 10, 10, 30, 1, 250));
        EXPECT_EQ(System::Environment::get_TickCount(), 1454);
    }
    EXPECT_GT(DateTime::get_UtcNow().get_Year(), 2000) << "the system clock is back";
}

TEST(ClassLibraryDateTime, AnInstantBefore1970RoundsTowardsThePast)
{
    // The clock 150 ns before 1970: DateTime ticks are 100 ns, so it reads 2 ticks before.
    managed::VirtualClock clock(0.0, -150);
    managed::ScopedClock installed(clock);
    EXPECT_EQ(DateTime(1970, 1, 1).get_Ticks() - 2, DateTime::get_UtcNow().get_Ticks());
}

TEST(ClassLibraryDateTime, OleAutomationDates)
{
    EXPECT_EQ(DateTime::FromOADate(0), DateTime(1899, 12, 30));
    EXPECT_EQ(DateTime::FromOADate(45000.5), DateTime(2023, 3, 15, 12, 0, 0));
    // Negative dates count the days backwards and the time of day forwards.
    EXPECT_EQ(DateTime::FromOADate(-1.25), DateTime(1899, 12, 29, 6, 0, 0));
    EXPECT_EQ(DateTime(2023, 3, 15, 12, 0, 0).ToOADate(), 45000.5);
    EXPECT_EQ(DateTime(1899, 12, 29, 6, 0, 0).ToOADate(), -1.25);
    EXPECT_EQ(ManagedError([] { DateTime::FromOADate(2958466.0); }), "ArgumentException");
    EXPECT_EQ(ManagedError([] { DateTime::FromOADate(-657435.0); }), "ArgumentException");
    EXPECT_EQ(DateTime::FromUnixSeconds(0), DateTime(1970, 1, 1));
}
