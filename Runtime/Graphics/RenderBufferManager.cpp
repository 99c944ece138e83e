// The temporary render-texture and buffer pools.
#include "Runtime/Graphics/RenderBufferManager.h"
// The hash is compiled in here, as the other xxHash users do, so no library is linked.
#define XXH_INLINE_ALL
#include <xxhash.h>
#include <algorithm>
#include <cstdio>
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargetCameras.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/FixedSizeAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

uint32_t HashRenderBufferKeyBytes(const void* bytes, size_t size)
{
    return XXH32(bytes, size, 0x8F37154Bu);
}

namespace RenderBufferManagerDetail
{
constexpr uint32_t kTempBufferHideFlags = 61;
constexpr uint32_t kComputeUsageBits = 0x1F0;
constexpr uint32_t kEntryPageSize = 16 * 1024;

template<class Key>
struct BytesTraits
{
    static constexpr int kStartShift = 2;
    static uint32_t Hash(const Key& key) { return HashRenderBufferKeyBytes(&key, sizeof(Key)); }
    static bool Equal(const Key& a, const Key& b) { return a == b; }
};

// Circular doubly linked lists of entries; a free list is known by its newest entry.
template<class Entry>
void PushFront(Entry*& head, Entry* entry)
{
    if (head == nullptr)
        entry->previous = entry->next = entry;
    else
    {
        entry->next = head;
        entry->previous = head->previous;
        head->previous->next = entry;
        head->previous = entry;
    }
    head = entry;
}

// Unlinks the entry; true when the list is empty afterwards.
template<class Entry>
bool Unlink(Entry*& head, Entry* entry)
{
    if (entry->next == entry)
    {
        head = nullptr;
        return true;
    }
    entry->previous->next = entry->next;
    entry->next->previous = entry->previous;
    if (head == entry)
        head = entry->next;
    return false;
}

// Visits each live bucket's list from its oldest entry and removes the entries older than
// maxAge (destroy(entry) gives each back); empty lists leave the map.
template<class Table, class Entry, class Destroy>
void CollectOlderThan(Table& table, uint32_t frame, int32_t maxAge, Destroy&& destroy)
{
    table.for_each([&](auto& bucket) {
        while (bucket.value != nullptr)
        {
            Entry* oldest = bucket.value->previous;
            const int32_t age = int32_t(frame - oldest->frame);
            if (age >= 0 && age <= maxAge)
                break;
            Unlink(bucket.value, oldest);
            destroy(oldest);
        }
        if (bucket.value == nullptr)
            table.erase(&bucket);
    });
}

constexpr uint32_t FlagIf(bool condition, uint32_t flag)
{
    return condition ? flag : 0u;
}

// The device that owns buffer ids: the real one, or the main-thread device when it runs alone.
GfxDevice& IdDevice()
{
    GfxDevice* real = GetRealGfxDevicePtr();
    return real != nullptr ? *real : GetGfxDevice();
}

int32_t DepthFormatFromBits(int32_t bits)
{
    return bits <= 0 ? kDepthFormatNone : bits <= 16 ? kDepthFormat16 : kDepthFormat24Stencil;
}

bool IsPowerOfTwoSide(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

RenderBufferManager* g_Manager = nullptr;

void InitializeManager(void*)
{
    GetRenderBufferManager();
}

void CleanupManager(void*)
{
    if (g_Manager == nullptr)
        return;
    g_Manager->Cleanup();
    g_Manager->~RenderBufferManager();
    KELVO_FREE(kMemRenderer, g_Manager);
    g_Manager = nullptr;
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(RenderBufferManager, InitializeManager, CleanupManager, 0);
}

RenderBufferManager& GetRenderBufferManager()
{
    using RenderBufferManagerDetail::g_Manager;
    if (g_Manager == nullptr)
        g_Manager = KELVO_NEW(RenderBufferManager, kMemRenderer)();
    return *g_Manager;
}

void RenderBufferManager::GarbageCollect(int32_t maxAge)
{
    m_Textures.GarbageCollect(maxAge);
    m_Buffers.GarbageCollect(maxAge);
}

void RenderBufferManager::Cleanup()
{
    m_Textures.Cleanup();
    m_Buffers.Cleanup();
}

// ---- textures

struct RenderBufferManager::Textures::Impl
{
    typedef RenderBufferTextureEntry Entry;
    OpenAddressingTable<RenderTextureDesc, Entry*, RenderBufferManagerDetail::BytesTraits<RenderTextureDesc>> free{
        kMemHashMap};
    Entry* inUse = nullptr;
    FixedSizeAllocator entries{kMemTexture, false, "RenderBufferManager::Textures::TextureEntry", sizeof(Entry),
        RenderBufferManagerDetail::kEntryPageSize};
    size_t freeCount = 0;
    size_t inUseCount = 0;

    Entry* NewEntry(uint32_t frame, int32_t instanceID)
    {
        Entry* entry = static_cast<Entry*>(entries.AllocateBlock());
        *entry = Entry{nullptr, nullptr, frame, instanceID, false};
        return entry;
    }
    // Destroys the entry's texture (when it still lives) and gives the entry back.
    void DestroyEntry(Entry* entry)
    {
        if (RenderTexture* texture = dynamic_kelvo_cast<RenderTexture>(Object::IDToPointer(entry->instanceID)))
        {
            texture->SetTemporaryEntry(nullptr);
            Object::DestroyAndFree(texture);
        }
        entries.Deallocate(entry);
    }
};

RenderBufferManager::Textures::Textures() : m_Impl(KELVO_NEW(Impl, kMemTexture)())
{
}

RenderBufferManager::Textures::~Textures()
{
    m_Impl->~Impl();
    KELVO_FREE(kMemTexture, m_Impl);
}

size_t RenderBufferManager::Textures::GetFreeCount() const
{
    return m_Impl->freeCount;
}

size_t RenderBufferManager::Textures::GetInUseCount() const
{
    return m_Impl->inUseCount;
}

RenderTexture* RenderBufferManager::Textures::GetTempBuffer(int32_t width, int32_t height, int32_t depthBits,
    int32_t colorFormat, int32_t readWrite, uint32_t options, int32_t antiAliasing, uint32_t memoryless)
{
    return GetTempBuffer(width, height, 1, depthBits, colorFormat, readWrite, options, antiAliasing, memoryless);
}

RenderTexture* RenderBufferManager::Textures::GetTempBuffer(int32_t width, int32_t height, int32_t volumeDepth,
    int32_t depthBits, int32_t colorFormat, int32_t readWrite, uint32_t options, int32_t antiAliasing,
    uint32_t memoryless)
{
    using RenderBufferManagerDetail::FlagIf;
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.colorFormat = colorFormat;
    desc.depthFormat = RenderBufferManagerDetail::DepthFormatFromBits(depthBits);
    desc.dimension = (options & kTempCube) ? kTexDimensionCube : (options & kTempArray) ? kTexDimension2DArray
                                                                                      : kTexDimension2D;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.memoryless = memoryless;
    uint32_t flags = kRTFlagAllowVerticalFlip;
    flags |= FlagIf(!(options & kTempNoAutoGenerateMips), kRTFlagAutoGenerateMips);
    flags |= FlagIf(!(readWrite == kReadWriteLinear), kRTFlagSRGB);
    flags |= FlagIf(options & kTempMipMap, kRTFlagMipMap);
    flags |= FlagIf(options & kTempRandomWrite, kRTFlagRandomWrite);
    flags |= FlagIf(options & kTempCreatedFromScript, kRTFlagCreatedFromScript);
    flags |= FlagIf(options & kTempNoAcquireHint, kRTFlagNoAcquireHint);
    flags |= FlagIf(options & kTempDynamicallyScalable, kRTFlagDynamicallyScalable);
    flags |= FlagIf(options & kTempBindMS, kRTFlagBindMS);
    desc.flags = flags;
    return GetTempBuffer(desc);
}

namespace RenderBufferManagerDetail
{
// Steps 1 to 4 of a request: default formats, the sRGB rule, camera-relative sizes and the
// impossible requests (false).
bool NormaliseRequest(RenderTextureDesc& desc)
{
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        if (desc.colorFormat == kRTFormatDefault)
            desc.colorFormat = device->GetDefaultRenderTextureFormat();
        else if (desc.colorFormat == kRTFormatDefaultHDR)
            desc.colorFormat = device->GetDefaultHDRRenderTextureFormat();
    }
    GfxDevice* device = GetGfxDevicePtr();
    const bool keepSRGB = GetActiveColorSpace() == kColorSpaceLinear && (desc.flags & kRTFlagSRGB)
        && (device == nullptr || desc.colorFormat != device->GetDefaultHDRRenderTextureFormat());
    desc.flags = keepSRGB ? (desc.flags | kRTFlagSRGB) : (desc.flags & ~uint32_t(kRTFlagSRGB));
    if (desc.width < 1 || desc.height < 1)
    {
        int32_t cameraWidth = 0, cameraHeight = 0;
        if (desc.dimension == kTexDimensionCube
            || !GetRenderTargetCameras().GetCurrentCameraPixelSize(cameraWidth, cameraHeight))
            return false;
        // Both axes follow the camera, -n meaning a 1/n share of it.
        desc.width = desc.width < 0 ? cameraWidth / -desc.width : cameraWidth;
        desc.height = desc.height < 0 ? cameraHeight / -desc.height : cameraHeight;
    }
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    if (desc.dimension == kTexDimensionCube && (desc.width != desc.height || !IsPowerOfTwoSide(desc.width)))
        return false;
    return desc.antiAliasing >= 1;
}

void ResetReusedTexture(RenderTexture& texture, const RenderTextureDesc& desc)
{
    GLTextureSettings& settings = texture.GetSettingsForEditing();
    const bool alreadyReset = settings.m_FilterMode == kTexFilterBilinear && settings.m_Aniso == 0
        && settings.m_MipBias == 0.0f && settings.m_WrapU == kTexWrapClamp && settings.m_WrapV == kTexWrapClamp
        && settings.m_WrapW == kTexWrapClamp;
    // Most textures come back as they were handed out; sending the same sampling state to the
    // device again would cost a device call per reuse.
    if (!alreadyReset)
    {
        settings.m_FilterMode = kTexFilterBilinear;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        texture.ApplySettings();
    }
    const uint32_t flags = texture.GetDescriptor().flags;
    const bool fromScript = (desc.flags & kRTFlagCreatedFromScript) != 0;
    texture.SetCreationFlags(
        fromScript ? (flags | kRTFlagCreatedFromScript) : (flags & ~uint32_t(kRTFlagCreatedFromScript)));
    if (fromScript)
        texture.DiscardContents(true, true);
    texture.CorrectVerticalTexelSize(true);
}
}

RenderTexture* RenderBufferManager::Textures::GetTempBuffer(RenderTextureDesc desc)
{
    using namespace RenderBufferManagerDetail;
    if (!NormaliseRequest(desc))
        return nullptr;
    RenderTexture::SanitizeDescriptor(desc);
    RenderTextureDesc checked = desc;
    GfxDevice* device = GetGfxDevicePtr();
    const bool creatable = device != nullptr && GetGraphicsCaps() != nullptr
        && RenderTexture::ValidateDescriptor(checked, *device, *GetGraphicsCaps(), nullptr);

    // Reuse the most recently released texture of the description.
    while (auto* bucket = m_Impl->free.find(desc))
    {
        Impl::Entry* entry = bucket->value;
        if (Unlink(bucket->value, entry))
            m_Impl->free.erase(bucket);
        --m_Impl->freeCount;
        RenderTexture* texture = dynamic_kelvo_cast<RenderTexture>(Object::IDToPointer(entry->instanceID));
        if (texture == nullptr)
        {
            // Destroyed behind the pool's back: forget it.
            m_Impl->entries.Deallocate(entry);
            continue;
        }
        entry->free = false;
        PushFront(m_Impl->inUse, entry);
        ++m_Impl->inUseCount;
        ResetReusedTexture(*texture, desc);
        return texture;
    }

    ++m_CreatedCount;
    Object* object = Object::CreateFromType(&RenderTexture::GetTypeStatic(), &RenderTexture::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault);
    RenderTexture* texture = dynamic_kelvo_cast<RenderTexture>(object);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->SetHideFlags(kTempBufferHideFlags);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", int(m_CreatedCount), int(desc.width), int(desc.height));
    texture->SetName(name);
    texture->SetRenderTextureDescriptor(desc);
    const GraphicsCaps* caps = GetGraphicsCaps();
    texture->SetUseDynamicScale(
        (desc.flags & kRTFlagDynamicallyScalable) && caps != nullptr && caps->supportsDynamicResolution);
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    if (!(desc.flags & kRTFlagCreatedFromScript) && creatable)
        texture->Create();
    Impl::Entry* entry = m_Impl->NewEntry(m_FrameCounter, texture->GetInstanceID());
    texture->SetTemporaryEntry(entry);
    PushFront(m_Impl->inUse, entry);
    ++m_Impl->inUseCount;
    return texture;
}

void RenderBufferManager::Textures::ReleaseTempBuffer(RenderTexture* texture)
{
    using namespace RenderBufferManagerDetail;
    if (texture == nullptr)
        return;
    Impl::Entry* entry = texture->GetTemporaryEntry();
    if (entry == nullptr)
        return ErrorStringObject("Attempting to release a non-temporary RenderTexture as a temporary texture.",
            texture->GetInstanceID());
    // A second release would file the entry twice and corrupt both lists.
    if (entry->free)
        return ErrorStringObject("Attempting to release a temporary RenderTexture that is already released.",
            texture->GetInstanceID());
    entry->frame = m_FrameCounter;
    Unlink(m_Impl->inUse, entry);
    --m_Impl->inUseCount;
    entry->free = true;
    auto inserted = m_Impl->free.insert(texture->GetDescriptor(), nullptr);
    PushFront(inserted.first->value, entry);
    ++m_Impl->freeCount;
    texture->HintSurfacesReleased(true);
}

void RenderBufferManager::Textures::GarbageCollect(int32_t maxAge)
{
    ++m_FrameCounter;
    RenderBufferManagerDetail::CollectOlderThan<decltype(m_Impl->free), Impl::Entry>(m_Impl->free, m_FrameCounter,
        maxAge, [this](Impl::Entry* entry) {
            --m_Impl->freeCount;
            m_Impl->DestroyEntry(entry);
        });
}

void RenderBufferManager::Textures::Cleanup()
{
    RenderBufferManagerDetail::CollectOlderThan<decltype(m_Impl->free), Impl::Entry>(m_Impl->free, m_FrameCounter,
        -1, [this](Impl::Entry* entry) { m_Impl->DestroyEntry(entry); });
    while (m_Impl->inUse != nullptr)
    {
        Impl::Entry* entry = m_Impl->inUse;
        RenderBufferManagerDetail::Unlink(m_Impl->inUse, entry);
        m_Impl->DestroyEntry(entry);
    }
    m_Impl->free.clear_dealloc();
    m_Impl->freeCount = m_Impl->inUseCount = 0;
}

// ---- buffers

struct RenderBufferManager::Buffers::Impl
{
    struct Entry
    {
        Entry* previous;
        Entry* next;
        uint32_t frame;
        GfxBuffer* buffer;
    };
    OpenAddressingTable<RenderBufferKey, Entry*, RenderBufferManagerDetail::BytesTraits<RenderBufferKey>> free{
        kMemHashMap};
    FixedSizeAllocator entries{kMemGfxDevice, false, "RenderBufferManager::Buffers::BufferEntry", sizeof(Entry),
        RenderBufferManagerDetail::kEntryPageSize};
    size_t freeCount = 0;

