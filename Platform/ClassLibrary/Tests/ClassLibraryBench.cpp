// The class library's hot paths against their std:: baselines, in one run:
//   List<int> add and index                 vs std::vector<int> (together from empty, then
//                                              each alone on storage kept across rounds)
//   Dictionary<int, Ref> insert and lookup  vs std::unordered_map<int, Ref>
//   text of 1,000,000 numbers               vs std::to_chars (into one std::string, and into a
//                                              std::string per number)

#include <benchmark/benchmark.h>
#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>
#include "Platform/ClassLibrary/ClassLibrary.h"
#include "Platform/ClassLibrary/NumberFormatting.h"

namespace ClassLibraryBench
{
using managed::New;
using managed::Ref;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

constexpr int32_t kListCount = 1000000;
constexpr int32_t kMapCount = 100000;
constexpr int32_t kNumbers = 1000000;

// Numbers of all lengths (the product wraps, in unsigned arithmetic).
int32_t NumberOf(int32_t i)
{
    return static_cast<int32_t>(static_cast<uint32_t>(i) * 7919u);
}

// Keys spread over the int range, the same for both maps.
int32_t KeyOf(int32_t i)
{
    return static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
}

void ListAddIndex(benchmark::State& state)
{
    for (auto _ : state)
    {
        Ref<List<int32_t>> list = New<List<int32_t>>();
        for (int32_t i = 0; i < kListCount; ++i)
            list->Add(i);
        int64_t sum = 0;
        List<int32_t>& items = *list;
        for (int32_t i = 0; i < kListCount; ++i)
            sum += items[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kListCount);
}
BENCHMARK(ListAddIndex)->Unit(benchmark::kMillisecond);

void VectorAddIndex(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int32_t> list;
        for (int32_t i = 0; i < kListCount; ++i)
            list.push_back(i);
        int64_t sum = 0;
        for (int32_t i = 0; i < kListCount; ++i)
            sum += list.at(static_cast<size_t>(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kListCount);
}
BENCHMARK(VectorAddIndex)->Unit(benchmark::kMillisecond);

// Add alone. A container grown from empty each round mostly measures the system's page
// faults for fresh memory (a 4 MB array is new mapped memory every time), which differ
// from run to run more than the add itself; so both keep their storage across rounds:
// filled once before timing, then emptied (capacity kept) and filled again each round.
void ListAdd(benchmark::State& state)
{
    Ref<List<int32_t>> list = New<List<int32_t>>();
    for (int32_t i = 0; i < kListCount; ++i)
        list->Add(i);
    for (auto _ : state)
    {
        list->Clear();
        for (int32_t i = 0; i < kListCount; ++i)
            list->Add(i);
        benchmark::DoNotOptimize(list.Get());
    }
    state.SetItemsProcessed(state.iterations() * kListCount);
}
BENCHMARK(ListAdd)->Unit(benchmark::kMillisecond);

void VectorAdd(benchmark::State& state)
{
    std::vector<int32_t> list;
    for (int32_t i = 0; i < kListCount; ++i)
        list.push_back(i);
    for (auto _ : state)
    {
        list.clear();
        for (int32_t i = 0; i < kListCount; ++i)
            list.push_back(i);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kListCount);
}
BENCHMARK(VectorAdd)->Unit(benchmark::kMillisecond);

// Index alone, over a list and a vector filled once; both reads are bounds-checked.
void ListIndex(benchmark::State& state)
{
    Ref<List<int32_t>> list = New<List<int32_t>>();
    for (int32_t i = 0; i < kListCount; ++i)
        list->Add(i);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t i = 0; i < kListCount; ++i)
            sum += (*list)[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kListCount);
}
BENCHMARK(ListIndex)->Unit(benchmark::kMillisecond);

void VectorIndex(benchmark::State& state)
{
    std::vector<int32_t> list;
    for (int32_t i = 0; i < kListCount; ++i)
        list.push_back(i);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t i = 0; i < kListCount; ++i)
            sum += list.at(static_cast<size_t>(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kListCount);
}
BENCHMARK(VectorIndex)->Unit(benchmark::kMillisecond);

void DictionaryInsertLookup(benchmark::State& state)
{
    Ref<System::Object> value = New<System::Object>();
    for (auto _ : state)
    {
        Ref<Dictionary<int32_t, Ref<System::Object>>> map = New<Dictionary<int32_t, Ref<System::Object>>>();
        for (int32_t i = 0; i < kMapCount; ++i)
            map->Add(KeyOf(i), value);
        int32_t found = 0;
        Ref<System::Object> out;
        Dictionary<int32_t, Ref<System::Object>>& table = *map;
        for (int32_t i = 0; i < kMapCount; ++i)
            found += table.TryGetValue(KeyOf(i), out) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kMapCount);
}
BENCHMARK(DictionaryInsertLookup)->Unit(benchmark::kMillisecond);

void UnorderedMapInsertLookup(benchmark::State& state)
{
    Ref<System::Object> value = New<System::Object>();
    for (auto _ : state)
    {
        std::unordered_map<int32_t, Ref<System::Object>> map;
        for (int32_t i = 0; i < kMapCount; ++i)
            map.emplace(KeyOf(i), value);
        int32_t found = 0;
        Ref<System::Object> out;
        for (int32_t i = 0; i < kMapCount; ++i)
        {
            auto it = map.find(KeyOf(i));
            if (it != map.end())
            {
                out = it->second;
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kMapCount);
}
BENCHMARK(UnorderedMapInsertLookup)->Unit(benchmark::kMillisecond);

// Int32::ToString makes a managed string per number.
void Int32ToString(benchmark::State& state)
{
    for (auto _ : state)
    {
        int64_t length = 0;
        for (int32_t i = 0; i < kNumbers; ++i)
            length += System::Int32::ToString(NumberOf(i))->get_Length();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(Int32ToString)->Unit(benchmark::kMillisecond);

// StringBuilder.Append(int) writes into one growing buffer.
void StringBuilderAppendInt32(benchmark::State& state)
{
    Ref<System::Text::StringBuilder> builder = New<System::Text::StringBuilder>();
    for (auto _ : state)
    {
        builder->Clear();
        for (int32_t i = 0; i < kNumbers; ++i)
            builder->Append(NumberOf(i));
        benchmark::DoNotOptimize(builder->get_Length());
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(StringBuilderAppendInt32)->Unit(benchmark::kMillisecond);

void ToCharsInt32(benchmark::State& state)
{
    std::string out;
    for (auto _ : state)
    {
        out.clear();
        char buffer[16];
        for (int32_t i = 0; i < kNumbers; ++i)
        {
            std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), NumberOf(i));
            out.append(buffer, result.ptr);
        }
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(ToCharsInt32)->Unit(benchmark::kMillisecond);

// The baseline of Int32ToString: a string of its own per number (short, so std::string keeps
// it inline; a managed string is always a heap object).
void ToCharsInt32String(benchmark::State& state)
{
    for (auto _ : state)
    {
        int64_t length = 0;
        char buffer[16];
        for (int32_t i = 0; i < kNumbers; ++i)
        {
            std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), NumberOf(i));
            std::string text(buffer, result.ptr);
            benchmark::DoNotOptimize(text.data());
            length += static_cast<int64_t>(text.size());
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(ToCharsInt32String)->Unit(benchmark::kMillisecond);

void DoubleToString(benchmark::State& state)
{
    for (auto _ : state)
    {
        int64_t length = 0;
        for (int32_t i = 0; i < kNumbers; ++i)
            length += System::Double::ToString(i * 0.37)->get_Length();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(DoubleToString)->Unit(benchmark::kMillisecond);

void ToCharsDouble(benchmark::State& state)
{
    std::string out;
    for (auto _ : state)
    {
        out.clear();
        char buffer[32];
        for (int32_t i = 0; i < kNumbers; ++i)
        {
            std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), i * 0.37);
            out.append(buffer, result.ptr);
        }
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(ToCharsDouble)->Unit(benchmark::kMillisecond);

// Composite formatting of a number with an item format.
void FormatF2(benchmark::State& state)
{
    using namespace managed::literals;
    for (auto _ : state)
    {
        int64_t length = 0;
        for (int32_t i = 0; i < kNumbers / 10; ++i)
            length += System::String::Format(u"{0:F2}"_s, i * 0.37)->get_Length();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * (kNumbers / 10));
}
BENCHMARK(FormatF2)->Unit(benchmark::kMillisecond);
}

namespace ClassLibraryBench
{
// The formatting itself, without the managed object traffic (the text of each number appended
// to one UTF-16 buffer, as StringBuilder does inside).
void FormatCoreInt32(benchmark::State& state)
{
    std::u16string out;
    for (auto _ : state)
    {
        out.clear();
        char16_t buffer[24];
        for (int32_t i = 0; i < kNumbers; ++i)
            out.append(buffer, static_cast<size_t>(managed::text::Int32ToChars(NumberOf(i), buffer)));
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(FormatCoreInt32)->Unit(benchmark::kMillisecond);

void FormatCoreDouble(benchmark::State& state)
{
    std::u16string out;
    for (auto _ : state)
    {
        out.clear();
        char16_t buffer[40];
        for (int32_t i = 0; i < kNumbers; ++i)
            out.append(buffer, static_cast<size_t>(managed::text::DoubleToChars(i * 0.37, buffer)));
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(FormatCoreDouble)->Unit(benchmark::kMillisecond);
}
