#include "Runtime/Input/NativeInputQueue.h"
#include <cstring>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace NativeInputQueueDetail
{
constexpr size_t kMaxEventSize = 1024;
NativeInputQueue* g_Installed = nullptr;

NativeInputQueue& Default()
{
    // Lives as long as the process: devices may report their removal while it ends.
    static NativeInputQueue* const s_Default = KELVO_NEW(NativeInputQueue, kMemInput)();
    return *s_Default;
}
}

int64_t InputDeviceCallbacks::DeviceCommand(uint32_t, void*, int32_t)
{
    return -1;
}

std::string WriteInputDeviceDescriptor(const InputDeviceDescriptor& descriptor)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    const std::pair<const char*, const std::string*> members[] = {{"interface", &descriptor.interfaceName},
        {"type", &descriptor.type}, {"product", &descriptor.product}, {"manufacturer", &descriptor.manufacturer},
        {"serial", &descriptor.serial}, {"version", &descriptor.version}};
    for (const auto& [name, value] : members)
    {
        writer.Key(name);
        writer.String(value->c_str(), static_cast<rapidjson::SizeType>(value->size()));
    }
    if (!descriptor.capabilities.empty())
    {
        writer.Key("capabilities");
        writer.String(descriptor.capabilities.c_str(), static_cast<rapidjson::SizeType>(descriptor.capabilities.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void NativeInputQueue::Initialize()
{
    PrintfConsole("New input system (experimental) initialized\n");
    m_Quit = false;
}

void NativeInputQueue::Shutdown()
{
    m_Quit = true;
}

int32_t NativeInputQueue::RegisterInputDevice(const std::string& descriptorJson, InputDeviceCallbacks* callbacks)
{
    if (m_Registrations >= kMaxInputDeviceRegistrations)
    {
        PrintfConsole("Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n",
            descriptorJson.c_str());
        return 0;
    }
    const int32_t id = ++m_Registrations;
    SetCallbacks(id, callbacks);
    return id;
}

void NativeInputQueue::ReportInputDeviceRemoved(int32_t deviceId, double time)
{
    InputEventHeader removed;
    removed.type = kInputEventDeviceRemoved;
    removed.sizeInBytes = sizeof(InputEventHeader);
    removed.deviceId = static_cast<uint16_t>(deviceId);
    removed.time = time < 0.0 ? GetCurrentInputTime() : time;
    QueueInputEvent(&removed, sizeof(removed));
    SetCallbacks(deviceId, nullptr);
}

double NativeInputQueue::GetCurrentInputTime()
{
    return GetTimeSinceStartup();
}

void NativeInputQueue::QueueInputEvent(const void*, size_t)
{
    // Nothing consumes events here: the UI subsystem's queue installs itself over this one.
}

int64_t NativeInputQueue::SendDeviceCommand(int32_t deviceId, uint32_t code, void* buffer, int32_t bufferSize)
{
    InputDeviceCallbacks* callbacks = CallbacksOf(deviceId);
    return callbacks != nullptr ? callbacks->DeviceCommand(code, buffer, bufferSize) : -1;
}

InputDeviceCallbacks* NativeInputQueue::CallbacksOf(int32_t deviceId) const
{
    if (deviceId <= 0 || static_cast<size_t>(deviceId) >= m_Routes.size())
        return nullptr;
    return m_Routes[deviceId];
}

void NativeInputQueue::SetCallbacks(int32_t deviceId, InputDeviceCallbacks* callbacks)
{
    if (deviceId <= 0 || deviceId > kMaxInputDeviceRegistrations)
        return;
    if (static_cast<size_t>(deviceId) >= m_Routes.size())
    {
        if (callbacks == nullptr)
            return;
        m_Routes.resize_initialized(static_cast<size_t>(deviceId) + 1, nullptr);
    }
    m_Routes[deviceId] = callbacks;
}

NativeInputQueue& GetNativeInputQueue()
{
    using namespace NativeInputQueueDetail;
    return g_Installed != nullptr ? *g_Installed : Default();
}

NativeInputQueue* SetNativeInputQueue(NativeInputQueue* queue)
{
    NativeInputQueue* previous = NativeInputQueueDetail::g_Installed;
    NativeInputQueueDetail::g_Installed = queue;
    return previous;
}

void NewInputInitialize()
{
    GetNativeInputQueue().Initialize();
}

void NewInputShutdown()
{
    GetNativeInputQueue().Shutdown();
}

int32_t RegisterInputDevice(const std::string& descriptorJson, InputDeviceCallbacks* callbacks)
{
    return GetNativeInputQueue().RegisterInputDevice(descriptorJson, callbacks);
}

int32_t ReportNewInputDevice(const InputDeviceDescriptor& descriptor, InputDeviceCallbacks* callbacks)
{
    return RegisterInputDevice(WriteInputDeviceDescriptor(descriptor), callbacks);
}

void ReportInputDeviceRemoved(int32_t deviceId, double time)
{
    GetNativeInputQueue().ReportInputDeviceRemoved(deviceId, time);
}

double GetCurrentInputTime()
{
    return GetNativeInputQueue().GetCurrentInputTime();
}

void QueueInputEvent(const void* event, size_t size)
{
    if (event == nullptr || size < sizeof(InputEventHeader) || size > NativeInputQueueDetail::kMaxEventSize)
        return;
    GetNativeInputQueue().QueueInputEvent(event, size);
}
