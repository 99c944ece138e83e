#pragma once
// PerDrawLayoutCheck: whether the per-object built-in values of a shader's "KelvoPerDraw"
// constant buffer follow the layout that lets them be uploaded as whole blocks. The
// built-ins form nine groups of consecutive 16-byte registers (object matrices, lightmap
// scale-offsets, spherical harmonics, probe volume, probe occlusion, motion vectors, two
// reflection-probe decode values, light indices). The program analysis hands every
// parameter of that buffer to AddParameter; the first broken rule is kept as a code with the
// parameter's name, and ComputeGroupOffsets gives where each group starts in the buffer.

#include <cstdint>
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/CoreString.h"

constexpr int32_t kPerDrawGroupCount = 9;

enum PerDrawLayoutError : int32_t
{
    kPerDrawLayoutOK = 0,
    kPerDrawLayoutBuiltinNotFloat = 2,
    kPerDrawLayoutBuiltinShape = 3,
    kPerDrawLayoutUnaligned = 4,
    kPerDrawLayoutPastBufferEnd = 5,
    kPerDrawLayoutRegisterClash = 6,
    kPerDrawLayoutBufferSizeMismatch = 7,
    kPerDrawLayoutUnsupportedType = 12,
};

// True when a per-draw group lists the name.
bool IsPerDrawBuiltinName(const char* name);
// The byte size of a group (16 x its registers); -1 for a group id out of range.
int32_t GetPerDrawGroupSize(int32_t group);

// A program's per-draw record: the groups it uses and ten offsets, cleared by
// ResetPerDrawLayout.
struct PerDrawLayout
{
    uint32_t groupMask = 0;
    int32_t offsets[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
void ResetPerDrawLayout(PerDrawLayout& layout);

class PerDrawLayoutCheck
{
public:
    static constexpr int32_t kSlotCount = 64;

    struct Slot
    {
        int32_t group;
        int32_t parameter; // index in the group, -1: free
        int32_t offset; // of the register from the group's start
    };

    PerDrawLayoutCheck() : m_ErrorName(kMemString) { Reset(); }

    void Reset();
    // The first call records the size; a later different one is error 7.
    void SetBufferSize(int32_t bytes);
    // Checks one parameter of the buffer (nothing once an error is recorded).
    void AddParameter(const GpuProgramParameters::ValueParam& parameter);
    // The byte offset of every group's start (-1: not used); false when the recorded
    // registers do not fit one start per group.
    bool ComputeGroupOffsets(int32_t offsets[kPerDrawGroupCount]) const;

    uint32_t GetGroupMask() const { return m_GroupMask; }
    int32_t GetError() const { return m_Error; }
    const core::string& GetErrorName() const { return m_ErrorName; }
    int32_t GetBufferSize() const { return m_BufferSize; }
    const Slot& GetSlot(int32_t index) const { return m_Slots[index]; }
    // Codes of the program analysis go into the same record.
    void SetError(int32_t code, const char* name);

private:
    uint32_t m_GroupMask;
    int32_t m_Error;
    core::string m_ErrorName;
    int32_t m_BufferSize;
    Slot m_Slots[kSlotCount];
};
