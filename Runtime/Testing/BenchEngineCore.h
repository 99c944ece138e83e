#pragma once
// The object core as the player has it after start-up, for benchmarks (which run under the
// benchmark library's own main): the main thread and its memory, the start-up registrations,
// the numbered classes and the message tables of game objects, transforms and behaviours (and
// of any classes the caller adds). Made on first use, after every static registration ran.
// Header only: the benchmark program links no test support.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace KelvoTesting
{
// extraClassHooks (may be null) registers further classes' message handlers.
inline void EnsureBenchEngineCore(void (*extraClassHooks)() = nullptr)
{
    static bool started = [extraClassHooks] {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        ExecuteInitializations();
        InitializeRuntimeTypes();
        MessageHandler& handler = GetMessageHandler();
        handler.Cleanup();
        handler.Initialize(&Object::GetTypeStatic());
        GameObject::InitializeClass();
        Transform::InitializeClass();
        Behaviour::InitializeClass();
        if (extraClassHooks != nullptr)
            extraClassHooks();
        handler.ResolveCallbacks();
        return true;
    }();
    (void)started;
}
}
