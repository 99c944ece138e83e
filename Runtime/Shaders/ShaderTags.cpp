#include "Runtime/Shaders/ShaderTags.h"

#include <deque>
#include <string>
#include <unordered_map>
#include "Runtime/Threading/SpinLock.h"

namespace ShaderTagsDetail
{
struct Registry
{
    std::unordered_map<std::string, int32_t> ids;
    std::deque<std::string> texts; // a deque keeps the texts in place as it grows
    SpinLock lock;
};

Registry& Get()
{
    static Registry s_Registry;
    return s_Registry;
}
}

namespace ShaderTagRegistry
{
int32_t GetTagID(const char* text)
{
    ShaderTagsDetail::Registry& registry = ShaderTagsDetail::Get();
    const std::string key(text != nullptr ? text : "");
    registry.lock.ReadLock();
    auto it = registry.ids.find(key);
    const int32_t found = it != registry.ids.end() ? it->second : -1;
    registry.lock.ReadUnlock();
    if (found != -1)
        return found;
    SpinLock::AutoLock lock(registry.lock);
    auto inserted = registry.ids.emplace(key, int32_t(registry.texts.size()));
    if (inserted.second)
        registry.texts.push_back(key);
    return inserted.first->second;
}

const char* GetTagText(int32_t id)
{
    ShaderTagsDetail::Registry& registry = ShaderTagsDetail::Get();
    registry.lock.ReadLock();
    const char* text = id >= 0 && size_t(id) < registry.texts.size() ? registry.texts[size_t(id)].c_str() : "";
    registry.lock.ReadUnlock();
    return text;
}
}
