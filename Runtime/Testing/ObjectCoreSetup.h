#pragma once
// The object core as the player has it after start-up, for tests and for benchmarks (which
// run under the benchmark library's own main): the main thread and its memory, the start-up
// registrations, the numbered classes and the message tables of game objects, transforms and
// behaviours (and of any classes the caller adds). Header only: the benchmark program links
// no test support.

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
// A clean message handler in which only game objects, transforms, behaviours and the classes
// extraClassHooks (may be null) registers answer messages.
inline void RebuildObjectMessageTables(void (*extraClassHooks)(MessageHandler&, void*) = nullptr, void* userData = nullptr)
{
    MessageHandler& handler = GetMessageHandler();
    handler.Cleanup();
    handler.Initialize(&Object::GetTypeStatic());
    GameObject::InitializeClass();
    Transform::InitializeClass();
    Behaviour::InitializeClass();
    if (extraClassHooks != nullptr)
        extraClassHooks(handler, userData);
    handler.ResolveCallbacks();
}

// extraClassHook (may be null) registers a further class's message handlers.
inline void EnsureBenchEngineCore(void (*extraClassHook)() = nullptr)
{
    static bool started = [extraClassHook] {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        ExecuteInitializations();
        InitializeRuntimeTypes();
        RebuildObjectMessageTables([](MessageHandler&, void* hook) {
            if (hook != nullptr)
                reinterpret_cast<void (*)()>(hook)();
        }, reinterpret_cast<void*>(extraClassHook));
        return true;
    }();
    (void)started;
}
}
