#include "Runtime/Streaming/TextureStreamingJob.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/Memory/MemoryManager.h"

namespace TextureStreamingJobDetail
{
constexpr float kLargestDistance = FLT_MAX;
constexpr float kInsideDistance = 1e-6f;
constexpr float kMaxSortDistance = 16777215.0f;
constexpr int32_t kCoarsestSizedLevel = kStreamingSizeLevels - 1;

uint8_t StartLevel(uint8_t maxLevel, uint8_t minLevel)
{
    return std::max(maxLevel, minLevel);
}

int64_t Size(const StreamingTextureRecord& record, int32_t level)
{
    return int64_t(record.SizeAt(level));
}

bool HasOutstandingRequest(const StreamingTextureRecord& record)
{
    return record.RequestedLevel() != record.LoadedLevel();
}
}

// ---- results

TextureStreamingResults::TextureStreamingResults(MemLabelId label)
    : ThreadSharedObject<TextureStreamingResults>(label), combined(label), sorted(label), requestOrder(label),
      m_Slices(label)
{
}

TextureStreamingResults::~TextureStreamingResults()
{
    for (dynamic_array<StreamingSliceResult>* slice : m_Slices)
        KELVO_DELETE(slice, m_Label);
}

void TextureStreamingResults::ResizeSlice(dynamic_array<StreamingSliceResult>& slice, size_t count) const
{
    const StreamingSliceResult fresh{TextureStreamingJobDetail::kLargestDistance,
        TextureStreamingJobDetail::StartLevel(maxLevel, minLevel)};
    slice.resize(count, fresh);
}

void TextureStreamingResults::Resize(int32_t textureCount, int32_t newRendererCount, int32_t perSlice)
{
    renderersPerSlice = std::max(perSlice, 1);
    rendererCount = newRendererCount;
    m_SliceCount = std::max(1, (rendererCount + renderersPerSlice - 1) / renderersPerSlice);
    while (int32_t(m_Slices.size()) > m_SliceCount)
    {
        dynamic_array<StreamingSliceResult>* slice = m_Slices.back();
        KELVO_DELETE(slice, m_Label);
        m_Slices.pop_back();
    }
    while (int32_t(m_Slices.size()) < m_SliceCount)
        m_Slices.push_back(KELVO_NEW(dynamic_array<StreamingSliceResult>, m_Label)(m_Label));
    for (dynamic_array<StreamingSliceResult>* slice : m_Slices)
        ResizeSlice(*slice, size_t(textureCount));
    const uint8_t start = TextureStreamingJobDetail::StartLevel(maxLevel, minLevel);
    combined.resize(size_t(textureCount), StreamingCombinedResult{TextureStreamingJobDetail::kLargestDistance, start, start, 0});
    // New entries name their own texture, so the order stays a permutation until the job sorts.
    const size_t previous = sorted.size();
    sorted.resize(size_t(textureCount));
    for (size_t t = previous; t < sorted.size(); ++t)
        sorted[t] = int32_t(t);
}

void TextureStreamingResults::SetRequestCapacity(int32_t capacity)
{
    requestOrder.resize(size_t(std::max(capacity, 0)));
    requestCount = std::min(requestCount, int32_t(requestOrder.size()));
}

// ---- the formula

float ComputeStreamingScreenFactor(const StreamingCameraRecord& camera)
{
    const float radians = camera.fieldOfView / 360.0f * 2.0f * 3.1415927f * 0.5f;
    const float root = float(camera.screenHeight) * 0.5f / std::tan(radians);
    const float factor = root * root;
    return std::isfinite(factor) && factor > 0.0f ? factor : 0.0f;
}

float StreamingDistanceSquared(const Vector3f& point, const Vector3f& center, const Vector3f& extents)
{
    float sum = 0.0f;
    const float p[3] = {point.x, point.y, point.z}, c[3] = {center.x, center.y, center.z};
    const float e[3] = {extents.x, extents.y, extents.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float outside = std::max(std::fabs(p[axis] - c[axis]) - e[axis], 0.0f);
        sum += outside * outside;
    }
    return sum;
}

