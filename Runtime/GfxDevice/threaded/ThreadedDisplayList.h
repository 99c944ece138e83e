#pragma once
// Display lists: a recorded run of graphics commands played again later. The client records
// into a growable stream (BeginRecordingDisplayList / EndRecordingDisplayList); the list keeps
// the bytes and the places in them that hold shader property values (patches). Each Call
// takes the current values of those properties from the caller's sheet and the device's
// built-in values, writes them into the bytes and plays them through the worker: on the
// worker thread while the client records, else on the calling thread.
//
// Reference counted (atomic): a Call on the recording path holds one reference until the
// worker has played the list, so the owner may release it while calls are queued. A list
// called while another is recorded is held by the outer list for the outer list's lifetime;
// each playing of the outer list takes and drops its own reference.

#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceClient;
struct RecordingContext;

class GfxDisplayList
{
public:
    virtual ~GfxDisplayList() = default;
    virtual void Call(const ShaderPropertySheet* properties) = 0;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the list when the last reference goes.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_RefCount{1};
};

class ThreadedDisplayList final : public GfxDisplayList
{
public:
    ThreadedDisplayList(GfxDeviceClient& client, const uint8_t* bytes, size_t length, const RecordingContext& context,
        std::vector<GfxDisplayList*> heldLists);
    ~ThreadedDisplayList() override;

    void Call(const ShaderPropertySheet* properties) override;

    const dynamic_array<uint8_t>& GetBytes() const { return m_Bytes; }
    dynamic_array<uint8_t>& GetBytesForWriting() { return m_Bytes; }
    const ValuePatchList& GetPatches() const { return m_Patches; }
    // Element size of a patch kind in the stream: 4, 16, 64, 16 (texture), 4 (buffer).
    static uint32_t PatchElementSize(int32_t kind);
    // The bytes one patch takes in the stream.
    static uint32_t PatchBytes(int32_t kind, const ValuePatch& patch);

private:
    // Writes the patch's value for the caller's sheet and the device's built-ins.
    void EvaluatePatch(int32_t kind, const ValuePatch& patch, const ShaderPropertySheet* properties,
        uint8_t* destination) const;

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Bytes;
    ValuePatchList m_Patches;
    uint8_t m_StateChanged = 0;
    uint8_t m_StageFlags[kShaderStageCount] = {};
    int32_t m_StencilRef = 0;
    std::vector<GfxDisplayList*> m_HeldLists; // one reference each, dropped with this list
};
