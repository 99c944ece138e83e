#include "Runtime/Scripting/ManagedFieldBinding.h"

#include <atomic>
#include <cstring>

namespace ManagedFieldBindingFile
{
class NoResolver final : public ManagedFieldBindingResolver
{
public:
    bool Resolve(const std::vector<core::string>&, const ScriptingObjectPtr&, ManagedFieldBinding&) override { return false; }
};

NoResolver g_NoResolver;
std::atomic<ManagedFieldBindingResolver*> g_Resolver{&g_NoResolver};
}

namespace Scripting
{
bool IsBooleanFieldBinding(const ManagedFieldBinding& binding)
{
    return binding.kind == kManagedFieldBindingBoolean;
}

bool IsFloatFieldBinding(const ManagedFieldBinding& binding)
{
    return binding.kind == kManagedFieldBindingFloat || binding.kind == kManagedFieldBindingFloatOfStruct;
}

void WriteFloatFieldBinding(const ManagedFieldBinding& binding, void* targetData, float value)
{
    std::memcpy(static_cast<char*>(targetData) + binding.offset, &value, sizeof(value));
}

void WriteBooleanFieldBinding(const ManagedFieldBinding& binding, void* targetData, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    std::memcpy(static_cast<char*>(targetData) + binding.offset, &byte, sizeof(byte));
}

bool BindManagedField(const char* propertyPath, const ScriptingObjectPtr& object, ManagedFieldBinding& binding)
{
    std::vector<core::string> parts;
    const char* start = propertyPath != nullptr ? propertyPath : "";
    for (const char* at = start;; ++at)
    {
        if (*at != '.' && *at != '\0')
            continue;
        parts.emplace_back(start, static_cast<size_t>(at - start));
        if (*at == '\0')
            break;
        start = at + 1;
    }
    return ManagedFieldBindingFile::g_Resolver.load(std::memory_order_acquire)->Resolve(parts, object, binding);
}

void ClearFieldBinding(ManagedFieldBinding& binding)
{
    binding.offset = 0;
    binding.resolverData = 0;
}

ManagedFieldBindingResolver* SetManagedFieldBindingResolver(ManagedFieldBindingResolver* resolver)
{
    ManagedFieldBindingResolver* next = resolver != nullptr ? resolver : &ManagedFieldBindingFile::g_NoResolver;
    ManagedFieldBindingResolver* previous = ManagedFieldBindingFile::g_Resolver.exchange(next, std::memory_order_acq_rel);
    return previous == &ManagedFieldBindingFile::g_NoResolver ? nullptr : previous;
}
}
