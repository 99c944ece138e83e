#pragma once
// KelvoEngine.Hash128: a 128-bit content hash (asset and cache versions) as four 32-bit words
// in memory order, the 16 bytes the engine reads through the value's address. Ordering is
// unsigned and lexicographic with word0 most significant; the text form (32 lower-case hex
// digits, bytes in memory order) is made and parsed by the engine.

#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
struct Hash128
{
    KELVO_STRUCT(Hash128)

    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;

    constexpr Hash128() = default;
    constexpr Hash128(uint32_t u0, uint32_t u1, uint32_t u2, uint32_t u3) : word0(u0), word1(u1), word2(u2), word3(u3) {}

    // Pairs of hex digits fill the bytes from the first (other characters count as 0); at
    // most 32 characters are read, a missing or odd last digit leaves zeros.
    static Hash128 Parse(const managed::Ref<System::String>& hashString);
    managed::Ref<System::String> ToString() const { return Internal_Hash128ToString(*this); }

    // -1, 0 or 1; the object form is 1 for null and for anything but a boxed hash.
    int32_t CompareTo(const Hash128& rhs) const { return *this < rhs ? -1 : (*this > rhs ? 1 : 0); }
    int32_t CompareTo(const managed::Ref<System::Object>& obj) const;
    bool Equals(const Hash128& other) const { return *this == other; }
    bool Equals(const managed::Ref<System::Object>& other) const;
    int32_t GetHashCode() const { return static_cast<int32_t>(word0 ^ word1 ^ word2 ^ word3); }

    friend bool operator==(const Hash128& a, const Hash128& b)
    {
        return a.word0 == b.word0 && a.word1 == b.word1 && a.word2 == b.word2 && a.word3 == b.word3;
    }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        if (a.word0 != b.word0)
            return a.word0 < b.word0;
        if (a.word1 != b.word1)
            return a.word1 < b.word1;
        if (a.word2 != b.word2)
            return a.word2 < b.word2;
        return a.word3 < b.word3;
    }
    friend bool operator>(const Hash128& a, const Hash128& b) { return b < a; }

private:
    static managed::Ref<System::String> Internal_Hash128ToString(const Hash128& hash);
};

static_assert(sizeof(Hash128) == 16 && offsetof(Hash128, word1) == 4 && offsetof(Hash128, word3) == 12, "Hash128 is four packed words");
}
