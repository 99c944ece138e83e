#include "Runtime/Utilities/FormatComposite.h"

#include <cstring>

namespace FormatCompositeDetail
{
constexpr uint32_t kMaxPrecision = 99;
// Wider alignments are taken as this: a placeholder must not ask for gigabytes of spaces.
constexpr int64_t kMaxAlignment = 1 << 20;

void FormatInt32Argument(core::string& out, const char* specifier, size_t specifierLength, const FormatArgument& argument)
{
    FormatInteger(out, specifier, specifierLength, argument.int32Value);
}

void FormatTextArgument(core::string& out, const char*, size_t, const FormatArgument& argument)
{
    out.append(argument.textValue);
}

// The decimal digits of value, most significant first; returns their count.
int DecimalDigits(uint64_t value, char* digits)
{
    char reversed[24];
    int count = 0;
    do
    {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    while (value != 0);
    for (int i = 0; i < count; ++i)
        digits[i] = reversed[count - 1 - i];
    return count;
}

void AppendZeroPadded(core::string& out, const char* digits, int count, uint32_t width)
{
    if (static_cast<uint32_t>(count) < width)
        out.append(width - static_cast<uint32_t>(count), '0');
    out.append(digits, static_cast<size_t>(count));
}

void AppendScientific(core::string& out, uint32_t magnitude, uint32_t precision, char exponentLetter, int exponentWidth)
{
    char digits[24];
    int count = DecimalDigits(magnitude, digits);
    int exponent = count - 1;
    const int kept = static_cast<int>(precision) + 1;
    if (count > kept)
    {
        const bool roundUp = digits[kept] >= '5';
        count = kept;
        if (roundUp)
        {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0)
                ++digits[i];
            else
            {
                // 999 rounded to two digits is 1.0E+003: one more place.
                digits[0] = '1';
                ++exponent;
            }
        }
    }
    out.push_back(digits[0]);
    if (precision > 0)
    {
        out.push_back('.');
        out.append(digits + 1, static_cast<size_t>(count - 1));
        out.append(precision - static_cast<uint32_t>(count - 1), '0');
    }
    out.push_back(exponentLetter);
    out.push_back('+');
    char exponentDigits[24];
    const int exponentCount = DecimalDigits(static_cast<uint64_t>(exponent), exponentDigits);
    AppendZeroPadded(out, exponentDigits, exponentCount, static_cast<uint32_t>(exponentWidth));
}

void AppendHex(core::string& out, uint32_t magnitude, bool upper, uint32_t precision)
{
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int bytes = 1;
    while (bytes < 4 && (magnitude >> (bytes * 8)) != 0)
        ++bytes;
    char digits[8];
    for (int i = 0; i < bytes * 2; ++i)
        digits[i] = alphabet[(magnitude >> ((bytes * 2 - 1 - i) * 4)) & 0xF];
    AppendZeroPadded(out, digits, bytes * 2, precision);
}

// Parses a signed decimal in [text, end); false when anything else is there.
bool ParseSigned(const char* text, const char* end, int64_t& value)
{
    bool negative = false;
    if (text < end && (*text == '-' || *text == '+'))
        negative = *text++ == '-';
    if (text == end)
        return false;
    int64_t result = 0;
    for (; text < end; ++text)
    {
        if (*text < '0' || *text > '9')
            return false;
        if (result < kMaxAlignment)
            result = result * 10 + (*text - '0');
    }
    if (result > kMaxAlignment)
        result = kMaxAlignment;
    value = negative ? -result : result;
    return true;
}

const FormatArgument* FindArgument(const char* reference, size_t length, const FormatArguments& arguments)
{
    if (length == 0)
        return nullptr;
    if (reference[0] >= '0' && reference[0] <= '9')
    {
        uint64_t index = 0;
        for (size_t i = 0; i < length; ++i)
        {
            if (reference[i] < '0' || reference[i] > '9')
                return nullptr;
            index = index * 10 + static_cast<uint64_t>(reference[i] - '0');
            if (index >= arguments.count)
                return nullptr;
        }
        return &arguments.arguments[index];
    }
    for (size_t i = 0; i < arguments.count && i < 32; ++i)
    {
        const FormatArgument& argument = arguments.arguments[i];
        if ((arguments.namedMask & (1u << i)) == 0 || argument.name == nullptr)
            continue;
        if (std::strlen(argument.name) == length && std::memcmp(argument.name, reference, length) == 0)
            return &argument;
    }
    return nullptr;
}

// Formats one placeholder's text (braces removed and undoubled); false when it names no argument.
bool AppendPlaceholder(core::string& output, const core::string& placeholder, const FormatArguments& arguments)
{
    const char* text = placeholder.c_str();
    const char* end = text + placeholder.size();
    const char* comma = static_cast<const char*>(std::memchr(text, ',', placeholder.size()));
    const char* referenceEnd = comma;
    const char* colon = nullptr;
    if (comma != nullptr)
        colon = static_cast<const char*>(std::memchr(comma, ':', static_cast<size_t>(end - comma)));
    else
    {
        colon = static_cast<const char*>(std::memchr(text, ':', placeholder.size()));
        referenceEnd = colon != nullptr ? colon : end;
    }
    const FormatArgument* argument = FindArgument(text, static_cast<size_t>(referenceEnd - text), arguments);
    if (argument == nullptr || argument->formatter == nullptr)
        return false;
    int64_t alignment = 0;
    if (comma != nullptr && !ParseSigned(comma + 1, colon != nullptr ? colon : end, alignment))
        alignment = 0;
    const char* specifier = colon != nullptr ? colon + 1 : end;
    const size_t start = output.size();
    argument->formatter(output, specifier, static_cast<size_t>(end - specifier), *argument);
    const size_t written = output.size() - start;
    const uint64_t width = static_cast<uint64_t>(alignment < 0 ? -alignment : alignment);
    if (written < width)
    {
        const size_t fill = static_cast<size_t>(width - written);
        if (alignment > 0)
        {
            core::string spaces(kMemTempAlloc);
            spaces.append(fill, ' ');
            output.insert(start, spaces.c_str(), fill);
        }
        else
            output.append(fill, ' ');
    }
    return true;
}
}

