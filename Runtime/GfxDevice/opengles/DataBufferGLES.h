#pragma once
// DataBufferGLES wraps one GL buffer object: its usage kind, size, whether storage exists,
// and the frames in which it was last specified, written and used by the GPU. The process-
// wide DataBufferPoolGLES hands wrappers out and takes them back, so that a buffer the GPU
// may still read is never rewritten: it is retired and another is taken, and retired buffers
// are reused by size once the GPU is done with them, or deleted after enough idle frames.
// UniformBufferCacheGLES keeps the device's uniform buffers with CPU shadow copies.
//
// All on the device thread; the only other agent is the GPU, tracked by frames and fences.

#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiLayerGLES;
class DataBufferPoolGLES;

// Usage kinds 0 to 10.
enum DataBufferUsageGLES : int32_t
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamVertex = 2,
    kDataBufferStaticCopy = 3,
    kDataBufferStaticIndex = 4,
    kDataBufferDynamicIndex = 5,
    kDataBufferStreamIndex = 6,
    kDataBufferStaticOther = 7,
    kDataBufferUniform = 8,
    kDataBufferCompute = 9,
    kDataBufferZeroFilled = 10,
    kDataBufferUsageCount = 11,
};
// The binding target of an invalid usage.
constexpr int32_t kInvalidDataBufferTarget = static_cast<int32_t>(0xDEADDEAD);

class DataBufferGLES
{
public:
    // A usage above 10 logs "ERROR: Invalid DataBufferGLES usage: %d" and uses GL_DYNAMIC_DRAW;
    // with clear, storage is created at once and zero-filled.
    DataBufferGLES(DataBufferPoolGLES& pool, uint64_t size, int32_t usage, bool clear);
    ~DataBufferGLES();

    void Allocate(uint64_t size, const void* data);
    void EnsureAllocated(uint64_t size);
    void Upload(uint64_t offset, uint64_t size, const void* data);
    void MarkWritten();
    void MarkUsed();
    // current frame >= last use > completed frame.
    bool IsInFlight() const;
    // Back to the pool: free at once when idle, else pending.
    void Release();

    uint32_t GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    int32_t GetUsage() const { return m_Usage; }
    uint32_t GetLastUse() const { return m_LastUse; }
    // The binding target index of a usage (kInvalidDataBufferTarget above 10).
    static int32_t TargetForUsage(int32_t usage);

private:
    friend class DataBufferPoolGLES;
    DataBufferPoolGLES& m_Pool;
    uint32_t m_Name = 0;
    uint64_t m_Size;
    int32_t m_Usage;
    uint32_t m_Hint;
    bool m_Allocated = false;
    uint32_t m_SpecifiedAt = 0, m_WrittenAt = 0, m_LastUse = 0;
};

class DataBufferPoolGLES
{
public:
    explicit DataBufferPoolGLES(ApiLayerGLES& api);
    ~DataBufferPoolGLES(); // deletes every pending and free buffer

    // Dynamic usages (1, 5, 9) need an exact size; others take a free buffer of at least
    // max(size, 64) bytes and at most half again as much.
    DataBufferGLES* Acquire(uint64_t size, int32_t usage, bool clear);
    void Take(DataBufferGLES* buffer);
    // Once per presented frame: fences, frame counters, pending buffers, ageing every tenth frame.
    void EndFrame();
    // Context loss: drops every wrapper without GL calls.
    void ForgetAll();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetFreeCount(int32_t usage) const { return m_Free[usage].size(); }
    size_t GetPendingCount() const { return m_Pending.size(); }
    ApiLayerGLES& GetApi() { return m_Api; }

private:
    void Age();

    ApiLayerGLES& m_Api;
    uint32_t m_CurrentFrame = 4;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<uint64_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    std::vector<std::pair<void*, uint32_t>> m_Fences; // {GLsync, frame}, oldest first
    uint32_t m_CompletedFrame = 0;
};

// The process's pool, made on first use with the active API layer.
DataBufferPoolGLES& GetDataBufferPool();
void DestroyDataBufferPool();

// The device's GfxBuffer: vertex, index, constant and compute buffers over pooled GL buffers.
// Writing a buffer the GPU may still read takes another one from the pool (orphaning).
class BufferGLES : public GfxBuffer
{
public:
    explicit BufferGLES(const GfxBufferDesc& desc);
    ~BufferGLES() override; // the GL buffer goes back to the pool

    // The usage kind of an engine buffer description.
    static int32_t UsageFor(const GfxBufferDesc& desc);
    // Storage of the description's size; the whole buffer from data when given.
    void Upload(const void* data);
    // Memory for a write of [offset, offset + size) (size 0: to the end); null for a range
    // outside the buffer. Dynamic and stream buffers are mapped when the context maps ranges
    // (a stream write from offset 0 first replaces storage the GPU still reads); others write
    // into CPU memory that EndWrite uploads. EndWrite flushes and unmaps a mapped write.
    void* BeginWrite(uint64_t offset, uint64_t size);
    void EndWrite(uint64_t bytesWritten);
    // The GL buffer in use (null before the first upload).
    DataBufferGLES* GetDataBuffer() const { return m_Buffer; }

private:
    // The buffer to write: another one when the current is too small or in flight, holding the
    // current bytes when keepContents.
    DataBufferGLES& EnsureStorage(bool keepContents);

    int32_t m_Usage;
    DataBufferGLES* m_Buffer = nullptr; // owned until released to the pool
    std::vector<uint8_t> m_Staging;
    uint64_t m_WriteOffset = 0;
    uint64_t m_MappedSize = 0; // the range mapped by BeginWrite, 0 when not mapped
};

// The device's uniform buffers, each with a CPU shadow copy.
class UniformBufferCacheGLES
{
public:
    ~UniformBufferCacheGLES() { Clear(); }
    // The record of the key, made with the data when absent.
    int32_t FindOrAdd(uint64_t key, const void* data, uint32_t length);
    int32_t Find(uint64_t key) const;
    void SetBindIndex(int32_t index, int32_t bind);
    // No record binds until its program sets its index again (a new program is current).
    void ResetBindIndices();
    // Every record's buffer is in use by the draw just issued.
    void MarkUsed();
    // Copies into the shadow copy and marks the record dirty when the bytes differ. An index
    // outside the list, or a write past the shadow copy's end, is refused.
    void Update(int32_t index, uint32_t offset, const void* data, uint32_t length);
    bool IsDirty(int32_t index) const { return m_Records[index].dirty; }
    // Uploads dirty records (taking another buffer while the GPU may read the old one) and
    // binds the records that have a binding index. Eyes 0 and 1 use a record's left or right
    // variant in its place (the record itself when it has none); with eyeOnly, records whose
    // two variants are the same are left alone. Eye 2 uses every record itself.
    void Apply(int32_t eye = 2, bool eyeOnly = false);
    // The records of leftKey and rightKey (none when absent) become the eye variants of the
    // record of centerKey; false when that record does not exist.
    bool LinkEyeVariants(uint64_t leftKey, uint64_t rightKey, uint64_t centerKey);
    void Clear();

private:
    struct Record
    {
        uint64_t key;
        int32_t eyeVariants[2] = {-1, -1}; // record indices, -1 none
        std::vector<uint8_t> shadow;
        DataBufferGLES* buffer = nullptr;
        int16_t bind = -1;
        bool dirty = true;
    };
    std::vector<Record> m_Records;
};
