#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace MeshVertexFormatFile
{
constexpr int32_t kMeshFormatDeclarationCache = 0;
constexpr int32_t kDefaultStreamDeclarationCache = 2;
constexpr uint8_t kDefaultOffsetNormal = 0, kDefaultOffsetTangent = 4, kDefaultOffsetColor = 8, kDefaultOffsetOther = 12;

struct FormatMap
{
    explicit FormatMap(MemLabelId) {}
    std::map<VertexChannelsInfo, MeshVertexFormat, std::less<VertexChannelsInfo>,
        LabelledStlAllocator<std::pair<const VertexChannelsInfo, MeshVertexFormat>, kMemGeometryId>>
        formats;
};

RuntimeStatic<FormatMap> g_MeshVertexFormatManager(kMemDefault, "Managers", "MeshVertexFormatManager", 16);

FormatMap& Map()
{
    return g_MeshVertexFormatManager.IsCreated() ? *g_MeshVertexFormatManager.Get()
                                                 : *g_MeshVertexFormatManager.Create();
}

// Registrations live in static storage of the registering code; the table only points.
std::vector<StaticMeshVertexFormat*>& Registrations()
{
    static std::vector<StaticMeshVertexFormat*> registrations;
    return registrations;
}

uint8_t DefaultOffset(int32_t channel)
{
    switch (channel)
    {
        case kVertexChannelNormal: return kDefaultOffsetNormal;
        case kVertexChannelTangent: return kDefaultOffsetTangent;
        case kVertexChannelColor: return kDefaultOffsetColor;
        default: return kDefaultOffsetOther;
    }
}

bool IsTexCoord(int32_t channel)
{
    return channel >= kVertexChannelTexCoord0 && channel <= kVertexChannelTexCoord7;
}

int32_t LowestBit(uint32_t mask)
{
    return mask == 0 ? 32 : __builtin_ctz(mask);
}
}

// ---- MeshVertexFormat

MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& channels)
    : m_Channels(channels)
    , m_Declarations{}
    , m_AvailableChannels(0)
    , m_StreamCount(0)
{
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        if (IsChannelAbsent(channels.channels[c]))
            continue;
        m_AvailableChannels |= ChannelBit(c);
        m_StreamCount = uint8_t(std::max<uint32_t>(m_StreamCount, uint32_t(channels.channels[c].stream) + 1));
    }
}

int32_t MeshVertexFormat::GetDeclarationSlot(uint32_t requested, uint32_t available)
{
    const uint32_t missing = requested & ~available;
    int32_t slot = (missing & kNormalTangentColorMask) != 0 ? 1 : 0;
    const uint32_t texCoords = missing & kTexCoordMask;
    if (texCoords == 0)
        slot += 0;
    else if ((texCoords & ~0x030u) == 0)
        slot += 2;
    else if ((texCoords & ~0x0F0u) == 0)
        slot += 4;
    else
        slot += 6;
    if (requested & kBlendChannelsMask)
        slot += 8;
    return slot;
}

uint32_t MeshVertexFormat::GetSlotChannels(int32_t slot) const
{
    uint32_t mask = m_AvailableChannels;
    if (slot & 1)
        mask |= kNormalTangentColorMask;
    static constexpr uint32_t kTexCoordLevels[4] = {0, 0x030, 0x0F0, 0xFF0};
    mask |= kTexCoordLevels[(slot >> 1) & 3];
    if ((slot & 8) == 0)
        mask &= ~kBlendChannelsMask;
    return mask;
}

