#include "Platform/ClassLibrary/NumberFormatting.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"

namespace managed::text
{
namespace NumberFormattingFile
{
// The digits of a number: '0'..'9' without leading or trailing zeros, and the position of
// the decimal point relative to the first digit (the value is 0.d1d2d3... x 10^scale). Zero
// has no digits.
struct NumberBuffer
{
    std::string digits;
    int32_t scale = 0;
    bool negative = false;
    bool floating = false;
};

constexpr int32_t kDoubleRoundTripDigits = 17;
constexpr int32_t kSingleRoundTripDigits = 9;
constexpr int32_t kDoubleCustomDigits = 15;
constexpr int32_t kSingleCustomDigits = 7;
constexpr int32_t kDefaultDecimals = 2;
constexpr int32_t kDefaultExponentDigits = 6;
// Past these the exact expansion of a double has only zeros left.
constexpr int32_t kMaxSignificantDigits = 800;
constexpr int32_t kMaxFractionDigits = 1100;
constexpr char16_t kCurrencySymbol = 0x00A4;
constexpr char16_t kPerMille = 0x2030;

void Append(std::u16string& out, const char* ascii)
{
    while (*ascii != 0)
        out.push_back(static_cast<char16_t>(*ascii++));
}

// "X" or "X12" is a standard format (letter and a precision up to 999,999,999); anything
// else is custom (returned as 0). Empty is "G".
char16_t ParseFormatSpecifier(std::u16string_view format, int32_t& digits)
{
    digits = -1;
    if (format.empty())
        return u'G';
    char16_t c = format[0];
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
    {
        size_t i = 1;
        int32_t n = 0;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9')
        {
            if (n >= 100000000)
                ThrowBadFormatSpecifier();
            n = n * 10 + (format[i++] - u'0');
        }
        if (i == format.size())
        {
            digits = format.size() == 1 ? -1 : n;
            return c;
        }
    }
    return 0;
}

void StripTrailingZeros(NumberBuffer& number)
{
    while (!number.digits.empty() && number.digits.back() == '0')
        number.digits.pop_back();
    if (number.digits.empty())
        number.scale = 0;
}

// Digits from "d.ddde+XX" (the sign is already gone).
void FromScientific(NumberBuffer& number, const char* text)
{
    number.digits.clear();
    const char* p = text;
    while (*p != 0 && *p != 'e' && *p != 'E')
    {
        if (*p >= '0' && *p <= '9')
            number.digits.push_back(*p);
        ++p;
    }
    int32_t exponent = (*p != 0) ? static_cast<int32_t>(std::strtol(p + 1, nullptr, 10)) : 0;
    size_t lead = 0;
    while (lead < number.digits.size() && number.digits[lead] == '0')
        ++lead;
    number.digits.erase(0, lead);
    number.scale = exponent + 1;
    StripTrailingZeros(number);
}

// Digits from "123.4500" (the sign is already gone).
void FromFixed(NumberBuffer& number, const char* text)
{
    number.digits.clear();
    int32_t integerDigits = 0;
    bool inFraction = false;
    for (const char* p = text; *p != 0; ++p)
    {
        if (*p == '.')
        {
            inFraction = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            continue;
        if (!inFraction)
            ++integerDigits;
        number.digits.push_back(*p);
    }
    size_t lead = 0;
    while (lead < number.digits.size() && number.digits[lead] == '0')
        ++lead;
    number.digits.erase(0, lead);
    number.scale = integerDigits - static_cast<int32_t>(lead);
    StripTrailingZeros(number);
}

// The digits of |value|: shortest round-trip (precision -1), `precision` significant digits,
// or `precision` digits after the point; exact ties go to the even digit.
template<class F>
void FloatToNumber(NumberBuffer& number, F value, int32_t precision, bool significantDigits)
{
    number.floating = true;
    number.negative = std::signbit(value);
    number.digits.clear();
    number.scale = 0;
    if (value == 0)
        return;
    F magnitude = std::fabs(value);
    if (precision == -1)
    {
        char buffer[64];
        std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, magnitude, std::chars_format::scientific);
        *result.ptr = 0;
        FromScientific(number, buffer);
        return;
    }
    double exact = static_cast<double>(magnitude); // float to double is exact
    std::string buffer;
    if (significantDigits)
    {
        int32_t count = precision < kMaxSignificantDigits ? precision : kMaxSignificantDigits;
        buffer.resize(static_cast<size_t>(count) + 16);
        int written = std::snprintf(buffer.data(), buffer.size(), "%.*e", count - 1, exact);
        buffer.resize(static_cast<size_t>(written));
        FromScientific(number, buffer.c_str());
    }
    else
    {
        int32_t count = precision < kMaxFractionDigits ? precision : kMaxFractionDigits;
        buffer.resize(static_cast<size_t>(count) + 330);
        int written = std::snprintf(buffer.data(), buffer.size(), "%.*f", count, exact);
        buffer.resize(static_cast<size_t>(written));
        FromFixed(number, buffer.c_str());
    }
}

void IntegerToNumber(NumberBuffer& number, bool negative, uint64_t magnitude)
{
    number.floating = false;
    number.negative = negative;
    char buffer[24];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), magnitude);
    number.digits.assign(buffer, result.ptr);
    if (magnitude == 0)
        number.digits.clear();
    number.scale = static_cast<int32_t>(number.digits.size());
    // Trailing zeros carry no information once the scale is known.
    while (!number.digits.empty() && number.digits.back() == '0')
        number.digits.pop_back();
    if (number.digits.empty())
        number.scale = 0;
}

