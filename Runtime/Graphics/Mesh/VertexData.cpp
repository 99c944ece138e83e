#include "Runtime/Graphics/Mesh/VertexData.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace VertexDataFile
{
constexpr uint32_t kFormatSizes[kVertexFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
constexpr uint64_t kSpareBytes = 16;
constexpr size_t kDataAlignment = 32;

constexpr StreamLayout MakeLayout(bool split)
{
    StreamLayout layout{};
    for (int c = 0; c < kMeshChannelCount; ++c)
        layout.bytes[c] = uint8_t((split && c > kVertexChannelTangent ? 0x10 : 0) | c);
    return layout;
}

constexpr ChannelFormats MakeDefaultFormats()
{
    ChannelFormats formats{};
    for (int c = 0; c < kMeshChannelCount; ++c)
    {
        uint32_t format = kVertexFormatFloat, dimension = 2;
        if (c == kVertexChannelPosition || c == kVertexChannelNormal)
            dimension = 3;
        else if (c == kVertexChannelTangent || c == kVertexChannelBlendWeight)
            dimension = 4;
        else if (c == kVertexChannelColor)
            format = kVertexFormatColor, dimension = 4;
        else if (c == kVertexChannelBlendIndices)
            format = kVertexFormatUInt32, dimension = 4;
        formats.entries[c] = uint16_t(format | (dimension << 8));
    }
    return formats;
}

uint32_t AlignUp16(uint64_t value)
{
    return uint32_t((value + 15) & ~uint64_t(15));
}
}

const StreamLayout kDefaultStreamLayout = VertexDataFile::MakeLayout(false);
const StreamLayout kSplitStreamLayout = VertexDataFile::MakeLayout(true);
const ChannelFormats kDefaultChannelFormats = VertexDataFile::MakeDefaultFormats();

uint32_t VertexFormatSize(uint32_t format)
{
    return format < kVertexFormatCount ? VertexDataFile::kFormatSizes[format] : 0;
}

uint32_t GetChannelSize(const ChannelInfo& channel)
{
    return (VertexFormatSize(channel.format) * (channel.dimension & 0x0F)) & 0xFF;
}

// ---- construction

VertexData::VertexData() : VertexData(kMemVertexData)
{
}

VertexData::VertexData(MemLabelId ownerLabel)
    : m_Streams{}
    , m_VertexSize(0)
    , m_CurrentChannels(0)
    , m_VertexCount(0)
    , m_DataSize(0)
    , m_StandardLayout(true)
    , m_OwnerLabel(ownerLabel)
    , m_Data(nullptr)
{
}

VertexData::VertexData(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask,
    const StreamLayout& layout, const ChannelFormats& formats)
    : VertexData(ownerLabel)
{
    ApplyLayout(source.m_VertexCount, channelMask, 0, layout, formats);
    m_Data = AllocateData(m_DataSize);
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    const bool sameLayout = source.m_DataSize == m_DataSize && source.m_CurrentChannels == channelMask
        && VertexLayoutEquals(source, *this);
    if (sameLayout)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexData(m_VertexCount, channelMask & source.m_CurrentChannels, source.m_Streams, source.m_Channels,
            source.m_Data, m_Streams, m_Channels, m_Data);
}

VertexData::VertexData(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask)
    : VertexData(ownerLabel)
{
    ApplyLayout(source.m_VertexCount, channelMask, 0, source.GetStreamLayout(), source.GetChannelFormats());
    m_Data = AllocateData(m_DataSize);
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    if (source.m_DataSize == m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexData(m_VertexCount, channelMask & source.m_CurrentChannels, source.m_Streams, source.m_Channels,
            source.m_Data, m_Streams, m_Channels, m_Data);
}

VertexData::~VertexData()
{
    FreeData(m_Data);
    m_Data = nullptr;
}

// ---- buffer helpers

uint8_t* VertexData::AllocateData(uint64_t size)
{
    if (size == 0)
        return nullptr;
    void* data = KELVO_MALLOC_ALIGNED(kMemVertexData, size + VertexDataFile::kSpareBytes, VertexDataFile::kDataAlignment);
    std::memset(data, 0, size + VertexDataFile::kSpareBytes);
    return static_cast<uint8_t*>(data);
}

uint8_t* VertexData::ReallocateData(uint8_t* data, uint64_t newSize, uint64_t oldSize)
{
    if (newSize == oldSize)
        return data;
    uint8_t* grown = static_cast<uint8_t*>(KELVO_REALLOC_ALIGNED(kMemVertexData, data,
        newSize + VertexDataFile::kSpareBytes, VertexDataFile::kDataAlignment));
    if (newSize > oldSize)
        std::memset(grown + oldSize, 0, newSize - oldSize + VertexDataFile::kSpareBytes);
    return grown;
}

void VertexData::FreeData(uint8_t* data)
{
    if (data != nullptr)
        KELVO_FREE(kMemVertexData, data);
}

void VertexData::FreeBytes()
{
    FreeData(m_Data);
    m_Data = nullptr;
}

void VertexData::AdoptData(uint8_t* data)
{
    FreeData(m_Data);
    m_Data = data;
}

// ---- layout

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_StandardLayout, other.m_StandardLayout);
    std::swap(m_OwnerLabel, other.m_OwnerLabel);
    std::swap(m_Data, other.m_Data);
}

