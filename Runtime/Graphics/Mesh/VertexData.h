#pragma once
// VertexData: the CPU store of a mesh's vertices. One buffer holds up to four streams; each
// stream interleaves the channels placed in it, one fixed-size record per vertex. Fourteen
// ChannelInfo records (VertexChannelsInfo) say where each channel lives, four StreamInfo
// records where each stream starts and how wide its vertex is.
//
// Invariant: every layout change ends in UpdateStreams, so the stream table, m_VertexSize,
// m_CurrentChannels, m_DataSize and m_StandardLayout always match the channel table and the
// vertex count. The buffer is 32-byte aligned with 16 spare bytes, every stream starts on a
// 16-byte boundary, and it is always allocated under the label VertexData.
//
// Stored form (version 2):
// | field          | type                                                        |
// |----------------|-------------------------------------------------------------|
// | m_VertexCount  | unsigned int                                                |
// | m_Channels     | vector of ChannelInfo {stream, offset, format, dimension}   |
// | (align 4)      |                                                             |
// | m_DataSize     | TypelessData: byte count, then the bytes                    |
// Version 1 data may carry only "m_CurrentChannels" over a six-slot legacy order, or six
// records with the tangent last (ReadVertexDataChannels turns both into the current form).
//
// Not thread-safe: one owner at a time (the mesh's shared data is copied before writes).

#include <cstdint>
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Memory/MemoryLabels.h"

class GraphicsCaps;

// The fixed channel list; the index is also the bit of every channel mask.
enum VertexChannel : int32_t
{
    kVertexChannelPosition = 0,
    kVertexChannelNormal = 1,
    kVertexChannelTangent = 2,
    kVertexChannelColor = 3,
    kVertexChannelTexCoord0 = 4,
    kVertexChannelTexCoord7 = 11,
    kVertexChannelBlendWeight = 12,
    kVertexChannelBlendIndices = 13,
};
constexpr int kMeshChannelCount = VertexChannelsInfo::kChannelCount;
constexpr uint32_t kVertexChannelMaskAll = (1u << kMeshChannelCount) - 1;
constexpr uint32_t ChannelBit(int32_t channel)
{
    return 1u << channel;
}

// Element format of one component; the value is what files and devices use.
enum VertexFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2, // 8-bit unsigned normalised colour components (never converted to UNorm8)
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4,
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
    kVertexFormatCount = 13,
};

// Bytes per component; 0 for a value outside the table.
uint32_t VertexFormatSize(uint32_t format);

constexpr int kVertexStreamCount = 4;

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset; // of the stream inside the buffer
    uint32_t stride; // bytes per vertex; below 256 (channel offsets are one byte)
};

// One byte per placed channel: (stream << 4) | channel, placed in byte order. Two spare
// bytes keep the record 16 bytes long.
struct StreamLayout
{
    uint8_t bytes[16];
};
extern const StreamLayout kDefaultStreamLayout; // every channel in stream 0
extern const StreamLayout kSplitStreamLayout; // position, normal, tangent in 0; the rest in 1

// Per channel {format in the low byte, dimension (low four bits) in the high byte}.
struct ChannelFormats
{
    uint16_t entries[kMeshChannelCount];

    uint8_t Format(int32_t channel) const { return uint8_t(entries[channel] & 0xFF); }
    uint8_t Dimension(int32_t channel) const { return uint8_t(entries[channel] >> 8); }
    void Set(int32_t channel, uint32_t format, uint32_t dimension)
    {
        entries[channel] = uint16_t((format & 0xFF) | ((dimension & 0x0F) << 8));
    }
};
// Float x3 position and normal, Float x4 tangent, Color x4, Float x2 texture coordinates,
// Float x4 weights, UInt32 x4 indices.
extern const ChannelFormats kDefaultChannelFormats;

// A channel's size in bytes: component size x component count, modulo 256.
uint32_t GetChannelSize(const ChannelInfo& channel);
inline bool IsChannelAbsent(const ChannelInfo& channel)
{
    return channel.stream == 0 && channel.offset == 0 && channel.format == 0 && channel.dimension == 0;
}

// Where one channel of one vertex is and how far the next vertex is.
struct ChannelCursor
{
    uint8_t* pointer;
    uint32_t stride;
};

class VertexData
{
public:
    // ---- construction
    // Empty: no channels, no streams, no buffer, standard layout.
    VertexData();
    explicit VertexData(MemLabelId ownerLabel);
    // A copy of source's vertices holding the channels of the mask, placed by the layout with
    // the formats: one memcpy when source has exactly this layout, a conversion otherwise.
    VertexData(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask, const StreamLayout& layout,
        const ChannelFormats& formats);
    // The same with source's own placement and formats.
    VertexData(MemLabelId ownerLabel, const VertexData& source, uint32_t channelMask);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // ---- buffer helpers (label VertexData, 32-byte aligned, 16 spare bytes, zero-filled)
    static uint8_t* AllocateData(uint64_t size);
    // The same pointer when the sizes are equal; growth is zero-filled.
    static uint8_t* ReallocateData(uint8_t* data, uint64_t newSize, uint64_t oldSize);
    static void FreeData(uint8_t* data);

