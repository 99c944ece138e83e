#pragma once
// The one process-wide comparison setting of the class library. Formatting and parsing are
// always invariant; culture-aware string comparison (String::Compare, CompareTo, the default
// string comparer) sorts letters case-insensitively first and lower case before upper case on
// ties, unless the setting turns it into plain ordinal comparison.

namespace System::Globalization
{
class CompareInfo
{
public:
    static void SetCultureAwareComparison(bool enabled) noexcept;
    static bool IsCultureAwareComparison() noexcept;
};
}