int32_t ComputeStreamingMipLevel(float distanceSquared, float texelCount, float screenFactor, float factor,
    float mipBias, int32_t minLevel, int32_t maxLevel)
{
    float m = 0.0f;
    if (distanceSquared >= TextureStreamingJobDetail::kInsideDistance)
        m = 0.5f * std::log2(distanceSquared * texelCount / (screenFactor * factor)) + mipBias;
    // Clamped while still a float: an infinite or NaN level must never reach the conversion.
    if (std::isnan(m))
        return maxLevel;
    m = std::floor(std::min(std::max(m, float(minLevel)), float(maxLevel)));
    return int32_t(m);
}

// ---- the job's steps

void StreamingLevelPass(TextureStreamingJobContext& context)
{
    using namespace TextureStreamingJobDetail;
    const TextureStreamingData& data = *context.data;
    TextureStreamingResults& results = *context.results;
    dynamic_array<StreamingSliceResult>& slice = results.Slice(context.sliceIndex);
    const uint8_t start = StartLevel(context.maxLevel, context.minLevel);
    for (StreamingSliceResult& entry : slice)
        entry = StreamingSliceResult{kLargestDistance, start};

    const int32_t first = context.sliceIndex * results.renderersPerSlice;
    const int32_t last = std::min(first + results.renderersPerSlice, int32_t(data.renderers.size()));
    const StreamingTextureRecord* textures = data.textures.data();
    const uint8_t* active = data.textureActive.data();
    const StreamingTextureReference* references = data.references.data();
    for (int32_t c = 0; c < context.cameraCount; ++c)
    {
        const StreamingCameraRecord& camera = context.cameras[c];
        const float screenFactor = ComputeStreamingScreenFactor(camera);
        if (screenFactor == 0.0f)
            continue;
        for (int32_t r = first; r < last; ++r)
        {
            const StreamingRendererRecord& renderer = data.renderers[size_t(r)];
            const int32_t count = renderer.ReferenceCount();
            if (count == 0)
                continue;
            const float d2 = StreamingDistanceSquared(camera.position, renderer.center, renderer.extents);
            const StreamingTextureReference* block = references + renderer.firstReference;
            for (int32_t k = 0; k < count; ++k)
            {
                const int32_t t = block[k].textureIndex;
                if (active[t] == 0)
                    continue;
                const int32_t level = ComputeStreamingMipLevel(d2, textures[t].texelCount, screenFactor,
                    block[k].factor, camera.mipBias, context.minLevel, context.maxLevel);
                StreamingSliceResult& entry = slice[size_t(t)];
                entry.wantedLevel = std::min(entry.wantedLevel, uint8_t(level));
                entry.distance = std::min(entry.distance, d2);
            }
        }
    }
}

void StreamingMergeSlices(TextureStreamingJobContext& context)
{
    using namespace TextureStreamingJobDetail;
    TextureStreamingResults& results = *context.results;
    const uint8_t start = StartLevel(context.maxLevel, context.minLevel);
    for (StreamingCombinedResult& entry : results.combined)
        entry = StreamingCombinedResult{kLargestDistance, start, start, 0};
    for (int32_t s = 0; s < results.GetSliceCount(); ++s)
    {
        const dynamic_array<StreamingSliceResult>& slice = results.Slice(s);
        for (size_t t = 0; t < results.combined.size(); ++t)
        {
            StreamingCombinedResult& entry = results.combined[t];
            entry.distance = std::min(entry.distance, slice[t].distance);
            entry.wantedLevel = std::min(entry.wantedLevel, slice[t].wantedLevel);
        }
    }
    for (StreamingCombinedResult& entry : results.combined)
        entry.budgetedLevel = entry.wantedLevel;
}