void VertexData::CopyLayout(VertexData& destination) const
{
    if (&destination == this)
        return;
    destination.m_Channels = m_Channels;
    std::memcpy(destination.m_Streams, m_Streams, sizeof(m_Streams));
    destination.m_VertexSize = m_VertexSize;
    destination.m_CurrentChannels = m_CurrentChannels;
    destination.m_VertexCount = m_VertexCount;
    destination.m_DataSize = m_DataSize;
    destination.m_StandardLayout = m_StandardLayout;
    destination.m_OwnerLabel = m_OwnerLabel;
}

void VertexData::UpdateStreams()
{
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (IsChannelAbsent(channel))
            continue;
        const uint32_t size = GetChannelSize(channel);
        m_VertexSize += size;
        m_CurrentChannels |= ChannelBit(c);
        m_Streams[channel.stream & 3].channelMask |= ChannelBit(c);
        m_Streams[channel.stream & 3].stride += size;
    }
    uint64_t total = 0;
    for (StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        total = VertexDataFile::AlignUp16(total);
        stream.offset = uint32_t(total);
        total += uint64_t(stream.stride) * m_VertexCount;
    }
    m_DataSize = total;
    m_StandardLayout = ComputeStandardLayout();
}

bool VertexData::ComputeStandardLayout() const
{
    static constexpr uint32_t kExpectedDimension[3] = {3, 3, 4};
    uint32_t expectedOffset = 0;
    for (int32_t c = kVertexChannelPosition; c <= kVertexChannelTangent; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (IsChannelAbsent(channel))
            continue;
        if (channel.stream != 0 || channel.format != kVertexFormatFloat
            || (channel.dimension & 0x0F) != kExpectedDimension[c] || channel.offset != expectedOffset)
            return false;
        expectedOffset += GetChannelSize(channel);
    }
    bool first = true;
    uint32_t end = 0, sum = 0;
    for (int32_t c = kVertexChannelColor; c <= kVertexChannelTexCoord7; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (IsChannelAbsent(channel))
            continue;
        if (channel.stream != 0 || (!first && channel.offset != end))
            return false;
        first = false;
        end = channel.offset + GetChannelSize(channel);
        sum += GetChannelSize(channel);
    }
    return sum % 4 == 0;
}

void VertexData::ApplyLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const StreamLayout& layout,
    const ChannelFormats& formats)
{
    m_VertexCount = vertexCount;
    const uint32_t mask = ((m_CurrentChannels & ~removeMask) | addMask) & kVertexChannelMaskAll;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
        if (removeMask & ChannelBit(c))
            m_Channels.channels[c] = ChannelInfo{};
    uint32_t running[kVertexStreamCount] = {};
    uint32_t unplaced = mask;
    for (int k = 0; k < kMeshChannelCount && unplaced != 0; ++k)
    {
        const int32_t c = layout.bytes[k] & 0x0F;
        const uint32_t s = (layout.bytes[k] >> 4) & 3;
        if (c >= kMeshChannelCount || (unplaced & ChannelBit(c)) == 0)
            continue;
        ChannelInfo& channel = m_Channels.channels[c];
        channel.stream = uint8_t(s);
        channel.offset = uint8_t(running[s]);
        if (addMask & ChannelBit(c))
        {
            channel.format = formats.Format(c);
            channel.dimension = uint8_t((channel.dimension & 0xF0) | formats.Dimension(c));
        }
        running[s] += GetChannelSize(channel);
        unplaced &= ~ChannelBit(c);
    }
    UpdateStreams();
}

