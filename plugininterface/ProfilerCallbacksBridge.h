#pragma once
// The bridge between native plug-ins and the engine's profiler: plug-ins are told about every
// profiler category and marker (the existing ones at once, later ones as they are created),
// receive the events of chosen markers, and are called once per frame and for every new
// profiled thread. The bridge owns the plug-ins' registrations and frees a removed marker
// event record only at the second frame callback after its removal, when the profiler can no
// longer be walking the marker's chain.
//
// The profiler and the thread registry are reached through PluginProfilerServices and
// PluginThreadServices; without them (null) every operation fails with -1. One bridge is
// created at start-up (order -9) and its table registered under kPluginProfilerCallbacksGUID.
//
// Locks: the category slots and the marker-created slots each under a spin lock, the marker
// registrations under a reader-writer lock (writers: add and remove), the deferred-free lists
// under a mutex. Marker events run on whatever thread emits the marker.

#include <cstdint>
#include <vector>
#include "Runtime/File/ReadWriteLock.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/SpinLock.h"
#include "plugininterface/PluginInterfaceRegistry.h"

constexpr PluginInterfaceGUID kPluginProfilerCallbacksGUID{0x572FDB38CE3C4B1Full, 0xA6071A9A7C4F52D8ull};

// What a category callback receives (16 bytes).
struct PluginProfilerCategoryDesc
{
    uint16_t id;
    uint16_t reserved; // 0
    uint32_t color;
    const char* name;
};

typedef void (*PluginProfilerCategoryCallback)(const PluginProfilerCategoryDesc* desc, void* userData);
typedef void (*PluginProfilerMarkerCreatedCallback)(const void* marker, void* userData);
typedef void (*PluginProfilerMarkerEventCallback)(const void* marker, int32_t eventType, uint16_t dataCount,
    const void* data, void* userData);
typedef void (*PluginProfilerFrameCallback)(void* userData);
typedef void (*PluginProfilerThreadCallback)(const void* thread, void* userData);

// A marker's callback chain link; the profiler walks the chain when the marker fires.
struct PluginMarkerEventRecord
{
    PluginProfilerMarkerEventCallback callback;
    void* userData;
    PluginMarkerEventRecord* next;
};

// The profiler operations the bridge relies on (the profiler implements them).
class PluginProfilerServices
{
public:
    typedef void (*CategoryCreated)(uint16_t category, void* user);
    typedef void (*MarkerCreated)(const void* marker, void* user);
    typedef void (*FrameCallback)(void* user);

    virtual ~PluginProfilerServices() = default;
    // Adding calls `callback` at once for each existing category (marker) and later for new ones.
    virtual void AddCategoryCreatedCallback(CategoryCreated callback, void* user) = 0;
    virtual void RemoveCategoryCreatedCallback(CategoryCreated callback, void* user) = 0;
    virtual const char* GetCategoryName(uint16_t category) = 0;
    virtual uint32_t GetCategoryColor(uint16_t category) = 0;
    virtual void AddMarkerCreatedCallback(MarkerCreated callback, void* user) = 0;
    virtual void RemoveMarkerCreatedCallback(MarkerCreated callback, void* user) = 0;
    // Push the record at the head of the marker's chain, or unlink it (under the profiler's lock).
    virtual void LinkMarkerCallback(const void* marker, PluginMarkerEventRecord* record) = 0;
    virtual void UnlinkMarkerCallback(const void* marker, PluginMarkerEventRecord* record) = 0;
    virtual void AddFrameCallback(FrameCallback callback, void* user) = 0;
    virtual void RemoveFrameCallback(FrameCallback callback, void* user) = 0;
};

// The thread registry's thread-created callbacks.
class PluginThreadServices
{
public:
    virtual ~PluginThreadServices() = default;
    virtual void AddThreadCreatedCallback(PluginProfilerThreadCallback callback, void* user) = 0;
    virtual void RemoveThreadCreatedCallback(PluginProfilerThreadCallback callback, void* user) = 0;
};

