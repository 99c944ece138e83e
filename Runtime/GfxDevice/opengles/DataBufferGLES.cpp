#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace DataBufferGLESImpl
{
std::unique_ptr<DataBufferPoolGLES> g_Pool;

uint32_t HintForUsage(int32_t usage)
{
    static const uint32_t hints[kDataBufferUsageCount] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW,
        GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
        GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};
    return usage >= 0 && usage < kDataBufferUsageCount ? hints[usage] : GL_DYNAMIC_DRAW;
}

bool IsDynamicUsage(int32_t usage)
{
    return usage == kDataBufferDynamicVertex || usage == kDataBufferDynamicIndex || usage == kDataBufferCompute;
}
}

DataBufferPoolGLES& GetDataBufferPool()
{
    if (!DataBufferGLESImpl::g_Pool)
        DataBufferGLESImpl::g_Pool = std::make_unique<DataBufferPoolGLES>(*GetApiLayerGLES());
    return *DataBufferGLESImpl::g_Pool;
}

void DestroyDataBufferPool()
{
    DataBufferGLESImpl::g_Pool.reset();
}

int32_t DataBufferGLES::TargetForUsage(int32_t usage)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const int32_t copyClass = caps.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
    if (usage < 0 || usage >= kDataBufferUsageCount)
        return kInvalidDataBufferTarget;
    if (usage <= kDataBufferStreamVertex)
        return caps.useSeparateBufferTargets ? kGLBufferArray : copyClass;
    if (usage >= kDataBufferStaticIndex && usage <= kDataBufferStreamIndex)
        return caps.useSeparateBufferTargets ? kGLBufferElementArray
                                             : (caps.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferElementArray);
    return copyClass;
}

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, uint64_t size, int32_t usage, bool clear)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_Hint(DataBufferGLESImpl::HintForUsage(usage))
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        ErrorStringMsg("ERROR: Invalid DataBufferGLES usage: %d", usage);
    if (clear)
    {
        std::vector<uint8_t> zeros(size);
        Allocate(size, zeros.data());
    }
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0)
        m_Pool.GetApi().DeleteBuffer(m_Name);
}

void DataBufferGLES::Allocate(uint64_t size, const void* data)
{
    ApiLayerGLES& api = m_Pool.GetApi();
    const int32_t target = std::max(TargetForUsage(m_Usage), 0);
    if (m_Name != 0)
        api.BufferData(m_Name, target, size, data, m_Hint);
    else
        m_Name = api.CreateBuffer(target, size, data, m_Hint);
    m_Size = size;
    m_SpecifiedAt = m_Pool.GetCurrentFrame();
    m_Allocated = true;
}

void DataBufferGLES::EnsureAllocated(uint64_t size)
{
    if (!m_Allocated || m_Size < size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t size, const void* data)
{
    if (!m_Allocated && offset == 0 && size == m_Size)
    {
        Allocate(size, data);
        MarkWritten();
        return;
    }
    EnsureAllocated(m_Size);
    if (data != nullptr && offset + size <= m_Size)
        m_Pool.GetApi().BufferSubData(m_Name, std::max(TargetForUsage(m_Usage), 0), offset, size, data);
    MarkWritten();
}

void DataBufferGLES::MarkWritten()
{
    m_WrittenAt = m_Pool.GetCurrentFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_LastUse = m_Pool.GetCurrentFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    return m_Pool.GetCurrentFrame() >= m_LastUse && m_LastUse > m_Pool.GetCompletedFrame();
}

void DataBufferGLES::Release()
{
    m_Pool.Take(this);
}

DataBufferPoolGLES::DataBufferPoolGLES(ApiLayerGLES& api) : m_Api(api)
{
}

DataBufferPoolGLES::~DataBufferPoolGLES()
{
    for (DataBufferGLES* buffer : m_Pending)
        delete buffer;
    for (auto& set : m_Free)
        for (auto& entry : set)
            delete entry.second;
    for (auto& fence : m_Fences)
        if (m_Api.GL().glDeleteSync != nullptr)
            m_Api.GL().glDeleteSync(static_cast<GLsync>(fence.first));
}

DataBufferGLES* DataBufferPoolGLES::Acquire(uint64_t size, int32_t usage, bool clear)
{
    const uint64_t minimumSize = GetGraphicsCapsGLES().minBufferSize;
    uint64_t minimum = size, maximum = size;
    if (!DataBufferGLESImpl::IsDynamicUsage(usage))
    {
        minimum = std::max(size, minimumSize);
        maximum = std::max(size * 3 / 2, minimumSize);
    }
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        auto& set = m_Free[usage];
        auto found = set.lower_bound(minimum);
        if (found != set.end() && found->first <= maximum)
        {
            DataBufferGLES* buffer = found->second;
            set.erase(found);
            if (clear)
                m_Api.ClearBuffer(buffer->m_Name, std::max(DataBufferGLES::TargetForUsage(usage), 0), 0, buffer->m_Size);
            return buffer;
        }
    }
    return new DataBufferGLES(*this, minimum, usage, clear);
}