void VertexData::InitSingleChannel(uint32_t vertexCount, int32_t channel, uint32_t format, uint32_t dimension)
{
    ChannelInfo& info = m_Channels.channels[channel];
    info = ChannelInfo{0, 0, uint8_t(format), uint8_t(dimension)};
    const uint32_t size = GetChannelSize(info);
    m_VertexCount = vertexCount;
    m_VertexSize = size;
    m_Streams[0].stride = size;
    m_Streams[0].channelMask = ChannelBit(channel);
    m_CurrentChannels = ChannelBit(channel);
    m_DataSize = uint64_t(vertexCount) * size;
    m_StandardLayout = ComputeStandardLayout();
}

StreamLayout VertexData::GetStreamLayout() const
{
    StreamLayout layout{};
    bool natural = true;
    uint32_t largest[kVertexStreamCount] = {};
    for (int32_t c = 0; c < kMeshChannelCount && natural; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (IsChannelAbsent(channel))
            continue;
        natural = channel.offset >= largest[channel.stream & 3];
        largest[channel.stream & 3] = std::max<uint32_t>(largest[channel.stream & 3], channel.offset);
    }
    if (natural)
    {
        for (int32_t c = 0; c < kMeshChannelCount; ++c)
            layout.bytes[c] = uint8_t(((m_Channels.channels[c].stream & 3) << 4) | c);
        return layout;
    }
    uint32_t keys[kMeshChannelCount];
    int count = 0;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (!IsChannelAbsent(channel))
            keys[count++] = (uint32_t(channel.stream) << 24) | (uint32_t(channel.offset) << 8) | uint32_t(c);
    }
    std::sort(keys, keys + count);
    int k = 0;
    for (; k < count; ++k)
        layout.bytes[k] = uint8_t(((keys[k] >> 24 & 3) << 4) | (keys[k] & 0xFF));
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
        if (IsChannelAbsent(m_Channels.channels[c]))
            layout.bytes[k++] = uint8_t(c);
    return layout;
}

ChannelFormats VertexData::GetChannelFormats() const
{
    ChannelFormats formats{};
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
        formats.Set(c, m_Channels.channels[c].format, m_Channels.channels[c].dimension & 0x0F);
    return formats;
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const StreamLayout& layout,
    const ChannelFormats& formats)
{
    const VertexChannelsInfo oldChannels = m_Channels;
    StreamInfo oldStreams[kVertexStreamCount];
    std::memcpy(oldStreams, m_Streams, sizeof(m_Streams));
    const uint32_t oldMask = m_CurrentChannels, oldCount = m_VertexCount;
    const uint64_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;

    ApplyLayout(vertexCount, addMask, removeMask, layout, formats);
    if (vertexCount == 0)
    {
        FreeData(oldData);
        m_Data = nullptr;
        return;
    }
    if (oldData != nullptr && oldChannels == m_Channels && std::memcmp(oldStreams, m_Streams, sizeof(m_Streams)) == 0)
    {
        m_Data = ReallocateData(oldData, m_DataSize, oldSize);
        return;
    }
    m_Data = AllocateData(m_DataSize);
    if (oldData == nullptr)
        return;
    ConvertVertexData(std::min(vertexCount, oldCount), m_CurrentChannels & oldMask, oldStreams, oldChannels, oldData,
        m_Streams, m_Channels, m_Data);
    FreeData(oldData);
}

void VertexData::ClearChannels(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        if ((channelMask & ChannelBit(c)) == 0 || !HasChannel(c))
            continue;
        const ChannelInfo& channel = m_Channels.channels[c];
        const uint32_t size = GetChannelSize(channel), stride = m_Streams[channel.stream & 3].stride;
        const uint8_t fill = c == kVertexChannelColor ? 0xFF : 0x00;
        uint8_t* p = m_Data + m_Streams[channel.stream & 3].offset + channel.offset + size_t(firstVertex) * stride;
        for (uint32_t v = 0; v < count; ++v, p += stride)
            std::memset(p, fill, size);
    }
}

