#include "Platform/ClassLibrary/DateTime.h"

#include <cmath>
#include <string>
#include <thread>
#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ScriptRuntime/Clock.h"
#include "Platform/ScriptRuntime/Exception.h"

namespace System
{
namespace DateTimeFile
{
constexpr int32_t kDaysToMonth365[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int32_t kDaysToMonth366[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
constexpr uint64_t kKindUtc = 0x4000000000000000;
constexpr uint64_t kKindLocal = 0x8000000000000000;
constexpr int64_t kUnixEpochTicks = 621355968000000000; // 1970-01-01 00:00
constexpr int64_t kMaxMillis = 315537897600000;
constexpr int64_t kMaxSeconds = INT64_MAX / TimeSpan::TicksPerSecond;
constexpr int64_t kMinSeconds = INT64_MIN / TimeSpan::TicksPerSecond;
constexpr int64_t kMaxMilliSeconds = INT64_MAX / TimeSpan::TicksPerMillisecond;
constexpr int64_t kMinMilliSeconds = INT64_MIN / TimeSpan::TicksPerMillisecond;
constexpr const char16_t* kDayNames[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
constexpr const char16_t* kMonthNames[] = {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",
    u"October", u"November", u"December"};

[[noreturn]] void OutOfRange(const char* parameter, const char* message)
{
    managed::Raise<ArgumentOutOfRangeException>(managed::Str(parameter), managed::Str(message));
}

[[noreturn]] void Overflow()
{
    managed::Raise<OverflowException>("TimeSpan overflowed because the duration is too long.");
}

int64_t DateToTicks(int32_t year, int32_t month, int32_t day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        OutOfRange(nullptr, "Year, Month, and Day parameters describe an un-representable DateTime.");
    const int32_t* days = DateTime::IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    if (day < 1 || day > days[month] - days[month - 1])
        OutOfRange(nullptr, "Year, Month, and Day parameters describe an un-representable DateTime.");
    int64_t y = year - 1;
    int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + days[month - 1] + day - 1;
    return n * TimeSpan::TicksPerDay;
}

int64_t TimeToTicks(int32_t hour, int32_t minute, int32_t second)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60)
        OutOfRange(nullptr, "Hour, Minute, and Second parameters describe an un-representable DateTime.");
    return (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * TimeSpan::TicksPerSecond;
}

// 0: year, 1: day of year, 2: month, 3: day.
int32_t GetDatePart(int64_t ticks, int part)
{
    int32_t n = static_cast<int32_t>(ticks / TimeSpan::TicksPerDay);
    int32_t y400 = n / 146097;
    n -= y400 * 146097;
    int32_t y100 = n / 36524;
    if (y100 == 4)
        y100 = 3;
    n -= y100 * 36524;
    int32_t y4 = n / 1461;
    n -= y4 * 1461;
    int32_t y1 = n / 365;
    if (y1 == 4)
        y1 = 3;
    if (part == 0)
        return y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    n -= y1 * 365;
    if (part == 1)
        return n + 1;
    bool leap = y1 == 3 && (y4 != 24 || y100 == 3);
    const int32_t* days = leap ? kDaysToMonth366 : kDaysToMonth365;
    int32_t m = (n >> 5) + 1;
    while (n >= days[m])
        m++;
    if (part == 2)
        return m;
    return n - days[m - 1] + 1;
}

DateTime Make(int64_t ticks, uint64_t kindBits)
{
    DateTime result;
    result.dateData = static_cast<uint64_t>(ticks) | kindBits;
    return result;
}

DateTime AddScaled(const DateTime& self, double value, int64_t scale)
{
    if (value != value)
        OutOfRange("value", "Value to add was out of range.");
    double millis = value * static_cast<double>(scale) + (value >= 0 ? 0.5 : -0.5);
    if (millis <= -static_cast<double>(kMaxMillis) || millis >= static_cast<double>(kMaxMillis))
        OutOfRange("value", "Value to add was out of range.");
    return self.AddTicks(static_cast<int64_t>(millis) * TimeSpan::TicksPerMillisecond);
}

TimeSpan Interval(double value, int64_t scale)
{
    if (value != value)
        managed::Raise<ArgumentException>("TimeSpan does not accept floating point Not-a-Number values.");
    double millis = value * static_cast<double>(scale) + (value >= 0 ? 0.5 : -0.5);
    if (millis > static_cast<double>(INT64_MAX / TimeSpan::TicksPerMillisecond) || millis < static_cast<double>(INT64_MIN / TimeSpan::TicksPerMillisecond))
        Overflow();
    return TimeSpan(static_cast<int64_t>(millis) * TimeSpan::TicksPerMillisecond);
}

void AppendNumber(std::u16string& out, int64_t value, int32_t minDigits)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0)
        out.push_back(u'-');
    for (int32_t i = static_cast<int32_t>(digits.size()); i < minDigits; ++i)
        out.push_back(u'0');
    for (char c : digits)
        out.push_back(static_cast<char16_t>(c));
}

int32_t RepeatCount(std::u16string_view format, size_t pos)
{
    char16_t c = format[pos];
    size_t end = pos + 1;
    while (end < format.size() && format[end] == c)
        ++end;
    return static_cast<int32_t>(end - pos);
}

[[noreturn]] void BadFormat()
{
    managed::Raise<FormatException>("Input string was not in a correct format.");
}

// A quoted literal starting at pos (the quote); returns the characters consumed.
size_t AppendQuoted(std::u16string& out, std::u16string_view format, size_t pos)
{
    char16_t quote = format[pos];
    size_t i = pos + 1;
    bool closed = false;
    while (i < format.size())
    {
        char16_t c = format[i++];
        if (c == quote)
        {
            closed = true;
            break;
        }
        if (c == u'\\' && i < format.size())
            c = format[i++];
        out.push_back(c);
    }
    if (!closed)
        managed::Raise<FormatException>(managed::Str("Cannot find a matching quote character for the character '" + std::string(1, static_cast<char>(quote)) + "'."));
    return i - pos;
}

void AppendOffset(std::u16string& out, int64_t offsetTicks, int32_t tokenLength)
{
    out.push_back(offsetTicks < 0 ? u'-' : u'+');
    int64_t magnitude = offsetTicks < 0 ? -offsetTicks : offsetTicks;
    int64_t hours = magnitude / TimeSpan::TicksPerHour;
    int64_t minutes = (magnitude / TimeSpan::TicksPerMinute) % 60;
    if (tokenLength <= 1)
        AppendNumber(out, hours, 1);
    else
    {
        AppendNumber(out, hours, 2);
        if (tokenLength >= 3)
        {
            out.push_back(u':');
            AppendNumber(out, minutes, 2);
        }
    }
}

// Rounds towards the past, so that an instant before 1970 lands in the right tick or second.
int64_t FloorDivide(int64_t value, int64_t divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

int64_t UtcNowTicks()
{
    return kUnixEpochTicks + FloorDivide(managed::CurrentClock().UtcNanoseconds(), 100);
}

int64_t LocalOffset(int64_t utcTicks)
{
    const int64_t seconds = FloorDivide(utcTicks - kUnixEpochTicks, TimeSpan::TicksPerSecond);
    return managed::CurrentClock().LocalOffsetSeconds(seconds) * TimeSpan::TicksPerSecond;
}

// The offset of a local (or unspecified) time: the offset in force at that wall-clock time.
int64_t OffsetOfLocal(int64_t localTicks)
{
    int64_t offset = LocalOffset(localTicks);
    return LocalOffset(localTicks - offset);
}

void FormatCustom(std::u16string& out, const DateTime& value, std::u16string_view format)
{
    int64_t ticks = value.get_Ticks();
    for (size_t pos = 0; pos < format.size();)
    {
        char16_t ch = format[pos];
        int32_t tokenLength = 1;
        switch (ch)
        {
            case u'g':
                tokenLength = RepeatCount(format, pos);
                out.append(u"A.D.");
                break;
            case u'h':
            {
                tokenLength = RepeatCount(format, pos);
                int32_t hour = value.get_Hour() % 12;
                AppendNumber(out, hour == 0 ? 12 : hour, tokenLength <= 1 ? 1 : 2);
                break;
            }
            case u'H':
                tokenLength = RepeatCount(format, pos);
                AppendNumber(out, value.get_Hour(), tokenLength <= 1 ? 1 : 2);
                break;
            case u'm':
                tokenLength = RepeatCount(format, pos);
                AppendNumber(out, value.get_Minute(), tokenLength <= 1 ? 1 : 2);
                break;
            case u's':
                tokenLength = RepeatCount(format, pos);
                AppendNumber(out, value.get_Second(), tokenLength <= 1 ? 1 : 2);
                break;
            case u'f':
            case u'F':
            {
                tokenLength = RepeatCount(format, pos);
                if (tokenLength > 7)
                    BadFormat();
                int64_t fraction = ticks % TimeSpan::TicksPerSecond;
                for (int32_t i = tokenLength; i < 7; ++i)
                    fraction /= 10;
                if (ch == u'f')
                    AppendNumber(out, fraction, tokenLength);
                else
                {
                    int32_t digits = tokenLength;
                    while (digits > 0 && fraction % 10 == 0)
                    {
                        fraction /= 10;
                        --digits;
                    }
                    if (digits > 0)
                        AppendNumber(out, fraction, digits);
                    else if (!out.empty() && out.back() == u'.')
                        out.pop_back();
                }
                break;
            }
            case u't':
            {
                tokenLength = RepeatCount(format, pos);
                const char16_t* designator = value.get_Hour() < 12 ? u"AM" : u"PM";
                if (tokenLength == 1)
                    out.push_back(designator[0]);
                else
                    out.append(designator);
                break;
            }
            case u'd':
                tokenLength = RepeatCount(format, pos);
                if (tokenLength <= 2)
                    AppendNumber(out, value.get_Day(), tokenLength);
                else
                {
                    std::u16string_view name = kDayNames[static_cast<int32_t>(value.get_DayOfWeek())];
                    out.append(tokenLength == 3 ? name.substr(0, 3) : name);
                }
                break;
            case u'M':
                tokenLength = RepeatCount(format, pos);
                if (tokenLength <= 2)
                    AppendNumber(out, value.get_Month(), tokenLength);
                else
                {
                    std::u16string_view name = kMonthNames[value.get_Month() - 1];
                    out.append(tokenLength == 3 ? name.substr(0, 3) : name);
                }
                break;
            case u'y':
            {
                tokenLength = RepeatCount(format, pos);
                int32_t year = value.get_Year();
                if (tokenLength <= 2)
                    AppendNumber(out, year % 100, tokenLength);
                else
                    AppendNumber(out, year, tokenLength);
                break;
            }
            case u'z':
            {
                tokenLength = RepeatCount(format, pos);
                int64_t offset = value.get_Kind() == DateTimeKind::Utc ? 0 : OffsetOfLocal(ticks);
                AppendOffset(out, offset, tokenLength);
                break;
            }
            case u'K':
                if (value.get_Kind() == DateTimeKind::Utc)
                    out.push_back(u'Z');
                else if (value.get_Kind() == DateTimeKind::Local)
                    AppendOffset(out, OffsetOfLocal(ticks), 3);
                break;
            case u':':
                out.push_back(u':');
                break;
            case u'/':
                out.push_back(u'/');
                break;
            case u'\'':
            case u'"':
                tokenLength = static_cast<int32_t>(AppendQuoted(out, format, pos));
                break;
            case u'%':
                // The next character alone is a custom specifier.
                if (pos + 1 < format.size() && format[pos + 1] != u'%')
                {
                    std::u16string single(1, format[pos + 1]);
                    FormatCustom(out, value, single);
                    tokenLength = 2;
                }
                else
                    BadFormat();
                break;
            case u'\\':
                if (pos + 1 >= format.size())
                    BadFormat();
                out.push_back(format[pos + 1]);
                tokenLength = 2;
                break;
            default:
                out.push_back(ch);
                break;
        }
        pos += static_cast<size_t>(tokenLength);
    }
}

void Format(std::u16string& out, DateTime value, std::u16string_view format)
{
    if (format.empty())
        format = u"G";
    if (format.size() == 1)
    {
        switch (format[0])
        {
            case u'd': format = u"MM/dd/yyyy"; break;
            case u'D': format = u"dddd, dd MMMM yyyy"; break;
            case u'f': format = u"dddd, dd MMMM yyyy HH:mm"; break;
            case u'F': format = u"dddd, dd MMMM yyyy HH:mm:ss"; break;
            case u'g': format = u"MM/dd/yyyy HH:mm"; break;
            case u'G': format = u"MM/dd/yyyy HH:mm:ss"; break;
            case u'm':
            case u'M': format = u"MMMM dd"; break;
            case u'o':
            case u'O': format = u"yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK"; break;
            case u'r':
            case u'R':
                if (value.get_Kind() == DateTimeKind::Local)
                    value = value.ToUniversalTime();
                format = u"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
                break;
            case u's': format = u"yyyy'-'MM'-'dd'T'HH':'mm':'ss"; break;
            case u't': format = u"HH:mm"; break;
            case u'T': format = u"HH:mm:ss"; break;
            case u'u':
                if (value.get_Kind() == DateTimeKind::Local)
                    value = value.ToUniversalTime();
                format = u"yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
                break;
            case u'U':
                value = value.ToUniversalTime();
                format = u"dddd, dd MMMM yyyy HH:mm:ss";
                break;
            case u'y':
            case u'Y': format = u"yyyy MMMM"; break;
            default:
                BadFormat();
        }
    }
    FormatCustom(out, value, format);
}

void FormatTimeSpan(std::u16string& out, TimeSpan value, std::u16string_view format)
{
    int64_t ticks = value._ticks;
    int64_t day = ticks / TimeSpan::TicksPerDay;
    int64_t time = ticks % TimeSpan::TicksPerDay;
    if (ticks < 0)
    {
        day = -day;
        time = -time;
    }
    int32_t hours = static_cast<int32_t>(time / TimeSpan::TicksPerHour % 24);
    int32_t minutes = static_cast<int32_t>(time / TimeSpan::TicksPerMinute % 60);
    int32_t seconds = static_cast<int32_t>(time / TimeSpan::TicksPerSecond % 60);
    int32_t fraction = static_cast<int32_t>(time % TimeSpan::TicksPerSecond);
    if (format.empty() || format == u"c" || format == u"t" || format == u"T")
    {
        if (ticks < 0)
            out.push_back(u'-');
        if (day != 0)
        {
            AppendNumber(out, day, 1);
            out.push_back(u'.');
        }
        AppendNumber(out, hours, 2);
        out.push_back(u':');
        AppendNumber(out, minutes, 2);
        out.push_back(u':');
        AppendNumber(out, seconds, 2);
        if (fraction != 0)
        {
            out.push_back(u'.');
            AppendNumber(out, fraction, 7);
        }
        return;
    }
    if (format == u"g" || format == u"G")
    {
        bool full = format == u"G";
        if (ticks < 0)
            out.push_back(u'-');
        if (full || day != 0)
        {
            AppendNumber(out, day, 1);
            out.push_back(full ? u':' : u':');
        }
        AppendNumber(out, hours, full ? 2 : 1);
        out.push_back(u':');
        AppendNumber(out, minutes, 2);
        out.push_back(u':');
        AppendNumber(out, seconds, 2);
        if (full)
        {
            out.push_back(u'.');
            AppendNumber(out, fraction, 7);
        }
        else if (fraction != 0)
        {
            out.push_back(u'.');
            int32_t digits = 7;
            int32_t f = fraction;
            while (f % 10 == 0)
            {
                f /= 10;
                --digits;
            }
            AppendNumber(out, f, digits);
        }
        return;
    }
    if (format.size() == 1 && format[0] != u'%' && format[0] != u'\\')
    {
        bool isSpecifier = format[0] == u'd' || format[0] == u'h' || format[0] == u'm' || format[0] == u's' || format[0] == u'f' || format[0] == u'F';
        if (!isSpecifier)
            BadFormat();
    }
    for (size_t pos = 0; pos < format.size();)
    {
        char16_t ch = format[pos];
        int32_t tokenLength = RepeatCount(format, pos);
        switch (ch)
        {
            case u'd':
                if (tokenLength > 8)
                    BadFormat();
                AppendNumber(out, day, tokenLength);
                break;
            case u'h':
                if (tokenLength > 2)
                    BadFormat();
                AppendNumber(out, hours, tokenLength);
                break;
            case u'm':
                if (tokenLength > 2)
                    BadFormat();
                AppendNumber(out, minutes, tokenLength);
                break;
            case u's':
                if (tokenLength > 2)
                    BadFormat();
                AppendNumber(out, seconds, tokenLength);
                break;
            case u'f':
            case u'F':
            {
                if (tokenLength > 7)
                    BadFormat();
                int64_t f = fraction;
                for (int32_t i = tokenLength; i < 7; ++i)
                    f /= 10;
                if (ch == u'f')
                    AppendNumber(out, f, tokenLength);
                else
                {
                    int32_t digits = tokenLength;
                    while (digits > 0 && f % 10 == 0)
                    {
                        f /= 10;
                        --digits;
                    }
                    if (digits > 0)
                        AppendNumber(out, f, digits);
                }
                break;
            }
            case u'\'':
            case u'"':
                tokenLength = static_cast<int32_t>(AppendQuoted(out, format, pos));
                break;
            case u'%':
                if (pos + 1 >= format.size() || format[pos + 1] == u'%')
                    BadFormat();
                tokenLength = 1;
                break;
            case u'\\':
                if (pos + 1 >= format.size())
                    BadFormat();
                out.push_back(format[pos + 1]);
                tokenLength = 2;
                break;
            default:
                // Other characters must be quoted or escaped in a time span format.
                BadFormat();
        }
        pos += static_cast<size_t>(tokenLength);
    }
}

std::u16string_view View(const managed::Ref<String>& text)
{
    return text.IsNull() ? std::u16string_view() : text.Get()->View();
}

std::u16string_view Trim(std::u16string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && managed::text::IsWhiteSpace(text[start]))
        ++start;
    while (end > start && managed::text::IsWhiteSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// Reads 1..maxDigits digits (exactly `exact` when not 0).
bool ReadDigits(std::u16string_view text, size_t& pos, int32_t minDigits, int32_t maxDigits, int64_t& value)
{
    value = 0;
    int32_t count = 0;
    while (pos < text.size() && count < maxDigits && text[pos] >= u'0' && text[pos] <= u'9')
    {
        value = value * 10 + (text[pos] - u'0');
        ++pos;
        ++count;
    }
    return count >= minDigits;
}

bool Expect(std::u16string_view text, size_t& pos, char16_t c)
{
    if (pos < text.size() && text[pos] == c)
    {
        ++pos;
        return true;
    }
    return false;
}

bool TryMake(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second, int64_t fraction, DateTimeKind kind, DateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DateTime::DaysInMonth(static_cast<int32_t>(year), static_cast<int32_t>(month)) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    int64_t ticks = DateToTicks(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day)) +
        TimeToTicks(static_cast<int32_t>(hour), static_cast<int32_t>(minute), static_cast<int32_t>(second)) + fraction;
    result = DateTime(ticks, kind);
    return true;
}

bool ParseFraction(std::u16string_view text, size_t& pos, int64_t& fraction)
{
    fraction = 0;
    int32_t digits = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
    {
        if (digits < 7)
        {
            fraction = fraction * 10 + (text[pos] - u'0');
            ++digits;
        }
        ++pos;
    }
    if (digits == 0)
        return false;
    for (; digits < 7; ++digits)
        fraction *= 10;
    return true;
}

bool TryParseDateTime(std::u16string_view text, DateTime& result)
{
    text = Trim(text);
    size_t pos = 0;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    // yyyy-MM-dd or yyyy/MM/dd, or MM/dd/yyyy.
    size_t start = pos;
    int64_t first;
    if (!ReadDigits(text, pos, 1, 4, first))
        return false;
    if (pos - start == 4 && (Expect(text, pos, u'-') || Expect(text, pos, u'/')))
    {
        year = first;
        if (!ReadDigits(text, pos, 1, 2, month) || !(Expect(text, pos, u'-') || Expect(text, pos, u'/')) || !ReadDigits(text, pos, 1, 2, day))
            return false;
    }
    else if (Expect(text, pos, u'/'))
    {
        month = first;
        if (!ReadDigits(text, pos, 1, 2, day) || !Expect(text, pos, u'/') || !ReadDigits(text, pos, 4, 4, year))
            return false;
    }
    else
        return false;
    DateTimeKind kind = DateTimeKind::Unspecified;
    int64_t offsetTicks = 0;
    bool hasOffset = false;
    if (pos < text.size() && (text[pos] == u'T' || text[pos] == u' '))
    {
        ++pos;
        while (pos < text.size() && text[pos] == u' ')
            ++pos;
        if (!ReadDigits(text, pos, 1, 2, hour) || !Expect(text, pos, u':') || !ReadDigits(text, pos, 2, 2, minute))
            return false;
        if (Expect(text, pos, u':'))
        {
            if (!ReadDigits(text, pos, 2, 2, second))
                return false;
            if (Expect(text, pos, u'.') && !ParseFraction(text, pos, fraction))
                return false;
        }
        if (Expect(text, pos, u'Z'))
            kind = DateTimeKind::Utc;
        else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        {
            bool negative = text[pos] == u'-';
            ++pos;
            int64_t offsetHours = 0, offsetMinutes = 0;
            if (!ReadDigits(text, pos, 2, 2, offsetHours))
                return false;
            Expect(text, pos, u':');
            ReadDigits(text, pos, 0, 2, offsetMinutes);
            offsetTicks = (offsetHours * 60 + offsetMinutes) * TimeSpan::TicksPerMinute * (negative ? -1 : 1);
            hasOffset = true;
        }
    }
    if (pos != text.size())
        return false;
    DateTime parsed;
    if (!TryMake(year, month, day, hour, minute, second, fraction, kind, parsed))
        return false;
    if (kind == DateTimeKind::Utc || hasOffset)
    {
        int64_t utc = parsed.get_Ticks() - offsetTicks;
        if (utc < 0 || utc > DateTime::MaxTicks)
            return false;
        // A time with a zone reads as local time.
        int64_t local = utc + LocalOffset(utc);
        if (local < 0 || local > DateTime::MaxTicks)
            return false;
        parsed = DateTime(local, DateTimeKind::Local);
    }
    result = parsed;
    return true;
}

bool TryParseExactDateTime(std::u16string_view text, std::u16string_view format, DateTime& result)
{
    int64_t year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, fraction = 0;
    bool pm = false;
    bool hasDesignator = false;
    size_t pos = 0;
    for (size_t f = 0; f < format.size();)
    {
        char16_t ch = format[f];
        int32_t count = RepeatCount(format, f);
        switch (ch)
        {
            case u'y':
                if (!ReadDigits(text, pos, count <= 2 ? 2 : count, count <= 2 ? 2 : count, year))
                    return false;
                if (count <= 2)
                    year += year < 50 ? 2000 : 1900;
                break;
            case u'M':
                if (count > 2 || !ReadDigits(text, pos, count, 2, month))
                    return false;
                break;
            case u'd':
                if (count > 2 || !ReadDigits(text, pos, count, 2, day))
                    return false;
                break;
            case u'H':
            case u'h':
                if (count > 2 || !ReadDigits(text, pos, count, 2, hour))
                    return false;
                break;
            case u'm':
                if (count > 2 || !ReadDigits(text, pos, count, 2, minute))
                    return false;
                break;
            case u's':
                if (count > 2 || !ReadDigits(text, pos, count, 2, second))
                    return false;
                break;
            case u'f':
            {
                int64_t digits = 0;
                if (count > 7 || !ReadDigits(text, pos, count, count, digits))
                    return false;
                for (int32_t i = count; i < 7; ++i)
                    digits *= 10;
                fraction = digits;
                break;
            }
            case u't':
                hasDesignator = true;
                if (text.substr(pos, 2) == u"PM")
                    pm = true;
                else if (text.substr(pos, 2) != u"AM")
                    return false;
                pos += 2;
                break;
            case u'\'':
            case u'"':
            {
                std::u16string literal;
                count = static_cast<int32_t>(AppendQuoted(literal, format, f));
                if (text.substr(pos, literal.size()) != literal)
                    return false;
                pos += literal.size();
                break;
            }
            case u'\\':
                if (f + 1 >= format.size() || !Expect(text, pos, format[f + 1]))
                    return false;
                count = 2;
                break;
            default:
                for (int32_t i = 0; i < count; ++i)
                    if (!Expect(text, pos, ch))
                        return false;
                break;
        }
        f += static_cast<size_t>(count);
    }
    if (pos != text.size())
        return false;
    if (hasDesignator)
    {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return TryMake(year, month, day, hour, minute, second, fraction, DateTimeKind::Unspecified, result);
}

bool TryParseTimeSpan(std::u16string_view text, TimeSpan& result)
{
    text = Trim(text);
    size_t pos = 0;
    bool negative = Expect(text, pos, u'-');
    int64_t first = 0;
    if (!ReadDigits(text, pos, 1, 8, first))
        return false;
    int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (pos == text.size())
        days = first;
    else
    {
        if (Expect(text, pos, u'.'))
        {
            days = first;
            if (!ReadDigits(text, pos, 1, 2, hours))
                return false;
        }
        else
            hours = first;
        if (!Expect(text, pos, u':') || !ReadDigits(text, pos, 1, 2, minutes))
            return false;
        if (Expect(text, pos, u':'))
        {
            if (!ReadDigits(text, pos, 1, 2, seconds))
                return false;
            if (Expect(text, pos, u'.') && !ParseFraction(text, pos, fraction))
                return false;
        }
        if (pos != text.size() || hours > 23 || minutes > 59 || seconds > 59)
            return false;
    }
    if (days > 10675199)
        return false;
    int64_t ticks = days * TimeSpan::TicksPerDay + hours * TimeSpan::TicksPerHour + minutes * TimeSpan::TicksPerMinute + seconds * TimeSpan::TicksPerSecond + fraction;
    result = TimeSpan(negative ? -ticks : ticks);
    return true;
}
}

TimeSpan::TimeSpan(int32_t hours, int32_t minutes, int32_t seconds)
{
    int64_t totalSeconds = static_cast<int64_t>(hours) * 3600 + static_cast<int64_t>(minutes) * 60 + seconds;
    if (totalSeconds > DateTimeFile::kMaxSeconds || totalSeconds < DateTimeFile::kMinSeconds)
        DateTimeFile::OutOfRange(nullptr, "TimeSpan overflowed because the duration is too long.");
    _ticks = totalSeconds * TicksPerSecond;
}

TimeSpan::TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds) : TimeSpan(days, hours, minutes, seconds, 0) {}

TimeSpan::TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds)
{
    int64_t totalMilliseconds = (static_cast<int64_t>(days) * 3600 * 24 + static_cast<int64_t>(hours) * 3600 + static_cast<int64_t>(minutes) * 60 + seconds) * 1000 +
        milliseconds;
    if (totalMilliseconds > DateTimeFile::kMaxMilliSeconds || totalMilliseconds < DateTimeFile::kMinMilliSeconds)
        DateTimeFile::OutOfRange(nullptr, "TimeSpan overflowed because the duration is too long.");
    _ticks = totalMilliseconds * TicksPerMillisecond;
}

TimeSpan TimeSpan::FromDays(double value) { return DateTimeFile::Interval(value, 86400000); }
TimeSpan TimeSpan::FromHours(double value) { return DateTimeFile::Interval(value, 3600000); }
TimeSpan TimeSpan::FromMinutes(double value) { return DateTimeFile::Interval(value, 60000); }
TimeSpan TimeSpan::FromSeconds(double value) { return DateTimeFile::Interval(value, 1000); }
TimeSpan TimeSpan::FromMilliseconds(double value) { return DateTimeFile::Interval(value, 1); }

double TimeSpan::get_TotalMilliseconds() const noexcept
{
    double temp = static_cast<double>(_ticks) * (1.0 / TicksPerMillisecond);
    if (temp > static_cast<double>(DateTimeFile::kMaxMilliSeconds))
        return static_cast<double>(DateTimeFile::kMaxMilliSeconds);
    if (temp < static_cast<double>(DateTimeFile::kMinMilliSeconds))
        return static_cast<double>(DateTimeFile::kMinMilliSeconds);
    return temp;
}

TimeSpan TimeSpan::Add(TimeSpan other) const
{
    int64_t result;
    if (__builtin_add_overflow(_ticks, other._ticks, &result))
        DateTimeFile::Overflow();
    return TimeSpan(result);
}

TimeSpan TimeSpan::Subtract(TimeSpan other) const
{
    int64_t result;
    if (__builtin_sub_overflow(_ticks, other._ticks, &result))
        DateTimeFile::Overflow();
    return TimeSpan(result);
}

TimeSpan TimeSpan::Negate() const
{
    if (_ticks == INT64_MIN)
        managed::Raise<OverflowException>("Negating the minimum value of a twos complement number is invalid.");
    return TimeSpan(-_ticks);
}

TimeSpan TimeSpan::Duration() const
{
    if (_ticks == INT64_MIN)
        managed::Raise<OverflowException>("The duration cannot be returned for TimeSpan.MinValue because the absolute value of TimeSpan.MinValue exceeds the value of TimeSpan.MaxValue.");
    return TimeSpan(_ticks >= 0 ? _ticks : -_ticks);
}

managed::Ref<String> TimeSpan::ToString() const
{
    std::u16string out;
    DateTimeFile::FormatTimeSpan(out, *this, std::u16string_view());
    return String::FromUtf16(out);
}

managed::Ref<String> TimeSpan::ToString(const managed::Ref<String>& format) const
{
    std::u16string out;
    DateTimeFile::FormatTimeSpan(out, *this, DateTimeFile::View(format));
    return String::FromUtf16(out);
}

TimeSpan TimeSpan::Parse(const managed::Ref<String>& text)
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("input");
    TimeSpan result;
    if (!DateTimeFile::TryParseTimeSpan(text.Get()->View(), result))
        managed::Raise<FormatException>("String was not recognized as a valid TimeSpan.");
    return result;
}

