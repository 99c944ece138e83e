#pragma once
// MetalConstantBuffers: the Metal device's per-draw constant buffers. The constant buffers the
// bound programs declare are listed once each (identity: size << 32 | name id) and spread over
// five groups; a group's buffers sit side by side in one block of general scratch memory (each
// 64-byte aligned), and a bound block is never written again: a write to it starts a new block
// that begins as a copy of the old one (copy-on-write), so draws already encoded keep their
// values. Small writes (64 bytes or less) that change nothing are skipped.
//
// Groups: 1 the instancing buffers, 4 the per-draw ones ("KelvoDrawCallInfo",
// "KelvoStereoEyeIndex"), 0 everything else; 2 and 3 take instance and material data attached
// from outside. Group states: empty, needs layout, written, bound, needs rebinding.
//
// The device's thread only.

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class GfxDeviceMetal;

class MetalConstantBuffers
{
public:
    enum GroupState : int32_t
    {
        kGroupEmpty = 0,
        kGroupNeedsLayout = 1,
        kGroupWritten = 2,
        kGroupBound = 3,
        kGroupNeedsRebind = 4,
    };
    static constexpr int32_t kGroupCount = 5;
    static constexpr int32_t kGroupOrdinary = 0;
    static constexpr int32_t kGroupInstancing = 1;
    static constexpr int32_t kGroupInstanceData = 2;
    static constexpr int32_t kGroupMaterialData = 3;
    static constexpr int32_t kGroupPerDraw = 4;
    static constexpr int32_t kStageCount = 6;
    static constexpr uint32_t kBlockAlignment = 64;
    static constexpr uint32_t kAllocationSize = 0x40000;
    // Writes at most this size are compared with what the bound block holds.
    static constexpr uint32_t kCompareLimit = 64;

    struct Group
    {
        ScratchAllocation allocation;
        uint32_t writeOffset = 0; // of the current block inside the allocation
        uint32_t blockSize = 0;
        uint32_t usedExtent = 0;
        int32_t state = kGroupEmpty;
    };
    struct Entry
    {
        uint64_t id; // size << 32 | name id
        int32_t group;
        uint32_t size;
        uint32_t offset; // inside the group's block
        int32_t bindIndex[kStageCount]; // -1 none; stage 0 compute, 1 vertex, 2 fragment
    };

    explicit MetalConstantBuffers(MetalScratchBuffer& pool);

    // ---- the list
    // Empties the list: every group empty, no built-in buffers.
    void Clear();
    // Lists the buffer (a listed id only gains the stage's bind index); returns its index.
    // Kind 1 (instancing) goes to group 1, the per-draw names to group 4.
    int32_t Register(uint64_t id, uint32_t size, int32_t kind, int32_t stage, int32_t bindIndex);
    // The list index of the id, or -1.
    int32_t Find(uint64_t id) const;
    // Changes a listed buffer's size (its group is laid out again).
    void SetSize(uint64_t id, uint32_t size);
    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    const Group& GetGroup(int32_t group) const { return m_Groups[group]; }
    int32_t GetDrawCallInfo() const { return m_DrawCallInfo; }
    int32_t GetStereoGlobals() const { return m_StereoGlobals; }
    int32_t GetStereoEyeIndex() const { return m_StereoEyeIndex; }

    // ---- values
    // Writes size bytes at offset inside the entry's buffer; false when nothing was written
    // (an empty group, an unchanged small write to a bound block, or a range past the buffer).
    bool Write(int32_t entry, uint32_t offset, const void* data, uint32_t size);
    // The current bytes of an entry (null before its group has a block).
    const uint8_t* GetEntryData(int32_t entry) const;

    // ---- binding (through the device's buffer tables)
    // Binds every entry of a written or rebinding group; groups 0-3 become bound.
    void BindGroups(GfxDeviceMetal& device);
    // Binds the per-draw group's entries when it changed.
    void BindDrawGroup(GfxDeviceMetal& device);
    // An outside range (instance or material data) as the buffer bound at the stage's index.
    void AttachScratchRange(int32_t stage, int32_t bindIndex, int32_t group, uint32_t size,
        const ScratchAllocation& allocation, uint32_t offset);

    // ---- saving the groups around work that rebinds them
    struct SavedGroups
    {
        const uint8_t* block[kGroupCount] = {}; // null: the group was not written
        uint32_t size[kGroupCount] = {};
    };
    // The current block of each written, bound or rebinding group.
    SavedGroups SaveGroups() const;
    // Lays out groups that need it and puts each saved block back where the group's block
    // size still matches (into a new block when the current one is bound).
    void RestoreGroups(const SavedGroups& saved);

    // ---- frames
    // Group 0 takes fresh memory, 1 and 4 move past their last block, 2 and 3 drop theirs;
    // the list is emptied.
    void OnFrameStart();
    // The device committed its work: the next write of every group takes new memory.
    void OnCommit();
    // The encoders forgot their bindings: bound groups need rebinding.
    void OnInvalidate();

private:
    void LayoutGroup(int32_t group);
    bool EnsureGroupRoom(int32_t group);
    // Copy-on-write of a bound block: a new block that starts as a copy of it; false when no
    // memory was to be had.
    bool StartNewBlock(int32_t group);
    uint8_t* BlockAddress(int32_t group) const;
    void BindEntry(GfxDeviceMetal& device, const Entry& entry);

    MetalScratchBuffer& m_Pool; // the device's general pool
    Group m_Groups[kGroupCount];
    std::vector<Entry> m_Entries;
    int32_t m_DrawCallInfo = -1, m_StereoGlobals = -1, m_StereoEyeIndex = -1;
    uint32_t m_DrawCallInfoName, m_StereoGlobalsName, m_StereoEyeIndexName;
};