void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels.channels[c];
        if (!HasChannel(c) || (channel.format != kVertexFormatFloat && channel.format != kVertexFormatFloat16))
            continue;
        const StreamInfo& stream = m_Streams[channel.stream & 3];
        const uint32_t size = VertexFormatSize(channel.format);
        uint8_t* p = m_Data + stream.offset + channel.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, p += stream.stride)
            for (uint32_t k = 0; k < uint32_t(channel.dimension & 0x0F); ++k)
                std::reverse(p + k * size, p + (k + 1) * size);
    }
}

ChannelCursor VertexData::GetChannelCursor(int32_t channel, uint32_t vertex) const
{
    if (m_Data == nullptr || channel < 0 || channel >= kMeshChannelCount || !HasChannel(channel))
        return ChannelCursor{nullptr, 1};
    const ChannelInfo& info = m_Channels.channels[channel];
    const StreamInfo& stream = m_Streams[info.stream & 3];
    return ChannelCursor{m_Data + stream.offset + info.offset + size_t(vertex) * stream.stride, stream.stride};
}

// ---- free functions

ChannelCursor GetTypedChannelCursor(const VertexData& data, int32_t channel, uint32_t format, uint32_t minimumDimension)
{
    if (channel < 0 || channel >= kMeshChannelCount)
        return ChannelCursor{nullptr, 0};
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format != format || uint32_t(info.dimension & 0x0F) < minimumDimension)
        return ChannelCursor{nullptr, 0};
    const ChannelCursor cursor = data.GetChannelCursor(channel, 0);
    return cursor.pointer != nullptr ? cursor : ChannelCursor{nullptr, 0};
}

uint32_t BuildSingleStreamChannels(VertexChannelsInfo& channels, const ChannelFormats& formats, uint32_t usedMask,
    uint32_t aliasMask)
{
    return BuildSingleStreamChannels(channels, formats, usedMask, 0, aliasMask);
}

uint32_t BuildSingleStreamChannels(VertexChannelsInfo& channels, const ChannelFormats& formats, uint32_t usedMask,
    uint32_t secondMask, uint32_t aliasMask)
{
    uint32_t stride = 0;
    ChannelInfo last{};
    const uint32_t used = usedMask | secondMask;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        if (used & ChannelBit(c))
        {
            const ChannelFormats& source = (usedMask & ChannelBit(c)) ? formats : kDefaultChannelFormats;
            ChannelInfo& info = channels.channels[c];
            info = ChannelInfo{0, uint8_t(stride), source.Format(c), source.Dimension(c)};
            stride += GetChannelSize(info);
            last = info;
        }
        else if (aliasMask & ChannelBit(c))
            channels.channels[c] = last;
    }
    return stride;
}

void AdjustChannelFormatsForDevice(const GraphicsCaps& caps, const VertexData& data, ChannelFormats& formats,
    uint32_t& changedMask)
{
    changedMask = 0;
    formats = data.GetChannelFormats();
    auto accepts = [&caps](uint32_t format, uint32_t dimension) {
        return format < kVertexFormatCount && dimension >= 1 && dimension <= 4
            && (caps.vertexFormatDimensionMask[format] & (1u << (dimension - 1))) != 0;
    };
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        uint32_t format = formats.Format(c), dimension = formats.Dimension(c);
        if (dimension == 0 || format == kVertexFormatFloat || accepts(format, dimension))
            continue;
        const uint32_t fallbackDimension = data.GetChannel(c).dimension >> 4;
        for (;;)
        {
            if (dimension <= 3 && accepts(format, dimension + 1))
            {
                ++dimension;
                break;
            }
            if (format == kVertexFormatUInt32 || format == kVertexFormatSInt32)
                break;
            switch (format)
            {
                case kVertexFormatUInt8: format = kVertexFormatUInt16; break;
                case kVertexFormatSInt8: format = kVertexFormatSInt16; break;
                case kVertexFormatUInt16: format = kVertexFormatUInt32; break;
                case kVertexFormatSInt16: format = kVertexFormatSInt32; break;
                case kVertexFormatUNorm8:
                case kVertexFormatSNorm8: format = kVertexFormatFloat16; break;
                default:
                    format = kVertexFormatFloat;
                    if (fallbackDimension != 0)
                        dimension = fallbackDimension;
                    break;
            }
            if (format == kVertexFormatFloat || accepts(format, dimension))
                break;
        }
        if (format != formats.Format(c) || dimension != formats.Dimension(c))
        {
            formats.Set(c, format, dimension);
            changedMask |= ChannelBit(c);
        }
    }
    if (!data.HasChannel(kVertexChannelBlendIndices) || caps.skinsFromAnyMeshStreamFormat)
        return;
    static constexpr uint32_t kSkinnedDimension[3] = {3, 3, 4};
    for (int32_t c = kVertexChannelPosition; c <= kVertexChannelTangent; ++c)
    {
        if (!data.HasChannel(c))
            continue;
        if (formats.Format(c) != kVertexFormatFloat || formats.Dimension(c) != kSkinnedDimension[c])
        {
            formats.Set(c, kVertexFormatFloat, kSkinnedDimension[c]);
            changedMask |= ChannelBit(c);
        }
    }
}