    void DestroyEntry(Entry* entry)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
        {
            const ComputeBufferID id = entry->buffer->GetDesc().id;
            device->DeleteBuffer(entry->buffer);
            if (id != 0)
                RenderBufferManagerDetail::IdDevice().FreeComputeBufferID(id);
        }
        entries.Deallocate(entry);
    }
};

RenderBufferManager::Buffers::Buffers() : m_Impl(KELVO_NEW(Impl, kMemGfxDevice)())
{
}

RenderBufferManager::Buffers::~Buffers()
{
    m_Impl->~Impl();
    KELVO_FREE(kMemGfxDevice, m_Impl);
}

size_t RenderBufferManager::Buffers::GetFreeCount() const
{
    return m_Impl->freeCount;
}

GfxBuffer* RenderBufferManager::Buffers::GetTempBuffer(uint64_t size, uint32_t usageBits, uint32_t stride)
{
    using namespace RenderBufferManagerDetail;
    if (auto* bucket = m_Impl->free.find(RenderBufferKey{size, usageBits, stride}))
    {
        Impl::Entry* entry = bucket->value;
        if (Unlink(bucket->value, entry))
            m_Impl->free.erase(bucket);
        --m_Impl->freeCount;
        GfxBuffer* buffer = entry->buffer;
        m_Impl->entries.Deallocate(entry);
        return buffer;
    }
    GfxDevice& device = GetGfxDevice();
    const bool compute = (usageBits & kComputeUsageBits) != 0;
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = (usageBits & kGfxBufferUsageBitIndex) ? kGfxBufferTargetIndex : kGfxBufferTargetVertex;
    desc.usage = compute ? kGfxBufferUsageStatic : kGfxBufferUsageDynamic;
    desc.stride = stride;
    desc.usageBits = usageBits;
    desc.id = compute ? IdDevice().CreateComputeBufferID() : 0;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    if (buffer != nullptr)
        device.InitializeBuffer(buffer, nullptr, 0);
    return buffer;
}