void DataBufferPoolGLES::Take(DataBufferGLES* buffer)
{
    if (buffer->IsInFlight() || buffer->m_Usage < 0 || buffer->m_Usage >= kDataBufferUsageCount)
        m_Pending.push_back(buffer);
    else
        m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
}

void DataBufferPoolGLES::EndFrame()
{
    const GLESFunctions& gl = m_Api.GL();
    if (GetGraphicsCapsGLES().hasFenceSync)
    {
        while (!m_Fences.empty())
        {
            GLsync fence = static_cast<GLsync>(m_Fences.front().first);
            if (gl.glClientWaitSync(fence, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = m_Fences.front().second;
            gl.glDeleteSync(fence);
            m_Fences.erase(m_Fences.begin());
        }
        m_Fences.emplace_back(gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame);
    }
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight() || buffer->m_Usage < 0 || buffer->m_Usage >= kDataBufferUsageCount)
        {
            ++i;
            continue;
        }
        m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }
    if (m_CurrentFrame % 10 == 0)
        Age();
}

void DataBufferPoolGLES::Age()
{
    for (auto& set : m_Free)
        for (auto it = set.begin(); it != set.end();)
        {
            DataBufferGLES* buffer = it->second;
            const uint32_t age = m_CurrentFrame - buffer->m_LastUse;
            const float score = static_cast<float>(age) + std::min(static_cast<float>(buffer->m_Size) * 0.00016666666f, 50.0f);
            if (score >= 59.0f && !buffer->IsInFlight())
            {
                delete buffer;
                it = set.erase(it);
            }
            else
                ++it;
        }
}

void DataBufferPoolGLES::ForgetAll()
{
    auto forget = [](DataBufferGLES* buffer) {
        buffer->m_Name = 0; // the context that owned the name is gone
        delete buffer;
    };
    for (DataBufferGLES* buffer : m_Pending)
        forget(buffer);
    m_Pending.clear();
    for (auto& set : m_Free)
    {
        for (auto& entry : set)
            forget(entry.second);
        set.clear();
    }
    m_Fences.clear();
}

// ---- engine buffers

BufferGLES::BufferGLES(const GfxBufferDesc& desc) : GfxBuffer(desc), m_Usage(UsageFor(desc))
{
}

BufferGLES::~BufferGLES()
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
}

int32_t BufferGLES::UsageFor(const GfxBufferDesc& desc)
{
    const bool dynamic = desc.usage == kGfxBufferUsageDynamic;
    switch (desc.target)
    {
        case kGfxBufferTargetVertex:
            if (desc.usage == kGfxBufferUsageStream)
                return kDataBufferStreamVertex;
            return dynamic ? kDataBufferDynamicVertex : kDataBufferStaticVertex;
        case kGfxBufferTargetIndex:
            if (desc.usage == kGfxBufferUsageStream)
                return kDataBufferStreamIndex;
            return dynamic ? kDataBufferDynamicIndex : kDataBufferStaticIndex;
        case kGfxBufferTargetConstant: return kDataBufferUniform;
        case kGfxBufferTargetCompute:
            // Without compute shaders the bytes are still kept, in a plain copy-class buffer.
            return (GetGraphicsCapsGLES().shaderCaps & kShaderCapsCompute) ? kDataBufferCompute : kDataBufferStaticOther;
    }
    return kDataBufferStaticVertex;
}

