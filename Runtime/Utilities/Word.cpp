#include "Runtime/Utilities/Word.h"

int StrICmp(const char* a, const char* b)
{
    for (;;)
    {
        unsigned char ca = static_cast<unsigned char>(ToLower(*a));
        unsigned char cb = static_cast<unsigned char>(ToLower(*b));
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
        ++a;
        ++b;
    }
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char ca = static_cast<unsigned char>(ToLower(a[i]));
        unsigned char cb = static_cast<unsigned char>(ToLower(b[i]));
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0)
            return 0;
    }
    return 0;
}

#include <cstdio>

core::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormat(format, args);
    va_end(args);
    return result;
}

core::string VFormat(const char* format, va_list args)
{
    core::string result(kMemString);
    if (format == nullptr)
        return result;

    // Most texts fit on the stack, and the string then allocates exactly once (or not at all).
    char buffer[512];
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (length < 0)
        return result;
    if (static_cast<size_t>(length) < sizeof(buffer))
    {
        result.assign(buffer, static_cast<size_t>(length));
        return result;
    }

    result.resize(static_cast<size_t>(length));
    if (result.size() != static_cast<size_t>(length))
        return core::string(kMemString);
    va_copy(copy, args);
    std::vsnprintf(result.begin(), static_cast<size_t>(length) + 1, format, copy);
    va_end(copy);
    return result;
}

// ---------------------------------------------------------------------------------------
// Comparison and search

bool BeginsWith(const char* s, const char* prefix)
{
    for (; *prefix != 0; ++s, ++prefix)
    {
        if (*s != *prefix)
            return false;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* s, const char* prefix)
{
    for (; *prefix != 0; ++s, ++prefix)
    {
        if (ToLower(*s) != ToLower(*prefix))
            return false;
    }
    return true;
}

bool EndsWith(const char* s, size_t length, const char* suffix, size_t suffixLength)
{
    return length >= suffixLength && std::memcmp(s + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* s, size_t length, const char* suffix, size_t suffixLength)
{
    return length >= suffixLength && StrNICmp(s + length - suffixLength, suffix, suffixLength) == 0;
}

void ToLowerASCII(core::string& text)
{
    for (char& c : text)
        c = ToLower(c);
}

int StrCmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

int StrNCmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0)
            return 0;
    }
    return 0;
}

const char* StrNStr(const char* text, const char* pattern, size_t n)
{
    const size_t patternLength = std::strlen(pattern);
    if (patternLength == 0)
        return text;
    if (patternLength > n)
        return nullptr;
    const size_t lastStart = n - patternLength;
    for (size_t i = 0; i <= lastStart && text[i] != 0; ++i)
    {
        // Compare byte by byte: the text may end before the pattern does, and the first
        // mismatch (its NUL at the latest) stops the compare before reading past it.
        size_t j = 0;
        while (j < patternLength && text[i + j] == pattern[j])
            ++j;
        if (j == patternLength)
            return text + i;
    }
    return nullptr;
}

bool IsNumber(const char* s)
{
    if (s == nullptr)
        return false;
    if (*s == '+' || *s == '-')
        ++s;
    int digits = 0;
    int points = 0;
    for (; *s != 0; ++s)
    {
        if (*s >= '0' && *s <= '9')
            ++digits;
        else if ((*s == '.' || *s == ',') && points == 0)
            ++points;
        else
            return false;
    }
    return digits > 0;
}

bool IsURL(const char* s)
{
    if (s == nullptr)
        return false;
    const char* p = s;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        ++p;
    return p != s && p[0] == ':' && p[1] == '/' && p[2] == '/';
}

// ---------------------------------------------------------------------------------------
// Number parsing

namespace WordDetail
{
inline bool IsParseWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Accumulates in the unsigned type of the result's width so that overflow wraps without
// undefined behaviour. negative is set for a leading '-'.
template<typename UnsignedT>
UnsignedT ParseDecimal(const char* text, size_t length, bool& negative)
{
    negative = false;
    if (text == nullptr)
        return 0;
    size_t i = 0;
    while (i < length && IsParseWhiteSpace(text[i]))
        ++i;
    if (i < length && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    UnsignedT value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<UnsignedT>(value * 10u + static_cast<UnsignedT>(text[i] - '0'));
    return value;
}

template<typename SignedT, typename UnsignedT>
SignedT ParseSigned(const char* text, size_t length)
{
    bool negative;
    UnsignedT value = ParseDecimal<UnsignedT>(text, length, negative);
    if (negative)
        value = static_cast<UnsignedT>(0u - value);
    return static_cast<SignedT>(value);
}

template<typename UnsignedT>
UnsignedT ParseUnsigned(const char* text, size_t length)
{
    bool negative;
    const UnsignedT value = ParseDecimal<UnsignedT>(text, length, negative);
    return negative ? 0 : value;
}
}

int32_t StringToInt(const char* text, size_t length) { return WordDetail::ParseSigned<int32_t, uint32_t>(text, length); }
uint32_t StringToUInt(const char* text, size_t length) { return WordDetail::ParseUnsigned<uint32_t>(text, length); }
int64_t StringToInt64(const char* text, size_t length) { return WordDetail::ParseSigned<int64_t, uint64_t>(text, length); }
uint64_t StringToUInt64(const char* text, size_t length) { return WordDetail::ParseUnsigned<uint64_t>(text, length); }

float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    double sign = 1.0;
    if (*p == '-' || *p == '+')
    {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }
    double value = 0.0;
    bool anyDigit = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10.0 + static_cast<double>(*p - '0');
        anyDigit = true;
    }
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            value += static_cast<double>(*p - '0') * weight;
            weight *= 0.1;
            anyDigit = true;
        }
    }
    // Without a single digit nothing was a number: report no characters read.
    if (consumed != nullptr)
        *consumed = anyDigit ? static_cast<int>(p - text) : 0;
    return anyDigit ? static_cast<float>(sign * value) : 0.0f;
}

