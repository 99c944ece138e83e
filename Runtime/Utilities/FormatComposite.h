#pragma once
// Composite formatting: "{0}.{1} {2}" style texts whose placeholders name an argument by
// index or by name, with an optional alignment ("{0,-5}") and a format specifier
// ("{0:X4}") that the argument's own formatter interprets. Integers are written by
// FormatInteger's one-letter forms (D, E, F, X, general).
//
// A placeholder that names no argument is copied unchanged, braces included; doubled
// braces ("{{", "}}") stand for one brace.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include "Runtime/Utilities/CoreString.h"

struct FormatArgument;

// Appends the argument's text to out; specifier is the text after ':' (may be empty).
typedef void (*FormatArgumentFormatter)(core::string& out, const char* specifier, size_t specifierLength, const FormatArgument& argument);

struct FormatArgument
{
    FormatArgumentFormatter formatter;
    union
    {
        int32_t int32Value;
        const char* textValue; // NUL-terminated, not owned
    };
    const char* name; // NUL-terminated when the argument is named, otherwise null
};

// Arguments whose bit in namedMask is set may be referenced by name (at most 32 named).
struct FormatArguments
{
    size_t count;
    uint32_t namedMask;
    const FormatArgument* arguments;
};

// ---- argument makers
FormatArgument FormatArg(int32_t value);
FormatArgument FormatArg(const char* text);
FormatArgument FormatArg(const core::string& text);
// The same argument, referable as {name}.
FormatArgument NamedFormatArg(const char* name, FormatArgument argument);

// ---- composite texts
// Appends the formatted text to output.
void AppendComposite(core::string& output, const char* format, const FormatArguments& arguments);
// A new string (label TempAlloc) holding the formatted text.
core::string FormatComposite(const char* format, const FormatArguments& arguments);
// The arguments in order; the named ones are marked for name lookup.
core::string FormatComposite(const char* format, std::initializer_list<FormatArgument> arguments);

// ---- integers
// Appends value as the specifier asks: D (decimal), E (scientific), F (fixed), X or x
// (hexadecimal, two digits per byte used), anything else general. The digits after the
// letter are the precision, at most 99 (a longer padding is taken as 99). A negative value
// is written as '-' and its magnitude, -2147483648 included.
void FormatInteger(core::string& output, const char* specifier, size_t specifierLength, int32_t value);
inline void FormatInteger(core::string& output, const char* specifier, int32_t value)
{
    size_t length = 0;
    while (specifier != nullptr && specifier[length] != '\0')
        ++length;
    FormatInteger(output, specifier, length, value);
}

// "%i" and "%u" of the value's low 32 bits.
void AppendDecimal(core::string& output, int64_t value);
void AppendUnsignedDecimal(core::string& output, uint64_t value);
