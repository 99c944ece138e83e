#pragma once
// MemoryBarriersGLES: the device's memory-barrier bookkeeping. A resource written on the GPU
// (image store, storage-buffer write) takes the stamp WriteStamp() gives; each barrier kind
// keeps the stamp of its last barrier. A later use of the resource through a kind whose last
// barrier is older needs that kind's barrier: immediately (BarrierIfWritten, for copies,
// reads and buffer updates) or deferred and merged into one glMemoryBarrier before the next
// draw or dispatch (NoteUse, then IssuePending).
//
// A barrier covers every write stamped before it: the kind's last stamp becomes the counter
// after its increment, which is the stamp of the newest such write.
//
// The pending and allowed masks hold GL barrier bits. Device thread only.

#include <cstdint>

class ApiLayerGLES;

enum MemoryBarrierKindGLES : int32_t
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
    kBarrierKindCount = 13,
};

// The kinds a plain draw may settle, those of a draw with arguments from a buffer, and those
// of a dispatch (GL bits).
constexpr uint32_t kBarriersAllowedForDraw = 0x3C2F;
constexpr uint32_t kBarriersAllowedForIndirectDraw = 0x3C6F;
constexpr uint32_t kBarriersAllowedForDispatch = 0x382C;

class MemoryBarriersGLES
{
public:
    explicit MemoryBarriersGLES(ApiLayerGLES& api) : m_Api(api) {}

    // The GL bit of a kind; 0 outside the kinds.
    static uint32_t BarrierBit(int32_t kind);
    // Back to the start: no barrier yet, counter 1, nothing pending, draws allowed.
    void Reset();
    // The stamp a resource written on the GPU now takes.
    uint64_t WriteStamp() const { return m_Counter + 1; }
    // A use through `kind` of a resource written at `stamp`: pending when written after the
    // kind's last barrier.
    void NoteUse(uint64_t stamp, int32_t kind);
    // glMemoryBarrier of the kind at once when the resource was written after its last one.
    void BarrierIfWritten(uint64_t stamp, int32_t kind);
    // The kinds the next IssuePending may settle (one of the kBarriersAllowedFor masks).
    void SetAllowed(uint32_t mask) { m_Allowed = mask; }
    // One glMemoryBarrier of the pending bits that are allowed (none when that is 0); kinds
    // outside the allowed mask stay pending. The allowed mask is back to draws afterwards.
    void IssuePending();

    uint32_t GetPending() const { return m_Pending; }
    uint64_t GetCounter() const { return m_Counter; }
    uint64_t GetLastBarrier(int32_t kind) const { return m_Last[kind]; }

private:
    ApiLayerGLES& m_Api;
    uint64_t m_Last[kBarrierKindCount] = {};
    uint64_t m_Counter = 1;
    uint32_t m_Pending = 0;
    uint32_t m_Allowed = kBarriersAllowedForDraw;
};
