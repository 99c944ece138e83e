#pragma once
// The engine core as tests and benchmarks start it. A clean message handler that knows game
// objects, transforms, behaviours and the handlers the caller adds; and, for benchmarks (which
// run without the test executables' set-up), the whole core as the player has it after
// start-up: the main thread and its memory, the static initialisations, the runtime types and
// that handler. Start benchmarks through EnsureBenchEngineCore, after every static initialiser ran.

#include <functional>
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
// Only the core classes (and the caller's additions) answer messages afterwards.
inline void StartCoreClassMessages(const std::function<void(MessageHandler&)>& extraHandlers = nullptr)
{
    MessageHandler& handler = GetMessageHandler();
    handler.Cleanup();
    handler.Initialize(&Object::GetTypeStatic());
    GameObject::InitializeClass();
    Transform::InitializeClass();
    Behaviour::InitializeClass();
    if (extraHandlers)
        extraHandlers(handler);
    handler.ResolveCallbacks();
}

inline void StartBenchEngineCore(const std::function<void(MessageHandler&)>& extraHandlers = nullptr)
{
    InitializeMainThreadID();
    AttachMainThreadMemory();
    ExecuteInitializations();
    InitializeRuntimeTypes();
    StartCoreClassMessages(extraHandlers);
}

// The benchmark form behind a once-guard; the first caller's additions are the ones registered.
inline void EnsureBenchEngineCore(const std::function<void(MessageHandler&)>& extraHandlers = nullptr)
{
    static const bool started = (StartBenchEngineCore(extraHandlers), true);
    (void)started;
}
}
