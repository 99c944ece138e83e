#pragma once
// The native input event queue of the event-based input system, as platform backends use it:
// devices are registered with a JSON descriptor (and optionally callbacks that answer device
// commands), their state changes are queued as binary events, removals are reported. The
// queue's consumers belong to the UI subsystem; this seam holds what backends call. The
// installed queue (SetNativeInputQueue) answers; by default a queue without consumers hands
// out ids 1 to 65535, routes device commands and drops events.
//
// Every event starts with a 20-byte header (little-endian, packed):
// | offset | size | field |
// | 0 | 4 | type: four-character code, first character in the high byte ('STAT', 'TEXT') |
// | 4 | 2 | size of the whole event in bytes |
// | 6 | 2 | device id |
// | 8 | 4 | event id, filled in by the queue |
// | 12 | 8 | time, seconds of the input time base |
// A state event ('STAT') continues with its state format (a four-character code) at offset 20
// and the state from offset 24.
//
// Registration and commands: main thread. QueueInputEvent: any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
        (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

constexpr uint32_t kInputEventState = MakeFourCC('S', 'T', 'A', 'T');
constexpr uint32_t kInputEventText = MakeFourCC('T', 'E', 'X', 'T');
constexpr uint32_t kInputEventDeviceRemoved = MakeFourCC('D', 'R', 'E', 'M');
constexpr int32_t kMaxInputDeviceRegistrations = 65535;

#pragma pack(push, 1)
struct InputEventHeader
{
    uint32_t type = 0;
    uint16_t sizeInBytes = 0;
    uint16_t deviceId = 0;
    uint32_t eventId = 0;
    double time = 0;
};
#pragma pack(pop)
static_assert(sizeof(InputEventHeader) == 20, "the event header is 20 bytes");

// What a device registered with callbacks answers. Slot order: the device command, a hook,
// a query, the destructor.
class InputDeviceCallbacks
{
public:
    // 1 when the command was handled, -1 otherwise.
    virtual int64_t DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize);
    virtual void Hook() {}
    virtual int32_t Query() { return 0; }
    virtual ~InputDeviceCallbacks() = default;
};

// The six string members every device descriptor has.
struct InputDeviceDescriptor
{
    std::string interfaceName, type, product, manufacturer, serial, version;
    // A further member "capabilities" (a string holding JSON) when not empty.
    std::string capabilities;
};
// The descriptor as compact JSON text: "interface", "type", "product", "manufacturer",
// "serial", "version" and, when given, "capabilities".
std::string WriteInputDeviceDescriptor(const InputDeviceDescriptor& descriptor);

class NativeInputQueue
{
public:
    virtual ~NativeInputQueue() = default;
    // Prints "New input system (experimental) initialized\n" and opens the queue.
    virtual void Initialize();
    virtual void Shutdown();
    // A new device id 1..65535; after 65535 registrations prints "Couldn't register input
    // device (%s); exceeded maximum number of device registrations (65535)\n" and answers 0.
    virtual int32_t RegisterInputDevice(const std::string& descriptorJson, InputDeviceCallbacks* callbacks);
    // Queues a 'DREM' event (a negative time means now) and forgets the id's callbacks.
    virtual void ReportInputDeviceRemoved(int32_t deviceId, double time);
    // The input time base, seconds (the engine's time since start-up).
    virtual double GetCurrentInputTime();
    // Copies the event; one shorter than its header or longer than 1024 bytes is dropped.
    virtual void QueueInputEvent(const void* event, size_t size);
    // A command for the device, routed to its callbacks; -1 without them.
    int64_t SendDeviceCommand(int32_t deviceId, uint32_t code, void* buffer, int32_t bufferSize);

protected:
    InputDeviceCallbacks* CallbacksOf(int32_t deviceId) const;
    void SetCallbacks(int32_t deviceId, InputDeviceCallbacks* callbacks);

private:
    int32_t m_Registrations = 0;
    bool m_Quit = true;
    // By device id, grown as ids are handed out; not owned: a device reports its removal
    // before it goes.
    dynamic_array<InputDeviceCallbacks*> m_Routes{kMemInput};
};

// The installed queue (a default one when none is installed).
NativeInputQueue& GetNativeInputQueue();
// Installs `queue` (null: the default); answers the one installed before (null: the default).
NativeInputQueue* SetNativeInputQueue(NativeInputQueue* queue);

// ---- the calls backends make, to the installed queue
void NewInputInitialize();
void NewInputShutdown();
int32_t RegisterInputDevice(const std::string& descriptorJson, InputDeviceCallbacks* callbacks);
int32_t ReportNewInputDevice(const InputDeviceDescriptor& descriptor, InputDeviceCallbacks* callbacks);
void ReportInputDeviceRemoved(int32_t deviceId, double time);
double GetCurrentInputTime();
void QueueInputEvent(const void* event, size_t size);
