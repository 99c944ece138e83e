#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace MetalConstantBuffersDetail
{
uint32_t RoundUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
}

MetalConstantBuffers::MetalConstantBuffers(MetalScratchBuffer& pool)
    : m_Pool(pool)
    , m_DrawCallInfoName(uint32_t(ShaderPropertyID("KelvoDrawCallInfo")))
    , m_StereoGlobalsName(uint32_t(ShaderPropertyID("KelvoStereoGlobals")))
    , m_StereoEyeIndexName(uint32_t(ShaderPropertyID("KelvoStereoEyeIndex")))
{
}

void MetalConstantBuffers::Clear()
{
    m_Entries.clear();
    for (Group& group : m_Groups)
        group.state = kGroupEmpty;
    m_DrawCallInfo = m_StereoGlobals = m_StereoEyeIndex = -1;
}

int32_t MetalConstantBuffers::Find(uint64_t id) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].id == id)
            return int32_t(i);
    return -1;
}

int32_t MetalConstantBuffers::Register(uint64_t id, uint32_t size, int32_t kind, int32_t stage, int32_t bindIndex)
{
    if (stage < 0 || stage >= kStageCount)
        return -1;
    const int32_t found = Find(id);
    if (found >= 0)
    {
        m_Entries[size_t(found)].bindIndex[stage] = bindIndex;
        return found;
    }
    const uint32_t name = uint32_t(id);
    int32_t group = kGroupOrdinary;
    if (kind == kConstantBufferInstancing)
        group = kGroupInstancing;
    else if (name == m_DrawCallInfoName || name == m_StereoEyeIndexName)
        group = kGroupPerDraw;
    Entry entry{id, group, size, 0, {-1, -1, -1, -1, -1, -1}};
    entry.bindIndex[stage] = bindIndex;
    m_Entries.push_back(entry);
    m_Groups[group].state = kGroupNeedsLayout;
    const int32_t index = int32_t(m_Entries.size() - 1);
    if (name == m_DrawCallInfoName)
        m_DrawCallInfo = index;
    else if (name == m_StereoGlobalsName)
        m_StereoGlobals = index;
    else if (name == m_StereoEyeIndexName)
        m_StereoEyeIndex = index;
    return index;
}

void MetalConstantBuffers::SetSize(uint64_t id, uint32_t size)
{
    const int32_t found = Find(id);
    if (found < 0)
        return;
    Entry& entry = m_Entries[size_t(found)];
    entry.size = size;
    entry.id = uint64_t(size) << 32 | uint32_t(entry.id);
    m_Groups[entry.group].state = kGroupNeedsLayout;
}

uint8_t* MetalConstantBuffers::BlockAddress(int32_t group) const
{
    const Group& g = m_Groups[group];
    return g.allocation.cpu == nullptr ? nullptr : g.allocation.cpu + g.allocation.offset + g.writeOffset;
}

const uint8_t* MetalConstantBuffers::GetEntryData(int32_t entry) const
{
    const Entry& e = m_Entries[size_t(entry)];
    const uint8_t* block = BlockAddress(e.group);
    return block == nullptr || m_Groups[e.group].state < kGroupWritten ? nullptr : block + e.offset;
}

void MetalConstantBuffers::LayoutGroup(int32_t group)
{
    Group& g = m_Groups[group];
    // The block of the earlier layout may still be read by encoded draws: the new one follows it.
    if (g.allocation.cpu != nullptr)
        g.writeOffset += g.blockSize;
    g.usedExtent += g.blockSize;
    uint32_t running = 0;
    for (Entry& entry : m_Entries)
    {
        if (entry.group != group)
            continue;
        entry.offset = running;
        running = MetalConstantBuffersDetail::RoundUp(entry.size + running, kBlockAlignment);
    }
    g.blockSize = running;
    EnsureGroupRoom(group);
    g.state = kGroupWritten;
}

bool MetalConstantBuffers::EnsureGroupRoom(int32_t group)
{
    Group& g = m_Groups[group];
    if (g.allocation.cpu != nullptr && uint64_t(g.allocation.size) >= uint64_t(g.writeOffset) + g.blockSize)
        return true;
    ScratchAllocation fresh;
    const uint32_t size = MetalConstantBuffersDetail::RoundUp(std::max(g.blockSize, 1u), kAllocationSize);
    if (m_Pool.Allocate(size, &fresh, kBlockAlignment) == nullptr)
        return false;
    g.allocation = fresh;
    g.writeOffset = 0;
    g.usedExtent = 0;
    return true;
}

bool MetalConstantBuffers::Write(int32_t index, uint32_t offset, const void* data, uint32_t size)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return false;
    const Entry& entry = m_Entries[size_t(index)];
    if (uint64_t(offset) + size > entry.size)
        return false;
    Group& g = m_Groups[entry.group];
    if (g.state == kGroupEmpty)
        return false;
    if (g.state == kGroupNeedsLayout)
        LayoutGroup(entry.group);
    if (BlockAddress(entry.group) == nullptr)
        return false;
    if (g.state == kGroupBound || g.state == kGroupNeedsRebind)
    {
        if (size <= kCompareLimit && std::memcmp(BlockAddress(entry.group) + entry.offset + offset, data, size) == 0)
            return false;
        if (!StartNewBlock(entry.group))
            return false;
    }
    std::memcpy(BlockAddress(entry.group) + entry.offset + offset, data, size);
    return true;
}