bool TimeSpan::TryParse(const managed::Ref<String>& text, TimeSpan& result) noexcept
{
    result = TimeSpan();
    return !text.IsNull() && DateTimeFile::TryParseTimeSpan(text.Get()->View(), result);
}

DateTime::DateTime(int64_t ticks, DateTimeKind kind)
{
    if (ticks < MinTicks || ticks > MaxTicks)
        DateTimeFile::OutOfRange("ticks", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    uint64_t bits = kind == DateTimeKind::Utc ? DateTimeFile::kKindUtc : kind == DateTimeKind::Local ? DateTimeFile::kKindLocal : 0;
    dateData = static_cast<uint64_t>(ticks) | bits;
}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, DateTimeKind kind) : DateTime(DateTimeFile::DateToTicks(year, month, day), kind) {}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, DateTimeKind kind)
    : DateTime(DateTimeFile::DateToTicks(year, month, day) + DateTimeFile::TimeToTicks(hour, minute, second), kind)
{
}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t millisecond, DateTimeKind kind)
{
    if (millisecond < 0 || millisecond >= 1000)
        DateTimeFile::OutOfRange("millisecond", "Valid values are between 0 and 999, inclusive.");
    int64_t ticks = DateTimeFile::DateToTicks(year, month, day) + DateTimeFile::TimeToTicks(hour, minute, second) + millisecond * TimeSpan::TicksPerMillisecond;
    *this = DateTime(ticks, kind);
}

