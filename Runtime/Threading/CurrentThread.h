#pragma once
// Which thread is the main thread, and the calling thread's identity.

#include <pthread.h>

typedef pthread_t ThreadId;

ThreadId GetCurrentThreadID();
bool IsMainThread();
// Records the calling thread as the main thread (at program load and again at engine start).
void InitializeMainThreadID();
// Names the calling OS thread (cut to what the system accepts; the engine keeps the full name).
void SetCurrentThreadName(const char* name);
