#include "plugininterface/ProfilerCallbacksBridge.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace ProfilerCallbacksBridgeFile
{
PluginProfilerServices* g_Profiler = nullptr; // installed by the profiler's start-up
PluginThreadServices* g_Threads = nullptr;
ProfilerCallbacksBridge* g_Bridge = nullptr; // label Profiler; between start-up and shutdown

bool UserDataMatches(void* wanted, void* stored)
{
    return wanted == nullptr || wanted == stored;
}

// Takes the first free slot for callback; null when all are taken.
template<class SlotT, class Callback, size_t N>
SlotT* ClaimSlot(SpinLock& lock, SlotT (&slots)[N], Callback callback, void* userData, ProfilerCallbacksBridge* owner)
{
    SpinLock::AutoLock hold(lock);
    for (SlotT& candidate : slots)
    {
        if (candidate.callback == nullptr)
        {
            candidate = {callback, userData, owner};
            return &candidate;
        }
    }
    return nullptr;
}

// The slot holding exactly callback and userData; null when none does.
template<class SlotT, class Callback, size_t N>
SlotT* FindSlot(SpinLock& lock, SlotT (&slots)[N], Callback callback, void* userData)
{
    SpinLock::AutoLock hold(lock);
    for (SlotT& candidate : slots)
    {
        if (candidate.callback == callback && candidate.userData == userData && callback != nullptr)
            return &candidate;
    }
    return nullptr;
}
}

ProfilerCallbacksBridge::ProfilerCallbacksBridge(PluginProfilerServices* profiler, PluginThreadServices* threads)
    : m_Profiler(profiler), m_Threads(threads)
{
    if (m_Profiler != nullptr)
        m_Profiler->AddFrameCallback(&FrameTrampoline, this);
}

ProfilerCallbacksBridge::~ProfilerCallbacksBridge()
{
    if (m_Profiler != nullptr)
    {
        for (Slot<PluginProfilerCategoryCallback>& slot : m_CategorySlots)
        {
            if (slot.callback != nullptr)
                m_Profiler->RemoveCategoryCreatedCallback(&CategoryTrampoline, &slot);
        }
        for (Slot<PluginProfilerMarkerCreatedCallback>& slot : m_MarkerCreatedSlots)
        {
            if (slot.callback != nullptr)
                m_Profiler->RemoveMarkerCreatedCallback(&MarkerCreatedTrampoline, &slot);
        }
        m_Profiler->RemoveFrameCallback(&FrameTrampoline, this);
        for (const MarkerRegistration& registration : m_Markers)
            m_Profiler->UnlinkMarkerCallback(registration.marker, registration.record);
    }
    for (MarkerRegistration& registration : m_Markers)
        KELVO_DELETE(registration.record, kMemProfiler);
    for (std::vector<PluginMarkerEventRecord*>& list : m_Deferred)
    {
        for (PluginMarkerEventRecord*& record : list)
            KELVO_DELETE(record, kMemProfiler);
    }
}

// ---- categories

void ProfilerCallbacksBridge::CategoryTrampoline(uint16_t category, void* slotAddress)
{
    const Slot<PluginProfilerCategoryCallback>* slot =
        static_cast<const Slot<PluginProfilerCategoryCallback>*>(slotAddress);
    PluginProfilerServices& profiler = *slot->owner->m_Profiler;
    const PluginProfilerCategoryDesc desc{category, 0, profiler.GetCategoryColor(category),
        profiler.GetCategoryName(category)};
    slot->callback(&desc, slot->userData);
}

int32_t ProfilerCallbacksBridge::AddCategoryCallback(PluginProfilerCategoryCallback callback, void* userData)
{
    if (m_Profiler == nullptr || callback == nullptr)
        return kFailure;
    Slot<PluginProfilerCategoryCallback>* slot = ProfilerCallbacksBridgeFile::ClaimSlot(m_CategoryLock, m_CategorySlots, callback, userData, this);
    if (slot == nullptr)
        return kFailure;
    // Outside the spin lock: the profiler calls the trampoline at once for every category.
    m_Profiler->AddCategoryCreatedCallback(&CategoryTrampoline, slot);
    return kSuccess;
}

int32_t ProfilerCallbacksBridge::RemoveCategoryCallback(PluginProfilerCategoryCallback callback, void* userData)
{
    if (m_Profiler == nullptr)
        return kFailure;
    Slot<PluginProfilerCategoryCallback>* slot = ProfilerCallbacksBridgeFile::FindSlot(m_CategoryLock, m_CategorySlots, callback, userData);
    if (slot == nullptr)
        return kFailure;
    m_Profiler->RemoveCategoryCreatedCallback(&CategoryTrampoline, slot);
    SpinLock::AutoLock lock(m_CategoryLock);
    *slot = {};
    return kSuccess;
}

// ---- marker creation

