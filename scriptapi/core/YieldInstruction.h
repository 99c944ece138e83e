#pragma once
// The core module's yield instructions that the engine hands out: KelvoEngine.YieldInstruction,
// KelvoEngine.Coroutine (a started coroutine) and KelvoEngine.AsyncOperation (a background
// operation). Each handle's first own field is the native record's address, which the
// engine reads and clears; later parts of the script API add their members.

#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class YieldInstruction : public System::Object
{
    KELVO_CLASS(YieldInstruction, System::Object)
};

class Coroutine : public YieldInstruction
{
    KELVO_CLASS(Coroutine, YieldInstruction)
public:
    void* m_Ptr = nullptr; // the engine's coroutine record; null once it has finished
};

class AsyncOperation : public YieldInstruction
{
    KELVO_CLASS(AsyncOperation, YieldInstruction)
public:
    void* m_Ptr = nullptr; // the engine's operation; null once released
};
}
