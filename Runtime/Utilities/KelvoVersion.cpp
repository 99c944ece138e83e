#include "Runtime/Utilities/KelvoVersion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"

const char* const kKelvoVersionString = "1.0.0f1";

namespace KelvoVersionDetail
{
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void ReportInvalid(const char* expected, char got)
{
    DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, "Invalid version provided - %s or end of string expected, got %c", expected, got);
}

// Decimal digits into field. None is accepted only at the end of the text.
bool ParseNumber(const char*& p, int32_t& field)
{
    if (*p == '\0')
        return true;
    if (!IsDigit(*p))
    {
        ReportInvalid("number digit(0 - 9)", *p);
        return false;
    }
    int64_t value = 0;
    for (; IsDigit(*p); ++p)
    {
        if (value < INT32_MAX)
            value = value * 10 + (*p - '0');
    }
    field = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    return true;
}

// At the end of the text nothing is read; otherwise a '.' and a number.
bool ParseSeparatedNumber(const char*& p, int32_t& field)
{
    if (*p == '\0')
        return true;
    if (*p != '.')
    {
        ReportInvalid("separator (.)", *p);
        return false;
    }
    ++p;
    return ParseNumber(p, field);
}
}

KelvoVersion ParseVersion(const char* text)
{
    using namespace KelvoVersionDetail;
    KelvoVersion version;
    const char* p = text != nullptr ? text : "";
    if (!ParseNumber(p, version.major) || !ParseSeparatedNumber(p, version.minor) || !ParseSeparatedNumber(p, version.revision))
        return version;

    switch (*p)
    {
        case '\0': version.releaseType = KelvoVersion::kFinal; break;
        case 'a': case 'A': version.releaseType = KelvoVersion::kAlpha; ++p; break;
        case 'b': case 'B': version.releaseType = KelvoVersion::kBeta; ++p; break;
        case 'f': case 'F': version.releaseType = KelvoVersion::kFinal; ++p; break;
        case 'p': case 'P': version.releaseType = KelvoVersion::kPatch; ++p; break;
        case 'x': case 'X': version.releaseType = KelvoVersion::kExperimental; return version;
        default:
            ReportInvalid("release type(a|b|f|p|x)", *p);
            return version;
    }
    // What follows the incremental number is ignored.
    ParseNumber(p, version.incremental);
    return version;
}

KelvoVersion ParseVersion(const core::string& text)
{
    return ParseVersion(text.c_str());
}

bool operator<(const KelvoVersion& a, const KelvoVersion& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.revision != b.revision)
        return a.revision < b.revision;
    if (a.releaseType != b.releaseType)
        return a.releaseType < b.releaseType;
    return a.incremental < b.incremental;
}

bool operator==(const KelvoVersion& a, const KelvoVersion& b)
{
    return a.major == b.major && a.minor == b.minor && a.revision == b.revision && a.releaseType == b.releaseType && a.incremental == b.incremental;
}

bool IsVersionLess(const KelvoVersion& a, const KelvoVersion& b)
{
    return a < b;
}

const KelvoVersion& GetKelvoVersion()
{
    static const KelvoVersion s_Version = ParseVersion(kKelvoVersionString);
    return s_Version;
}
