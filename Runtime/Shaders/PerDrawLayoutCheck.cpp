#include "Runtime/Shaders/PerDrawLayoutCheck.h"

#include <cstring>
#include <mutex>
#include "Runtime/Shaders/FastPropertyName.h"

namespace PerDrawLayoutCheckDetail
{
struct Entry
{
    const char* name;
    int32_t registers;
};

struct Group
{
    Entry entries[7];
    int32_t count;
};

const Group kGroups[kPerDrawGroupCount] = {
    {{{"kelvo_ObjectToWorld", 4}, {"kelvo_WorldToObject", 4}, {"kelvo_LODFade", 1}, {"kelvo_WorldTransformParams", 1},
         {"kelvo_RenderingLayer", 1}},
        5},
    {{{"kelvo_LightmapST", 1}, {"kelvo_DynamicLightmapST", 1}}, 2},
    {{{"kelvo_SHAr", 1}, {"kelvo_SHAg", 1}, {"kelvo_SHAb", 1}, {"kelvo_SHBr", 1}, {"kelvo_SHBg", 1}, {"kelvo_SHBb", 1},
         {"kelvo_SHC", 1}},
        7},
    {{{"kelvo_ProbeVolumeParams", 1}, {"kelvo_ProbeVolumeWorldToObject", 4}, {"kelvo_ProbeVolumeSizeInv", 1},
         {"kelvo_ProbeVolumeMin", 1}},
        4},
    {{{"kelvo_ProbesOcclusion", 1}}, 1},
    {{{"kelvo_MatrixPreviousM", 4}, {"kelvo_MatrixPreviousMI", 4}, {"kelvo_MotionVectorsParams", 1}}, 3},
    {{{"kelvo_SpecCube0_HDR", 1}}, 1},
    {{{"kelvo_SpecCube1_HDR", 1}}, 1},
    {{{"kelvo_LightIndicesOffsetAndCount", 1}, {"kelvo_4LightIndices0", 1}, {"kelvo_4LightIndices1", 1}}, 3},
};

int32_t s_GroupSizes[kPerDrawGroupCount];
std::once_flag s_GroupSizesOnce;

void ComputeGroupSizes()
{
    std::call_once(s_GroupSizesOnce, [] {
        for (int32_t g = 0; g < kPerDrawGroupCount; ++g)
        {
            int32_t registers = 0;
            for (int32_t e = 0; e < kGroups[g].count; ++e)
                registers += kGroups[g].entries[e].registers;
            s_GroupSizes[g] = 16 * registers;
        }
    });
}
}

bool IsPerDrawBuiltinName(const char* name)
{
    using namespace PerDrawLayoutCheckDetail;
    for (const Group& group : kGroups)
    {
        for (int32_t e = 0; e < group.count; ++e)
        {
            if (std::strcmp(group.entries[e].name, name) == 0)
                return true;
        }
    }
    return false;
}

int32_t GetPerDrawGroupSize(int32_t group)
{
    PerDrawLayoutCheckDetail::ComputeGroupSizes();
    return group >= 0 && group < kPerDrawGroupCount ? PerDrawLayoutCheckDetail::s_GroupSizes[group] : -1;
}

void ResetPerDrawLayout(PerDrawLayout& layout)
{
    layout.groupMask = 0;
    for (int32_t& offset : layout.offsets)
        offset = -1;
    PerDrawLayoutCheckDetail::ComputeGroupSizes();
}

void PerDrawLayoutCheck::Reset()
{
    for (Slot& slot : m_Slots)
        slot = Slot{0, -1, -1};
    m_Error = kPerDrawLayoutOK;
    m_GroupMask = 0;
    m_BufferSize = 0;
    m_ErrorName.clear();
}

void PerDrawLayoutCheck::SetError(int32_t code, const char* name)
{
    m_Error = code;
    m_ErrorName = name;
}

void PerDrawLayoutCheck::SetBufferSize(int32_t bytes)
{
    if (m_BufferSize == 0)
        m_BufferSize = bytes;
    else if (m_BufferSize != bytes && m_Error == kPerDrawLayoutOK)
        SetError(kPerDrawLayoutBufferSizeMismatch, "");
}

void PerDrawLayoutCheck::AddParameter(const GpuProgramParameters::ValueParam& parameter)
{
    using namespace PerDrawLayoutCheckDetail;
    if (m_Error != kPerDrawLayoutOK)
        return;
    const char* name = FastPropertyName::GetName(parameter.nameID);
    if (parameter.type != kShaderParamFloat && parameter.type != kShaderParamInt && parameter.type != kShaderParamUInt)
    {
        SetError(kPerDrawLayoutUnsupportedType, name);
        return;
    }
    int32_t group = -1, entry = -1;
    for (int32_t g = 0; g < kPerDrawGroupCount && group < 0; ++g)
    {
        for (int32_t e = 0; e < kGroups[g].count; ++e)
        {
            if (std::strcmp(kGroups[g].entries[e].name, name) == 0)
            {
                group = g;
                entry = e;
                break;
            }
        }
    }
    if (group < 0)
        return; // only built-ins are checked
    const int32_t registers = kGroups[group].entries[entry].registers;
    if (parameter.type != kShaderParamFloat)
    {
        SetError(kPerDrawLayoutBuiltinNotFloat, name);
        return;
    }
    if (parameter.rowCount != registers || (parameter.columnCount != 3 && parameter.columnCount != 4))
    {
        SetError(kPerDrawLayoutBuiltinShape, name);
        return;
    }
    if (parameter.index % 16 != 0)
    {
        SetError(kPerDrawLayoutUnaligned, name);
        return;
    }
    if (int64_t(parameter.index) + 16 * registers > m_BufferSize)
    {
        SetError(kPerDrawLayoutPastBufferEnd, name);
        return;
    }
    const int32_t first = parameter.index / 16;
    if (first + registers > kSlotCount - 1 || registers == 0)
        return;
    int32_t groupStart = 0;
    for (int32_t e = 0; e < entry; ++e)
        groupStart += 16 * kGroups[group].entries[e].registers;
    for (int32_t r = first; r < first + registers; ++r)
    {
        const Slot expected{group, entry, groupStart + 16 * (r - first)};
        Slot& slot = m_Slots[r];
        if (slot.parameter == -1)
        {
            slot = expected;
            m_GroupMask |= uint32_t(1) << group;
        }
        else if (slot.group != expected.group || slot.parameter != expected.parameter || slot.offset != expected.offset)
        {
            SetError(kPerDrawLayoutRegisterClash, name);
            return;
        }
    }
}

bool PerDrawLayoutCheck::ComputeGroupOffsets(int32_t offsets[kPerDrawGroupCount]) const
{
    for (int32_t g = 0; g < kPerDrawGroupCount; ++g)
        offsets[g] = -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        const Slot& slot = m_Slots[i];
        if (slot.parameter == -1)
            continue;
        const int32_t start = 16 * i - slot.offset;
        if (start < 0)
            return false;
        if (offsets[slot.group] == -1)
            offsets[slot.group] = start;
        else if (offsets[slot.group] != start)
            return false;
    }
    return true;
}
