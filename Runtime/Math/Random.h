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

// The process-wide state; null before start-up and after shutdown. Reading or writing its
// words directly is for the main thread only; draws go through the functions below.
GlobalRandomState* GetGlobalRandom();

// One xorshift-128 step: t = x ^ (x << 11); x, y, z = y, z, w; w = w ^ (w >> 19) ^ t ^ (t >> 8).
// Returns the new w (the raw draw).
uint32_t RandomStep(GlobalRandomState& state);
// The raw draw's low 23 bits times the float nearest 1/8388607: [0, 1], both ends reachable.
float RandomUnitFloatFromDraw(uint32_t draw);

// f x min + (1 - f) x max: the ranged float of a unit draw f (f = 1 gives min, 0 gives max).
float RandomRangeFromUnit(float f, float min, float max);

// ---- draws from the process-wide state
// Any thread: one lock serialises the steps, so concurrent callers never tear the state and
// each caller's own sequence is the generator's. Before start-up and after shutdown (no
// state) every draw is 0.

uint32_t GlobalRandomDraw();
// RandomUnitFloatFromDraw of one draw.
float GlobalRandomValue();
// RandomRangeFromUnit of one unit draw.
float GlobalRandomRange(float min, float max);
// min < max: min + (draw mod (max - min)); max < min: min - (draw mod (min - max)), both
// unsigned; min == max: min without a draw.
int32_t GlobalRandomRangeInt(int32_t min, int32_t max);
// A point in the unit disc: angle from the first unit draw, radius from the second.
void GlobalRandomInsideUnitCircle(float& x, float& y);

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