DateTime DateTime::get_UtcNow()
{
    return DateTime(DateTimeFile::UtcNowTicks(), DateTimeKind::Utc);
}

DateTime DateTime::get_Now()
{
    int64_t utc = DateTimeFile::UtcNowTicks();
    int64_t local = utc + DateTimeFile::LocalOffset(utc);
    if (local < MinTicks)
        local = MinTicks;
    if (local > MaxTicks)
        local = MaxTicks;
    return DateTime(local, DateTimeKind::Local);
}

DateTime DateTime::get_Today()
{
    return get_Now().get_Date();
}

DateTimeKind DateTime::get_Kind() const noexcept
{
    uint64_t bits = dateData & ~TicksMask;
    return bits == DateTimeFile::kKindUtc ? DateTimeKind::Utc : bits == 0 ? DateTimeKind::Unspecified : DateTimeKind::Local;
}

int32_t DateTime::get_Year() const noexcept { return DateTimeFile::GetDatePart(get_Ticks(), 0); }
int32_t DateTime::get_DayOfYear() const noexcept { return DateTimeFile::GetDatePart(get_Ticks(), 1); }
int32_t DateTime::get_Month() const noexcept { return DateTimeFile::GetDatePart(get_Ticks(), 2); }
int32_t DateTime::get_Day() const noexcept { return DateTimeFile::GetDatePart(get_Ticks(), 3); }

