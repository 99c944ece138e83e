#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Platform/iOS/UIKit/UIViews.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace DeviceInfoDetail
{
// 0 = not read yet. Racing first readers compute the same value, so a plain store is enough.
std::atomic<int> g_PhysicalMemoryMB{0};
std::atomic<int> g_PhysicalMemoryMBOverride{0};
std::atomic<int> g_ProcessorCount{0};
std::atomic<int> g_ProcessorCountOverride{0};

// Fallback when sysconf cannot tell: the kernel's own total from /proc/meminfo (in kB).
int ReadMemTotalMB()
{
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return 0;
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        if (std::strncmp(line, "MemTotal:", 9) == 0)
        {
            std::sscanf(line + 9, "%lld", &kilobytes);
            break;
        }
    }
    std::fclose(file);
    return kilobytes > 0 ? static_cast<int>(kilobytes / 1024) : 0;
}

int QueryPhysicalMemoryMB()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
    {
        unsigned long long bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
        unsigned long long megabytes = bytes / 1048576ull;
        if (megabytes > 0)
            return megabytes > 0x7fffffffull ? 0x7fffffff : static_cast<int>(megabytes);
    }
    int fromProc = ReadMemTotalMB();
    return fromProc > 0 ? fromProc : 1;
}

// The identifier is text, so it is kept under a lock rather than in an atomic.
std::mutex g_IdentifierLock;
bool g_IdentifierRead = false;
bool g_IdentifierOverridden = false;
std::string g_Identifier;
std::string g_IdentifierOverride;

// The vendor identifier: the one identifier an application may keep for the device.
std::string ReadMachineIdentifier()
{
    return UIDevice::currentDevice().identifierForVendorUUIDString();
}

int QueryProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1)
        count = sysconf(_SC_NPROCESSORS_CONF);
    return count < 1 ? 1 : static_cast<int>(count);
}
}

int GetPhysicalMemoryMB()
{
    int forced = DeviceInfoDetail::g_PhysicalMemoryMBOverride.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
    int value = DeviceInfoDetail::g_PhysicalMemoryMB.load(std::memory_order_relaxed);
    if (value == 0)
    {
        value = DeviceInfoDetail::QueryPhysicalMemoryMB();
        DeviceInfoDetail::g_PhysicalMemoryMB.store(value, std::memory_order_relaxed);
    }
    return value;
}

int GetProcessorCount()
{
    int forced = DeviceInfoDetail::g_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
    int value = DeviceInfoDetail::g_ProcessorCount.load(std::memory_order_relaxed);
    if (value == 0)
    {
        value = DeviceInfoDetail::QueryProcessorCount();
        DeviceInfoDetail::g_ProcessorCount.store(value, std::memory_order_relaxed);
    }
    return value;
}

void SetPhysicalMemoryMBOverride(int megabytes)
{
    DeviceInfoDetail::g_PhysicalMemoryMBOverride.store(megabytes > 0 ? megabytes : 0, std::memory_order_relaxed);
}

void SetProcessorCountOverride(int count)
{
    DeviceInfoDetail::g_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

std::string GetDeviceUniqueIdentifier()
{
    std::lock_guard<std::mutex> lock(DeviceInfoDetail::g_IdentifierLock);
    if (DeviceInfoDetail::g_IdentifierOverridden)
        return DeviceInfoDetail::g_IdentifierOverride;
    if (!DeviceInfoDetail::g_IdentifierRead)
    {
        DeviceInfoDetail::g_Identifier = DeviceInfoDetail::ReadMachineIdentifier();
        DeviceInfoDetail::g_IdentifierRead = true;
    }
    return DeviceInfoDetail::g_Identifier;
}

void SetDeviceUniqueIdentifierOverride(const char* identifier)
{
    std::lock_guard<std::mutex> lock(DeviceInfoDetail::g_IdentifierLock);
    DeviceInfoDetail::g_IdentifierOverridden = identifier != nullptr;
    DeviceInfoDetail::g_IdentifierOverride = identifier != nullptr ? identifier : "";
}
