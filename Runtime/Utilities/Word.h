#pragma once
// Small text helpers. All case handling is ASCII only: no locale is consulted.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

// ASCII case mapping; every other byte comes back unchanged.
inline char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }
// Lowers the letters A to Z of the string in place.
void ToLowerASCII(core::string& text);

// Whole-string compare with ASCII letters lowered; the result is the difference of the
// first unequal lowered bytes taken as unsigned (so bytes above 127 sort after ASCII).
int StrICmp(const char* a, const char* b);
// The same over at most n bytes, stopping at the end of a (its NUL counts as 0).
int StrNICmp(const char* a, const char* b, size_t n);

// printf-style formatting into an engine string (label String). An invalid format gives
// an empty string.
core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// ---------------------------------------------------------------------------------------
// Comparison and search over C strings.

// True when s starts with prefix; an empty prefix always matches.
bool BeginsWith(const char* s, const char* prefix);
bool BeginsWithCaseInsensitive(const char* s, const char* prefix);
inline bool BeginsWith(const core::string& s, const char* prefix) { return BeginsWith(s.c_str(), prefix); }
inline bool BeginsWithCaseInsensitive(const core::string& s, const char* prefix) { return BeginsWithCaseInsensitive(s.c_str(), prefix); }
// True when the last suffixLength bytes of the length-byte text equal the suffix.
bool EndsWith(const char* s, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* s, size_t length, const char* suffix, size_t suffixLength);
inline bool EndsWith(const char* s, const char* suffix) { return EndsWith(s, std::strlen(s), suffix, std::strlen(suffix)); }
inline bool EndsWith(const core::string& s, const char* suffix) { return EndsWith(s.c_str(), s.size(), suffix, std::strlen(suffix)); }
inline bool EndsWithCaseInsensitive(const core::string& s, const char* suffix) { return EndsWithCaseInsensitive(s.c_str(), s.size(), suffix, std::strlen(suffix)); }

// Byte compares; the results are differences of the first unequal bytes taken as unsigned.
int StrCmp(const char* a, const char* b);
// At most n bytes, stopping at the end of a.
int StrNCmp(const char* a, const char* b, size_t n);

// The first occurrence of pattern that starts within the first n - strlen(pattern) + 1
// bytes of text (and before its end), or null. An empty pattern gives text.
const char* StrNStr(const char* text, const char* pattern, size_t n);

// Optional leading '+' or '-', then digits with at most one '.' or ',' among them; at
// least one digit.
bool IsNumber(const char* s);
// One or more ASCII letters followed by "://".
bool IsURL(const char* s);

// ---------------------------------------------------------------------------------------
// Number parsing. Never reads past the given length. Leading white space is skipped, one
// sign is accepted, then decimal digits up to the first non-digit; the value wraps at the
// result's width on overflow; no digits gives 0. The unsigned forms give 0 for a leading '-'.

int32_t StringToInt(const char* text, size_t length);
uint32_t StringToUInt(const char* text, size_t length);
int64_t StringToInt64(const char* text, size_t length);
uint64_t StringToUInt64(const char* text, size_t length);
inline int32_t StringToInt(const char* text) { return StringToInt(text, text != nullptr ? std::strlen(text) : 0); }
inline uint32_t StringToUInt(const char* text) { return StringToUInt(text, text != nullptr ? std::strlen(text) : 0); }
inline int64_t StringToInt64(const char* text) { return StringToInt64(text, text != nullptr ? std::strlen(text) : 0); }
inline uint64_t StringToUInt64(const char* text) { return StringToUInt64(text, text != nullptr ? std::strlen(text) : 0); }
inline int32_t StringToInt(const core::string& text) { return StringToInt(text.c_str(), text.size()); }
inline uint32_t StringToUInt(const core::string& text) { return StringToUInt(text.c_str(), text.size()); }
inline int64_t StringToInt64(const core::string& text) { return StringToInt64(text.c_str(), text.size()); }
inline uint64_t StringToUInt64(const core::string& text) { return StringToUInt64(text.c_str(), text.size()); }

// Optional sign, digits, optional '.' and fraction digits; no exponent. consumed (when
// given) receives the number of characters read, the '.' included even when no fraction
// digit follows.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);

// ---------------------------------------------------------------------------------------
// Number printing ("%i", "%u", "%lli", "%llu", "%f").

core::string IntToString(int32_t value);
core::string UnsignedIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UnsignedInt64ToString(uint64_t value);
core::string DoubleToString(double value);

// ---------------------------------------------------------------------------------------
// Formatting.

// vsnprintf into the caller's buffer; the last byte is always NUL (nothing is written when
// size is 0). Returns min(size, the length the whole output would have).
int FormatBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// Placeholder formatting: "{d}" is replaced by argument d (0-9); the argument list is C
// strings ended by a null (at most 10 are read). "{{" and "}}" give single braces, a
// placeholder past the last argument stays as written, "{" followed by a non-digit drops
// everything up to its '}', and an unterminated placeholder ends the output. Without
// arguments the format comes back unchanged.
//   FormatWithArgs("{0}.Worker {1}", "Job", "3", nullptr) == "Job.Worker 3"
core::string FormatWithArgs(const char* format, ...) __attribute__((sentinel));
// The same with the arguments already collected (argumentCount clamped to 10).
core::string FormatWithArgArray(const char* format, const char* const* arguments, int argumentCount);

// Byte counts for display: "Unknown" (negative), "%lld B", "%01.1f KB", "%01.1f MB" or
// "%01.2f GB".
core::string FormatBytes(int64_t bytes);

// a, then separator when a and b are both non-empty, then b.
core::string StringJoin(const core::string& a, const char* separator, const core::string& b);
core::string ConcatCStrings(const char* a, const char* b);
core::string StringPlusCString(const core::string& s, const char* c);

// The part from the first to the last character not in characters; empty when every
// character is in the set.
core::string Trim(const core::string& s, const char* characters = " \t\n\r");

// {pointer, length} view of outside text; nothing is owned.
namespace core
{
struct string_ref
{
    const char* ptr;
    size_t len;

    const char* data() const { return ptr; }
    size_t size() const { return len; }
    bool empty() const { return len == 0; }
};
}

// Splits at separator, skipping empty pieces. With maximumParts > 1, once maximumParts - 1
// pieces have been emitted the rest of the text after that separator is the last piece;
// 1 gives the whole text as one piece; 0 or less means no limit. Pieces are appended.
void SplitString(const core::string& s, char separator, std::vector<core::string>& out, int maximumParts = 0);
void SplitStringToRefs(const char* text, size_t length, char separator, std::vector<core::string_ref>& out, int maximumParts = 0);

// Replaces every occurrence of from at or after startPosition, in place. An empty from
// changes nothing.
void ReplaceString(core::string& s, const core::string& from, const core::string& to, size_t startPosition = 0);

// Copies min(n, destinationSize - 1) bytes and a NUL after them; with destinationSize 0
// nothing is written. Returns the number of bytes copied.
size_t CopyTruncated(char* destination, const char* source, size_t destinationSize, size_t n);