void ProfilerCallbacksBridge::MarkerCreatedTrampoline(const void* marker, void* slotAddress)
{
    const Slot<PluginProfilerMarkerCreatedCallback>* slot =
        static_cast<const Slot<PluginProfilerMarkerCreatedCallback>*>(slotAddress);
    slot->callback(marker, slot->userData);
}

int32_t ProfilerCallbacksBridge::AddMarkerCreatedCallback(PluginProfilerMarkerCreatedCallback callback,
    void* userData)
{
    if (m_Profiler == nullptr || callback == nullptr)
        return kFailure;
    Slot<PluginProfilerMarkerCreatedCallback>* slot = ProfilerCallbacksBridgeFile::ClaimSlot(m_MarkerCreatedLock, m_MarkerCreatedSlots, callback, userData, this);
    if (slot == nullptr)
        return kFailure;
    m_Profiler->AddMarkerCreatedCallback(&MarkerCreatedTrampoline, slot);
    return kSuccess;
}

int32_t ProfilerCallbacksBridge::RemoveMarkerCreatedCallback(PluginProfilerMarkerCreatedCallback callback,
    void* userData)
{
    if (m_Profiler == nullptr)
        return kFailure;
    Slot<PluginProfilerMarkerCreatedCallback>* slot = ProfilerCallbacksBridgeFile::FindSlot(m_MarkerCreatedLock, m_MarkerCreatedSlots, callback, userData);
    if (slot == nullptr)
        return kSuccess;
    m_Profiler->RemoveMarkerCreatedCallback(&MarkerCreatedTrampoline, slot);
    SpinLock::AutoLock lock(m_MarkerCreatedLock);
    *slot = {};
    return kSuccess;
}

// ---- marker events

int32_t ProfilerCallbacksBridge::AddMarkerEventCallback(const void* marker, PluginProfilerMarkerEventCallback callback,
    void* userData)
{
    if (m_Profiler == nullptr || marker == nullptr || callback == nullptr)
        return kFailure;
    PluginMarkerEventRecord* record = KELVO_NEW(PluginMarkerEventRecord, kMemProfiler)();
    *record = PluginMarkerEventRecord{callback, userData, nullptr};
    {
        ScopedWriteLock lock(m_MarkerLock);
        m_Markers.push_back(MarkerRegistration{marker, record});
    }
    m_Profiler->LinkMarkerCallback(marker, record);
    return kSuccess;
}

void ProfilerCallbacksBridge::RetireRecord(size_t index)
{
    const MarkerRegistration registration = m_Markers[index];
    m_Markers[index] = m_Markers.back();
    m_Markers.pop_back();
    m_Profiler->UnlinkMarkerCallback(registration.marker, registration.record);
    // The profiler may still be walking the chain this frame: free it two frame callbacks later.
    Mutex::AutoLock lock(m_DeferredLock);
    m_Deferred[m_Collecting].push_back(registration.record);
}

int32_t ProfilerCallbacksBridge::RemoveMarkerEventCallback(const void* marker,
    PluginProfilerMarkerEventCallback callback, void* userData)
{
    using ProfilerCallbacksBridgeFile::UserDataMatches;
    if (m_Profiler == nullptr)
        return kFailure;
    bool removed = false;
    ScopedWriteLock lock(m_MarkerLock);
    for (size_t i = 0; i < m_Markers.size();)
    {
        const MarkerRegistration& registration = m_Markers[i];
        const bool matches = (marker == nullptr || registration.marker == marker)
            && registration.record->callback == callback && UserDataMatches(userData, registration.record->userData);
        if (!matches)
        {
            ++i;
            continue;
        }
        // The last registration moves into place i, which is examined again.
        RetireRecord(i);
        removed = true;
        if (marker != nullptr)
            break;
    }
    return removed ? kSuccess : kFailure;
}

// ---- frames and threads

void ProfilerCallbacksBridge::FrameTrampoline(void* bridge)
{
    static_cast<ProfilerCallbacksBridge*>(bridge)->FreeDeferredRecords();
}

void ProfilerCallbacksBridge::FreeDeferredRecords()
{
    Mutex::AutoLock lock(m_DeferredLock);
    if (m_Deferred[0].empty() && m_Deferred[1].empty())
        return;
    std::vector<PluginMarkerEventRecord*>& retired = m_Deferred[1 - m_Collecting];
    for (PluginMarkerEventRecord*& record : retired)
        KELVO_DELETE(record, kMemProfiler);
    retired.clear();
    m_Collecting = 1 - m_Collecting;
}

int32_t ProfilerCallbacksBridge::AddFrameCallback(PluginProfilerFrameCallback callback, void* userData)
{
    if (m_Profiler == nullptr || callback == nullptr)
        return kFailure;
    m_Profiler->AddFrameCallback(callback, userData);
    return kSuccess;
}