DataBufferGLES& BufferGLES::EnsureStorage(bool keepContents)
{
    const uint64_t size = GetBufferSize();
    DataBufferGLES* previous = nullptr;
    if (m_Buffer != nullptr && (m_Buffer->GetSize() < size || m_Buffer->IsInFlight()))
    {
        previous = m_Buffer;
        m_Buffer = nullptr;
    }
    if (m_Buffer == nullptr)
        m_Buffer = GetDataBufferPool().Acquire(size, m_Usage, false);
    if (previous != nullptr)
    {
        // A partial write must not lose the bytes it does not cover: the GPU copies them over.
        if (keepContents && previous->GetName() != 0 && GetGraphicsCapsGLES().hasCopyBuffer)
        {
            m_Buffer->EnsureAllocated(size);
            GetDataBufferPool().GetApi().CopyBufferSubData(previous->GetName(), m_Buffer->GetName(), 0, 0,
                std::min(previous->GetSize(), size));
        }
        previous->Release();
    }
    return *m_Buffer;
}

void BufferGLES::Upload(const void* data)
{
    DataBufferGLES& buffer = EnsureStorage(false);
    if (data != nullptr)
        buffer.Upload(0, GetBufferSize(), data);
    else
        buffer.EnsureAllocated(GetBufferSize());
}

void* BufferGLES::BeginWrite(uint64_t offset, uint64_t size)
{
    if (offset > GetBufferSize())
        return nullptr;
    if (size == 0)
        size = GetBufferSize() - offset;
    if (size > GetBufferSize() - offset)
        return nullptr;
    m_WriteOffset = offset;
    m_MappedSize = 0;
    const int32_t mode = GetDesc().usage;
    if (GetGraphicsCapsGLES().hasMapBufferRange && size != 0
        && (mode == kGfxBufferUsageDynamic || mode == kGfxBufferUsageStream))
    {
        uint32_t access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        // Unsynchronised writes must never reach storage the GPU still reads: a stream buffer
        // written from its start takes fresh storage, a dynamic one fresh storage holding the
        // bytes the write does not cover. A stream write further in goes where the GPU is not
        // reading yet.
        if (mode == kGfxBufferUsageStream && offset == 0)
            EnsureStorage(false);
        if (mode == kGfxBufferUsageDynamic)
        {
            EnsureStorage(true);
            access |= GL_MAP_INVALIDATE_RANGE_BIT;
        }
        if (m_Buffer == nullptr)
            m_Buffer = GetDataBufferPool().Acquire(GetBufferSize(), m_Usage, false);
        m_Buffer->EnsureAllocated(GetBufferSize());
        void* mapped = GetDataBufferPool().GetApi().MapBufferRange(m_Buffer->GetName(),
            std::max(DataBufferGLES::TargetForUsage(m_Usage), 0), offset, size, access);
        if (mapped != nullptr)
        {
            m_MappedSize = size;
            return mapped;
        }
    }
    m_Staging.resize(size);
    return m_Staging.data();
}

void BufferGLES::EndWrite(uint64_t bytesWritten)
{
    if (m_MappedSize != 0)
    {
        ApiLayerGLES& api = GetDataBufferPool().GetApi();
        const int32_t target = std::max(DataBufferGLES::TargetForUsage(m_Usage), 0);
        const uint32_t glTarget = api.BindBuffer(m_Buffer->GetName(), target);
        const uint64_t flushed = std::min(bytesWritten, m_MappedSize);
        if (flushed != 0)
            api.GL().glFlushMappedBufferRange(glTarget, 0, GLsizeiptr(flushed));
        api.UnmapBuffer(m_Buffer->GetName(), target);
        m_Buffer->MarkWritten();
        m_MappedSize = 0;
        return;
    }
    bytesWritten = std::min<uint64_t>(bytesWritten, m_Staging.size());
    const bool whole = m_WriteOffset == 0 && bytesWritten == GetBufferSize();
    DataBufferGLES& buffer = EnsureStorage(!whole);
    if (bytesWritten == 0)
        return;
    if (whole)
        buffer.Upload(0, bytesWritten, m_Staging.data());
    else
    {
        buffer.EnsureAllocated(GetBufferSize());
        buffer.Upload(m_WriteOffset, bytesWritten, m_Staging.data());
    }
}

