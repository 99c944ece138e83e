#include "Platform/ClassLibrary/Random.h"

#include <atomic>
#include <random>
#include "Platform/ScriptRuntime/Exception.h"

namespace System
{
namespace RandomFile
{
constexpr int32_t kBig = 2147483647;
constexpr int32_t kSeed = 161803398;

int32_t NextProcessSeed()
{
    static std::atomic<uint64_t> state{[] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) | device();
    }()};
    // splitmix64 over a shared counter: distinct seeds for every seedless generator.
    uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int32_t>(z & 0x7FFFFFFF);
}
}

Random::Random()
{
    Seed(RandomFile::NextProcessSeed());
}

Random::Random(int32_t seed)
{
    Seed(seed);
}

void Random::Seed(int32_t seed)
{
    int32_t subtraction = seed == INT32_MIN ? INT32_MAX : (seed < 0 ? -seed : seed);
    int32_t mj = RandomFile::kSeed - subtraction;
    m_SeedArray[55] = mj;
    int32_t mk = 1;
    for (int32_t i = 1; i < 55; i++)
    {
        int32_t ii = (21 * i) % 55;
        m_SeedArray[ii] = mk;
        mk = mj - mk;
        if (mk < 0)
            mk += RandomFile::kBig;
        mj = m_SeedArray[ii];
    }
    for (int32_t k = 1; k < 5; k++)
    {
        for (int32_t i = 1; i < 56; i++)
        {
            m_SeedArray[i] -= m_SeedArray[1 + (i + 30) % 55];
            if (m_SeedArray[i] < 0)
                m_SeedArray[i] += RandomFile::kBig;
        }
    }
    m_Next = 0;
    m_NextP = 21;
}

int32_t Random::InternalSample()
{
    int32_t next = m_Next;
    int32_t nextP = m_NextP;
    if (++next >= 56)
        next = 1;
    if (++nextP >= 56)
        nextP = 1;
    int32_t result = m_SeedArray[next] - m_SeedArray[nextP];
    if (result == RandomFile::kBig)
        result--;
    if (result < 0)
        result += RandomFile::kBig;
    m_SeedArray[next] = result;
    m_Next = next;
    m_NextP = nextP;
    return result;
}

double Random::Sample()
{
    return InternalSample() * (1.0 / RandomFile::kBig);
}

double Random::GetSampleForLargeRange()
{
    int32_t result = InternalSample();
    bool negative = InternalSample() % 2 == 0;
    if (negative)
        result = -result;
    double d = result;
    d += (INT32_MAX - 1);
    d /= 2.0 * static_cast<uint32_t>(INT32_MAX) - 1;
    return d;
}

int32_t Random::Next()
{
    return InternalSample();
}

int32_t Random::Next(int32_t maxValue)
{
    if (maxValue < 0)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("maxValue"), managed::Str("'maxValue' must be greater than zero."));
    return static_cast<int32_t>(Sample() * maxValue);
}

int32_t Random::Next(int32_t minValue, int32_t maxValue)
{
    if (minValue > maxValue)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("minValue"), managed::Str("'minValue' cannot be greater than maxValue."));
    int64_t range = static_cast<int64_t>(maxValue) - minValue;
    if (range <= INT32_MAX)
        return static_cast<int32_t>(Sample() * static_cast<double>(range)) + minValue;
    return static_cast<int32_t>(static_cast<int64_t>(GetSampleForLargeRange() * static_cast<double>(range)) + minValue);
}

double Random::NextDouble()
{
    return Sample();
}

void Random::NextBytes(const managed::Ref<managed::Array<uint8_t>>& buffer)
{
    if (buffer.IsNull())
        managed::Raise<ArgumentNullException>("buffer");
    uint8_t* data = buffer.Get()->Data();
    for (int32_t i = 0; i < buffer->Length(); ++i)
        data[i] = static_cast<uint8_t>(InternalSample() % 256);
}
}

KELVO_REFLECT_IN(System::Random, managed::kCorlibName)
{
    KELVO_FIELD(m_Next).Private();
    KELVO_FIELD(m_NextP).Private();
}