FormatArgument FormatArg(int32_t value)
{
    FormatArgument argument;
    argument.formatter = &FormatCompositeDetail::FormatInt32Argument;
    argument.int32Value = value;
    argument.name = nullptr;
    return argument;
}

FormatArgument FormatArg(const char* text)
{
    FormatArgument argument;
    argument.formatter = &FormatCompositeDetail::FormatTextArgument;
    argument.textValue = text != nullptr ? text : "";
    argument.name = nullptr;
    return argument;
}

FormatArgument FormatArg(const core::string& text)
{
    return FormatArg(text.c_str());
}

FormatArgument NamedFormatArg(const char* name, FormatArgument argument)
{
    argument.name = name;
    return argument;
}

void AppendComposite(core::string& output, const char* format, const FormatArguments& arguments)
{
    using namespace FormatCompositeDetail;
    const size_t length = std::strlen(format);
    output.reserve(output.size() + length);
    core::string placeholder(kMemTempAlloc);
    size_t i = 0;
    while (i < length)
    {
        const char c = format[i];
        if (c != '{' && c != '}')
        {
            size_t run = i;
            while (run < length && format[run] != '{' && format[run] != '}')
                ++run;
            output.append(format + i, run - i);
            i = run;
            continue;
        }
        const bool doubled = i + 1 < length && format[i + 1] == c;
        if (c == '}' || doubled)
        {
            output.push_back(c);
            i += doubled ? 2 : 1;
            continue;
        }
        // A placeholder runs to the next single '}'; doubled braces inside it are undoubled.
        placeholder.clear();
        size_t j = i + 1;
        bool closed = false;
        while (j < length)
        {
            const char d = format[j];
            if ((d == '{' || d == '}') && j + 1 < length && format[j + 1] == d)
            {
                placeholder.push_back(d);
                j += 2;
                continue;
            }
            if (d == '}')
            {
                closed = true;
                break;
            }
            placeholder.push_back(d);
            ++j;
        }
        if (!closed)
        {
            output.push_back('{');
            ++i;
            continue;
        }
        if (!AppendPlaceholder(output, placeholder, arguments))
            output.append(format + i, j + 1 - i);
        i = j + 1;
    }
}

core::string FormatComposite(const char* format, const FormatArguments& arguments)
{
    core::string output(kMemTempAlloc);
    AppendComposite(output, format, arguments);
    return output;
}

core::string FormatComposite(const char* format, std::initializer_list<FormatArgument> arguments)
{
    FormatArguments list{arguments.size(), 0, arguments.begin()};
    size_t index = 0;
    for (const FormatArgument& argument : arguments)
    {
        if (argument.name != nullptr && index < 32)
            list.namedMask |= 1u << index;
        ++index;
    }
    return FormatComposite(format, list);
}

void FormatInteger(core::string& output, const char* specifier, size_t specifierLength, int32_t value)
{
    using namespace FormatCompositeDetail;
    // The magnitude is taken unsigned: negating the smallest value would overflow.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0)
        output.push_back('-');
    const char letter = specifierLength > 0 ? specifier[0] : '\0';
    bool hasPrecision = false;
    uint32_t precision = 0;
    for (size_t i = 1; i < specifierLength && specifier[i] >= '0' && specifier[i] <= '9'; ++i)
    {
        hasPrecision = true;
        precision = precision * 10 + static_cast<uint32_t>(specifier[i] - '0');
        if (precision > kMaxPrecision)
            precision = kMaxPrecision;
    }
    char digits[24];
    switch (letter)
    {
        case 'D':
        case 'd':
            AppendZeroPadded(output, digits, DecimalDigits(magnitude, digits), precision);
            return;
        case 'E':
        case 'e':
            AppendScientific(output, magnitude, hasPrecision ? precision : 6, letter, 3);
            return;
        case 'F':
        case 'f':
            output.append(digits, static_cast<size_t>(DecimalDigits(magnitude, digits)));
            if (precision > 0)
            {
                output.push_back('.');
                output.append(precision, '0');
            }
            return;
        case 'X':
        case 'x':
            AppendHex(output, magnitude, letter == 'X', precision);
            return;
        default:
            break;
    }
    const uint32_t generalPrecision = hasPrecision ? precision : 10;
    // The exact power of ten: from 10 digits on every 32-bit magnitude is below it.
    uint64_t limit = 1;
    for (uint32_t i = 0; i < generalPrecision && limit <= magnitude; ++i)
        limit *= 10;
    if (magnitude <= limit)
        output.append(digits, static_cast<size_t>(DecimalDigits(magnitude, digits)));
    else
        AppendScientific(output, magnitude, generalPrecision, letter == 'G' ? 'E' : 'e', 2);
}

void AppendDecimal(core::string& output, int64_t value)
{
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
    const uint32_t magnitude = low < 0 ? 0u - static_cast<uint32_t>(low) : static_cast<uint32_t>(low);
    if (low < 0)
        output.push_back('-');
    AppendUnsignedDecimal(output, magnitude);
}

void AppendUnsignedDecimal(core::string& output, uint64_t value)
{
    char digits[24];
    output.append(digits, static_cast<size_t>(FormatCompositeDetail::DecimalDigits(static_cast<uint32_t>(value), digits)));
}