DateTime DateTime::get_Date() const noexcept
{
    int64_t ticks = get_Ticks();
    return DateTimeFile::Make(ticks - ticks % TimeSpan::TicksPerDay, dateData & ~TicksMask);
}

DateTime DateTime::AddTicks(int64_t value) const
{
    int64_t ticks = get_Ticks();
    if (value > MaxTicks - ticks || value < MinTicks - ticks)
        DateTimeFile::OutOfRange("value", "The added or subtracted value results in an un-representable DateTime.");
    return DateTimeFile::Make(ticks + value, dateData & ~TicksMask);
}

DateTime DateTime::AddMilliseconds(double value) const { return DateTimeFile::AddScaled(*this, value, 1); }
DateTime DateTime::AddSeconds(double value) const { return DateTimeFile::AddScaled(*this, value, 1000); }
DateTime DateTime::AddMinutes(double value) const { return DateTimeFile::AddScaled(*this, value, 60000); }
DateTime DateTime::AddHours(double value) const { return DateTimeFile::AddScaled(*this, value, 3600000); }
DateTime DateTime::AddDays(double value) const { return DateTimeFile::AddScaled(*this, value, 86400000); }

DateTime DateTime::AddMonths(int32_t months) const
{
    if (months < -120000 || months > 120000)
        DateTimeFile::OutOfRange("months", "Months value must be between +/-120000.");
    int64_t ticks = get_Ticks();
    int32_t y = DateTimeFile::GetDatePart(ticks, 0);
    int32_t m = DateTimeFile::GetDatePart(ticks, 2);
    int32_t d = DateTimeFile::GetDatePart(ticks, 3);
    int32_t i = m - 1 + months;
    if (i >= 0)
    {
        m = i % 12 + 1;
        y = y + i / 12;
    }
    else
    {
        m = 12 + (i + 1) % 12;
        y = y + (i - 11) / 12;
    }
    if (y < 1 || y > 9999)
        DateTimeFile::OutOfRange("months", "The added or subtracted value results in an un-representable DateTime.");
    int32_t days = DaysInMonth(y, m);
    if (d > days)
        d = days;
    return DateTimeFile::Make(DateTimeFile::DateToTicks(y, m, d) + ticks % TimeSpan::TicksPerDay, dateData & ~TicksMask);
}

