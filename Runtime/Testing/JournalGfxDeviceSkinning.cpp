// JournalGfxDevice: the skinning operations, recorded.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace KelvoTesting
{
namespace JournalSecondGroupDetail
{
// " <value>" for each value (JournalGfxDevice.cpp).
std::string Numbers(std::initializer_list<int64_t> values);
}

namespace JournalSkinningDetail
{
// Devices drop the pose data's reference once they have taken the matrices.
void ReleaseBoneData(SkinBoneData* bones)
{
    if (bones == nullptr || bones->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = bones->label;
    bones->~SkinBoneData();
    KELVO_FREE(label, bones);
}
}

SkinPoseBuffer* JournalGfxDevice::CreateAndInitSkinPoseBuffer()
{
    Record("CreateAndInitSkinPoseBuffer");
    return skinPoseBufferCreationFails ? nullptr : reinterpret_cast<SkinPoseBuffer*>(&m_SkinPoseBuffer);
}

void JournalGfxDevice::DeleteSkinPoseBuffer(SkinPoseBuffer* buffer)
{
    if (buffer != nullptr)
        Record("DeleteSkinPoseBuffer");
}

void JournalGfxDevice::UpdateSkinPoseBuffer(SkinPoseBuffer*, SkinBoneData* bones)
{
    using JournalSecondGroupDetail::Numbers;
    Record("UpdateSkinPoseBuffer" + Numbers({bones != nullptr ? int64_t(bones->boneCount) : -1}));
    JournalSkinningDetail::ReleaseBoneData(bones);
}

void JournalGfxDevice::UpdateSkinBonePoses(GfxBuffer* buffer, SkinBoneData* bones)
{
    using JournalSecondGroupDetail::Numbers;
    Record("UpdateSkinBonePoses" + Numbers({bones != nullptr ? int64_t(bones->boneCount) : -1}));
    // The buffer keeps what the base device writes into it (a buffer made without data has none).
    if (Buffer* owned = Find(buffer); owned != nullptr && owned->bytes.size() < owned->GetBufferSize())
        owned->bytes.resize(size_t(owned->GetBufferSize()), 0);
    GfxDevice::UpdateSkinBonePoses(buffer, bones);
}

void JournalGfxDevice::SkinWithCompute(const ComputeSkinningInfo& info)
{
    using JournalSecondGroupDetail::Numbers;
    Record("SkinWithCompute" + Numbers({info.vertexCount, info.bonesPerVertex, int64_t(info.channelFlags)}));
    GfxDevice::SkinWithCompute(info);
}

void JournalGfxDevice::ApplyBlendShapesWithCompute(const ComputeBlendShapeInfo& info)
{
    using JournalSecondGroupDetail::Numbers;
    std::ostringstream weight;
    weight << info.weight;
    Record("ApplyBlendShapesWithCompute" + Numbers({info.firstVertex, info.vertexCount, int64_t(info.channelFlags)}) +
        " " + weight.str());
    GfxDevice::ApplyBlendShapesWithCompute(info);
}

void JournalGfxDevice::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    using JournalSecondGroupDetail::Numbers;
    Record("CopyBuffer" + Numbers({source != nullptr ? int64_t(source->GetBufferSize()) : -1,
        destination != nullptr ? int64_t(destination->GetBufferSize()) : -1}));
    Buffer* from = Find(source);
    Buffer* to = Find(destination);
    if (from == nullptr || to == nullptr)
        return;
    to->bytes.resize(size_t(to->GetBufferSize()), 0);
    std::memcpy(to->bytes.data(), from->bytes.data(), std::min(from->bytes.size(), to->bytes.size()));
}

std::vector<uint8_t> JournalGfxDevice::BufferBytes(GfxBuffer* buffer) const
{
    const Buffer* owned = Find(buffer);
    return owned != nullptr ? owned->bytes : std::vector<uint8_t>();
}
}