// ---------------------------------------------------------------------------------------
// Number printing

namespace WordDetail
{
core::string PrintNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string PrintNumber(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        length = 0;
    if (static_cast<size_t>(length) >= sizeof(buffer))
        length = sizeof(buffer) - 1;
    return core::string(buffer, static_cast<size_t>(length), kMemString);
}
}

core::string IntToString(int32_t value) { return WordDetail::PrintNumber("%i", value); }
core::string UnsignedIntToString(uint32_t value) { return WordDetail::PrintNumber("%u", value); }
core::string Int64ToString(int64_t value) { return WordDetail::PrintNumber("%lli", static_cast<long long>(value)); }
core::string UnsignedInt64ToString(uint64_t value) { return WordDetail::PrintNumber("%llu", static_cast<unsigned long long>(value)); }
core::string DoubleToString(double value) { return WordDetail::PrintNumber("%f", value); }

// ---------------------------------------------------------------------------------------
// Formatting

int FormatBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = VFormatBuffer(buffer, size, format, args);
    va_end(args);
    return result;
}

int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const int length = std::vsnprintf(buffer, size, format, args);
    buffer[size - 1] = 0;
    if (length < 0)
    {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<size_t>(length) < size ? length : static_cast<int>(size);
}

namespace WordDetail
{
const int kMaxFormatArguments = 10;

// One walk over the format serves both passes: with output null it only measures.
size_t ExpandPlaceholders(const char* format, const char* const* arguments, const size_t* argumentLengths, int argumentCount, char* output)
{
    size_t length = 0;
    auto emit = [&](const char* text, size_t count) {
        if (output != nullptr)
            std::memcpy(output + length, text, count);
        length += count;
    };

    const char* p = format;
    while (*p != 0)
    {
        if (p[0] == '{' && p[1] == '{')
        {
            emit("{", 1);
            p += 2;
            continue;
        }
        if (p[0] == '}' && p[1] == '}')
        {
            emit("}", 1);
            p += 2;
            continue;
        }
        if (p[0] != '{')
        {
            const char* run = p;
            while (*p != 0 && *p != '{' && !(p[0] == '}' && p[1] == '}'))
                ++p;
            emit(run, static_cast<size_t>(p - run));
            continue;
        }

        const char* close = std::strchr(p, '}');
        if (close == nullptr)
            break; // unterminated placeholder: the output ends here
        const char selector = p[1];
        if (selector >= '0' && selector <= '9')
        {
            const int index = selector - '0';
            if (index < argumentCount)
                emit(arguments[index], argumentLengths[index]);
            else
                emit(p, static_cast<size_t>(close - p) + 1);
        }
        p = close + 1;
    }
    return length;
}
}

core::string FormatWithArgArray(const char* format, const char* const* arguments, int argumentCount)
{
    if (format == nullptr)
        return core::string(kMemString);
    if (argumentCount > WordDetail::kMaxFormatArguments)
        argumentCount = WordDetail::kMaxFormatArguments;
    if (argumentCount <= 0)
        return core::string(format, kMemString);

    size_t lengths[WordDetail::kMaxFormatArguments];
    for (int i = 0; i < argumentCount; ++i)
        lengths[i] = std::strlen(arguments[i]);

    // Measure, then write straight into the result: one allocation at most.
    const size_t length = WordDetail::ExpandPlaceholders(format, arguments, lengths, argumentCount, nullptr);
    core::string result(kMemString);
    result.resize(length);
    if (result.size() != length)
        return core::string(kMemString);
    WordDetail::ExpandPlaceholders(format, arguments, lengths, argumentCount, result.begin());
    return result;
}

core::string FormatWithArgs(const char* format, ...)
{
    const char* arguments[WordDetail::kMaxFormatArguments];
    int count = 0;
    va_list args;
    va_start(args, format);
    while (count < WordDetail::kMaxFormatArguments)
    {
        const char* argument = va_arg(args, const char*);
        if (argument == nullptr)
            break;
        arguments[count++] = argument;
    }
    va_end(args);
    return FormatWithArgArray(format, arguments, count);
}