// ---- uniform buffers

int32_t UniformBufferCacheGLES::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].key == key)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t UniformBufferCacheGLES::FindOrAdd(uint64_t key, const void* data, uint32_t length)
{
    const int32_t found = Find(key);
    if (found >= 0)
        return found;
    Record record;
    record.key = key;
    record.shadow.assign(key >> 32, 0);
    if (data != nullptr)
        std::memcpy(record.shadow.data(), data, std::min<uint64_t>(length, record.shadow.size()));
    m_Records.push_back(std::move(record));
    return static_cast<int32_t>(m_Records.size() - 1);
}

void UniformBufferCacheGLES::SetBindIndex(int32_t index, int32_t bind)
{
    if (index >= 0 && bind >= 0 && index < static_cast<int32_t>(m_Records.size()))
        m_Records[index].bind = static_cast<int16_t>(bind);
}

void UniformBufferCacheGLES::ResetBindIndices()
{
    for (Record& record : m_Records)
        record.bind = -1;
}

void UniformBufferCacheGLES::MarkUsed()
{
    for (Record& record : m_Records)
        if (record.buffer != nullptr)
            record.buffer->MarkUsed();
}

void UniformBufferCacheGLES::Update(int32_t index, uint32_t offset, const void* data, uint32_t length)
{
    if (index < 0 || index >= static_cast<int32_t>(m_Records.size()))
        return;
    Record& record = m_Records[index];
    // A write past the shadow copy would corrupt the heap: refused whole.
    if (uint64_t(offset) + length > record.shadow.size())
        return;
    if (std::memcmp(record.shadow.data() + offset, data, length) == 0)
        return;
    std::memcpy(record.shadow.data() + offset, data, length);
    record.dirty = true;
}

bool UniformBufferCacheGLES::LinkEyeVariants(uint64_t leftKey, uint64_t rightKey, uint64_t centerKey)
{
    const int32_t center = Find(centerKey);
    if (center < 0)
        return false;
    m_Records[center].eyeVariants[0] = Find(leftKey);
    m_Records[center].eyeVariants[1] = Find(rightKey);
    return true;
}

void UniformBufferCacheGLES::Apply(int32_t eye, bool eyeOnly)
{
    for (Record& listed : m_Records)
    {
        Record* selected = &listed;
        if (eye == 0 || eye == 1)
        {
            if (eyeOnly && listed.eyeVariants[0] == listed.eyeVariants[1])
                continue;
            if (listed.eyeVariants[eye] >= 0)
                selected = &m_Records[listed.eyeVariants[eye]];
        }
        Record& record = *selected;
        if (record.dirty)
        {
            if (record.buffer != nullptr && record.buffer->IsInFlight())
            {
                record.buffer->Release();
                record.buffer = nullptr;
            }
            if (record.buffer == nullptr)
                record.buffer = GetDataBufferPool().Acquire(record.shadow.size(), kDataBufferUniform, false);
            record.buffer->Upload(0, record.shadow.size(), record.shadow.data());
            record.dirty = false;
        }
        if (listed.bind >= 0 && record.buffer != nullptr)
            GetApiLayerGLES()->BindUniformBuffer(listed.bind, record.buffer->GetName());
    }
}

void UniformBufferCacheGLES::Clear()
{
    for (Record& record : m_Records)
        if (record.buffer != nullptr)
            record.buffer->Release();
    m_Records.clear();
}