int32_t ProfilerCallbacksBridge::RemoveFrameCallback(PluginProfilerFrameCallback callback, void* userData)
{
    if (m_Profiler == nullptr)
        return kFailure;
    m_Profiler->RemoveFrameCallback(callback, userData);
    return kSuccess;
}

int32_t ProfilerCallbacksBridge::AddThreadCallback(PluginProfilerThreadCallback callback, void* userData)
{
    if (m_Profiler == nullptr || m_Threads == nullptr || callback == nullptr)
        return kFailure;
    m_Threads->AddThreadCreatedCallback(callback, userData);
    return kSuccess;
}

int32_t ProfilerCallbacksBridge::RemoveThreadCallback(PluginProfilerThreadCallback callback, void* userData)
{
    if (m_Profiler == nullptr || m_Threads == nullptr)
        return kFailure;
    m_Threads->RemoveThreadCreatedCallback(callback, userData);
    return kSuccess;
}

int ProfilerCallbacksBridge::GetMarkerRegistrationCount()
{
    ScopedReadLock lock(m_MarkerLock);
    return static_cast<int>(m_Markers.size());
}

int ProfilerCallbacksBridge::GetPendingFreeCount()
{
    Mutex::AutoLock lock(m_DeferredLock);
    return static_cast<int>(m_Deferred[0].size() + m_Deferred[1].size());
}

// ---- the start-up bridge and its table

namespace ProfilerCallbacksBridgeFile
{
ProfilerCallbacksBridge& Bridge()
{
    return *g_Bridge;
}

int32_t TableAddCategory(PluginProfilerCategoryCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().AddCategoryCallback(callback, userData) : ProfilerCallbacksBridge::kFailure;
}
int32_t TableRemoveCategory(PluginProfilerCategoryCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().RemoveCategoryCallback(callback, userData) : ProfilerCallbacksBridge::kFailure;
}
int32_t TableAddMarkerCreated(PluginProfilerMarkerCreatedCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().AddMarkerCreatedCallback(callback, userData)
                               : ProfilerCallbacksBridge::kFailure;
}
int32_t TableRemoveMarkerCreated(PluginProfilerMarkerCreatedCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().RemoveMarkerCreatedCallback(callback, userData)
                               : ProfilerCallbacksBridge::kFailure;
}
int32_t TableAddMarkerEvent(const void* marker, PluginProfilerMarkerEventCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().AddMarkerEventCallback(marker, callback, userData)
                               : ProfilerCallbacksBridge::kFailure;
}
int32_t TableRemoveMarkerEvent(const void* marker, PluginProfilerMarkerEventCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().RemoveMarkerEventCallback(marker, callback, userData)
                               : ProfilerCallbacksBridge::kFailure;
}
int32_t TableAddFrame(PluginProfilerFrameCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().AddFrameCallback(callback, userData) : ProfilerCallbacksBridge::kFailure;
}
int32_t TableRemoveFrame(PluginProfilerFrameCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().RemoveFrameCallback(callback, userData) : ProfilerCallbacksBridge::kFailure;
}
int32_t TableAddThread(PluginProfilerThreadCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().AddThreadCallback(callback, userData) : ProfilerCallbacksBridge::kFailure;
}
int32_t TableRemoveThread(PluginProfilerThreadCallback callback, void* userData)
{
    return g_Bridge != nullptr ? Bridge().RemoveThreadCallback(callback, userData) : ProfilerCallbacksBridge::kFailure;
}

PluginProfilerCallbacksInterface g_Table{&TableAddCategory, &TableRemoveCategory, &TableAddMarkerCreated,
    &TableRemoveMarkerCreated, &TableAddMarkerEvent, &TableRemoveMarkerEvent, &TableAddFrame, &TableRemoveFrame,
    &TableAddThread, &TableRemoveThread};

constexpr size_t kBridgeAlignment = 64;

void InitializeBridge(void*)
{
    if (g_Bridge == nullptr)
    {
        void* memory = KELVO_MALLOC_ALIGNED(kMemProfiler, sizeof(ProfilerCallbacksBridge), kBridgeAlignment);
        g_Bridge = new (memory) ProfilerCallbacksBridge(g_Profiler, g_Threads);
    }
    GetPluginInterfaceTable()->AddInterface(&kPluginProfilerCallbacksGUID, &g_Table);
}

void CleanupBridge(void*)
{
    KELVO_DELETE(g_Bridge, kMemProfiler);
}
}

PluginProfilerCallbacksInterface* GetPluginProfilerCallbacksInterface()
{
    return &ProfilerCallbacksBridgeFile::g_Table;
}

void SetPluginProfilerServices(PluginProfilerServices* profiler, PluginThreadServices* threads)
{
    ProfilerCallbacksBridgeFile::g_Profiler = profiler;
    ProfilerCallbacksBridgeFile::g_Threads = threads;
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(ProfilerCallbacksBridge, ProfilerCallbacksBridgeFile::InitializeBridge,
    ProfilerCallbacksBridgeFile::CleanupBridge, -9);
