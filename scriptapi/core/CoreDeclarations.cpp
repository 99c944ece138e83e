#include "scriptapi/core/CoreDeclarations.h"

#include "Platform/ScriptRuntime/Reflection.h"

KELVO_REFLECT(Kelvo::Collections::DeallocateOnJobCompletionAttribute) {}
KELVO_REFLECT(Kelvo::Collections::NativeDisableParallelForRestrictionAttribute) {}
KELVO_REFLECT(Kelvo::Collections::NativeFixedLengthAttribute) {}
KELVO_REFLECT(Kelvo::Collections::NativeMatchesParallelForLengthAttribute) {}
KELVO_REFLECT(Kelvo::Collections::ReadOnlyAttribute) {}
KELVO_REFLECT(Kelvo::Collections::WriteOnlyAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeContainerAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeContainerIsAtomicWriteOnlyAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeContainerIsReadOnlyAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeContainerNeedsThreadIndexAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeContainerSupportsDeallocateOnJobCompletionAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeContainerSupportsDeferredConvertListToArray) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeContainerSupportsMinMaxWriteRestrictionAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeDisableContainerSafetyRestrictionAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeDisableUnsafePtrRestrictionAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeSetClassTypeToNullOnScheduleAttribute) {}
KELVO_REFLECT(Kelvo::Collections::LowLevel::Unsafe::NativeSetThreadIndexAttribute) {}
KELVO_REFLECT(KelvoEngine::AssemblyIsEditorAssembly) {}
KELVO_REFLECT(KelvoEngine::ContextMenu) {}
KELVO_REFLECT(KelvoEngine::ExtensionOfNativeClassAttribute) {}
KELVO_REFLECT(KelvoEngine::PreferBinarySerialization) {}
KELVO_REFLECT(KelvoEngine::FailedToLoadScriptObject) {}
KELVO_REFLECT(KelvoEngine::PreloadData)
{
    KELVO_METHOD(PreloadDataDontStripMe);
}
KELVO_REFLECT(KelvoEngine::Experimental::LowLevel::PlayerLoopSystemInternal) {}