bool VertexLayoutEquals(const VertexData& a, const VertexData& b)
{
    return a.GetChannels() == b.GetChannels()
        && std::memcmp(a.GetStreams(), b.GetStreams(), sizeof(StreamInfo) * kVertexStreamCount) == 0;
}

// ---- stored-form helpers

void ChannelsFromLegacyMask(uint32_t legacyMask, ChannelInfo out[6])
{
    static constexpr int32_t kLegacyToChannel[6] = {kVertexChannelPosition, kVertexChannelNormal, kVertexChannelColor,
        kVertexChannelTexCoord0, kVertexChannelTexCoord0 + 1, kVertexChannelTangent};
    uint32_t offset = 0;
    for (int i = 0; i < 6; ++i)
    {
        out[i] = ChannelInfo{};
        if ((legacyMask & (1u << i)) == 0)
            continue;
        const int32_t channel = kLegacyToChannel[i];
        out[i].offset = uint8_t(offset);
        out[i].format = kDefaultChannelFormats.Format(channel);
        out[i].dimension = kDefaultChannelFormats.Dimension(channel);
        offset += GetChannelSize(out[i]);
    }
}

void RemapLegacyChannels(const ChannelInfo* stored, uint32_t storedCount, VertexChannelsInfo& out)
{
    out = VertexChannelsInfo();
    if (storedCount <= 5)
    {
        for (uint32_t i = 0; i < storedCount && i < uint32_t(kMeshChannelCount); ++i)
            out.channels[i] = stored[i];
        return;
    }
    out.channels[0] = stored[0];
    out.channels[1] = stored[1];
    out.channels[2] = stored[storedCount - 1];
    // The legacy order keeps colour and texture coordinates between normal and tangent.
    for (uint32_t i = 0; 3 + i < storedCount && 3 + i < uint32_t(kMeshChannelCount); ++i)
        out.channels[3 + i] = stored[2 + i];
    ChannelInfo& color = out.channels[kVertexChannelColor];
    if (color.format == kVertexFormatColor)
        color.dimension = uint8_t((color.dimension & 0xF0) | 4);
}

bool ValidateStoredVertexLayout(const VertexChannelsInfo& channels, uint32_t vertexCount, uint64_t storedDataSize)
{
    VertexData probe;
    probe.GetChannelsForWrite() = channels;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        const ChannelInfo& channel = channels.channels[c];
        if (IsChannelAbsent(channel))
            continue;
        if (channel.format >= kVertexFormatCount || (channel.dimension & 0x0F) > 4 || channel.stream > 3)
        {
            ErrorStringMsg("Invalid vertex data: channel %d has format %d and dimension %d", int(c), int(channel.format),
                int(channel.dimension & 0x0F));
            return false;
        }
    }
    // No add mask: the stored offsets stay and only the streams are derived.
    probe.ApplyLayout(vertexCount, 0, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        const ChannelInfo& channel = channels.channels[c];
        if (IsChannelAbsent(channel))
            continue;
        if (uint32_t(channel.offset) + GetChannelSize(channel) > probe.GetStream(channel.stream).stride)
        {
            ErrorStringMsg("Invalid vertex data: channel %d lies past its stream's stride", int(c));
            return false;
        }
    }
    if (probe.GetDataSize() != storedDataSize && !(storedDataSize == 0 && vertexCount == 0))
    {
        ErrorStringMsg("Invalid vertex data: %llu bytes stored, the layout needs %llu",
            static_cast<unsigned long long>(storedDataSize), static_cast<unsigned long long>(probe.GetDataSize()));
        return false;
    }
    return true;
}
