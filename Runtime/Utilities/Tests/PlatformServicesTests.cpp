// Small platform services: random bytes from the system, wall-clock ticks (checked
// against a calendar computation), the UTF-16 text holder (checked against iconv) and
// the weak-pointer record's reference counting.

#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <iconv.h>
#include <string>
#include <sys/time.h>
#include <vector>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/SystemRandom.h"
#include "Runtime/Utilities/TimeTicks.h"
#include "Runtime/Utilities/UTF16String.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace PlatformServicesTestsDetail
{
// Ticks from 0001-01-01 to the given day, from the C++ calendar (proleptic Gregorian).
int64_t ReferenceTicks(std::chrono::sys_days day)
{
    using namespace std::chrono;
    const sys_days origin = year{1} / January / 1;
    return static_cast<int64_t>((day - origin).count()) * 86400LL * 10000000LL;
}

// The UTF-16LE units of a UTF-8 text according to glibc's iconv.
std::vector<uint16_t> IconvUTF16(const std::string& utf8)
{
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<uint16_t> units;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return units;
    std::vector<char> out(utf8.size() * 2 + 8);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    size_t bytes = out.size() - outLeft;
    for (size_t i = 0; i + 1 < bytes; i += 2)
        units.push_back(static_cast<uint16_t>(static_cast<uint8_t>(out[i]) | (static_cast<uint8_t>(out[i + 1]) << 8)));
    return units;
}

std::vector<uint16_t> Units(const UTF16String& s)
{
    return std::vector<uint16_t>(s.GetText(), s.GetText() + s.GetLength());
}

int g_SharedDataDestroyed = 0;

class CountingSharedData : public WeakPtrSharedData
{
public:
    explicit CountingSharedData(MemLabelId label) : WeakPtrSharedData(label) {}
    ~CountingSharedData() override { ++g_SharedDataDestroyed; }
};
}

TEST(SystemRandom, FillsTheWholeBuffer)
{
    std::vector<uint8_t> a(4096, 0);
    std::vector<uint8_t> b(4096, 0);
    ASSERT_TRUE(ReadSystemRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(ReadSystemRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    // 4096 random bytes without a single byte above 0x7f would be a broken source.
    size_t high = 0;
    for (uint8_t byte : a)
        high += byte >= 0x80 ? 1 : 0;
    EXPECT_GT(high, 1500u);
    EXPECT_LT(high, 2600u);
    EXPECT_TRUE(ReadSystemRandomBytes(nullptr, 0));
}

TEST(TimeTicks, UnixTimesMatchTheCalendar)
{
    using namespace std::chrono;
    using PlatformServicesTestsDetail::ReferenceTicks;
    EXPECT_EQ(UnixTimeToTicks(0), 621355968000000000LL);
    EXPECT_EQ(UnixTimeToTicks(0), ReferenceTicks(year{1970} / January / 1));
    const sys_days days[] = {year{2000} / February / 29, year{2038} / January / 19, year{1969} / December / 31, year{2100} / March / 1};
    for (sys_days day : days)
    {
        int64_t seconds = duration_cast<std::chrono::seconds>(day.time_since_epoch()).count();
        EXPECT_EQ(UnixTimeToTicks(seconds), ReferenceTicks(day)) << seconds;
    }
    EXPECT_EQ(UnixTimeToTicks(1, 250000), 621355968000000000LL + 12500000LL);
    EXPECT_EQ(UnixTimeToTicks(INT64_MAX / 1000), INT64_MAX) << "saturates";
    EXPECT_EQ(UnixTimeToTicks(INT64_MIN / 1000), INT64_MIN);
}

TEST(TimeTicks, CurrentTimeLiesBetweenTwoClockReadings)
{
    using namespace std::chrono;
    auto toTicks = [](system_clock::time_point t) {
        int64_t us = duration_cast<microseconds>(t.time_since_epoch()).count();
        return 621355968000000000LL + us * 10;
    };
    int64_t before = toTicks(system_clock::now());
    int64_t now = GetCurrentTimeTicks();
    int64_t after = toTicks(system_clock::now());
    EXPECT_LE(before - 10, now);
    EXPECT_GE(after + 10, now);
    EXPECT_EQ(now % 10, 0) << "microsecond resolution";
}

TEST(UTF16String, ConvertsLikeIconv)
{
    using PlatformServicesTestsDetail::IconvUTF16;
    using PlatformServicesTestsDetail::Units;
    for (const char* text : {"plain ascii", "h\xc3\xa9llo", "\xe6\x97\xa5\xe6\x9c\xac", "emoji \xf0\x9f\x98\x80!"})
    {
        SCOPED_TRACE(text);
        UTF16String s(text, kMemUTF16String);
        std::vector<uint16_t> expected = IconvUTF16(text);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Units(s), expected);
        EXPECT_TRUE(s.OwnsStorage());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.GetText()) % 16, 0u);
        EXPECT_EQ(s.GetMemoryLabel(), kMemUTF16String);
    }
}

TEST(UTF16String, CopiesAssignmentsAndBorrowing)
{
    using PlatformServicesTestsDetail::Units;
    UTF16String empty("");
    EXPECT_EQ(empty.GetText(), nullptr) << "empty text takes no storage";
    EXPECT_EQ(empty.GetLength(), 0);

    UTF16String original("abc");
    UTF16String copy(original, kMemString);
    EXPECT_EQ(Units(copy), Units(original));
    EXPECT_NE(copy.GetText(), original.GetText());
    EXPECT_EQ(copy.GetMemoryLabel(), kMemString);

    copy = copy;
    EXPECT_EQ(Units(copy), (std::vector<uint16_t>{'a', 'b', 'c'}));
    copy.Assign("xy");
    EXPECT_EQ(Units(copy), (std::vector<uint16_t>{'x', 'y'}));

    const uint16_t scriptChars[] = {'s', 'c', 'r'};
    UTF16String borrowed;
    borrowed.AssignBorrowed(scriptChars, 3);
    EXPECT_FALSE(borrowed.OwnsStorage());
    EXPECT_EQ(borrowed.GetText(), scriptChars);
    UTF16String owned(borrowed);
    EXPECT_TRUE(owned.OwnsStorage()) << "a copy of borrowed text owns its own";
    EXPECT_EQ(Units(owned), (std::vector<uint16_t>{'s', 'c', 'r'}));

    UTF16String malformed("\xff\xfe bad");
    EXPECT_EQ(malformed.GetLength(), 0);
    EXPECT_EQ(malformed.GetText(), nullptr);
}

TEST(WeakPtrSharedData, TheLastReleaseFreesTheRecord)
{
    using PlatformServicesTestsDetail::CountingSharedData;
    PlatformServicesTestsDetail::g_SharedDataDestroyed = 0;
    CountingSharedData* data = KELVO_NEW(CountingSharedData, kMemAudio)(kMemAudio);
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_EQ(data->GetMemoryLabel(), kMemAudio);
    data->Retain();
    EXPECT_EQ(data->GetRefCount(), 2);
    data->Release();
    EXPECT_EQ(PlatformServicesTestsDetail::g_SharedDataDestroyed, 0);
    data->Release();
    EXPECT_EQ(PlatformServicesTestsDetail::g_SharedDataDestroyed, 1);
}