DateTime DateTime::AddYears(int32_t years) const
{
    if (years < -10000 || years > 10000)
        DateTimeFile::OutOfRange("years", "The added or subtracted value results in an un-representable DateTime.");
    return AddMonths(years * 12);
}

DateTime DateTime::ToLocalTime() const
{
    if (get_Kind() == DateTimeKind::Local)
        return *this;
    int64_t local = get_Ticks() + DateTimeFile::LocalOffset(get_Ticks());
    if (local < MinTicks)
        local = MinTicks;
    if (local > MaxTicks)
        local = MaxTicks;
    return DateTime(local, DateTimeKind::Local);
}

DateTime DateTime::ToUniversalTime() const
{
    if (get_Kind() == DateTimeKind::Utc)
        return *this;
    int64_t utc = get_Ticks() - DateTimeFile::OffsetOfLocal(get_Ticks());
    if (utc < MinTicks)
        utc = MinTicks;
    if (utc > MaxTicks)
        utc = MaxTicks;
    return DateTime(utc, DateTimeKind::Utc);
}

bool DateTime::IsLeapYear(int32_t year)
{
    if (year < 1 || year > 9999)
        DateTimeFile::OutOfRange("year", "Year must be between 1 and 9999.");
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DateTime::DaysInMonth(int32_t year, int32_t month)
{
    if (month < 1 || month > 12)
        DateTimeFile::OutOfRange("month", "Month must be between one and twelve.");
    const int32_t* days = IsLeapYear(year) ? DateTimeFile::kDaysToMonth366 : DateTimeFile::kDaysToMonth365;
    return days[month] - days[month - 1];
}

DateTime DateTime::FromOADate(double value)
{
    // Days since 1899-12-30; negative values count the date backwards and the time forwards.
    if (!(value < 2958466.0 && value > -657435.0))
        managed::Raise<ArgumentException>("Not a legal OleAut date.");
    int64_t millis = static_cast<int64_t>(value * 86400000.0 + (value >= 0 ? 0.5 : -0.5));
    if (millis < 0)
        millis -= (millis % 86400000) * 2;
    millis += 59926435200000; // 1899-12-30 in milliseconds
    if (millis < 0 || millis >= 315537897600000)
        managed::Raise<ArgumentException>("Not a legal OleAut date.");
    return DateTime(millis * TimeSpan::TicksPerMillisecond);
}

double DateTime::ToOADate() const
{
    int64_t value = get_Ticks();
    if (value == 0)
        return 0.0;
    if (value < TimeSpan::TicksPerDay)
        value += 599264352000000000; // a time only: on 1899-12-30
    if (value < 31241376000000000)
        managed::Raise<OverflowException>("Not a legal OleAut date.");
    int64_t millis = (value - 599264352000000000) / TimeSpan::TicksPerMillisecond;
    if (millis < 0)
    {
        int64_t fraction = millis % 86400000;
        if (fraction != 0)
            millis -= (86400000 + fraction) * 2;
    }
    return static_cast<double>(millis) / 86400000.0;
}

DateTime DateTime::FromUnixSeconds(int64_t seconds)
{
    return DateTime(seconds * TimeSpan::TicksPerSecond + DateTimeFile::kUnixEpochTicks, DateTimeKind::Utc);
}

managed::Ref<String> DateTime::ToString() const
{
    std::u16string out;
    DateTimeFile::Format(out, *this, std::u16string_view());
    return String::FromUtf16(out);
}

managed::Ref<String> DateTime::ToString(const managed::Ref<String>& format) const
{
    std::u16string out;
    DateTimeFile::Format(out, *this, DateTimeFile::View(format));
    return String::FromUtf16(out);
}

DateTime DateTime::Parse(const managed::Ref<String>& text)
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("s");
    DateTime result;
    if (!DateTimeFile::TryParseDateTime(text.Get()->View(), result))
        managed::Raise<FormatException>("String was not recognized as a valid DateTime.");
    return result;
}

