#pragma once
// What the engine asks about the device it runs on. Each query reads the system once
// and keeps the answer; tests may override an answer.

#include <string>

// Physical memory in megabytes (the memory manager sizes its job-temporary blocks by it).
int GetPhysicalMemoryMB();
// Number of processors (the job system's default worker count follows it).
int GetProcessorCount();

// Test overrides: a value above 0 replaces the system's answer, 0 restores it.
void SetPhysicalMemoryMBOverride(int megabytes);
void SetProcessorCountOverride(int count);

// The device's unique identifier text (an input of the random seed fallback, the script API's
// and analytics'): the vendor identifier (UIDevice identifierForVendor), kept once read.
std::string GetDeviceUniqueIdentifier();
// Test override: a non-null text replaces the answer, null restores it.
void SetDeviceUniqueIdentifierOverride(const char* identifier);