// Rounds to `pos` digits. Digits of floating-point numbers were already rounded correctly
// for standard formats (`correctlyRounded`): they are only cut. Otherwise a 5 or more rounds up.
void RoundNumber(NumberBuffer& number, int32_t pos, bool correctlyRounded)
{
    std::string& d = number.digits;
    int32_t length = static_cast<int32_t>(d.size());
    int32_t i = 0;
    while (i < pos && i < length)
        ++i;
    if (i == pos && i < length && !correctlyRounded && d[static_cast<size_t>(i)] >= '5')
    {
        while (i > 0 && d[static_cast<size_t>(i - 1)] == '9')
            --i;
        if (i > 0)
            d[static_cast<size_t>(i - 1)]++;
        else
        {
            number.scale++;
            d[0] = '1';
            i = 1;
        }
    }
    else
    {
        while (i > 0 && d[static_cast<size_t>(i - 1)] == '0')
            --i;
    }
    if (i == 0)
    {
        // Integers have no negative zero; floating-point numbers keep the sign.
        if (!number.floating)
            number.negative = false;
        number.scale = 0;
    }
    d.resize(static_cast<size_t>(i));
}

void FormatExponent(std::u16string& out, int32_t value, char16_t expChar, int32_t minDigits, bool positiveSign)
{
    out.push_back(expChar);
    if (value < 0)
    {
        out.push_back(u'-');
        value = -value;
    }
    else if (positiveSign)
        out.push_back(u'+');
    char buffer[16];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    int32_t length = static_cast<int32_t>(result.ptr - buffer);
    for (int32_t i = length; i < minDigits; ++i)
        out.push_back(u'0');
    for (int32_t i = 0; i < length; ++i)
        out.push_back(static_cast<char16_t>(buffer[i]));
}

void FormatGeneral(std::u16string& out, const NumberBuffer& number, int32_t nMaxDigits, char16_t expChar)
{
    int32_t digPos = number.scale;
    bool scientific = false;
    if (digPos > nMaxDigits || digPos < -3)
    {
        digPos = 1;
        scientific = true;
    }
    const char* dig = number.digits.c_str();
    if (digPos > 0)
    {
        do
            out.push_back(*dig != 0 ? static_cast<char16_t>(*dig++) : u'0');
        while (--digPos > 0);
    }
    else
        out.push_back(u'0');
    if (*dig != 0 || digPos < 0)
    {
        out.push_back(u'.');
        while (digPos < 0)
        {
            out.push_back(u'0');
            digPos++;
        }
        while (*dig != 0)
            out.push_back(static_cast<char16_t>(*dig++));
    }
    if (scientific)
        FormatExponent(out, number.scale - 1, expChar, 2, true);
}

void FormatScientific(std::u16string& out, const NumberBuffer& number, int32_t nMaxDigits, char16_t expChar)
{
    const char* dig = number.digits.c_str();
    out.push_back(*dig != 0 ? static_cast<char16_t>(*dig++) : u'0');
    if (nMaxDigits != 1)
        out.push_back(u'.');
    while (--nMaxDigits > 0)
        out.push_back(*dig != 0 ? static_cast<char16_t>(*dig++) : u'0');
    int32_t e = number.digits.empty() ? 0 : number.scale - 1;
    FormatExponent(out, e, expChar, 3, true);
}

// The integer part (grouped by three with ',' when asked), then '.' and nMaxDigits decimals.
void FormatFixed(std::u16string& out, const NumberBuffer& number, int32_t nMaxDigits, bool grouped)
{
    int32_t digPos = number.scale;
    const char* dig = number.digits.c_str();
    int32_t digitCount = static_cast<int32_t>(number.digits.size());
    if (digPos > 0)
    {
        for (int32_t i = 0; i < digPos; ++i)
        {
            out.push_back(i < digitCount ? static_cast<char16_t>(dig[i]) : u'0');
            int32_t remaining = digPos - 1 - i;
            if (grouped && remaining > 0 && remaining % 3 == 0)
                out.push_back(u',');
        }
        dig += (digPos < digitCount ? digPos : digitCount);
    }
    else
        out.push_back(u'0');
    if (nMaxDigits > 0)
    {
        out.push_back(u'.');
        if (digPos < 0)
        {
            int32_t zeroes = -digPos < nMaxDigits ? -digPos : nMaxDigits;
            out.append(static_cast<size_t>(zeroes), u'0');
            nMaxDigits -= zeroes;
        }
        while (nMaxDigits > 0)
        {
            out.push_back(*dig != 0 ? static_cast<char16_t>(*dig++) : u'0');
            nMaxDigits--;
        }
    }
}

