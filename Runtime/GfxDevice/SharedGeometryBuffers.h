#pragma once
// The shared dynamic geometry buffers of a device, as far as the device's geometry jobs read
// them: where the calling thread's shared buffer of a kind currently writes. The buffers
// themselves (reservation, per-thread records, release) are installed over this seam; until
// then every offset is 0 and no thread has a buffer.

#include <cstdint>

class GfxBuffer;
struct GeometryBufferChunk;

class SharedGeometryBuffers
{
public:
    virtual ~SharedGeometryBuffers() = default;
    // Bytes from the start of the calling thread's shared buffer of the kind (1 indices,
    // any other non-zero kind vertices) to its current write position. None: 0.
    virtual uint64_t GetWriteOffset(uint32_t kind) const;
    // The calling thread's shared buffer of the kind; null when none.
    virtual GfxBuffer* GetBuffer(uint32_t kind) const;
};

// The buffer a chunk names: its own, or for a chunk that names a kind but no buffer the
// calling thread's shared buffer of that kind.
GfxBuffer* ResolveGeometryBufferChunk(const GeometryBufferChunk& chunk);

// The installed buffers, or the one that answers 0 for everything.
SharedGeometryBuffers& GetSharedGeometryBuffers();
// Installs the buffers (null: none again) and returns the previous one; the caller owns both.
SharedGeometryBuffers* SetSharedGeometryBuffers(SharedGeometryBuffers* buffers);