void RenderBufferManager::Buffers::ReleaseTempBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    Impl::Entry* entry = static_cast<Impl::Entry*>(m_Impl->entries.AllocateBlock());
    *entry = Impl::Entry{nullptr, nullptr, m_FrameCounter, buffer};
    const GfxBufferDesc& desc = buffer->GetDesc();
    auto inserted = m_Impl->free.insert(RenderBufferKey{desc.size, desc.usageBits, desc.stride}, nullptr);
    RenderBufferManagerDetail::PushFront(inserted.first->value, entry);
    ++m_Impl->freeCount;
}

void RenderBufferManager::Buffers::GarbageCollect(int32_t maxAge)
{
    ++m_FrameCounter;
    RenderBufferManagerDetail::CollectOlderThan<decltype(m_Impl->free), Impl::Entry>(m_Impl->free, m_FrameCounter,
        maxAge, [this](Impl::Entry* entry) {
            --m_Impl->freeCount;
            m_Impl->DestroyEntry(entry);
        });
}

void RenderBufferManager::Buffers::Cleanup()
{
    RenderBufferManagerDetail::CollectOlderThan<decltype(m_Impl->free), Impl::Entry>(m_Impl->free, m_FrameCounter,
        -1, [this](Impl::Entry* entry) { m_Impl->DestroyEntry(entry); });
    m_Impl->free.clear_dealloc();
    m_Impl->freeCount = 0;
}