namespace TextureStreamingJobDetail
{
void ComputeTotalsAndSort(TextureStreamingJobContext& context)
{
    const TextureStreamingData& data = *context.data;
    TextureStreamingResults& results = *context.results;
    TextureStreamingStatistics& stats = context.statistics;
    stats.nonStreamed = context.nonStreamedMemory;
    stats.budget = context.memoryBudget;
    stats.full = stats.current = stats.desired = context.nonStreamedMemory;
    for (size_t t = 0; t < data.textures.size(); ++t)
    {
        const StreamingTextureRecord& record = data.textures[t];
        StreamingCombinedResult& entry = results.combined[t];
        results.sorted[t] = int32_t(t);
        if (record.IsFree())
        {
            entry.sortKey = 0xFFFFFFFFu;
            continue;
        }
        stats.full += record.SizeAt(0);
        stats.current += record.SizeAt(record.LoadedLevel());
        stats.desired += record.SizeAt(entry.wantedLevel);
        const uint32_t rank = uint32_t(127 - int32_t(record.priority)) & 0xFFu;
        entry.sortKey = rank << 24 | uint32_t(std::min(entry.distance, kMaxSortDistance));
    }
    const StreamingCombinedResult* combined = results.combined.data();
    std::sort(results.sorted.begin(), results.sorted.end(), [combined](int32_t a, int32_t b) {
        return combined[a].sortKey != combined[b].sortKey ? combined[a].sortKey < combined[b].sortKey : a < b;
    });
}

// Coarsens the lowest priorities first, farthest first, one level per texture and walk.
uint64_t Reduce(TextureStreamingJobContext& context, uint64_t total)
{
    const TextureStreamingData& data = *context.data;
    TextureStreamingResults& results = *context.results;
    int32_t threshold = 127;
    for (const StreamingTextureRecord& record : data.textures)
        if (!record.IsFree())
            threshold = std::min(threshold, int32_t(record.priority));
    for (;;)
    {
        bool skipped = false, changed = false;
        for (size_t i = results.sorted.size(); i-- > 0 && total > context.memoryBudget;)
        {
            const int32_t t = results.sorted[i];
            const StreamingTextureRecord& record = data.textures[size_t(t)];
            StreamingCombinedResult& entry = results.combined[size_t(t)];
            if (record.IsFree() || entry.budgetedLevel >= kCoarsestSizedLevel)
                continue;
            if (record.priority > threshold)
            {
                skipped = true;
                continue;
            }
            if (entry.budgetedLevel < context.maxLevel)
            {
                total -= record.SizeAt(entry.budgetedLevel) - record.SizeAt(entry.budgetedLevel + 1);
                ++entry.budgetedLevel;
                changed = true;
            }
        }
        if (total <= context.memoryBudget || (!changed && !skipped))
            return total;
        ++threshold;
    }
}

// Spends what the budget leaves on levels already requested finer than budgeted.
uint64_t SpendSlack(TextureStreamingJobContext& context, uint64_t total)
{
    const TextureStreamingData& data = *context.data;
    TextureStreamingResults& results = *context.results;
    for (int32_t t : results.sorted)
    {
        const StreamingTextureRecord& record = data.textures[size_t(t)];
        StreamingCombinedResult& entry = results.combined[size_t(t)];
        if (record.IsFree() || record.RequestedLevel() == kStreamingLevelUnset
            || record.RequestedLevel() >= entry.budgetedLevel)
            continue;
        const uint64_t next = total - record.SizeAt(entry.budgetedLevel) + record.SizeAt(record.RequestedLevel());
        if (next > context.memoryBudget)
            break;
        total = next;
        entry.budgetedLevel = uint8_t(record.RequestedLevel());
    }
    return total;
}
}

