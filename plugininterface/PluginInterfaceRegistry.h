#pragma once
// The native plug-in interface registry: plug-ins look engine services up by 128-bit
// identifier and get a table of functions back, or register tables of their own. The engine
// hands plug-ins the registry's own function table (GetPluginInterfaceTable).
//
// The registry is created at start-up (order -10), filled on the main thread during start-up
// and only read afterwards, so it has no lock; it is destroyed at shutdown. The graphics
// interface (renderer kind, device-event callbacks, event ids) is registered at order 0.
//
// Identifiers order by their high half, then their low half, as unsigned numbers. The first
// registration of an identifier wins; later ones are dropped.

#include <cstdint>

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;

    bool operator<(const PluginInterfaceGUID& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
    bool operator==(const PluginInterfaceGUID& other) const = default;
};

// The table the engine hands to plug-ins, in this order.
struct PluginInterfaceTable
{
    // The registered interface, or null.
    void* (*FindInterface)(const PluginInterfaceGUID* guid);
    // Registers the interface unless the identifier is taken.
    void (*AddInterface)(const PluginInterfaceGUID* guid, void* pluginInterface);
    void* (*FindInterfaceByHalves)(uint64_t high, uint64_t low);
    void (*AddInterfaceByHalves)(uint64_t high, uint64_t low, void* pluginInterface);
};

// The graphics interface, registered under kPluginGraphicsInterfaceGUID.
typedef void (*PluginDeviceEventCallback)(int32_t eventType);
struct PluginGraphicsInterface
{
    // The renderer kind of the last device-initialise event; kGfxRendererNull (4) before.
    int32_t (*QueryRendererKind)();
    // Appends the callback (no user data) to the device-event list of the global callbacks;
    // a full list logs "Callback registration failed. Increase kMaxCallback.".
    void (*AddDeviceEventCallback)(PluginDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(PluginDeviceEventCallback callback);
    // Reserves `count` plug-in event ids: the counter (first 11) after adding count, atomically.
    int32_t (*AllocateEventIds)(int32_t count);
};

constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID{0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

// The registry's table (its address is what plug-ins receive). Its functions find nothing and
// add nothing outside the registry's lifetime.
PluginInterfaceTable* GetPluginInterfaceTable();

// The renderer kind plug-ins see; set by every device-initialise event.
int32_t GetPluginRendererKind();
void SetPluginRendererKind(int32_t kind);

// ---- start-up steps (the start-up list runs them; tests may run them again)
void CreatePluginInterfaceRegistry();
void DestroyPluginInterfaceRegistry();
// Registers the graphics interface and starts the event-id counter at 11.
void RegisterPluginGraphicsInterface();
