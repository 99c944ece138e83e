#pragma once
// Animated fields of script objects: the animation side resolves a property path on a script
// object into a binding record and writes values through it. This file owns the record's
// shared part (the kind, the field's byte offset in the target, and data the resolver owns),
// the kind tests and writes, and the seam through which the animation module's resolver is
// installed (none by default: nothing binds).

#include <cstdint>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

enum ManagedFieldBindingKind : int32_t
{
    kManagedFieldBindingNone = 0,
    kManagedFieldBindingBoolean = 2,
    kManagedFieldBindingFloat = 12,
    kManagedFieldBindingFloatOfStruct = 13, // a float member of a value-type field
};

// | offset | size | meaning                                  |
// | 0      | 4    | kind (ManagedFieldBindingKind)           |
// | 4      | 4    | byte offset of the field in the target   |
// | 8      | 4    | the resolver's own data                  |
struct ManagedFieldBinding
{
    int32_t kind = kManagedFieldBindingNone;
    int32_t offset = 0;
    uint32_t resolverData = 0;
};
static_assert(sizeof(ManagedFieldBinding) == 12, "kind, offset and the resolver's word");

// The animation module's resolver: (path parts, object, out binding) -> bound.
class ManagedFieldBindingResolver
{
public:
    virtual ~ManagedFieldBindingResolver() = default;
    virtual bool Resolve(const std::vector<core::string>& pathParts, const ScriptingObjectPtr& object, ManagedFieldBinding& binding) = 0;
};

namespace Scripting
{
bool IsBooleanFieldBinding(const ManagedFieldBinding& binding);
// Kinds kManagedFieldBindingFloat and kManagedFieldBindingFloatOfStruct.
bool IsFloatFieldBinding(const ManagedFieldBinding& binding);
// Stores the float (4 bytes) or the boolean (1 byte) at the binding's offset in the target data.
void WriteFloatFieldBinding(const ManagedFieldBinding& binding, void* targetData, float value);
void WriteBooleanFieldBinding(const ManagedFieldBinding& binding, void* targetData, bool value);
// Splits the path at each "." and asks the installed resolver; false without one.
bool BindManagedField(const char* propertyPath, const ScriptingObjectPtr& object, ManagedFieldBinding& binding);
// Zeroes the eight bytes after the kind.
void ClearFieldBinding(ManagedFieldBinding& binding);

// Installs a resolver (null: none) and answers the previous one (null for none).
ManagedFieldBindingResolver* SetManagedFieldBindingResolver(ManagedFieldBindingResolver* resolver);
}