uint32_t MeshVertexFormat::GetStreamCount(uint32_t mask) const
{
    uint32_t count = 0;
    const uint32_t present = mask & m_AvailableChannels;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
        if (present & ChannelBit(c))
            count = std::max<uint32_t>(count, uint32_t(m_Channels.channels[c].stream) + 1);
    return count;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requested,
    const MeshVertexFormat* second)
{
    if (second != nullptr)
        return CreateVertexDeclaration(device, requested, second);
    if (m_DeclarationsDevice != device.GetCreationSerial())
    {
        std::fill(std::begin(m_Declarations), std::end(m_Declarations), nullptr);
        m_DeclarationsDevice = device.GetCreationSerial();
    }
    const int32_t slot = GetDeclarationSlot(requested, m_AvailableChannels);
    if (m_Declarations[slot] == nullptr)
        m_Declarations[slot] = CreateVertexDeclaration(device, GetSlotChannels(slot), nullptr);
    return m_Declarations[slot];
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(GfxDevice& device, uint32_t mask,
    const MeshVertexFormat* second) const
{
    using namespace MeshVertexFormatFile;
    VertexChannelsInfo secondChannels;
    uint32_t firstFree = m_StreamCount;
    if (second != nullptr)
    {
        const uint32_t s = GetStreamCount(mask);
        firstFree = 0;
        for (int32_t c = 0; c < kMeshChannelCount; ++c)
        {
            ChannelInfo record = second->m_Channels.channels[c];
            if (IsChannelAbsent(record) || uint32_t(record.stream) + s > 3)
                continue;
            record.stream = uint8_t(record.stream + s);
            secondChannels.channels[c] = record;
            firstFree = std::max<uint32_t>(firstFree, uint32_t(record.stream) + 1);
        }
        // Dropped records take no stream: the default stream follows the kept ones and never
        // lies past the last stream.
        firstFree = std::min<uint32_t>(std::max(firstFree, s), 3);
    }
    VertexChannelsInfo result;
    ChannelInfo lastTexCoord{};
    bool haveTexCoord = false;
    int32_t defaultStream = -1;
    for (int32_t c = 0; c < kMeshChannelCount && ChannelBit(c) <= mask; ++c)
    {
        ChannelInfo record = m_Channels.channels[c];
        if (!IsChannelAbsent(secondChannels.channels[c]))
            record = secondChannels.channels[c];
        const bool present = !IsChannelAbsent(record);
        if (present && IsTexCoord(c))
        {
            lastTexCoord = record;
            haveTexCoord = true;
        }
        if ((mask & ChannelBit(c)) == 0)
            continue;
        if (present)
            result.channels[c] = record;
        else if (IsTexCoord(c) && haveTexCoord)
            result.channels[c] = lastTexCoord;
        else
        {
            if (defaultStream < 0)
                defaultStream = int32_t(firstFree);
            result.channels[c] = ChannelInfo{uint8_t(defaultStream), DefaultOffset(c), kVertexFormatColor, 4};
        }
    }
    return device.GetVertexDeclarationCached(result, kMeshFormatDeclarationCache);
}

// ---- MeshVertexFormatManager

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& channels)
{
    auto& formats = MeshVertexFormatFile::Map().formats;
    auto found = formats.find(channels);
    if (found == formats.end())
        found = formats.emplace(channels, MeshVertexFormat(channels)).first;
    return &found->second;
}

size_t MeshVertexFormatManager::GetFormatCount()
{
    return MeshVertexFormatFile::Map().formats.size();
}

// ---- default streams

bool NeedsDefaultVertexStream(uint32_t requested, uint32_t available)
{
    using namespace MeshVertexFormatFile;
    const uint32_t missing = requested & ~available;
    if (missing == 0)
        return false;
    if (missing & kNormalTangentColorMask)
        return true;
    if ((missing & kTexCoordMask) == 0)
        return false;
    if (available & ChannelBit(kVertexChannelTexCoord0))
        return false;
    const uint32_t availableTexCoords = available & kTexCoordMask;
    if (availableTexCoords != 0)
        return LowestBit(missing & kTexCoordMask) < LowestBit(availableTexCoords);
    return true;
}

uint32_t GetDefaultChannels(uint32_t requested, uint32_t available)
{
    const uint32_t missing = requested & ~available;
    uint32_t channels = missing & kNormalTangentColorMask;
    if ((missing & kTexCoordMask) != 0 && (available & ChannelBit(kVertexChannelTexCoord0)) == 0)
        channels |= ChannelBit(kVertexChannelTexCoord0);
    return channels;
}

void AddDefaultVertexStream(GfxDevice& device, DrawBuffersStreams& streams, uint32_t vertexCount, uint32_t requested,
    uint32_t available)
{
    if (!NeedsDefaultVertexStream(requested, available) || streams.streamCount >= DrawBuffersStreams::kMaxStreams)
        return;
    uint64_t stride = 0;
    GfxBuffer* buffer = device.AcquireScratchBuffer(0, vertexCount, stride);
    streams.buffers[streams.streamCount] = buffer;
    streams.strides[streams.streamCount] = uint32_t(stride);
    ++streams.streamCount;
}

void AddDefaultVertexStreams(GfxDevice& device, DrawBuffersStreams& streams, uint32_t vertexCount, uint32_t requested,
    uint32_t available, bool twoKinds)
{
    const uint32_t missing = requested & ~available;
    bool added[2] = {false, false};
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        if ((missing & ChannelBit(c)) == 0)
            continue;
        const int32_t kind = twoKinds && (c == kVertexChannelNormal || c == kVertexChannelTangent) ? 1 : 0;
        if (added[kind] || streams.streamCount >= DrawBuffersStreams::kMaxStreams)
            continue;
        added[kind] = true;
        uint64_t stride = 0;
        streams.buffers[streams.streamCount] = device.AcquireScratchBuffer(kind, vertexCount, stride);
        streams.strides[streams.streamCount] = uint32_t(stride);
        ++streams.streamCount;
    }
}