core::string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return core::string("Unknown", kMemString);
    if (bytes < 512)
        return Format("%lld B", static_cast<long long>(bytes));
    if (bytes < 524288)
        return Format("%01.1f KB", static_cast<double>(bytes) / 1024.0);
    if (bytes <= 536870911)
        return Format("%01.1f MB", static_cast<double>(bytes / 1024) / 1024.0);
    return Format("%01.2f GB", static_cast<double>(bytes / 1048576) / 1024.0);
}

core::string StringJoin(const core::string& a, const char* separator, const core::string& b)
{
    core::string result(kMemString);
    const size_t separatorLength = (!a.empty() && !b.empty() && separator != nullptr) ? std::strlen(separator) : 0;
    result.reserve(a.size() + separatorLength + b.size());
    result.append(a);
    result.append(separator, separatorLength);
    result.append(b);
    return result;
}

core::string ConcatCStrings(const char* a, const char* b)
{
    const size_t lengthA = a != nullptr ? std::strlen(a) : 0;
    const size_t lengthB = b != nullptr ? std::strlen(b) : 0;
    core::string result(kMemString);
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

core::string StringPlusCString(const core::string& s, const char* c)
{
    const size_t lengthC = c != nullptr ? std::strlen(c) : 0;
    core::string result(kMemString);
    result.reserve(s.size() + lengthC);
    result.append(s);
    result.append(c, lengthC);
    return result;
}

core::string Trim(const core::string& s, const char* characters)
{
    const char* begin = s.c_str();
    const char* end = begin + s.size();
    // memchr rather than strchr: a NUL inside the text must not count as "in the set".
    const size_t setLength = std::strlen(characters);
    while (begin < end && std::memchr(characters, *begin, setLength) != nullptr)
        ++begin;
    while (end > begin && std::memchr(characters, end[-1], setLength) != nullptr)
        --end;
    return core::string(begin, static_cast<size_t>(end - begin), kMemString);
}

namespace WordDetail
{
// Calls emit(pointer, length) for each piece; see SplitString.
template<typename Emit>
void SplitPieces(const char* text, size_t length, char separator, int maximumParts, Emit emit)
{
    if (maximumParts == 1)
    {
        if (length != 0)
            emit(text, length);
        return;
    }
    const char* end = text + length;
    const char* pieceStart = text;
    for (const char* p = text; p != end; ++p)
    {
        if (*p != separator)
            continue;
        if (p != pieceStart)
        {
            emit(pieceStart, static_cast<size_t>(p - pieceStart));
            if (maximumParts == 2)
            {
                if (p + 1 != end)
                    emit(p + 1, static_cast<size_t>(end - (p + 1)));
                return;
            }
            if (maximumParts > 2)
                --maximumParts;
        }
        pieceStart = p + 1;
    }
    if (pieceStart != end)
        emit(pieceStart, static_cast<size_t>(end - pieceStart));
}
}

void SplitString(const core::string& s, char separator, std::vector<core::string>& out, int maximumParts)
{
    WordDetail::SplitPieces(s.c_str(), s.size(), separator, maximumParts, [&out](const char* piece, size_t length) {
        out.push_back(core::string(piece, length, kMemString));
    });
}

void SplitStringToRefs(const char* text, size_t length, char separator, std::vector<core::string_ref>& out, int maximumParts)
{
    if (text == nullptr)
        return;
    WordDetail::SplitPieces(text, length, separator, maximumParts, [&out](const char* piece, size_t pieceLength) {
        out.push_back(core::string_ref{piece, pieceLength});
    });
}

void ReplaceString(core::string& s, const core::string& from, const core::string& to, size_t startPosition)
{
    const size_t fromLength = from.size();
    const size_t toLength = to.size();
    if (fromLength == 0 || startPosition >= s.size())
        return;

    if (fromLength == toLength)
    {
        // Same length: nothing moves, so overwrite in place.
        size_t position = s.find(from.c_str(), startPosition, fromLength);
        if (position == core::string::npos)
            return;
        char* data = s.begin();
        while (position != core::string::npos)
        {
            std::memcpy(data + position, to.c_str(), toLength);
            position = s.find(from.c_str(), position + fromLength, fromLength);
        }
        return;
    }

    size_t position = s.find(from.c_str(), startPosition, fromLength);
    if (position == core::string::npos)
        return;
    core::string result(s.get_memory_label());
    result.reserve(s.size());
    size_t copied = 0;
    while (position != core::string::npos)
    {
        result.append(s.c_str() + copied, position - copied);
        result.append(to);
        copied = position + fromLength;
        position = s.find(from.c_str(), copied, fromLength);
    }
    result.append(s.c_str() + copied, s.size() - copied);
    s.swap(result);
}

size_t CopyTruncated(char* destination, const char* source, size_t destinationSize, size_t n)
{
    // A zero-sized destination has no room even for the terminator.
    if (destination == nullptr || destinationSize == 0)
        return 0;
    const size_t count = n < destinationSize - 1 ? n : destinationSize - 1;
    if (count != 0)
        std::memmove(destination, source, count);
    destination[count] = 0;
    return count;
}
