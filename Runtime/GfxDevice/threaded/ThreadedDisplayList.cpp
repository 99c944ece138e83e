#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace ThreadedDisplayListDetail
{
constexpr uint32_t kBuiltinFlags = 0xC0000000u;
constexpr uint32_t kBuiltinVector = 0x40000000u;
constexpr uint32_t kBuiltinMatrix = 0x80000000u;

uint32_t AvailableCount(const ValuePatch& patch)
{
    return patch.counts & 0xFFFF;
}

uint32_t SlotCount(const ValuePatch& patch)
{
    return patch.counts >> 16;
}

// Unfilled slots: zero scalars and vectors, identity matrices.
void FillDefaults(int32_t kind, uint8_t* destination, uint32_t from, uint32_t slots)
{
    const uint32_t size = ThreadedDisplayList::PatchElementSize(kind);
    for (uint32_t slot = from; slot < slots; ++slot)
    {
        uint8_t* target = destination + size_t(slot) * size;
        if (kind == ValuePatchList::kMatrices)
        {
            Matrix4x4f identity;
            identity.SetIdentity();
            std::memcpy(target, &identity, 64);
        }
        else
            std::memset(target, 0, size);
    }
}
}

void GfxDisplayList::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        GfxDisplayList* self = this;
        KelvoDeleteObject(self, kMemGfxDevice); // lists are made with the device label
    }
}

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const uint8_t* bytes, size_t length,
    const RecordingContext& context, std::vector<GfxDisplayList*> heldLists)
    : m_Client(client), m_Bytes(kMemDynamicArray), m_HeldLists(std::move(heldLists))
{
    m_Bytes.assign(bytes, bytes + length);
    for (int32_t kind = 0; kind < ValuePatchList::kKindCount; ++kind)
    {
        m_Patches.patches[kind] = context.patches.patches[kind];
        m_Patches.totals[kind] = context.patches.totals[kind];
    }
    m_StateChanged = context.stateChanged;
    std::memcpy(m_StageFlags, context.stageFlags, sizeof(m_StageFlags));
    m_StencilRef = context.stencilRef;
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (GfxDisplayList* list : m_HeldLists)
        list->Release();
}

uint32_t ThreadedDisplayList::PatchElementSize(int32_t kind)
{
    switch (kind)
    {
        case ValuePatchList::kScalars: return 4;
        case ValuePatchList::kVectors: return 16;
        case ValuePatchList::kMatrices: return 64;
        case ValuePatchList::kTextures: return 16;
        default: return 4;
    }
}

uint32_t ThreadedDisplayList::PatchBytes(int32_t kind, const ValuePatch& patch)
{
    if (kind >= ValuePatchList::kTextures)
        return PatchElementSize(kind);
    return ThreadedDisplayListDetail::SlotCount(patch) * PatchElementSize(kind);
}

