#pragma once
// Shader keywords: one process-wide registry gives every keyword name a small index (0 to
// 255), the 33 built-ins first at fixed indices, every other name the next free index the
// first time anybody asks for it. Indices are dense, never reused and never removed while
// the registry exists (from Initialize at start-up, order -1, to Cleanup at shutdown), so
// serialized data stores names, never indices.
//
// Any thread may look names up. The registry's spin lock is taken shared for lookups and
// exclusively only to add a name or to raise a user keyword to a module keyword; a name is
// copied outside the lock and looked up again under the exclusive one.
//
// ShaderKeywordSet is a plain 256-bit value (four 64-bit words, bit i = index i) that
// whoever owns it guards. Keyword text is names separated by spaces; text produced here is
// sorted byte-wise and has single spaces only.

#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

// How a keyword came into the registry. Only the rise from user to module keyword reads it.
enum ShaderKeywordType : int32_t
{
    kKeywordTypeFind = 1, // argument only: find, or add as a user keyword
    kKeywordTypeBuiltin = 2,
    kKeywordTypeModule = 6, // engine modules for their own shaders
    kKeywordTypeBuiltinMode = 10,
    kKeywordTypeUser = 16, // first met through a find
};

namespace ShaderKeywordRegistry
{
constexpr int32_t kMaxKeywords = 256;
constexpr int32_t kBuiltinKeywordCount = 33;

// Creates the empty registry and registers the built-in keywords in their fixed order.
void Initialize();
// Frees every stored name and the registry; takes no lock (nothing else runs then).
void Cleanup();
bool IsInitialized();

// Finds or adds the keyword (the name is copied). With 256 keywords registered a new name
// gets 255 and logs, once per distinct text, "Maximum number (%i) of shader keywords
// exceeded, keyword %s will be ignored." followed by the list of registered keywords.
// A module registration (kKeywordTypeModule) of a known user keyword makes it a module
// keyword; no other type ever changes.
int32_t Create(const char* name, ShaderKeywordType type);
// The stored name of an index, or "" when no keyword has it; valid until Cleanup.
const char* GetName(int32_t index);
// The stored type of a known name (0 when unknown). For tests and diagnostics.
ShaderKeywordType GetType(const char* name);
// The number of registered keywords.
int32_t GetKeywordCount();
}

// The index of a keyword name, adding it as a user keyword when new.
inline int32_t GetKeywordIndex(const char* name)
{
    return ShaderKeywordRegistry::Create(name, kKeywordTypeFind);
}

struct ShaderKeywordSet
{
    uint64_t words[4] = {0, 0, 0, 0};

    void Enable(int32_t index) { words[index >> 6] |= uint64_t(1) << (index & 63); }
    void Disable(int32_t index) { words[index >> 6] &= ~(uint64_t(1) << (index & 63)); }
    bool IsEnabled(int32_t index) const { return (words[index >> 6] >> (index & 63)) & 1; }
    void Clear() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    // True when the two sets share a keyword.
    bool Intersects(const ShaderKeywordSet& other) const
    {
        return ((words[0] & other.words[0]) | (words[1] & other.words[1]) | (words[2] & other.words[2]) |
                   (words[3] & other.words[3])) != 0;
    }
    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
            words[3] == other.words[3];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }

    // Clears the set, then enables every keyword of the text (any spacing); names not yet
    // known are registered as user keywords.
    static void FromString(const core::string& text, ShaderKeywordSet& set);
    // The names of the set's keywords, sorted byte-wise; an index no keyword holds gives "".
    static void GetNames(const ShaderKeywordSet& set, std::vector<core::string>& names);
    // The keyword text of the set: its sorted names joined with single spaces.
    static void ToString(const ShaderKeywordSet& set, core::string& text);
};

// Joins the names in the given order with single spaces (empty names add no separator).
void JoinKeywordNames(const std::vector<core::string>& names, core::string& text);
// Joins a sorted copy of the names; the caller's vector is left as it was.
void JoinSortedKeywordNames(const std::vector<core::string>& names, core::string& text);
