#include "plugininterface/PluginInterfaceRegistry.h"

#include <atomic>
#include <functional>
#include <map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace PluginInterfaceRegistryFile
{
typedef std::map<PluginInterfaceGUID, void*, std::less<PluginInterfaceGUID>,
    LabelledStlAllocator<std::pair<const PluginInterfaceGUID, void*>, kMemPermanentId>>
    Registry;

Registry* g_Registry = nullptr; // label Permanent; between the start-up and shutdown steps
std::atomic<int32_t> g_RendererKind{kGfxRendererNull};
constexpr int32_t kFirstEventId = 11;
std::atomic<int32_t> g_NextEventId{kFirstEventId};

void* Find(uint64_t high, uint64_t low)
{
    if (g_Registry == nullptr)
        return nullptr;
    Registry::const_iterator it = g_Registry->find(PluginInterfaceGUID{high, low});
    return it != g_Registry->end() ? it->second : nullptr;
}

void Add(uint64_t high, uint64_t low, void* pluginInterface)
{
    if (g_Registry != nullptr)
        g_Registry->emplace(PluginInterfaceGUID{high, low}, pluginInterface);
}

void* FindInterface(const PluginInterfaceGUID* guid)
{
    return guid != nullptr ? Find(guid->high, guid->low) : nullptr;
}

void AddInterface(const PluginInterfaceGUID* guid, void* pluginInterface)
{
    if (guid != nullptr)
        Add(guid->high, guid->low, pluginInterface);
}

PluginInterfaceTable g_Table{&FindInterface, &AddInterface, &Find, &Add};

int32_t QueryRendererKind()
{
    return g_RendererKind.load(std::memory_order_relaxed);
}

void AddDeviceEventCallback(PluginDeviceEventCallback callback)
{
    GetGlobalCallbacks().deviceEvent.Register(callback);
}

void RemoveDeviceEventCallback(PluginDeviceEventCallback callback)
{
    GetGlobalCallbacks().deviceEvent.Unregister(callback);
}

int32_t AllocateEventIds(int32_t count)
{
    return g_NextEventId.fetch_add(count, std::memory_order_seq_cst) + count;
}

PluginGraphicsInterface g_GraphicsInterface{&QueryRendererKind, &AddDeviceEventCallback,
    &RemoveDeviceEventCallback, &AllocateEventIds};

void InitializeRegistry(void*)
{
    CreatePluginInterfaceRegistry();
}

void CleanupRegistry(void*)
{
    DestroyPluginInterfaceRegistry();
}

void InitializeGraphicsInterface(void*)
{
    RegisterPluginGraphicsInterface();
}
}

PluginInterfaceTable* GetPluginInterfaceTable()
{
    return &PluginInterfaceRegistryFile::g_Table;
}

int32_t GetPluginRendererKind()
{
    return PluginInterfaceRegistryFile::g_RendererKind.load(std::memory_order_relaxed);
}

void SetPluginRendererKind(int32_t kind)
{
    PluginInterfaceRegistryFile::g_RendererKind.store(kind, std::memory_order_relaxed);
}

void CreatePluginInterfaceRegistry()
{
    using namespace PluginInterfaceRegistryFile;
    if (g_Registry == nullptr)
        g_Registry = KELVO_NEW(Registry, kMemPermanent)();
}

void DestroyPluginInterfaceRegistry()
{
    KELVO_DELETE(PluginInterfaceRegistryFile::g_Registry, kMemPermanent);
}

void RegisterPluginGraphicsInterface()
{
    using namespace PluginInterfaceRegistryFile;
    g_NextEventId.store(kFirstEventId);
    Add(kPluginGraphicsInterfaceGUID.high, kPluginGraphicsInterfaceGUID.low, &g_GraphicsInterface);
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(PluginInterfaceRegistry, PluginInterfaceRegistryFile::InitializeRegistry,
    PluginInterfaceRegistryFile::CleanupRegistry, -10);
KELVO_REGISTER_INITIALIZE_AND_CLEANUP(PluginGraphicsInterface, PluginInterfaceRegistryFile::InitializeGraphicsInterface,
    nullptr, 0);