// The function table plug-ins receive; every function answers 0 or -1.
struct PluginProfilerCallbacksInterface
{
    int32_t (*AddCategoryCallback)(PluginProfilerCategoryCallback callback, void* userData);
    int32_t (*RemoveCategoryCallback)(PluginProfilerCategoryCallback callback, void* userData);
    int32_t (*AddMarkerCreatedCallback)(PluginProfilerMarkerCreatedCallback callback, void* userData);
    int32_t (*RemoveMarkerCreatedCallback)(PluginProfilerMarkerCreatedCallback callback, void* userData);
    int32_t (*AddMarkerEventCallback)(const void* marker, PluginProfilerMarkerEventCallback callback, void* userData);
    int32_t (*RemoveMarkerEventCallback)(const void* marker, PluginProfilerMarkerEventCallback callback,
        void* userData);
    int32_t (*AddFrameCallback)(PluginProfilerFrameCallback callback, void* userData);
    int32_t (*RemoveFrameCallback)(PluginProfilerFrameCallback callback, void* userData);
    int32_t (*AddThreadCallback)(PluginProfilerThreadCallback callback, void* userData);
    int32_t (*RemoveThreadCallback)(PluginProfilerThreadCallback callback, void* userData);
};

class ProfilerCallbacksBridge
{
public:
    static constexpr int kSlotCount = 4;
    static constexpr int32_t kSuccess = 0;
    static constexpr int32_t kFailure = -1;

    // Either service may be null (absent). Adds the bridge's own frame callback to the profiler.
    ProfilerCallbacksBridge(PluginProfilerServices* profiler, PluginThreadServices* threads);
    // Removes every hook it installed, unlinks every registered record, frees every record.
    ~ProfilerCallbacksBridge();
    ProfilerCallbacksBridge(const ProfilerCallbacksBridge&) = delete;
    ProfilerCallbacksBridge& operator=(const ProfilerCallbacksBridge&) = delete;

    // ---- the plug-in operations (0 success, -1 failure)
    // Fails when all 4 slots are used.
    int32_t AddCategoryCallback(PluginProfilerCategoryCallback callback, void* userData);
    // Fails when no slot holds exactly that pair.
    int32_t RemoveCategoryCallback(PluginProfilerCategoryCallback callback, void* userData);
    // Fails when all 4 slots are used.
    int32_t AddMarkerCreatedCallback(PluginProfilerMarkerCreatedCallback callback, void* userData);
    // Succeeds also when no slot matches; the other slots stay where they are.
    int32_t RemoveMarkerCreatedCallback(PluginProfilerMarkerCreatedCallback callback, void* userData);
    int32_t AddMarkerEventCallback(const void* marker, PluginProfilerMarkerEventCallback callback, void* userData);
    // With a marker: the first matching registration of it; without: every matching one. User
    // data 0 matches any. Fails when nothing matched.
    int32_t RemoveMarkerEventCallback(const void* marker, PluginProfilerMarkerEventCallback callback,
        void* userData);
    int32_t AddFrameCallback(PluginProfilerFrameCallback callback, void* userData);
    int32_t RemoveFrameCallback(PluginProfilerFrameCallback callback, void* userData);
    int32_t AddThreadCallback(PluginProfilerThreadCallback callback, void* userData);
    int32_t RemoveThreadCallback(PluginProfilerThreadCallback callback, void* userData);

    // ---- for tests
    int GetMarkerRegistrationCount();
    // Removed records not yet freed.
    int GetPendingFreeCount();

private:
    template<typename Callback>
    struct Slot
    {
        Callback callback;
        void* userData;
        ProfilerCallbacksBridge* owner; // for the trampolines, which receive the slot alone
    };
    struct MarkerRegistration
    {
        const void* marker;
        PluginMarkerEventRecord* record; // label Profiler
    };

    static void CategoryTrampoline(uint16_t category, void* slot);
    static void MarkerCreatedTrampoline(const void* marker, void* slot);
    static void FrameTrampoline(void* bridge);
    void FreeDeferredRecords();
    void RetireRecord(size_t index);

    SpinLock m_CategoryLock;
    Slot<PluginProfilerCategoryCallback> m_CategorySlots[kSlotCount] = {};
    SpinLock m_MarkerCreatedLock;
    // The profiler keeps each slot's address while it is registered: the array never moves.
    Slot<PluginProfilerMarkerCreatedCallback> m_MarkerCreatedSlots[kSlotCount] = {};
    ReadWriteLock m_MarkerLock;
    std::vector<MarkerRegistration> m_Markers;
    Mutex m_DeferredLock;
    std::vector<PluginMarkerEventRecord*> m_Deferred[2];
    int m_Collecting = 0; // the list that collects removed records
    PluginProfilerServices* m_Profiler; // not owned; null when there is no profiler
    PluginThreadServices* m_Threads; // not owned; null when there is no thread registry
};

// The start-up bridge's table (registered in the plug-in registry).
PluginProfilerCallbacksInterface* GetPluginProfilerCallbacksInterface();
// The services the start-up bridge uses when it is created; none until the profiler exists.
void SetPluginProfilerServices(PluginProfilerServices* profiler, PluginThreadServices* threads);