void StreamingBudget(TextureStreamingJobContext& context)
{
    using namespace TextureStreamingJobDetail;
    ComputeTotalsAndSort(context);
    TextureStreamingStatistics& stats = context.statistics;
    if (stats.desired > context.memoryBudget)
        stats.target = Reduce(context, stats.desired);
    else
        stats.target = SpendSlack(context, stats.desired);
}

namespace TextureStreamingJobDetail
{
struct CandidateWalk
{
    const TextureStreamingData& data;
    const TextureStreamingResults& results;

    bool Usable(int32_t t) const
    {
        const StreamingTextureRecord& record = data.textures[size_t(t)];
        return data.textureActive[size_t(t)] != 0 && !record.IsFree() && !HasOutstandingRequest(record);
    }
    bool IsUnload(int32_t t) const
    {
        return Usable(t) && data.textures[size_t(t)].LoadedLevel() < results.combined[size_t(t)].budgetedLevel;
    }
    bool IsLoad(int32_t t) const
    {
        return Usable(t) && results.combined[size_t(t)].budgetedLevel < data.textures[size_t(t)].LoadedLevel();
    }
    // Next unload candidate at or before position i of the sorted order (-1: none).
    int64_t PreviousUnload(int64_t i) const
    {
        while (i >= 0 && !IsUnload(results.sorted[size_t(i)]))
            --i;
        return i;
    }
    int64_t NextLoad(int64_t i) const
    {
        const int64_t end = int64_t(results.sorted.size());
        while (i < end && !IsLoad(results.sorted[size_t(i)]))
            ++i;
        return i < end ? i : -1;
    }
    // Bytes between the budgeted and the loaded level (positive for a load).
    int64_t Change(int64_t i) const
    {
        const int32_t t = results.sorted[size_t(i)];
        const StreamingTextureRecord& record = data.textures[size_t(t)];
        return Size(record, results.combined[size_t(t)].budgetedLevel) - Size(record, record.LoadedLevel());
    }
};
}

void StreamingRequestOrder(TextureStreamingJobContext& context)
{
    using namespace TextureStreamingJobDetail;
    const TextureStreamingData& data = *context.data;
    TextureStreamingResults& results = *context.results;
    results.requestCount = 0;
    int64_t pending = 0;
    for (const StreamingTextureRecord& record : data.textures)
        if (!record.IsFree() && HasOutstandingRequest(record))
            pending += Size(record, record.RequestedLevel()) - Size(record, record.LoadedLevel());
    int64_t freeBytes = int64_t(context.memoryBudget) - int64_t(context.statistics.current) - pending;

    const CandidateWalk walk{data, results};
    int64_t unload = walk.PreviousUnload(int64_t(results.sorted.size()) - 1);
    int64_t load = walk.NextLoad(0);
    int64_t loadBytes = load >= 0 ? walk.Change(load) : 0;
    const int32_t capacity = int32_t(results.requestOrder.size());
    while (results.requestCount < capacity)
    {
        if (load < 0 || (freeBytes < loadBytes && unload >= 0))
        {
            if (unload < 0)
                break;
            results.requestOrder[size_t(results.requestCount++)] = results.sorted[size_t(unload)];
            // An unload frees the bytes between the loaded and the budgeted level.
            freeBytes -= walk.Change(unload);
            unload = walk.PreviousUnload(unload - 1);
        }
        else
        {
            results.requestOrder[size_t(results.requestCount++)] = results.sorted[size_t(load)];
            freeBytes -= loadBytes;
            load = walk.NextLoad(load + 1);
            loadBytes = load >= 0 ? walk.Change(load) : 0;
        }
    }
}

void TextureStreamingJob(TextureStreamingJobContext& context)
{
    StreamingLevelPass(context);
    StreamingMergeSlices(context);
    StreamingBudget(context);
    StreamingRequestOrder(context);
}

void TextureStreamingJobEntry(void* context)
{
    TextureStreamingJob(*static_cast<TextureStreamingJobContext*>(context));
}