void NumberToString(std::u16string& out, NumberBuffer& number, char16_t format, int32_t nMaxDigits, bool correctlyRounded)
{
    switch (format)
    {
        case u'C':
        case u'c':
            if (nMaxDigits < 0)
                nMaxDigits = kDefaultDecimals;
            RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
            // Invariant patterns: "¤n" and "(¤n)".
            if (number.negative)
                out.push_back(u'(');
            out.push_back(kCurrencySymbol);
            FormatFixed(out, number, nMaxDigits, true);
            if (number.negative)
                out.push_back(u')');
            return;
        case u'F':
        case u'f':
            if (nMaxDigits < 0)
                nMaxDigits = kDefaultDecimals;
            RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
            if (number.negative)
                out.push_back(u'-');
            FormatFixed(out, number, nMaxDigits, false);
            return;
        case u'N':
        case u'n':
            if (nMaxDigits < 0)
                nMaxDigits = kDefaultDecimals;
            RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
            if (number.negative)
                out.push_back(u'-');
            FormatFixed(out, number, nMaxDigits, true);
            return;
        case u'E':
        case u'e':
            if (nMaxDigits < 0)
                nMaxDigits = kDefaultExponentDigits;
            nMaxDigits++;
            RoundNumber(number, nMaxDigits, correctlyRounded);
            if (number.negative)
                out.push_back(u'-');
            FormatScientific(out, number, nMaxDigits, format);
            return;
        case u'R':
        case u'r':
            if (!number.floating)
                ThrowBadFormatSpecifier();
            format = static_cast<char16_t>(format - (u'R' - u'G'));
            [[fallthrough]];
        case u'G':
        case u'g':
            if (nMaxDigits < 1)
                nMaxDigits = static_cast<int32_t>(number.digits.size());
            RoundNumber(number, nMaxDigits, correctlyRounded);
            if (number.negative)
                out.push_back(u'-');
            FormatGeneral(out, number, nMaxDigits, format == u'G' ? u'E' : u'e');
            return;
        case u'P':
        case u'p':
            if (nMaxDigits < 0)
                nMaxDigits = kDefaultDecimals;
            number.scale += 2;
            RoundNumber(number, number.scale + nMaxDigits, correctlyRounded);
            // Invariant patterns: "n %" and "-n %".
            if (number.negative)
                out.push_back(u'-');
            FormatFixed(out, number, nMaxDigits, true);
            out.append(u" %");
            return;
        default:
            ThrowBadFormatSpecifier();
    }
}

// The start of section `section` (0 positive, 1 negative, 2 zero) of a custom format, or 0
// when the format has no such section.
size_t FindSection(std::u16string_view format, int32_t section)
{
    if (section == 0)
        return 0;
    size_t src = 0;
    for (;;)
    {
        if (src >= format.size())
            return 0;
        char16_t ch = format[src++];
        switch (ch)
        {
            case u'\'':
            case u'"':
                while (src < format.size() && format[src] != 0 && format[src++] != ch)
                {
                }
                break;
            case u'\\':
                if (src < format.size() && format[src] != 0)
                    src++;
                break;
            case u';':
                if (--section != 0)
                    break;
                if (src < format.size() && format[src] != 0 && format[src] != u';')
                    return src;
                return 0;
            case 0:
                return 0;
            default:
                break;
        }
    }
}

