#include "Runtime/Graphics/BillboardAsset.h"
// The billboard asset: shared geometry, its copy on write and the stored form.

#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "serialize/TypeTreeReadTransfer.h"

namespace BillboardAssetDetail
{
constexpr int32_t kLastVersionWithRotatedFlags = 1;

float Negated(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits ^= 0x80000000u;
    std::memcpy(&value, &bits, sizeof(bits));
    return value;
}
}

BillboardData* BillboardData::Clone() const
{
    BillboardData* copy = KELVO_NEW(BillboardData, m_Label)(m_Label);
    copy->width = width;
    copy->height = height;
    copy->bottom = bottom;
    copy->imageTexCoords.assign(imageTexCoords.begin(), imageTexCoords.end());
    copy->vertices.assign(vertices.begin(), vertices.end());
    copy->indices.assign(indices.begin(), indices.end());
    return copy;
}

BillboardAsset::BillboardAsset(MemLabelId label, CreationMode mode)
    : Super(label, mode), m_Data(KELVO_NEW(BillboardData, label)(label))
{
}

BillboardAsset::~BillboardAsset()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

void BillboardAsset::ReleaseMainThreadResources()
{
    m_Users.NotifyReleasedAndUnlinkAll();
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
    Super::ReleaseMainThreadResources();
}

void BillboardAsset::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    m_Users.NotifyChanged();
}

void BillboardAsset::ResetToDefaults()
{
    Super::ResetToDefaults();
    BillboardData& data = GetDataForEditing();
    data.width = data.height = data.bottom = 0.0f;
    data.imageTexCoords.clear();
    data.vertices.clear();
    data.indices.clear();
}

AABB BillboardAsset::GetLocalBounds() const
{
    if (m_Data == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const float w = m_Data->width * 0.5f;
    const float h = m_Data->height * 0.5f;
    return AABB(Vector3f(0, h + m_Data->bottom, 0), Vector3f(w, h, w));
}

BillboardData* BillboardAsset::AcquireData() const
{
    if (m_Data != nullptr)
        m_Data->Retain();
    return m_Data;
}

void BillboardAsset::MakeDataUnique()
{
    if (m_Data == nullptr)
    {
        m_Data = KELVO_NEW(BillboardData, GetMemoryLabel())(GetMemoryLabel());
        return;
    }
    if (m_Data->GetRefCount() == 1)
        return;
    BillboardData* copy = m_Data->Clone();
    m_Data->Release();
    m_Data = copy;
}

BillboardData& BillboardAsset::GetDataForEditing()
{
    MakeDataUnique();
    return *m_Data;
}

bool BillboardAsset::IsGeometrySound(const BillboardData& data, const char*& reason)
{
    if (data.vertices.size() > kMaxVertices)
        return reason = "more than 65535 vertices", false;
    if (data.vertices.empty() && !data.indices.empty())
        return reason = "indices without vertices", false;
    for (uint16_t index : data.indices)
        if (index >= data.vertices.size())
            return reason = "an index past the vertices", false;
    return true;
}

template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    using namespace BillboardAssetDetail;
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // A read must not change the block that nodes of frames in flight still draw.
    if (TransferFunction::IsReading() || m_Data == nullptr)
        MakeDataUnique();
    BillboardData& data = *m_Data;
    transfer.Transfer(data.width, "width");
    transfer.Transfer(data.bottom, "bottom");
    transfer.Transfer(data.height, "height");
    transfer.Transfer(data.imageTexCoords, "imageTexCoords", kAlignBytesFlag);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsVersionSmallerOrEqual(kLastVersionWithRotatedFlags))
        {
            dynamic_array<uint8_t> rotated(kMemTempAlloc);
            transfer.Transfer(rotated, "rotated", kAlignBytesFlag);
            for (size_t i = 0; i < rotated.size() && i < data.imageTexCoords.size(); ++i)
            {
                if (rotated[i] == 0)
                    continue;
                data.imageTexCoords[i].z = Negated(data.imageTexCoords[i].z);
                data.imageTexCoords[i].w = Negated(data.imageTexCoords[i].w);
            }
        }
    }
    transfer.Transfer(data.vertices, "vertices", kAlignBytesFlag);
    // The indices' own alignment is the one more the layout asks for after them.
    transfer.Transfer(data.indices, "indices", kAlignBytesFlag);
    transfer.Transfer(m_Material, "material");
    if constexpr (TransferFunction::IsReading())
    {
        const char* reason = "";
        if (!IsGeometrySound(data, reason))
        {
            ErrorStringObjectMsg(GetInstanceID(), "BillboardAsset '%s' is refused: %s. It is read as empty.", GetName(), reason);
            data.imageTexCoords.clear();
            data.vertices.clear();
            data.indices.clear();
            data.width = data.height = data.bottom = 0.0f;
        }
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(BillboardAsset, kClassIDBillboardAsset, "Core");