bool DateTime::TryParse(const managed::Ref<String>& text, DateTime& result) noexcept
{
    result = DateTime();
    try
    {
        return !text.IsNull() && DateTimeFile::TryParseDateTime(text.Get()->View(), result);
    }
    catch (...)
    {
        return false;
    }
}

DateTime DateTime::ParseExact(const managed::Ref<String>& text, const managed::Ref<String>& format)
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("s");
    if (format.IsNull())
        managed::Raise<ArgumentNullException>("format");
    DateTime result;
    if (!DateTimeFile::TryParseExactDateTime(text.Get()->View(), format.Get()->View(), result))
        managed::Raise<FormatException>("String was not recognized as a valid DateTime.");
    return result;
}

bool DateTime::TryParseExact(const managed::Ref<String>& text, const managed::Ref<String>& format, DateTime& result) noexcept
{
    result = DateTime();
    try
    {
        return !text.IsNull() && !format.IsNull() && DateTimeFile::TryParseExactDateTime(text.Get()->View(), format.Get()->View(), result);
    }
    catch (...)
    {
        return false;
    }
}

int32_t Environment::get_TickCount()
{
    // Through whole nanoseconds first, as the wall clock reads them: 45.001 s is 45001 ms,
    // although the double just below 45.001 times 1000 is not.
    const int64_t nanoseconds = std::llround(managed::CurrentClock().SecondsSinceStart() * 1e9);
    const int64_t milliseconds = DateTimeFile::FloorDivide(nanoseconds, 1000000);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(milliseconds)));
}