    // ---- layout
    void Swap(VertexData& other);
    // Every field but the buffer pointer.
    void CopyLayout(VertexData& destination) const;
    void UpdateStreams();
    void ApplyLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const StreamLayout& layout,
        const ChannelFormats& formats);
    // On a freshly reset object: one channel, stream 0, offset 0.
    void InitSingleChannel(uint32_t vertexCount, int32_t channel, uint32_t format, uint32_t dimension);
    StreamLayout GetStreamLayout() const;
    ChannelFormats GetChannelFormats() const;
    // Keeps the bytes of the channels present before and after (copied in place when the
    // layout is unchanged, converted otherwise); 0 vertices frees the buffer.
    void Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const StreamLayout& layout,
        const ChannelFormats& formats);
    // 0xFF bytes into Color-channel bytes, zeros into every other channel of the mask.
    void ClearChannels(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    // Reverses the bytes of every Float and Float16 component; other formats stay.
    void SwapEndianness();
    // {null, 1} without a buffer, for channel -1 and for an absent channel.
    ChannelCursor GetChannelCursor(int32_t channel, uint32_t vertex) const;
    // Frees the bytes and keeps the layout (the mesh's "drop the CPU copy").
    void FreeBytes();
    // Takes ownership of a buffer of m_DataSize bytes from AllocateData (the reader's path).
    void AdoptData(uint8_t* data);

    // ---- queries
    bool HasChannel(int32_t channel) const { return (m_Channels.channels[channel].dimension & 0x0F) != 0; }
    const ChannelInfo& GetChannel(int32_t channel) const { return m_Channels.channels[channel]; }
    ChannelInfo& GetChannelForWrite(int32_t channel) { return m_Channels.channels[channel]; }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    VertexChannelsInfo& GetChannelsForWrite() { return m_Channels; }
    const StreamInfo& GetStream(int32_t stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetDataSize() const { return m_DataSize; }
    bool IsStandardLayout() const { return m_StandardLayout; }
    MemLabelId GetOwnerLabel() const { return m_OwnerLabel; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    uint8_t* GetDataPtr() { return m_Data; }

    // ---- stored form (defined for every transfer kind): a stored layout that does not fit
    // its bytes is refused with "Invalid vertex data: ..." and leaves this empty.
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    bool ComputeStandardLayout() const;

    VertexChannelsInfo m_Channels;
    StreamInfo m_Streams[kVertexStreamCount];
    uint32_t m_VertexSize;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_StandardLayout;
    MemLabelId m_OwnerLabel;
    uint8_t* m_Data; // owned, label VertexData; null when empty
};

// The cursor of vertex 0 of a channel when it has exactly that format and at least that many
// components; {null, 0} otherwise.
ChannelCursor GetTypedChannelCursor(const VertexData& data, int32_t channel, uint32_t format,
    uint32_t minimumDimension);
// Packs the used channels into stream 0 in channel order; a channel only in the alias mask
// copies the record last written for a used one. Returns the stride.
uint32_t BuildSingleStreamChannels(VertexChannelsInfo& channels, const ChannelFormats& formats, uint32_t usedMask,
    uint32_t aliasMask);
// The same with the channels of secondMask taking kDefaultChannelFormats.
uint32_t BuildSingleStreamChannels(VertexChannelsInfo& channels, const ChannelFormats& formats, uint32_t usedMask,
    uint32_t secondMask, uint32_t aliasMask);
// The formats the device reads for each channel and the mask of channels that change.
void AdjustChannelFormatsForDevice(const GraphicsCaps& caps, const VertexData& data, ChannelFormats& formats,
    uint32_t& changedMask);
bool VertexLayoutEquals(const VertexData& a, const VertexData& b);

// ---- stored-form helpers
// The six records of a version-1 "m_CurrentChannels" mask (legacy slots Position, Normal,
// Color, TexCoord0, TexCoord1, Tangent), offsets consecutive from 0.
void ChannelsFromLegacyMask(uint32_t legacyMask, ChannelInfo out[6]);
// Current records from storedCount version-1 records (the tangent stored last).
void RemapLegacyChannels(const ChannelInfo* stored, uint32_t storedCount, VertexChannelsInfo& out);
// Checks stored records against the stored byte count: every format at most 12, every
// dimension at most 4, every channel inside its stream's stride and the data size equal to
// the layout's. Logs "Invalid vertex data: <reason>" and returns false otherwise.
bool ValidateStoredVertexLayout(const VertexChannelsInfo& channels, uint32_t vertexCount, uint64_t storedDataSize);