void NumberToStringFormat(std::u16string& out, NumberBuffer& number, std::u16string_view format)
{
    int32_t digitCount;
    int32_t decimalPos;
    int32_t firstDigit;
    int32_t lastDigit;
    int32_t digPos;
    bool scientific;
    int32_t thousandPos;
    int32_t thousandCount = 0;
    bool thousandSeps;
    int32_t scaleAdjust;
    int32_t adjust;
    size_t section;
    size_t src;
    char16_t ch;
    const size_t startLength = out.size();

    section = FindSection(format, number.digits.empty() ? 2 : number.negative ? 1 : 0);
    for (;;)
    {
        digitCount = 0;
        decimalPos = -1;
        firstDigit = 0x7FFFFFFF;
        lastDigit = 0;
        scientific = false;
        thousandPos = -1;
        thousandSeps = false;
        scaleAdjust = 0;
        src = section;
        while (src < format.size() && (ch = format[src++]) != 0 && ch != u';')
        {
            switch (ch)
            {
                case u'#':
                    digitCount++;
                    break;
                case u'0':
                    if (firstDigit == 0x7FFFFFFF)
                        firstDigit = digitCount;
                    digitCount++;
                    lastDigit = digitCount;
                    break;
                case u'.':
                    if (decimalPos < 0)
                        decimalPos = digitCount;
                    break;
                case u',':
                    if (digitCount > 0 && decimalPos < 0)
                    {
                        if (thousandPos >= 0)
                        {
                            if (thousandPos == digitCount)
                            {
                                thousandCount++;
                                break;
                            }
                            thousandSeps = true;
                        }
                        thousandPos = digitCount;
                        thousandCount = 1;
                    }
                    break;
                case u'%':
                    scaleAdjust += 2;
                    break;
                case kPerMille:
                    scaleAdjust += 3;
                    break;
                case u'\'':
                case u'"':
                    while (src < format.size() && format[src] != 0 && format[src++] != ch)
                    {
                    }
                    break;
                case u'\\':
                    if (src < format.size() && format[src] != 0)
                        src++;
                    break;
                case u'E':
                case u'e':
                    if ((src < format.size() && format[src] == u'0') ||
                        (src + 1 < format.size() && (format[src] == u'+' || format[src] == u'-') && format[src + 1] == u'0'))
                    {
                        while (++src < format.size() && format[src] == u'0')
                        {
                        }
                        scientific = true;
                    }
                    break;
                default:
                    break;
            }
        }
        if (decimalPos < 0)
            decimalPos = digitCount;
        if (thousandPos >= 0)
        {
            if (thousandPos == decimalPos)
                scaleAdjust -= thousandCount * 3;
            else
                thousandSeps = true;
        }
        if (!number.digits.empty())
        {
            number.scale += scaleAdjust;
            int32_t pos = scientific ? digitCount : number.scale + digitCount - decimalPos;
            RoundNumber(number, pos, false);
            if (number.digits.empty())
            {
                src = FindSection(format, 2);
                if (src != section)
                {
                    section = src;
                    continue;
                }
            }
        }
        else
        {
            if (!number.floating)
                number.negative = false;
            number.scale = 0;
        }
        break;
    }

    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    if (scientific)
    {
        digPos = decimalPos;
        adjust = 0;
    }
    else
    {
        digPos = number.scale > decimalPos ? number.scale : decimalPos;
        adjust = number.scale - decimalPos;
    }
    src = section;

    // Positions (counted from the decimal point) after which a group separator follows.
    std::vector<int32_t> separatorPositions;
    int32_t separatorIndex = -1;
    if (thousandSeps)
    {
        int32_t totalDigits = digPos + (adjust < 0 ? adjust : 0);
        int32_t numDigits = firstDigit > totalDigits ? firstDigit : totalDigits;
        int32_t groupTotal = 3;
        while (numDigits > groupTotal)
        {
            separatorPositions.push_back(groupTotal);
            ++separatorIndex;
            groupTotal += 3;
        }
    }

    if (number.negative && section == 0 && number.scale != 0)
        out.push_back(u'-');

    bool decimalWritten = false;
    const char* dig = number.digits.c_str();
    const char* cur = dig;
    auto emitSeparator = [&]() {
        if (thousandSeps && digPos > 1 && separatorIndex >= 0 && digPos == separatorPositions[static_cast<size_t>(separatorIndex)] + 1)
        {
            out.push_back(u',');
            separatorIndex--;
        }
    };
    while (src < format.size() && (ch = format[src++]) != 0 && ch != u';')
    {
        if (adjust > 0)
        {
            switch (ch)
            {
                case u'#':
                case u'0':
                case u'.':
                    while (adjust > 0)
                    {
                        out.push_back(*cur != 0 ? static_cast<char16_t>(*cur++) : u'0');
                        emitSeparator();
                        digPos--;
                        adjust--;
                    }
                    break;
                default:
                    break;
            }
        }
        switch (ch)
        {
            case u'#':
            case u'0':
            {
                char16_t digit;
                if (adjust < 0)
                {
                    adjust++;
                    digit = digPos <= firstDigit ? u'0' : 0;
                }
                else
                    digit = *cur != 0 ? static_cast<char16_t>(*cur++) : digPos > lastDigit ? u'0' : 0;
                if (digit != 0)
                {
                    out.push_back(digit);
                    emitSeparator();
                }
                digPos--;
                break;
            }
            case u'.':
                if (digPos != 0 || decimalWritten)
                    break;
                if (lastDigit < 0 || (decimalPos < digitCount && *cur != 0))
                {
                    out.push_back(u'.');
                    decimalWritten = true;
                }
                break;
            case kPerMille:
                out.push_back(kPerMille);
                break;
            case u'%':
                out.push_back(u'%');
                break;
            case u',':
                break;
            case u'\'':
            case u'"':
                while (src < format.size() && format[src] != 0 && format[src] != ch)
                    out.push_back(format[src++]);
                if (src < format.size() && format[src] != 0)
                    src++;
                break;
            case u'\\':
                if (src < format.size() && format[src] != 0)
                    out.push_back(format[src++]);
                break;
            case u'E':
            case u'e':
            {
                bool positiveSign = false;
                int32_t i = 0;
                if (scientific)
                {
                    if (src < format.size() && format[src] == u'0')
                        i++;
                    else if (src + 1 < format.size() && format[src] == u'+' && format[src + 1] == u'0')
                        positiveSign = true;
                    else if (src + 1 < format.size() && format[src] == u'-' && format[src + 1] == u'0')
                    {
                    }
                    else
                    {
                        out.push_back(ch);
                        break;
                    }
                    while (++src < format.size() && format[src] == u'0')
                        i++;
                    if (i > 10)
                        i = 10;
                    int32_t exp = number.digits.empty() ? 0 : number.scale - decimalPos;
                    FormatExponent(out, exp, ch, i, positiveSign);
                    scientific = false;
                }
                else
                {
                    out.push_back(ch);
                    if (src < format.size())
                    {
                        if (format[src] == u'+' || format[src] == u'-')
                            out.push_back(format[src++]);
                        while (src < format.size() && format[src] == u'0')
                            out.push_back(format[src++]);
                    }
                }
                break;
            }
            default:
                out.push_back(ch);
                break;
        }
    }
    if (number.negative && section == 0 && number.scale == 0 && out.size() > startLength)
        out.insert(startLength, 1, u'-');
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of a magnitude ending at `end`; returns the first unit. A 32-bit
// magnitude divides in 32 bits, which is the cheaper division.
template<class U>
char16_t* WriteMagnitude(char16_t* end, U value) noexcept
{
    static_assert(std::is_unsigned_v<U>);
    char16_t* p = end;
    while (value >= 100)
    {
        uint32_t pair = static_cast<uint32_t>(value % 100) * 2;
        value /= 100;
        *--p = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--p = static_cast<char16_t>(kDigitPairs[pair]);
    }
    if (value >= 10)
    {
        uint32_t pair = static_cast<uint32_t>(value) * 2;
        *--p = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--p = static_cast<char16_t>(kDigitPairs[pair]);
    }
    else
        *--p = static_cast<char16_t>(u'0' + value);
    return p;
}

// The number of decimal digits of a magnitude (1 for 0).
template<class U>
int32_t DecimalDigitCount(U value) noexcept
{
    static_assert(std::is_unsigned_v<U>);
    static constexpr uint64_t kPowersOfTen[] = {0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
        10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL, 100000000000000ULL, 1000000000000000ULL,
        10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};
    // 1233 / 4096 is just under log10(2): the guess is the digit count or one more.
    const int32_t bits = std::numeric_limits<U>::digits - std::countl_zero(static_cast<U>(value | 1u));
    const int32_t guess = (bits * 1233) >> 12;
    return guess + 1 - (value < kPowersOfTen[guess] ? 1 : 0);
}

template<class S>
int32_t SignedTextLength(S value) noexcept
{
    using U = std::make_unsigned_t<S>;
    const U magnitude = value < 0 ? U(0) - static_cast<U>(value) : static_cast<U>(value);
    return DecimalDigitCount(magnitude) + (value < 0 ? 1 : 0);
}

// Straight into the caller's buffer, last digit first: no staging copy.
template<class S>
int32_t SignedToChars(S value, char16_t* buffer) noexcept
{
    using U = std::make_unsigned_t<S>;
    const U magnitude = value < 0 ? U(0) - static_cast<U>(value) : static_cast<U>(value);
    const int32_t length = DecimalDigitCount(magnitude) + (value < 0 ? 1 : 0);
    WriteMagnitude(buffer + length, magnitude);
    if (value < 0)
        buffer[0] = u'-';
    return length;
}

// The default ("G" without precision) text of a finite value: shortest round-trip digits,
// plain while -5 < exponent < max(digit count, round-trip digits), else "d.dddE+XX".
template<class F>
int32_t ShortestToChars(F value, char16_t* buffer, int32_t roundTripDigits) noexcept
{
    char16_t* out = buffer;
    if (value != value)
    {
        for (const char16_t* s = u"NaN"; *s != 0; ++s)
            *out++ = *s;
        return static_cast<int32_t>(out - buffer);
    }
    if (std::isinf(value))
    {
        for (const char16_t* s = value > 0 ? u"Infinity" : u"-Infinity"; *s != 0; ++s)
            *out++ = *s;
        return static_cast<int32_t>(out - buffer);
    }
    if (std::signbit(value))
        *out++ = u'-';
    if (value == 0)
    {
        *out++ = u'0';
        return static_cast<int32_t>(out - buffer);
    }
    char text[40];
    std::to_chars_result result = std::to_chars(text, text + sizeof(text), std::fabs(value), std::chars_format::scientific);
    char digits[24];
    int32_t count = 0;
    const char* p = text;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int32_t exponent = 0;
    bool negativeExponent = false;
    if (p < result.ptr)
    {
        ++p; // 'e'
        negativeExponent = *p == '-';
        ++p;
        for (; p < result.ptr; ++p)
            exponent = exponent * 10 + (*p - '0');
    }
    if (negativeExponent)
        exponent = -exponent;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    int32_t scale = exponent + 1;
    int32_t maxDigits = count > roundTripDigits ? count : roundTripDigits;
    if (scale > maxDigits || scale < -3)
    {
        *out++ = static_cast<char16_t>(digits[0]);
        if (count > 1)
        {
            *out++ = u'.';
            for (int32_t i = 1; i < count; ++i)
                *out++ = static_cast<char16_t>(digits[i]);
        }
        *out++ = u'E';
        int32_t e = scale - 1;
        *out++ = e < 0 ? u'-' : u'+';
        if (e < 0)
            e = -e;
        if (e < 10)
            *out++ = u'0';
        char16_t exponentText[8];
        char16_t* start = WriteMagnitude(exponentText + 8, static_cast<uint64_t>(e));
        while (start < exponentText + 8)
            *out++ = *start++;
        return static_cast<int32_t>(out - buffer);
    }
    if (scale <= 0)
    {
        *out++ = u'0';
        *out++ = u'.';
        for (int32_t i = scale; i < 0; ++i)
            *out++ = u'0';
        for (int32_t i = 0; i < count; ++i)
            *out++ = static_cast<char16_t>(digits[i]);
        return static_cast<int32_t>(out - buffer);
    }
    for (int32_t i = 0; i < scale; ++i)
        *out++ = i < count ? static_cast<char16_t>(digits[i]) : u'0';
    if (count > scale)
    {
        *out++ = u'.';
        for (int32_t i = scale; i < count; ++i)
            *out++ = static_cast<char16_t>(digits[i]);
    }
    return static_cast<int32_t>(out - buffer);
}

char16_t* WriteDecimal(char16_t* end, uint64_t value, int32_t minDigits)
{
    char16_t* p = end;
    while (value != 0 || minDigits > 0)
    {
        *--p = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
        --minDigits;
    }
    return p;
}

template<class F>
void AppendFloat(std::u16string& out, F value, std::u16string_view format, int32_t roundTripDigits, int32_t customDigits)
{
    if (value != value)
    {
        out.append(u"NaN");
        return;
    }
    if (std::isinf(value))
    {
        out.append(value > 0 ? u"Infinity" : u"-Infinity");
        return;
    }
    if (format.empty() || ((format[0] == u'G' || format[0] == u'R' || format[0] == u'r') && format.size() == 1))
    {
        char16_t buffer[40];
        int32_t length = ShortestToChars(value, buffer, roundTripDigits);
        out.append(buffer, static_cast<size_t>(length));
        return;
    }
    int32_t precision;
    char16_t fmt = ParseFormatSpecifier(format, precision);
    if (fmt == 0)
        precision = customDigits;
    bool significantDigits = true;
    int32_t maxDigits = precision;
    switch (fmt)
    {
        case 0:
            break;
        case u'C':
        case u'c':
        case u'F':
        case u'f':
        case u'N':
        case u'n':
            if (precision == -1)
                precision = kDefaultDecimals;
            significantDigits = false;
            break;
        case u'P':
        case u'p':
            if (precision == -1)
                precision = kDefaultDecimals;
            precision += 2;
            significantDigits = false;
            break;
        case u'E':
        case u'e':
            if (precision == -1)
                precision = kDefaultExponentDigits;
            precision++;
            break;
        case u'G':
        case u'g':
            if (precision == 0)
                precision = -1;
            break;
        case u'R':
        case u'r':
            precision = -1;
            break;
        default:
            ThrowBadFormatSpecifier();
    }
    NumberBuffer number;
    FloatToNumber(number, value, precision, significantDigits);
    if (fmt != 0)
    {
        if (precision == -1)
            maxDigits = static_cast<int32_t>(number.digits.size()) > roundTripDigits ? static_cast<int32_t>(number.digits.size()) : roundTripDigits;
        NumberToString(out, number, fmt, maxDigits, true);
    }
    else
        NumberToStringFormat(out, number, format);
}

void AppendInteger(std::u16string& out, bool negative, uint64_t magnitude, uint64_t rawBits, int bits, std::u16string_view format)
{
    if (format.empty())
    {
        char16_t buffer[24];
        char16_t* end = buffer + 24;
        char16_t* p = WriteMagnitude(end, magnitude);
        if (negative)
            *--p = u'-';
        out.append(p, static_cast<size_t>(end - p));
        return;
    }
    int32_t digits;
    char16_t fmt = ParseFormatSpecifier(format, digits);
    char16_t upper = static_cast<char16_t>(fmt & 0xFFDF);
    if ((upper == u'G' && digits < 1) || upper == u'D')
    {
        int32_t minDigits = upper == u'D' && digits > 0 ? digits : 1;
        if (negative)
            out.push_back(u'-');
        size_t start = out.size();
        char16_t buffer[24];
        char16_t* end = buffer + 24;
        char16_t* p = WriteDecimal(end, magnitude, 1);
        int32_t length = static_cast<int32_t>(end - p);
        for (int32_t i = length; i < minDigits; ++i)
            out.push_back(u'0');
        out.append(p, static_cast<size_t>(length));
        (void)start;
        return;
    }
    if (upper == u'X')
    {
        uint64_t value = bits >= 64 ? rawBits : (rawBits & ((uint64_t(1) << bits) - 1));
        const char* table = fmt == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char16_t buffer[20];
        char16_t* end = buffer + 20;
        char16_t* p = end;
        do
        {
            *--p = static_cast<char16_t>(table[value & 15]);
            value >>= 4;
        } while (value != 0);
        int32_t length = static_cast<int32_t>(end - p);
        for (int32_t i = length; i < digits; ++i)
            out.push_back(u'0');
        out.append(p, static_cast<size_t>(length));
        return;
    }
    NumberBuffer number;
    IntegerToNumber(number, negative, magnitude);
    if (fmt != 0)
        NumberToString(out, number, fmt, digits, false);
    else
        NumberToStringFormat(out, number, format);
}

locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool EqualsIgnoreCase(std::u16string_view text, std::u16string_view word)
{
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char16_t a = text[i];
        char16_t b = word[i];
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

std::u16string_view TrimWhite(std::u16string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsWhiteSpace(text[start]))
        ++start;
    while (end > start && (IsWhiteSpace(text[end - 1]) || text[end - 1] == 0))
        --end;
    return text.substr(start, end - start);
}

// The ASCII number text for strtod, or false when the text is not a number.
bool CleanFloatText(std::u16string_view text, std::string& ascii, bool& negative, int& special)
{
    special = 0;
    negative = false;
    text = TrimWhite(text);
    size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
    {
        negative = text[i] == u'-';
        ++i;
    }
    std::u16string_view rest = text.substr(i);
    if (EqualsIgnoreCase(rest, u"Infinity") || rest == u"\u221E")
    {
        special = negative ? -1 : 1;
        return true;
    }
    if (EqualsIgnoreCase(text, u"NaN"))
    {
        special = 2;
        return true;
    }
    ascii.clear();
    bool anyDigit = false;
    bool seenPoint = false;
    while (i < text.size())
    {
        char16_t c = text[i];
        if (c >= u'0' && c <= u'9')
        {
            ascii.push_back(static_cast<char>(c));
            anyDigit = true;
        }
        else if (c == u',' && !seenPoint && anyDigit)
        {
            // group separator: skipped
        }
        else if (c == u'.' && !seenPoint)
        {
            seenPoint = true;
            ascii.push_back('.');
        }
        else
            break;
        ++i;
    }
    if (!anyDigit)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E'))
    {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == u'-' || text[j] == u'+'))
            exponent.push_back(static_cast<char>(text[j++]));
        bool expDigit = false;
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9')
        {
            exponent.push_back(static_cast<char>(text[j++]));
            expDigit = true;
        }
        if (!expDigit)
            return false;
        ascii += exponent;
        i = j;
    }
    return i == text.size();
}