managed::Ref<String> Environment::get_NewLine()
{
    using namespace managed::literals;
    return u"\n"_s;
}

int32_t Environment::get_ProcessorCount()
{
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int32_t>(count);
}

namespace DateTimeFile
{
void FormatDateTimeValue(std::u16string& out, const void* data, std::u16string_view format)
{
    Format(out, *static_cast<const DateTime*>(data), format);
}

void FormatTimeSpanValue(std::u16string& out, const void* data, std::u16string_view format)
{
    FormatTimeSpan(out, *static_cast<const TimeSpan*>(data), format);
}

const bool kFormattersRegistered = [] {
    managed::text::RegisterValueFormatter(DateTime::StaticClass(), &FormatDateTimeValue);
    managed::text::RegisterValueFormatter(TimeSpan::StaticClass(), &FormatTimeSpanValue);
    return true;
}();
}
}

KELVO_REFLECT_IN(System::TimeSpan, managed::kCorlibName)
{
    KELVO_FIELD(_ticks).Private();
}

KELVO_REFLECT_IN(System::DateTime, managed::kCorlibName)
{
    KELVO_FIELD(dateData).Private();
}

KELVO_REFLECT_ENUM_IN(System::DayOfWeek, managed::kCorlibName, {"Sunday", System::DayOfWeek::Sunday}, {"Monday", System::DayOfWeek::Monday},
    {"Tuesday", System::DayOfWeek::Tuesday}, {"Wednesday", System::DayOfWeek::Wednesday}, {"Thursday", System::DayOfWeek::Thursday},
    {"Friday", System::DayOfWeek::Friday}, {"Saturday", System::DayOfWeek::Saturday});
KELVO_REFLECT_ENUM_IN(System::DateTimeKind, managed::kCorlibName, {"Unspecified", System::DateTimeKind::Unspecified}, {"Utc", System::DateTimeKind::Utc},
    {"Local", System::DateTimeKind::Local});

// The value types keep the managed sizes (the engine copies them in place).
static_assert(sizeof(System::DateTime) == 8, "DateTime is one 64-bit field");
static_assert(sizeof(System::TimeSpan) == 8, "TimeSpan is one 64-bit field");
