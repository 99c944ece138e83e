#pragma once
// KelvoEngine.AttributeHelperEngine: the four facts the engine asks of a script class when it
// loads it, answered from the class's attributes. The engine calls these by name through its
// method cache with the class's type object; each walks the class's chain: the class and its
// bases up to, not including, KelvoEngine.MonoBehaviour (or up to the root).

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class AttributeHelperEngine : public System::Object
{
    KELVO_CLASS(AttributeHelperEngine, System::Object)
public:
    // The uppermost class of the chain carrying SingleInstanceComponentAttribute (itself or
    // through a base); null when none or for a null type.
    static managed::Ref<System::Type> GetParentTypeDisallowingMultipleInclusion(const managed::Ref<System::Type>& type);
    // The required component types of the chain's RequiresComponentsAttributes, nulls
    // dropped; a class right below MonoBehaviour with exactly one such attribute gives its
    // three fields as they are. Null when the chain has none or for a null type.
    static managed::Ref<managed::Array<managed::Ref<System::Type>>> GetRequiredComponents(const managed::Ref<System::Type>& type);
    // The execute mode of the first class of the chain that has one: 2 ExecuteAlways,
    // 1 ExecuteInEditMode, else 0 (also for a null type).
    static int32_t CheckIsEditorScript(const managed::Ref<System::Type>& type);
    // The order of the class's DefaultExecutionOrder (inherited too), or 0.
    // NullReferenceException for a null type.
    static int32_t GetDefaultExecutionOrderFor(const managed::Ref<System::Type>& type);

private:
    static int32_t ExecutionModeOf(const managed::Ref<System::Type>& type);
};
}
