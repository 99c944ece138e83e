#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include "Runtime/Shaders/ShaderPropertySheet.h"

SharedMaterialData::SharedMaterialData(MemLabelId label)
    : ThreadSharedObject(label), properties(KELVO_NEW(ShaderPropertySheet, label)(label)), disabledPasses(label)
{
}

SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : ThreadSharedObject(other.GetMemoryLabel()), shader(other.shader),
      properties(KELVO_NEW(ShaderPropertySheet, other.GetMemoryLabel())(*other.properties, other.GetMemoryLabel())),
      keywords(other.keywords), programHash(other.programHash), stateKey(other.stateKey), flags(other.flags),
      ownerInstanceID(other.ownerInstanceID), disabledPasses(other.disabledPasses), tagOverrides(other.tagOverrides)
{
}

SharedMaterialData::~SharedMaterialData()
{
    ::Release(properties);
}

SharedMaterialData* SharedMaterialData::Create(MemLabelId label)
{
    return KELVO_NEW(SharedMaterialData, label)(label);
}

SharedMaterialData* SharedMaterialData::CreateCopy(const SharedMaterialData& source)
{
    return KELVO_NEW(SharedMaterialData, source.GetMemoryLabel())(source);
}

int32_t SharedMaterialData::GetTagOverride(int32_t tag) const
{
    auto found = std::lower_bound(tagOverrides.begin(), tagOverrides.end(), TagOverride(tag, INT32_MIN));
    return found != tagOverrides.end() && found->first == tag ? found->second : 0;
}

void SharedMaterialData::SetTagOverride(int32_t tag, int32_t value)
{
    auto found = std::lower_bound(tagOverrides.begin(), tagOverrides.end(), TagOverride(tag, INT32_MIN));
    const bool present = found != tagOverrides.end() && found->first == tag;
    if (value <= 0)
    {
        if (present)
            tagOverrides.erase(found);
        return;
    }
    if (present)
        found->second = value;
    else
        tagOverrides.insert(found, TagOverride(tag, value));
}
