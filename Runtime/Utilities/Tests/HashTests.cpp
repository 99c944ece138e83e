#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash/CityHash.h"
#include "Runtime/Utilities/Hash/SHA1.h"
#include "Runtime/Utilities/Hash/SpookyV2.h"
#include "Runtime/Utilities/Hash128.h"

namespace HashTestsDetail
{
struct SpookyVector
{
    size_t length;
    uint64_t seed1;
    uint64_t seed2;
    uint64_t hash1;
    uint64_t hash2;
};

struct CityVector
{
    size_t length;
    uint64_t hash;
};

struct CityTextVector
{
    const char* text;
    uint64_t hash;
};

// Reference values from independent implementations (see tools/fixtures/).
#include "Runtime/Utilities/Tests/fixtures/SpookyVectors.inc"
#include "Runtime/Utilities/Tests/fixtures/CityVectors.inc"

// The message the fixture generators hash: byte i = (i * 167 + 13) mod 256.
std::vector<uint8_t> Message(size_t length)
{
    std::vector<uint8_t> m(length);
    for (size_t i = 0; i < length; ++i)
        m[i] = static_cast<uint8_t>(i * 167 + 13);
    return m;
}

TEST(SpookyHash, MatchesReferenceImplementationOnBothPathsAndSeeds)
{
    for (const SpookyVector& v : kSpookyVectors)
    {
        std::vector<uint8_t> m = Message(v.length);
        uint64_t h1 = v.seed1;
        uint64_t h2 = v.seed2;
        SpookyHash::Hash128(m.data(), v.length, &h1, &h2);
        EXPECT_EQ(v.hash1, h1) << "length " << v.length << " seed1 " << v.seed1;
        EXPECT_EQ(v.hash2, h2) << "length " << v.length << " seed1 " << v.seed1;
    }
}

TEST(SpookyHash, Hash32MatchesPublishedTestTable)
{
    // The reference test: buf[i] = i + 128, Hash32 of the first n bytes with seed 0.
    uint8_t buf[512];
    for (int i = 0; i < 512; ++i)
        buf[i] = static_cast<uint8_t>(i + 128);
    static_assert(sizeof(kSpookyHash32Reference) / sizeof(kSpookyHash32Reference[0]) == 512);
    for (size_t n = 0; n < 512; ++n)
        EXPECT_EQ(kSpookyHash32Reference[n], SpookyHash::Hash32(buf, n, 0)) << "length " << n;
}

TEST(SpookyHash, ResultDoesNotDependOnAlignment)
{
    // Short path, exactly 192 (block path with an empty final block) and a long tail.
    for (size_t length : {13u, 100u, 192u, 500u})
    {
        std::vector<uint8_t> m = Message(length);
        uint64_t a1 = 7, a2 = 9;
        SpookyHash::Hash128(m.data(), length, &a1, &a2);
        for (size_t offset = 1; offset < 8; ++offset)
        {
            std::vector<uint8_t> shifted(length + offset);
            std::memcpy(shifted.data() + offset, m.data(), length);
            uint64_t b1 = 7, b2 = 9;
            SpookyHash::Hash128(shifted.data() + offset, length, &b1, &b2);
            EXPECT_EQ(a1, b1) << length << " at offset " << offset;
            EXPECT_EQ(a2, b2) << length << " at offset " << offset;
        }
    }
}

TEST(CityHash64, EmptyInputIsK2)
{
    EXPECT_EQ(0x9ae16a3b2f90404fULL, CityHash64("", 0));
    EXPECT_EQ(0x9ae16a3b2f90404fULL, CityHash64(nullptr, 0));
}

TEST(CityHash64, MatchesReferenceImplementationOnEveryPath)
{
    std::vector<uint8_t> m = Message(1000);
    for (const CityVector& v : kCityVectors)
        EXPECT_EQ(v.hash, CityHash64(reinterpret_cast<const char*>(m.data()), v.length)) << "length " << v.length;
    for (const CityTextVector& v : kCityTextVectors)
        EXPECT_EQ(v.hash, CityHash64(v.text, std::strlen(v.text))) << v.text;
}

TEST(CityHash64, ResultDoesNotDependOnAlignment)
{
    std::vector<uint8_t> m = Message(200);
    for (size_t length : {3u, 12u, 16u, 24u, 40u, 130u})
    {
        const uint64_t expected = CityHash64(reinterpret_cast<const char*>(m.data()), length);
        std::vector<char> shifted(length + 3);
        std::memcpy(shifted.data() + 3, m.data(), length);
        EXPECT_EQ(expected, CityHash64(shifted.data() + 3, length)) << length;
    }
}

TEST(Hash128, OneRangeIsSpookyWithZeroSeeds)
{
    std::vector<uint8_t> m = Message(300);
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(m.data(), m.size(), &h1, &h2);
    const Hash128 h = ComputeHash128(m.data(), m.size());
    EXPECT_EQ(h1, h.hashData.u64[0]);
    EXPECT_EQ(h2, h.hashData.u64[1]);
    EXPECT_TRUE(h.IsValid());
    EXPECT_FALSE(Hash128().IsValid());
}

TEST(Hash128, AppendingFieldByFieldChainsTheSeedsAndDiffersFromOneCall)
{
    const int32_t a = 0x01020304;
    const float b = 2.5f;

    Hash128 fields;
    fields.Append(a);
    fields.Append(b);

    // hash(A then B) = Hash128(B, seeds = Hash128(A, seeds 0, 0)).
    const Hash128 first = ComputeHash128(&a, sizeof(a));
    EXPECT_EQ(ComputeHash128(&b, sizeof(b), first), fields);

    uint8_t concatenated[8];
    std::memcpy(concatenated, &a, 4);
    std::memcpy(concatenated + 4, &b, 4);
    EXPECT_NE(ComputeHash128(concatenated, sizeof(concatenated)), fields);

    // Reproducible.
    Hash128 again;
    again.Append(a);
    again.Append(b);
    EXPECT_EQ(fields, again);
}

TEST(Hash128, ValuesAreFedAsTheirRawBytes)
{
    const bool flag = true;
    const uint64_t wide = 0x1122334455667788ULL;
    const Hash128 other(5, 6);

    Hash128 typed;
    typed.Append(flag);
    typed.Append(wide);
    typed.Append(other);

    Hash128 raw;
    const uint8_t one = 1;
    raw.Append(&one, 1);
    uint8_t wideBytes[8];
    for (int i = 0; i < 8; ++i)
        wideBytes[i] = static_cast<uint8_t>(wide >> (8 * i));
    raw.Append(wideBytes, 8);
    uint8_t hashBytes[16] = {5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    raw.Append(hashBytes, 16);

    EXPECT_EQ(raw, typed);
}

TEST(Hash128, BytesAreTheTwoWordsLittleEndian)
{
    const Hash128 h(0x0807060504030201ULL, 0x100f0e0d0c0b0a09ULL);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i + 1, h.hashData.bytes[i]);
}

TEST(Hash128, EqualityNeedsBothWordsAndOrderingIsFirstWordFirst)
{
    EXPECT_EQ(Hash128(1, 2), Hash128(1, 2));
    EXPECT_NE(Hash128(1, 2), Hash128(1, 3));
    EXPECT_NE(Hash128(1, 2), Hash128(0, 2));
    EXPECT_TRUE(Hash128(1, 9) < Hash128(2, 0));
    EXPECT_TRUE(Hash128(1, 1) < Hash128(1, 2));
    EXPECT_FALSE(Hash128(1, 2) < Hash128(1, 2));
    // Unsigned: the high bit sorts last.
    EXPECT_TRUE(Hash128(1, 0) < Hash128(0x8000000000000000ULL, 0));
}

TEST(Hash128, CombineAppendsBothValuesToTheSeed)
{
    const Hash128 a(1, 2), b(3, 4), seed(5, 6);
    Hash128 expected = seed;
    expected.Append(a);
    expected.Append(b);
    EXPECT_EQ(expected, CombineHash128(a, b, seed));
    EXPECT_NE(CombineHash128(a, b, seed), CombineHash128(b, a, seed));
    EXPECT_NE(CombineHash128(a, b), CombineHash128(a, b, seed));
}

TEST(Hash128, FloatQuantisation)
{
    struct Case
    {
        float value;
        int32_t expected;
    };
    const Case cases[] = {
        {1.0004f, 1000},
        {1.0001f, 1000},
        {1.0006f, 1001},
        {0.0f, 0},
        {-0.0f, 0},
        {0.0004f, 0},
        {2.5f, 2500},
        {-1.0f, -999}, // -1000 + 0.5 rounds toward zero
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e30f, std::numeric_limits<int32_t>::max()},
        {-1e30f, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, QuantiseFloatForHash(c.value)) << c.value;
}

TEST(Hash128, NearlyEqualVectorsHashEqually)
{
    const float a[3] = {1.0004f, 2.0f, -3.0f};
    const float b[3] = {1.0001f, 2.0f, -3.0f};
    const float c[3] = {1.0006f, 2.0f, -3.0f};
    EXPECT_EQ(HashQuantisedFloats(a, 3), HashQuantisedFloats(b, 3));
    EXPECT_NE(HashQuantisedFloats(a, 3), HashQuantisedFloats(c, 3));

    // Three floats hash as 12 bytes of int32 values, seeds 0.
    const int32_t q[3] = {1000, 2000, -2999};
    EXPECT_EQ(ComputeHash128(q, sizeof(q)), HashQuantisedFloats(a, 3));

    // A 4x4 matrix: 64 bytes in one call.
    float m[16];
    int32_t mq[16];
    for (int i = 0; i < 16; ++i)
    {
        m[i] = static_cast<float>(i) * 0.25f;
        mq[i] = QuantiseFloatForHash(m[i]);
    }
    EXPECT_EQ(ComputeHash128(mq, sizeof(mq)), HashQuantisedFloats(m, 16));
}

TEST(SHA1, HexDigestMatchesSha1sum)
{
    // Digests written by sha1sum; the pattern rows hash byte i = (i * 167 + 13) mod 256
    // and sit around the 55/56/64-byte padding boundaries.
    struct Case
    {
        const char* text;
        size_t patternLength;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", 0, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"The quick brown fox jumps over the lazy dog", 0, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {nullptr, 55, "f223d32a2821747cda0c953869fd4e80cca94476"},
        {nullptr, 56, "a4e4673ac7e9635f02f2290c408782276f2b74f3"},
        {nullptr, 63, "a2659af75500214170228bc208373a7fa71187db"},
        {nullptr, 64, "03876d2bfc87786e413d3db303deb59e5eb0e44a"},
        {nullptr, 65, "cc2db95e81ddadc0da1832c505d12f06b2a81582"},
        {nullptr, 1000, "f8e264c802c3142d9ab4071f469b2b16ac655aaf"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        if (c.text != nullptr)
            bytes.assign(c.text, c.text + std::strlen(c.text));
        else
            bytes = Message(c.patternLength);
        const core::string hex = ComputeSHA1Hex(bytes.data(), bytes.size());
        EXPECT_EQ(40u, hex.size());
        EXPECT_STREQ(c.digest, hex.c_str()) << (c.text != nullptr ? c.text : "pattern");
        EXPECT_EQ(kMemString, hex.get_memory_label());
    }
}
}
