#pragma once
// Core-module classes that the engine's class caches and script-type proxies look up by name
// but that carry nothing beyond their base: the native-container attributes of
// Kelvo.Collections, a few engine attributes, the engine objects that stand for a script that
// failed to load and for preload data, and the player loop's internal system record.

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Object.h"

namespace Kelvo::Collections
{
class DeallocateOnJobCompletionAttribute : public System::Attribute
{
    KELVO_CLASS(DeallocateOnJobCompletionAttribute, System::Attribute)
};
class NativeDisableParallelForRestrictionAttribute : public System::Attribute
{
    KELVO_CLASS(NativeDisableParallelForRestrictionAttribute, System::Attribute)
};
class NativeFixedLengthAttribute : public System::Attribute
{
    KELVO_CLASS(NativeFixedLengthAttribute, System::Attribute)
};
class NativeMatchesParallelForLengthAttribute : public System::Attribute
{
    KELVO_CLASS(NativeMatchesParallelForLengthAttribute, System::Attribute)
};
class ReadOnlyAttribute : public System::Attribute
{
    KELVO_CLASS(ReadOnlyAttribute, System::Attribute)
};
class WriteOnlyAttribute : public System::Attribute
{
    KELVO_CLASS(WriteOnlyAttribute, System::Attribute)
};
}

namespace Kelvo::Collections::LowLevel::Unsafe
{
class NativeContainerAttribute : public System::Attribute
{
    KELVO_CLASS(NativeContainerAttribute, System::Attribute)
};
class NativeContainerIsAtomicWriteOnlyAttribute : public System::Attribute
{
    KELVO_CLASS(NativeContainerIsAtomicWriteOnlyAttribute, System::Attribute)
};
class NativeContainerIsReadOnlyAttribute : public System::Attribute
{
    KELVO_CLASS(NativeContainerIsReadOnlyAttribute, System::Attribute)
};
class NativeContainerNeedsThreadIndexAttribute : public System::Attribute
{
    KELVO_CLASS(NativeContainerNeedsThreadIndexAttribute, System::Attribute)
};
class NativeContainerSupportsDeallocateOnJobCompletionAttribute : public System::Attribute
{
    KELVO_CLASS(NativeContainerSupportsDeallocateOnJobCompletionAttribute, System::Attribute)
};
class NativeContainerSupportsDeferredConvertListToArray : public System::Attribute
{
    KELVO_CLASS(NativeContainerSupportsDeferredConvertListToArray, System::Attribute)
};
class NativeContainerSupportsMinMaxWriteRestrictionAttribute : public System::Attribute
{
    KELVO_CLASS(NativeContainerSupportsMinMaxWriteRestrictionAttribute, System::Attribute)
};
class NativeDisableContainerSafetyRestrictionAttribute : public System::Attribute
{
    KELVO_CLASS(NativeDisableContainerSafetyRestrictionAttribute, System::Attribute)
};
class NativeDisableUnsafePtrRestrictionAttribute : public System::Attribute
{
    KELVO_CLASS(NativeDisableUnsafePtrRestrictionAttribute, System::Attribute)
};
class NativeSetClassTypeToNullOnScheduleAttribute : public System::Attribute
{
    KELVO_CLASS(NativeSetClassTypeToNullOnScheduleAttribute, System::Attribute)
};
class NativeSetThreadIndexAttribute : public System::Attribute
{
    KELVO_CLASS(NativeSetThreadIndexAttribute, System::Attribute)
};
}

namespace KelvoEngine
{
class AssemblyIsEditorAssembly : public System::Attribute
{
    KELVO_CLASS(AssemblyIsEditorAssembly, System::Attribute)
};
class ContextMenu : public System::Attribute
{
    KELVO_CLASS(ContextMenu, System::Attribute)
};
class ExtensionOfNativeClassAttribute : public System::Attribute
{
    KELVO_CLASS(ExtensionOfNativeClassAttribute, System::Attribute)
};
class PreferBinarySerialization : public System::Attribute
{
    KELVO_CLASS(PreferBinarySerialization, System::Attribute)
};
class FailedToLoadScriptObject : public Object
{
    KELVO_CLASS(FailedToLoadScriptObject, Object)
};
class PreloadData : public Object
{
    KELVO_CLASS(PreloadData, Object)
public:
    // Kept so that stripping leaves the class in place; does nothing.
    void PreloadDataDontStripMe() {}
};
}

namespace KelvoEngine::Experimental::LowLevel
{
struct PlayerLoopSystemInternal
{
    KELVO_STRUCT(PlayerLoopSystemInternal)
};
}
