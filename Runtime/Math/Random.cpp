#include "Runtime/Math/Random.h"

#include <math.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/Hash/SpookyV2.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "Runtime/Utilities/SystemRandom.h"
#include "Runtime/Utilities/TimeTicks.h"

namespace RandomDetail
{
RuntimeStatic<GlobalRandomState> g_GlobalRandom(kMemUtility, "Utility", "GlobalRandomState", 4);
std::atomic<int64_t> s_SeedCounter{0};
// Guards the steps of g_GlobalRandom: any thread may draw.
SpinLock s_GlobalRandomLock;

uint64_t HashFolded(const void* data, size_t length)
{
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(data, length, &h1, &h2);
    return h1 ^ h2;
}

uint64_t MonotonicClock()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

RandomSeedSource GenerateRandomSeed128(void* out, ReadRandomBytesFunc read)
{
    uint8_t bytes[16];
    if (read(bytes, sizeof(bytes)))
    {
        memcpy(out, bytes, sizeof(bytes));
        return kRandomSeedFromSystem;
    }
    const std::string identifier = GetDeviceUniqueIdentifier();
    const uint64_t record[6] = {
        uint64_t(GetCurrentTimeTicks()),
        MonotonicClock(),
        HashFolded(kKelvoVersionString, strlen(kKelvoVersionString)),
        uint64_t(int64_t(s_SeedCounter.fetch_add(1, std::memory_order_seq_cst) + 1)),
        uint64_t(int64_t(getpid())),
        HashFolded(identifier.data(), identifier.size()),
    };
    uint64_t hash[2] = {0, 0};
    SpookyHash::Hash128(record, sizeof(record), &hash[0], &hash[1]);
    memcpy(out, hash, sizeof(hash));
    return kRandomSeedFromFallback;
}
}

GlobalRandomState::GlobalRandomState()
{
    // The script random functions need some seed either way; a fallback seed is fine here.
    (void)GenerateRandomSeed128(this);
}

GlobalRandomState* GetGlobalRandom()
{
    return RandomDetail::g_GlobalRandom.Get();
}

uint32_t RandomStep(GlobalRandomState& state)
{
    const uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}

float RandomUnitFloatFromDraw(uint32_t draw)
{
    uint32_t bits = 0x34000001u; // the float nearest 1/8388607
    float scale;
    memcpy(&scale, &bits, sizeof(scale));
    return static_cast<float>(draw & 0x7FFFFFu) * scale;
}

uint32_t GlobalRandomDraw()
{
    GlobalRandomState* state = GetGlobalRandom();
    if (state == nullptr)
        return 0;
    SpinLock::AutoLock lock(RandomDetail::s_GlobalRandomLock);
    return RandomStep(*state);
}

float GlobalRandomValue()
{
    return RandomUnitFloatFromDraw(GlobalRandomDraw());
}

float RandomRangeFromUnit(float f, float min, float max)
{
    return f * min + (1.0f - f) * max;
}

float GlobalRandomRange(float min, float max)
{
    return RandomRangeFromUnit(GlobalRandomValue(), min, max);
}

int32_t GlobalRandomRangeInt(int32_t min, int32_t max)
{
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) + GlobalRandomDraw() % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    if (max < min)
        return static_cast<int32_t>(static_cast<uint32_t>(min) - GlobalRandomDraw() % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
    return min;
}

void GlobalRandomInsideUnitCircle(float& x, float& y)
{
    uint32_t bits = 0x40c90fdbu; // 2 pi
    float twoPi;
    memcpy(&twoPi, &bits, sizeof(twoPi));
    const float angle = RandomRangeFromUnit(GlobalRandomValue(), 0.0f, twoPi);
    const float radius = sqrtf(RandomRangeFromUnit(GlobalRandomValue(), 0.0f, 1.0f));
    x = cosf(angle) * radius;
    y = sinf(angle) * radius;
}

RandomSeedSource GenerateRandomSeed128(void* out)
{
    return RandomDetail::GenerateRandomSeed128(out, &ReadSystemRandomBytes);
}

void SeedRandomState4(RandomState4& out, uint32_t seed)
{
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        const uint32_t s = seed + 367u * lane;
        out.x[lane] = s;
        out.y[lane] = s * 1812433253u + 1u;
        out.z[lane] = out.y[lane] * 1812433253u + 1u;
        out.w[lane] = out.z[lane] * 1812433253u + 1u;
    }
}
