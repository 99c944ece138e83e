#pragma once
// Random seeds and seeded states: the process-wide random state the script random
// functions draw from, 128-bit seeds from the system (with a fallback that tells the
// caller it was used), and the four-lane state of the particle systems.

#include <stddef.h>
#include <stdint.h>

// Four 32-bit words, created and seeded at start-up and freed at shutdown (label Utility).
struct GlobalRandomState
{
    uint32_t x, y, z, w;

    // Seeds itself with GenerateRandomSeed128.
    GlobalRandomState();
};

// The process-wide state; null before start-up and after shutdown. Main thread only.
GlobalRandomState* GetGlobalRandom();

enum RandomSeedSource : int32_t
{
    // 16 bytes from the system's random device.
    kRandomSeedFromSystem = 0,
    // The device could not be read: a hash of the time, the monotonic clock, the engine
    // version, a process-wide counter, the process id and the device identifier. Unequal
    // between calls, but predictable: callers that need secrecy refuse it.
    kRandomSeedFromFallback = 1
};

// Fills out (16 bytes) and says which source filled it. Any thread.
[[nodiscard]] RandomSeedSource GenerateRandomSeed128(void* out);

// Four lanes of four words each, word-major (x[lane], y[lane], ...).
struct RandomState4
{
    uint32_t x[4], y[4], z[4], w[4];
};

// Lane i from s = seed + 367 i: x = s, then each next word = previous x 1812433253 + 1
// (all modulo 2^32).
void SeedRandomState4(RandomState4& out, uint32_t seed);

// ---- public for tests

namespace RandomDetail
{
// The system device reader GenerateRandomSeed128 uses; true when all bytes arrived.
typedef bool (*ReadRandomBytesFunc)(void* buffer, size_t size);
[[nodiscard]] RandomSeedSource GenerateRandomSeed128(void* out, ReadRandomBytesFunc read);
}
