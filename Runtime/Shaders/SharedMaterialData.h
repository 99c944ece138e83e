#pragma once
// SharedMaterialData: everything a renderer needs to draw with a material, in one record the
// material owns and hands out by reference count: the shader its sheet was built for, the
// built property sheet, the keyword set, the two state keys derived from them, the tag
// overrides and the disabled passes. Render nodes keep counted references for a frame's
// draw data; the material changes only a record it holds alone (copy-on-write, see
// Material::UnshareMaterialData), so data in flight never changes under a reader.
//
// Threads: only the reference count is shared (atomic; the releaser that brings it to zero
// destroys the record under its own label). Every other field is written on the main thread
// while the material holds the record alone.

#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class ShaderPropertySheet;

class SharedMaterialData : public ThreadSharedObject<SharedMaterialData, SharedObjectDeleteReleaseOp<SharedMaterialData>>
{
public:
    // Flag bits.
    static constexpr uint8_t kFlagBuilt = 1; // the sheet holds the shader's properties
    static constexpr uint8_t kFlagInstancingVariants = 2; // mirror of m_EnableInstancingVariants
    static constexpr uint8_t kFlagPassStateDirty = 4; // the two keys must be recomputed

    typedef std::pair<int32_t, int32_t> TagOverride; // (tag id, value id)

    // Count 1, empty sheet and lists, keys, flags and owner 0.
    explicit SharedMaterialData(MemLabelId label);
    // Same label, count 1 whatever the source's, everything else copied (the sheet too).
    SharedMaterialData(const SharedMaterialData& other);
    ~SharedMaterialData() override;
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    // A new record under the material label (8-byte aligned), count 1.
    static SharedMaterialData* Create(MemLabelId label);
    static SharedMaterialData* CreateCopy(const SharedMaterialData& source);

    bool IsBuilt() const { return (flags & kFlagBuilt) != 0; }
    bool IsPassStateDirty() const { return (flags & kFlagPassStateDirty) != 0; }
    // Built and not dirty: render nodes may take it as it is.
    bool IsReady() const { return (flags & (kFlagBuilt | kFlagPassStateDirty)) == kFlagBuilt; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }

    // ---- tag overrides (sorted by tag id)
    // The value id of the tag, 0 when not overridden.
    int32_t GetTagOverride(int32_t tag) const;
    // A value of 0 or less removes the override; else it is inserted or replaced.
    void SetTagOverride(int32_t tag, int32_t value);

    Shader* shader = nullptr; // the shader the sheet was built for; null until built
    ShaderPropertySheet* properties; // owned, same label as the record
    ShaderKeywordSet keywords;
    uint32_t programHash = 0;
    uint32_t stateKey = 0;
    uint8_t flags = 0;
    int32_t ownerInstanceID = 0;
    dynamic_array<int32_t> disabledPasses; // tag-name ids of the pass names
    std::vector<TagOverride> tagOverrides;
};

// Drops a reference (none: nothing).
inline void ReleaseSharedMaterialData(SharedMaterialData* data)
{
    if (data != nullptr)
        data->Release();
}
