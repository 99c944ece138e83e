#pragma once
// Random mutations of byte strings for the fuzz tests of the readers: bit flips,
// interesting bytes and 32-bit values (either byte order), truncation, insertion,
// deletion and copied chunks. Seeded, so every run mutates the same way.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

namespace FuzzTestSupport
{
class Mutator
{
public:
    explicit Mutator(uint32_t seed) : m_Random(seed) {}

    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(m_Random() % n); }

    void Mutate(std::vector<uint8_t>& bytes)
    {
        const uint32_t rounds = 1 + Below(6);
        for (uint32_t r = 0; r < rounds; ++r)
            MutateOnce(bytes);
    }

private:
    int32_t InterestingInt()
    {
        static const int32_t values[] = {0, 1, 2, -1, -2, 3, 4, 49, 50, 51, 4999, 5000, 5001, 0x7FFFFFFF,
            static_cast<int32_t>(0x80000000u), static_cast<int32_t>(0x80000000u | 222), static_cast<int32_t>(0x80000000u | 1152),
            static_cast<int32_t>(0x80000000u | 1153), 0xFFFF, 0x10000, 24, 0x01000000};
        if (Below(4) == 0)
            return static_cast<int32_t>(m_Random());
        return values[Below(sizeof(values) / sizeof(values[0]))];
    }

    void MutateOnce(std::vector<uint8_t>& bytes)
    {
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        switch (Below(8))
        {
            case 0: // flip a bit
                if (size > 0)
                    bytes[Below(size)] ^= static_cast<uint8_t>(1u << Below(8));
                break;
            case 1: // an interesting byte
            {
                static const uint8_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 'a', 0x40};
                if (size > 0)
                    bytes[Below(size)] = Below(3) == 0 ? static_cast<uint8_t>(m_Random()) : values[Below(sizeof(values))];
                break;
            }
            case 2:
            case 3: // an interesting 32-bit value, either byte order
                if (size >= 4)
                {
                    int32_t value = InterestingInt();
                    if (Below(2) == 0)
                        value = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
                    std::memcpy(bytes.data() + Below(size - 3), &value, 4);
                }
                break;
            case 4: // truncate
                bytes.resize(Below(size + 1));
                break;
            case 5: // insert bytes
            {
                const uint32_t at = Below(size + 1);
                const uint32_t count = 1 + Below(32);
                std::vector<uint8_t> inserted(count);
                for (uint8_t& b : inserted)
                    b = Below(2) == 0 ? 0 : static_cast<uint8_t>(m_Random());
                bytes.insert(bytes.begin() + at, inserted.begin(), inserted.end());
                break;
            }
            case 6: // delete a range
                if (size > 0)
                {
                    const uint32_t at = Below(size);
                    const uint32_t count = 1 + Below(size - at);
                    bytes.erase(bytes.begin() + at, bytes.begin() + at + (count < 64 ? count : 64));
                }
                break;
            default: // copy a chunk over another place
                if (size > 8)
                {
                    const uint32_t from = Below(size);
                    const uint32_t to = Below(size);
                    uint32_t count = 1 + Below(48);
                    if (from + count > size)
                        count = size - from;
                    if (to + count > size)
                        count = size - to;
                    std::memmove(bytes.data() + to, bytes.data() + from, count);
                }
                break;
        }
    }

    std::mt19937 m_Random;
};

// Damaged input is expected to log; the fuzz loops keep the console quiet and count the
// messages.
class QuietLog
{
public:
    QuietLog() : m_Previous(GetConsoleHook())
    {
        SetConsoleHook(&QuietLog::Silence);
        RegisterLogCallbackWithUserData(&QuietLog::OnLog, this);
    }
    ~QuietLog()
    {
        UnregisterLogCallbackWithUserData(&QuietLog::OnLog, this);
        SetConsoleHook(m_Previous);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
    size_t messages = 0;

private:
    static void OnLog(const void* self, const LogEntry&, LogType, bool) { ++static_cast<QuietLog*>(const_cast<void*>(self))->messages; }
    static bool Silence(int, const char*, va_list) { return false; }
    ConsoleHookFunc m_Previous;
};
}
