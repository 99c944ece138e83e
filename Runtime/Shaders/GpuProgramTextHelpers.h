#pragma once
// Text helpers of the OpenGL ES program builder: parameter names of linked programs and the
// per-stage sections of a combined GLSL source.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

// Sets endsWithZeroIndex when the name is at least 4 characters long and ends with "[0]";
// true when it does or when arraySize is greater than 1.
bool IsArrayParameterName(const char* name, size_t length, int32_t arraySize, bool& endsWithZeroIndex);

// Splits a struct member name. "a[2].b": struct "a", member "b", index 2; "fooArray.bar":
// struct "fooArray", member "bar", index 0. Returns false for a name that is not a struct
// member. A member name it cannot split still returns true, with `error` set to
// "struct parameter '%s' has nested arrays" or "array index of struct parameter '%s' cannot
// be recognized" (the name in place of %s).
bool ParseStructParameterName(const char* name, core::string& structName, core::string& memberName,
    int32_t& arrayIndex, core::string& error);

// Whether program back-ends record struct parameters of constant buffers (engine-wide, on by
// default); back-ends skip them when off. Set at start-up, before programs are made.
void SetStructParametersAccepted(bool accepted);
bool AreStructParametersAccepted();

// The text of every "#ifdef <define>" section of the source (nested #if counted; an
// unterminated section is not taken) and, when `remainder` is given, the source without
// those sections and their directives.
core::string ExtractIfdefSection(const char* define, const core::string& source, core::string* remainder);
