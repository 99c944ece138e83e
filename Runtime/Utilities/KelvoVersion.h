#pragma once
// Engine version strings: "major.minor.revision" followed by a release type letter
// (a alpha, b beta, f final, p patch, x experimental) and an incremental number, e.g.
// "3.1.4f2". Versions compare field by field.

#include <cstdint>

namespace core { class string; }

struct KelvoVersion
{
    enum ReleaseType : int32_t
    {
        kAlpha = 0,
        kBeta = 1,
        kFinal = 2,
        kPatch = 3,
        kExperimental = 4,
    };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t releaseType = 0;
    int32_t incremental = 0;
};

bool operator<(const KelvoVersion& a, const KelvoVersion& b);
bool operator==(const KelvoVersion& a, const KelvoVersion& b);
inline bool operator!=(const KelvoVersion& a, const KelvoVersion& b) { return !(a == b); }

// Malformed text logs "Invalid version provided - %s or end of string expected, got %c"
// as an error; the fields read before the fault are kept, the rest are 0. Numbers too
// large for a field saturate.
KelvoVersion ParseVersion(const char* text);
KelvoVersion ParseVersion(const core::string& text);
bool IsVersionLess(const KelvoVersion& a, const KelvoVersion& b);

// This build's version text and its parsed form, which version checks compare against.
extern const char* const kKelvoVersionString;
const KelvoVersion& GetKelvoVersion();