bool MetalConstantBuffers::StartNewBlock(int32_t group)
{
    // Copy-on-write: the bound block stays as the draws encoded so far read it.
    Group& g = m_Groups[group];
    const uint8_t* previous = BlockAddress(group);
    const MTLRef<MTLBuffer> keep = g.allocation.buffer;
    g.writeOffset += g.blockSize;
    if (!EnsureGroupRoom(group))
        return false;
    std::memmove(BlockAddress(group), previous, g.blockSize);
    g.state = kGroupWritten;
    return true;
}

MetalConstantBuffers::SavedGroups MetalConstantBuffers::SaveGroups() const
{
    SavedGroups saved;
    for (int32_t group = 0; group < kGroupCount; ++group)
    {
        const int32_t state = m_Groups[group].state;
        if (state < kGroupWritten || BlockAddress(group) == nullptr)
            continue;
        saved.block[group] = BlockAddress(group);
        saved.size[group] = m_Groups[group].blockSize;
    }
    return saved;
}

void MetalConstantBuffers::RestoreGroups(const SavedGroups& saved)
{
    for (int32_t group = 0; group < kGroupCount; ++group)
    {
        Group& g = m_Groups[group];
        if (g.state == kGroupNeedsLayout)
            LayoutGroup(group);
        if (saved.block[group] == nullptr || g.state == kGroupEmpty || g.blockSize != saved.size[group])
            continue;
        if (BlockAddress(group) == saved.block[group])
            continue;
        if ((g.state == kGroupBound || g.state == kGroupNeedsRebind) && !StartNewBlock(group))
            continue;
        if (uint8_t* block = BlockAddress(group))
            std::memmove(block, saved.block[group], g.blockSize);
    }
}

void MetalConstantBuffers::BindEntry(GfxDeviceMetal& device, const Entry& entry)
{
    const Group& g = m_Groups[entry.group];
    for (int32_t stage = 0; stage < GfxDeviceMetal::kBufferStages; ++stage)
        if (entry.bindIndex[stage] >= 0)
            device.SetBuffer(stage, entry.bindIndex[stage], g.allocation.buffer,
                uint64_t(g.allocation.offset) + g.writeOffset + entry.offset, false);
}

void MetalConstantBuffers::BindGroups(GfxDeviceMetal& device)
{
    for (Group& g : m_Groups)
        if (g.state == kGroupNeedsLayout)
            LayoutGroup(int32_t(&g - m_Groups));
    for (const Entry& entry : m_Entries)
    {
        const int32_t state = m_Groups[entry.group].state;
        if (state == kGroupWritten || state == kGroupNeedsRebind)
            BindEntry(device, entry);
    }
    for (int32_t group = 0; group < kGroupPerDraw; ++group)
        if (m_Groups[group].state != kGroupEmpty)
            m_Groups[group].state = kGroupBound;
}

void MetalConstantBuffers::BindDrawGroup(GfxDeviceMetal& device)
{
    Group& g = m_Groups[kGroupPerDraw];
    if (g.state == kGroupEmpty || g.state == kGroupBound)
        return;
    if (g.state == kGroupNeedsLayout)
        LayoutGroup(kGroupPerDraw);
    for (int32_t index : {m_DrawCallInfo, m_StereoEyeIndex})
        if (index >= 0)
            BindEntry(device, m_Entries[size_t(index)]);
    g.state = kGroupBound;
}

void MetalConstantBuffers::AttachScratchRange(int32_t stage, int32_t bindIndex, int32_t group, uint32_t size,
    const ScratchAllocation& allocation, uint32_t offset)
{
    if (stage < 0 || stage >= kStageCount || group < 0 || group >= kGroupCount)
        return;
    int32_t chosen = -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.bindIndex[stage] != bindIndex)
            continue;
        if (entry.group == group)
            chosen = int32_t(i);
        else
            entry.bindIndex[stage] = -1; // the outside range replaces that binding
    }
    if (chosen < 0)
    {
        Entry entry{uint64_t(size) << 32, group, size, 0, {-1, -1, -1, -1, -1, -1}};
        entry.bindIndex[stage] = bindIndex;
        m_Entries.push_back(entry);
        chosen = int32_t(m_Entries.size() - 1);
    }
    Group& g = m_Groups[group];
    g.allocation = allocation;
    g.writeOffset = 0;
    g.blockSize = 0;
    g.state = kGroupWritten;
    m_Entries[size_t(chosen)].offset = offset;
}

void MetalConstantBuffers::OnFrameStart()
{
    Group& ordinary = m_Groups[kGroupOrdinary];
    ScratchAllocation fresh;
    if (m_Pool.Allocate(kAllocationSize, &fresh, kBlockAlignment) != nullptr)
        ordinary.allocation = fresh;
    ordinary.writeOffset = 0;
    ordinary.blockSize = 0;
    for (int32_t group : {kGroupInstancing, kGroupPerDraw})
    {
        m_Groups[group].writeOffset += m_Groups[group].blockSize;
        m_Groups[group].blockSize = 0;
    }
    for (int32_t group : {kGroupInstanceData, kGroupMaterialData})
        m_Groups[group] = Group();
    Clear();
}

void MetalConstantBuffers::OnCommit()
{
    for (Group& g : m_Groups)
        g.allocation.size = 0;
}

void MetalConstantBuffers::OnInvalidate()
{
    for (Group& g : m_Groups)
        if (g.state == kGroupBound)
            g.state = kGroupNeedsRebind;
}
