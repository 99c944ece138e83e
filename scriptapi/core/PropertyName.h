#pragma once
// KelvoEngine.PropertyName: a string interned by the engine to a 32-bit id (equal texts give
// equal ids), compared and hashed by the id alone; KelvoEngine.PropertyNameUtils makes one
// from a string through the engine.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
struct PropertyName
{
    KELVO_STRUCT(PropertyName)

    int32_t id = 0;

    PropertyName() = default;
    // The engine's id of the text.
    explicit PropertyName(const managed::Ref<System::String>& name);
    // The conversion from a string.
    static PropertyName op_Implicit(const managed::Ref<System::String>& name) { return PropertyName(name); }

    // True only for a boxed PropertyName with the same id.
    bool Equals(const managed::Ref<System::Object>& other) const;
    bool Equals(const PropertyName& other) const { return id == other.id; }
    int32_t GetHashCode() const { return id; }
    managed::Ref<System::String> ToString() const;

    friend bool operator==(const PropertyName& a, const PropertyName& b) { return a.id == b.id; }
    friend bool operator!=(const PropertyName& a, const PropertyName& b) { return a.id != b.id; }
};

class PropertyNameUtils : public System::Object
{
    KELVO_CLASS(PropertyNameUtils, System::Object)
public:
    static PropertyName PropertyNameFromString(const managed::Ref<System::String>& name);
};
}
