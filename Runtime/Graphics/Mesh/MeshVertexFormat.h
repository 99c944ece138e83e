#pragma once
// MeshVertexFormat: one shared record per distinct vertex layout (the 56 bytes of channel
// records), kept by the process-wide MeshVertexFormatManager for the life of the process, so
// pointers to it stay valid. Each format caches up to 16 device declarations, one per slot of
// GetDeclarationSlot; a shader input the layout lacks reads the device's constant default
// stream, or reuses a lower texture coordinate, instead of failing.
//
// StaticMeshVertexFormat: a fixed layout registered at static initialisation by code that
// draws without a mesh; ResolveAll turns every registration into a shared format when
// graphics start, ClearAll forgets them when graphics stop.
//
// No lock: the mesh code uses the manager and the caches on the main thread only.

#include <cstdint>
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;
class GfxBuffer;

// Channel groups of the default-stream rules.
constexpr uint32_t kNormalTangentColorMask = 0xE;
constexpr uint32_t kTexCoordMask = 0xFF0;
constexpr uint32_t kBlendChannelsMask = 0x3000;

// The streams and declaration of one draw.
struct DrawBuffersStreams
{
    static constexpr int kMaxStreams = 4;
    GfxBuffer* indexBuffer = nullptr;
    int32_t streamCount = 0;
    GfxBuffer* buffers[kMaxStreams] = {};
    uint32_t strides[kMaxStreams] = {};
    VertexDeclaration* declaration = nullptr;
};

class MeshVertexFormat
{
public:
    static constexpr int kSlotCount = 16;

    explicit MeshVertexFormat(const VertexChannelsInfo& channels);

    // With a second format the declaration is made on every call and not cached; without,
    // the slot of the request is filled once (front declaration cache 0 of the device).
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requested, const MeshVertexFormat* second);
    // Largest stream of a requested and available channel, plus 1; 0 when none.
    uint32_t GetStreamCount(uint32_t mask) const;

    static int32_t GetDeclarationSlot(uint32_t requested, uint32_t available);
    uint32_t GetSlotChannels(int32_t slot) const;

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    uint32_t GetStreamCount() const { return m_StreamCount; }

private:
    VertexDeclaration* CreateVertexDeclaration(GfxDevice& device, uint32_t mask, const MeshVertexFormat* second) const;

    VertexChannelsInfo m_Channels;
    VertexDeclaration* m_Declarations[kSlotCount]; // owned by the device's declaration cache
    // The device (creation serial) the slots were filled for: another device empties them.
    uint64_t m_DeclarationsDevice = 0;
    uint32_t m_AvailableChannels;
    uint8_t m_StreamCount;
};

class MeshVertexFormatManager
{
public:
    // The shared format of the records, created on first request.
    static MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& channels);
    // How many distinct layouts the manager holds.
    static size_t GetFormatCount();
};

// Whether a draw needs the kind-0 default stream for the channels the layout lacks.
bool NeedsDefaultVertexStream(uint32_t requested, uint32_t available);
// The missing channels the default stream serves.
uint32_t GetDefaultChannels(uint32_t requested, uint32_t available);
// Appends the kind-0 default buffer for vertexCount vertices as the next stream when needed.
void AddDefaultVertexStream(GfxDevice& device, DrawBuffersStreams& streams, uint32_t vertexCount, uint32_t requested,
    uint32_t available);
// Appends default streams for every missing channel: kind 1 for normal and tangent when two
// kinds are used, kind 0 otherwise, each kind at most once in the order first needed.
void AddDefaultVertexStreams(GfxDevice& device, DrawBuffersStreams& streams, uint32_t vertexCount, uint32_t requested,
    uint32_t available, bool twoKinds);
// The declaration of the records with the missing channels of the mask on default streams
// from firstDefaultStream on (front declaration cache 2).
VertexDeclaration* CreateVertexDeclarationForMask(const VertexChannelsInfo& channels, GfxDevice& device, uint32_t mask,
    uint32_t firstDefaultStream, bool twoKinds);

class StaticMeshVertexFormat
{
public:
    // Registers a layout given by a channel mask (single stream, default formats).
    explicit StaticMeshVertexFormat(uint32_t channelMask);
    // Registers a layout given by its records.
    explicit StaticMeshVertexFormat(const VertexChannelsInfo& channels);
    // Leaves the registration table.
    ~StaticMeshVertexFormat();
    StaticMeshVertexFormat(const StaticMeshVertexFormat&) = delete;
    StaticMeshVertexFormat& operator=(const StaticMeshVertexFormat&) = delete;

    static void ResolveAll();
    static void ClearAll();
    static size_t GetRegistrationCount();

    // Null until ResolveAll.
    MeshVertexFormat* GetFormat() const { return m_Format; }

private:
    void Register();

    uint8_t m_Kind; // 0 by mask, 1 by records
    uint32_t m_ChannelMask;
    MeshVertexFormat* m_Format;
    VertexChannelsInfo m_Channels;
};

// The single-stream layout of the extra per-vertex data: texture coordinate 4 as Float x 3
// at offset 0 of stream 0.
StaticMeshVertexFormat& GetExtraVertexDataFormat();
