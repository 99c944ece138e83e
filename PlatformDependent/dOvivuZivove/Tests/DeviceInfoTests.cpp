#include <gtest/gtest.h>

#include <unistd.h>

#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Memory/MemoryManager.h"

TEST(DeviceInfo, PhysicalMemoryMatchesTheSystem)
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    ASSERT_GT(pages, 0);
    int expected = static_cast<int>(static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 1048576ull);
    EXPECT_EQ(GetPhysicalMemoryMB(), expected);
    EXPECT_EQ(GetPhysicalMemoryMB(), expected); // cached
}

TEST(DeviceInfo, ProcessorCountMatchesTheSystem)
{
    EXPECT_EQ(GetProcessorCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(DeviceInfo, OverridesForTests)
{
    int real = GetPhysicalMemoryMB();
    SetPhysicalMemoryMBOverride(1024);
    EXPECT_EQ(GetPhysicalMemoryMB(), 1024);
    // The job-temporary block size follows the device's memory.
    EXPECT_EQ(MemoryManager::GetTempJobBlockSize(), 262144u);
    SetPhysicalMemoryMBOverride(2048);
    EXPECT_EQ(MemoryManager::GetTempJobBlockSize(), 1048576u);
    SetPhysicalMemoryMBOverride(0);
    EXPECT_EQ(GetPhysicalMemoryMB(), real);

    int processors = GetProcessorCount();
    SetProcessorCountOverride(3);
    EXPECT_EQ(GetProcessorCount(), 3);
    SetProcessorCountOverride(0);
    EXPECT_EQ(GetProcessorCount(), processors);
}
