#include "Platform/ScriptRuntime/InternalCall.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include "Platform/ScriptRuntime/Exception.h"

namespace managed
{
namespace InternalCallFile
{
struct Registry
{
    std::mutex mutex;
    std::unordered_map<std::string, InternalCallEntry> entries;
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry();
    return *registry;
}
}

void detail::RegisterInternalCall(const char* name, const void* function, const char* signature)
{
    if (name == nullptr || signature == nullptr)
        return;
    InternalCallFile::Registry& registry = InternalCallFile::GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries[name] = InternalCallEntry{function, signature};
}

bool LookupInternalCall(std::string_view name, InternalCallEntry& entry)
{
    InternalCallFile::Registry& registry = InternalCallFile::GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.entries.find(std::string(name));
    if (found == registry.entries.end())
    {
        size_t parenthesis = name.find('(');
        if (parenthesis == std::string_view::npos)
            return false;
        found = registry.entries.find(std::string(name.substr(0, parenthesis)));
        if (found == registry.entries.end())
            return false;
    }
    entry = found->second;
    return true;
}

size_t GetInternalCallCount()
{
    InternalCallFile::Registry& registry = InternalCallFile::GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.entries.size();
}

void ClearInternalCalls()
{
    InternalCallFile::Registry& registry = InternalCallFile::GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.clear();
}

const void* detail::ResolveInternalCall(const char* fullName, const char* signature)
{
    InternalCallEntry entry;
    if (!LookupInternalCall(fullName, entry) || entry.function == nullptr)
        Raise<System::MissingMethodException>(fullName);
    if (std::strcmp(entry.signature, signature) != 0)
    {
        std::string text = std::string(fullName) + ": the native function is registered with the signature " + entry.signature +
            " but declared as " + signature + ".";
        Raise<System::MissingMethodException>(text.c_str());
    }
    return entry.function;
}
}
