#pragma once
// The engine core as the player has it after start-up, for benchmarks, which run without the
// test executables' set-up: the main thread and its memory, the static initialisations, the
// runtime types and a message handler that knows game objects, transforms, behaviours and the
// classes the caller adds. Call it from a once-guard, after every static initialiser ran.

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
inline void StartBenchEngineCore(void (*initializeMoreClasses)() = nullptr)
{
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
    if (initializeMoreClasses != nullptr)
        initializeMoreClasses();
    handler.ResolveCallbacks();
}
}
