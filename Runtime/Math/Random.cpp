#include "Runtime/Math/Random.h"

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/Hash/SpookyV2.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "Runtime/Utilities/SystemRandom.h"
#include "Runtime/Utilities/TimeTicks.h"

namespace RandomDetail
{
RuntimeStatic<GlobalRandomState> g_GlobalRandom(kMemUtility, "Utility", "GlobalRandomState", 4);
std::atomic<int64_t> s_SeedCounter{0};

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
