#include "scriptapi/core/YieldInstruction.h"

#include "Platform/ScriptRuntime/Reflection.h"

KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::Coroutine, m_Ptr, 16);
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::AsyncOperation, m_Ptr, 16);

KELVO_REFLECT(KelvoEngine::YieldInstruction) {}
KELVO_REFLECT(KelvoEngine::Coroutine) {}
KELVO_REFLECT(KelvoEngine::AsyncOperation) {}