void ThreadedDisplayList::EvaluatePatch(int32_t kind, const ValuePatch& patch, const ShaderPropertySheet* properties,
    uint8_t* destination) const
{
    using namespace ThreadedDisplayListDetail;
    const BuiltinShaderParamValues& builtins = m_Client.GetBuiltinParamValues();
    const uint32_t name = uint32_t(patch.nameID);
    const bool builtin = patch.nameID != -1 && (name & kBuiltinFlags) != 0;
    const uint32_t index = name & ~kBuiltinFlags;
    if (kind == ValuePatchList::kTextures)
    {
        GfxTextureParam param{patch.word3, patch.word4, 0, 0};
        if (builtin && index < uint32_t(BuiltinShaderParamValues::kTextureCount))
            param.textureID = TextureID(builtins.textures[index][0]);
        else if (patch.sourceIndex >= 0 && properties != nullptr
            && size_t(patch.sourceIndex) + 4 <= properties->GetValueSize())
            std::memcpy(&param.textureID, properties->GetValueData() + patch.sourceIndex, 4);
        else
            param = GfxTextureParam{0, 0, patch.word4, 0};
        std::memcpy(destination, &param, 16);
        return;
    }
    if (kind == ValuePatchList::kBuffers)
    {
        uint32_t handle = 0;
        if (properties != nullptr && patch.sourceIndex >= 0
            && size_t(patch.sourceIndex) + 4 <= properties->GetValueSize())
            std::memcpy(&handle, properties->GetValueData() + patch.sourceIndex, 4);
        else if (properties != nullptr && patch.sourceIndex < 0)
        {
            const int32_t found = properties->FindBuffer(patch.nameID);
            if (found >= 0)
                handle = properties->GetBuffer(found);
        }
        std::memcpy(destination, &handle, 4);
        return;
    }
    const uint32_t element = PatchElementSize(kind);
    const uint32_t slots = SlotCount(patch);
    uint32_t copied = 0;
    if (builtin && kind != ValuePatchList::kScalars)
    {
        const bool matrix = kind == ValuePatchList::kMatrices;
        const uint32_t limit = matrix ? uint32_t(BuiltinShaderParamValues::kMatrixCount)
                                      : uint32_t(BuiltinShaderParamValues::kVectorCount);
        const uint8_t* source = matrix ? reinterpret_cast<const uint8_t*>(builtins.matrices)
                                       : reinterpret_cast<const uint8_t*>(builtins.vectors);
        copied = index < limit ? std::min(slots, limit - index) : 0;
        std::memcpy(destination, source + size_t(index) * element, size_t(copied) * element);
        (void)kBuiltinVector;
        (void)kBuiltinMatrix;
    }
    else if (properties != nullptr && patch.sourceIndex < 0)
    {
        const ShaderPropertyKind sheetKind = kind == ValuePatchList::kScalars ? kShaderPropFloat
            : kind == ValuePatchList::kVectors                              ? kShaderPropVector
                                                                            : kShaderPropMatrix;
        const int32_t found = properties->Find(sheetKind, patch.nameID);
        if (found >= 0)
        {
            copied = std::min<uint32_t>(slots, uint32_t(std::max(properties->GetArraySize(found), 1)));
            std::memcpy(destination, properties->GetValuePointer(found), size_t(copied) * element);
        }
    }
    else if (properties != nullptr)
    {
        copied = std::min(AvailableCount(patch), slots);
        const size_t end = size_t(patch.sourceIndex) + size_t(copied) * element;
        if (end > properties->GetValueSize())
            copied = 0;
        else
            std::memcpy(destination, properties->GetValueData() + patch.sourceIndex, size_t(copied) * element);
    }
    FillDefaults(kind, destination, copied, slots);
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    if (m_Client.IsRecording())
    {
        // Into the worker stream the command carries a reference of its own; into another
        // list the outer list holds one for its lifetime.
        if (m_Client.GetRecordingDepth() > 0)
            m_Client.HoldListWhileRecording(this);
        else
            AddRef();
        m_Client.WriteId(kGfxCmd_CallDisplayList);
        m_Client.WritePointer(this);
        for (int32_t kind = 0; kind < ValuePatchList::kKindCount; ++kind)
        {
            const dynamic_array<ValuePatch>& group = m_Patches.patches[kind];
            if (group.empty())
                continue;
            uint8_t* values = static_cast<uint8_t*>(
                m_Client.ReserveBytes(uint32_t(m_Patches.totals[kind] * PatchElementSize(kind))));
            if (values == nullptr)
                continue;
            for (const ValuePatch& patch : group)
            {
                EvaluatePatch(kind, patch, properties, values);
                values += PatchBytes(kind, patch);
            }
        }
        m_Client.Submit();
    }
    else
    {
        for (int32_t kind = 0; kind < ValuePatchList::kKindCount; ++kind)
            for (const ValuePatch& patch : m_Patches.patches[kind])
                EvaluatePatch(kind, patch, properties, m_Bytes.data() + patch.offset);
        m_Client.GetWorker()->PlayDisplayList(*this);
    }
    if (m_StateChanged)
        std::memcpy(m_Client.GetCurrentContext().stageFlags, m_StageFlags, sizeof(m_StageFlags));
    m_Client.SetStencilRef(m_StencilRef);
}