VertexDeclaration* CreateVertexDeclarationForMask(const VertexChannelsInfo& channels, GfxDevice& device, uint32_t mask,
    uint32_t firstDefaultStream, bool twoKinds)
{
    using namespace MeshVertexFormatFile;
    VertexChannelsInfo result;
    int32_t kindStream[2] = {-1, -1};
    uint32_t next = firstDefaultStream;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        if ((mask & ChannelBit(c)) == 0)
            continue;
        if (!IsChannelAbsent(channels.channels[c]))
        {
            result.channels[c] = channels.channels[c];
            continue;
        }
        const bool floatKind = twoKinds && (c == kVertexChannelNormal || c == kVertexChannelTangent);
        const int32_t kind = floatKind ? 1 : 0;
        if (kindStream[kind] < 0)
            kindStream[kind] = int32_t(next++);
        const uint8_t stream = uint8_t(kindStream[kind]);
        if (floatKind)
            result.channels[c] = c == kVertexChannelNormal ? ChannelInfo{stream, 0, kVertexFormatFloat, 3}
                                                           : ChannelInfo{stream, 12, kVertexFormatFloat, 4};
        else if (twoKinds)
            result.channels[c] = ChannelInfo{stream, uint8_t(c == kVertexChannelColor ? 8 : 12), kVertexFormatColor, 4};
        else
            result.channels[c] = ChannelInfo{stream, DefaultOffset(c), kVertexFormatColor, 4};
    }
    return device.GetVertexDeclarationCached(result, kDefaultStreamDeclarationCache);
}

// ---- StaticMeshVertexFormat

StaticMeshVertexFormat::StaticMeshVertexFormat(uint32_t channelMask)
    : m_Kind(0)
    , m_ChannelMask(channelMask)
    , m_Format(nullptr)
{
    Register();
}

StaticMeshVertexFormat::StaticMeshVertexFormat(const VertexChannelsInfo& channels)
    : m_Kind(1)
    , m_ChannelMask(0)
    , m_Format(nullptr)
    , m_Channels(channels)
{
    Register();
}

StaticMeshVertexFormat::~StaticMeshVertexFormat()
{
    std::vector<StaticMeshVertexFormat*>& registrations = MeshVertexFormatFile::Registrations();
    registrations.erase(std::remove(registrations.begin(), registrations.end(), this), registrations.end());
}

// The table grows as needed: a fixed table would be written past by one registration too many.
void StaticMeshVertexFormat::Register()
{
    MeshVertexFormatFile::Registrations().push_back(this);
}

void StaticMeshVertexFormat::ResolveAll()
{
    for (StaticMeshVertexFormat* registration : MeshVertexFormatFile::Registrations())
    {
        VertexChannelsInfo channels = registration->m_Channels;
        if (registration->m_Kind == 0)
        {
            channels = VertexChannelsInfo();
            BuildSingleStreamChannels(channels, kDefaultChannelFormats, registration->m_ChannelMask, 0);
        }
        registration->m_Format = MeshVertexFormatManager::GetMeshVertexFormat(channels);
    }
}

void StaticMeshVertexFormat::ClearAll()
{
    for (StaticMeshVertexFormat* registration : MeshVertexFormatFile::Registrations())
        registration->m_Format = nullptr;
}

size_t StaticMeshVertexFormat::GetRegistrationCount()
{
    return MeshVertexFormatFile::Registrations().size();
}

namespace MeshVertexFormatFile
{
VertexChannelsInfo ExtraVertexDataChannels()
{
    VertexChannelsInfo channels;
    channels.channels[kVertexChannelTexCoord0 + 4] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    return channels;
}

// The layouts the engine's mesh-less drawing uses.
StaticMeshVertexFormat g_PositionColorUv(0x19);
StaticMeshVertexFormat g_PositionUv(0x11);
StaticMeshVertexFormat g_PositionNormalTangentColorUv(0x1f);
StaticMeshVertexFormat g_PositionNormalTangentColorUv01(0x3f);
StaticMeshVertexFormat g_ExtraVertexData(ExtraVertexDataChannels());
}

StaticMeshVertexFormat& GetExtraVertexDataFormat()
{
    return MeshVertexFormatFile::g_ExtraVertexData;
}
