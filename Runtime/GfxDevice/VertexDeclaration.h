#pragma once
// Vertex layouts and the device objects made from them.
//
// VertexChannelsInfo describes one layout: 14 ChannelInfo records, one per vertex channel of
// the mesh system (0 position, 1 normal, 3 colour, 4-11 texture coordinates 0-7; the others
// pass through). It is 56 bytes compared and hashed as a whole, so builders zero it first.
//
// | offset | size | meaning                                                       |
// |--------|------|---------------------------------------------------------------|
// | 4c     | 1    | stream of channel c (0-3)                                     |
// | 4c + 1 | 1    | byte offset of the channel in the stream's vertex             |
// | 4c + 2 | 1    | format (0 = 32-bit float)                                     |
// | 4c + 3 | 1    | dimension: low 4 bits components, high 4 bits carried as given |
//
// An all-zero record is an absent channel.
//
// VertexDeclaration is the device's object for one layout; each back end derives its own
// (VertexDeclarationCache.h keeps them). VertexDeclarationMRU is one of the base device's four
// small front caches (no lock: each belongs to one kind of caller).

#include <cstdint>
#include <cstring>

class GfxDevice;

struct ChannelInfo
{
    static constexpr uint8_t kDimensionMask = 0x0F;

    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

struct VertexChannelsInfo
{
    static constexpr int kChannelCount = 14;
    enum Channel
    {
        kChannelPosition = 0,
        kChannelNormal = 1,
        kChannelColor = 3,
        kChannelTexCoord0 = 4,
    };

    VertexChannelsInfo() { std::memset(channels, 0, sizeof(channels)); }

    bool operator==(const VertexChannelsInfo& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) == 0;
    }
    // A total order over the whole 56 bytes (the ordered map's key order).
    bool operator<(const VertexChannelsInfo& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) < 0;
    }

    ChannelInfo channels[kChannelCount];
};
static_assert(sizeof(VertexChannelsInfo) == 56);

struct VertexDeclaration
{
    static constexpr int kMaxStreams = 4;

    // Marks the stream of every present channel as used.
    explicit VertexDeclaration(const VertexChannelsInfo& info);
    virtual ~VertexDeclaration() = default;

    bool streamUsed[kMaxStreams] = {};
};

class VertexDeclarationMRU
{
public:
    static constexpr int kSlots = 4;
    static constexpr uint8_t kEmptySlot = 0xFF;

    VertexDeclarationMRU();

    // The declaration for the layout: from this cache when one of its slots holds the layout
    // (that slot becomes the most recent), else from device.GetVertexDeclaration, stored in the
    // first free slot or in place of the least recently used one.
    VertexDeclaration* Get(GfxDevice& device, const VertexChannelsInfo& info);

    // Slot numbers from the most to the least recently used; kEmptySlot for unused positions.
    const uint8_t* GetOrder() const { return m_Order; }
    const VertexChannelsInfo& GetKey(int slot) const { return m_Keys[slot]; }

private:
    void MoveToFront(int position, uint8_t slot);

    VertexDeclaration* m_Values[kSlots];
    VertexChannelsInfo m_Keys[kSlots];
    uint8_t m_Order[kSlots];
};
