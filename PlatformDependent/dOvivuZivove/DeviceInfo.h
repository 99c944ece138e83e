#pragma once
// What the engine asks about the device it runs on. Each query reads the system once
// and keeps the answer; tests may override an answer.

// Physical memory in megabytes (the memory manager sizes its job-temporary blocks by it).
int GetPhysicalMemoryMB();
// Number of processors (the job system's default worker count follows it).
int GetProcessorCount();

// Test overrides: a value above 0 replaces the system's answer, 0 restores it.
void SetPhysicalMemoryMBOverride(int megabytes);
void SetProcessorCountOverride(int count);