// Integer text: an optional sign, then decimal digits only. Any other character is a
// format error even after an overflow; the sign is left to the caller's range check.
ParseStatus ScanSignedDecimal(std::u16string_view text, bool& negative, uint64_t& magnitude) noexcept
{
    text = TrimWhite(text);
    size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return ParseStatus::Format;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i)
    {
        char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return ParseStatus::Format;
        uint64_t digit = static_cast<uint64_t>(c - u'0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (overflow)
        return ParseStatus::Overflow;
    magnitude = value;
    return ParseStatus::Ok;
}
}

using NumberFormattingFile::AppendFloat;
using NumberFormattingFile::AppendInteger;
using NumberFormattingFile::CleanFloatText;
using NumberFormattingFile::CLocale;
using NumberFormattingFile::EqualsIgnoreCase;
using NumberFormattingFile::kDoubleCustomDigits;
using NumberFormattingFile::kDoubleRoundTripDigits;
using NumberFormattingFile::kSingleCustomDigits;
using NumberFormattingFile::kSingleRoundTripDigits;
using NumberFormattingFile::TrimWhite;
using NumberFormattingFile::WriteDecimal;

bool IsWhiteSpace(char16_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
        c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void ThrowBadFormatSpecifier()
{
    Raise<System::FormatException>("Format specifier was invalid.");
}

void ThrowParseFailure(ParseStatus status, const char* typeName)
{
    if (status == ParseStatus::Overflow)
        Raise<System::OverflowException>(Str(std::string("Value was either too large or too small for ") + typeName + "."));
    Raise<System::FormatException>("Input string was not in a correct format.");
}

void AppendInt64(std::u16string& out, int64_t value, std::u16string_view format, int bits)
{
    bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    AppendInteger(out, negative, magnitude, static_cast<uint64_t>(value), bits, format);
}

void AppendUInt64(std::u16string& out, uint64_t value, std::u16string_view format)
{
    AppendInteger(out, false, value, value, 64, format);
}

void AppendDouble(std::u16string& out, double value, std::u16string_view format)
{
    AppendFloat<double>(out, value, format, kDoubleRoundTripDigits, kDoubleCustomDigits);
}

void AppendSingle(std::u16string& out, float value, std::u16string_view format)
{
    AppendFloat<float>(out, value, format, kSingleRoundTripDigits, kSingleCustomDigits);
}

int32_t Int32ToChars(int32_t value, char16_t* buffer) noexcept
{
    return NumberFormattingFile::SignedToChars(value, buffer);
}

int32_t Int32TextLength(int32_t value) noexcept
{
    return NumberFormattingFile::SignedTextLength(value);
}

int32_t Int64TextLength(int64_t value) noexcept
{
    return NumberFormattingFile::SignedTextLength(value);
}

int32_t Int64ToChars(int64_t value, char16_t* buffer) noexcept
{
    return NumberFormattingFile::SignedToChars(value, buffer);
}

int32_t DoubleToChars(double value, char16_t* buffer) noexcept
{
    return NumberFormattingFile::ShortestToChars(value, buffer, NumberFormattingFile::kDoubleRoundTripDigits);
}

int32_t SingleToChars(float value, char16_t* buffer) noexcept
{
    return NumberFormattingFile::ShortestToChars(value, buffer, NumberFormattingFile::kSingleRoundTripDigits);
}

ParseStatus ParseUInt64(std::u16string_view text, uint64_t maximum, uint64_t& result) noexcept
{
    bool negative = false;
    uint64_t value = 0;
    const ParseStatus status = NumberFormattingFile::ScanSignedDecimal(text, negative, value);
    if (status != ParseStatus::Ok)
        return status;
    if (value > maximum || (negative && value != 0))
        return ParseStatus::Overflow;
    result = value;
    return ParseStatus::Ok;
}

ParseStatus ParseInt64(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t& result) noexcept
{
    bool negative = false;
    uint64_t value = 0;
    const ParseStatus status = NumberFormattingFile::ScanSignedDecimal(text, negative, value);
    if (status != ParseStatus::Ok)
        return status;
    if (negative)
    {
        if (value > uint64_t(0) - static_cast<uint64_t>(minimum))
            return ParseStatus::Overflow;
        result = static_cast<int64_t>(uint64_t(0) - value);
    }
    else
    {
        if (value > static_cast<uint64_t>(maximum))
            return ParseStatus::Overflow;
        result = static_cast<int64_t>(value);
    }
    return ParseStatus::Ok;
}

ParseStatus ParseHex(std::u16string_view text, int bits, uint64_t& result) noexcept
{
    text = TrimWhite(text);
    if (text.empty())
        return ParseStatus::Format;
    uint64_t value = 0;
    int significant = 0;
    for (char16_t c : text)
    {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return ParseStatus::Format;
        if (value != 0 || digit != 0)
            significant += 4;
        if (significant > bits)
            return ParseStatus::Overflow;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    result = value;
    return ParseStatus::Ok;
}

// Double and Single parse the same text; only the C conversion differs.
template<typename Float>
ParseStatus ParseFloatingPoint(std::u16string_view text, Float& result) noexcept
{
    std::string ascii;
    bool negative;
    int special;
    if (!CleanFloatText(text, ascii, negative, special))
        return ParseStatus::Format;
    if (special == 2)
    {
        result = std::numeric_limits<Float>::quiet_NaN();
        return ParseStatus::Ok;
    }
    if (special != 0)
    {
        result = special > 0 ? std::numeric_limits<Float>::infinity() : -std::numeric_limits<Float>::infinity();
        return ParseStatus::Ok;
    }
    errno = 0;
    Float value;
    if constexpr (std::is_same_v<Float, float>)
        value = strtof_l(ascii.c_str(), nullptr, CLocale());
    else
        value = strtod_l(ascii.c_str(), nullptr, CLocale());
    if (errno == ERANGE && std::isinf(value))
        return ParseStatus::Overflow;
    result = negative ? -value : value;
    return ParseStatus::Ok;
}

ParseStatus ParseDouble(std::u16string_view text, double& result) noexcept
{
    return ParseFloatingPoint(text, result);
}

ParseStatus ParseSingle(std::u16string_view text, float& result) noexcept
{
    return ParseFloatingPoint(text, result);
}

ParseStatus ParseBoolean(std::u16string_view text, bool& result) noexcept
{
    text = TrimWhite(text);
    size_t start = 0;
    while (start < text.size() && text[start] == 0)
        ++start;
    text = text.substr(start);
    if (EqualsIgnoreCase(text, u"True"))
    {
        result = true;
        return ParseStatus::Ok;
    }
    if (EqualsIgnoreCase(text, u"False"))
    {
        result = false;
        return ParseStatus::Ok;
    }
    return ParseStatus::Format;
}
}
