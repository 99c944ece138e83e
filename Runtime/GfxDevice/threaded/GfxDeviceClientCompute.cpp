// GfxDeviceClient, third part: plug-in events, compute buffers and resources, random-write
// targets, procedural draws, stereo targets, state copies, client render surfaces and render
// passes; recorded or called on the concrete device like the rest of the client.
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/GfxDeviceRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace GfxDeviceClientComputeDetail
{
template<typename T> void WriteVectorGroup(GfxDeviceClient& client, const std::vector<T>& items)
{
    client.WriteWord(uint32_t(items.size()));
    if (!items.empty())
        client.WriteRecord(items.data(), uint32_t(items.size() * sizeof(T)), 4);
}

bool HasNativeRenderPass()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasNativeRenderPass;
}
}

using namespace GfxDeviceClientComputeDetail;

// ---- plug-ins, compute, random writes, procedural draws, stereo

void GfxDeviceClient::IssuePluginCustomTextureUpdate(GfxPluginEventFunc callback,
    const PluginTextureUpdateParams* params)
{
    if (!m_Recording)
        return m_RealDevice->IssuePluginCustomTextureUpdate(callback, params);
    PluginTextureUpdateParams copy{};
    if (params != nullptr)
        copy = *params;
    WriteId(kGfxCmd_IssuePluginCustomTextureUpdate);
    WritePointer(reinterpret_cast<const void*>(callback));
    WriteRecord(&copy, sizeof(copy), 8);
    Submit();
}

void GfxDeviceClient::IssuePluginExtensionEvent(GfxPluginEventFunc callback, const PluginExtensionParams* params)
{
    PluginExtensionParams copy{};
    if (params != nullptr)
        copy = *params;
    if (!m_Recording)
    {
        copy.surface = RealSurface(copy.surface);
        return m_RealDevice->IssuePluginExtensionEvent(callback, params != nullptr ? &copy : nullptr);
    }
    WriteId(kGfxCmd_IssuePluginExtensionEvent);
    WritePointer(reinterpret_cast<const void*>(callback));
    WriteRecord(&copy, sizeof(copy), 8);
    Submit();
}

void GfxDeviceClient::IssuePluginEvent(int32_t eventId)
{
    if (!m_Recording)
        return m_RealDevice->IssuePluginEvent(eventId);
    WriteId(kGfxCmd_IssuePluginEvent);
    WriteWord(uint32_t(eventId));
    Submit();
}

void GfxDeviceClient::IssuePluginEventWithCallback(GfxPluginEventCallback callback, int32_t eventId)
{
    if (!m_Recording)
        return m_RealDevice->IssuePluginEventWithCallback(callback, eventId);
    WriteId(kGfxCmd_IssuePluginEventWithCallback);
    WritePointer(reinterpret_cast<const void*>(callback));
    WriteWord(uint32_t(eventId));
    Submit();
}

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset)
{
    if (!m_Recording)
        return m_RealDevice->SetComputeBufferData(buffer, data, size, offset);
    if (data == nullptr || size == 0 || RefuseLargeBlock(size, "SetComputeBufferData"))
        return;
    MarkResourceWork();
    WriteId(kGfxCmd_SetComputeBufferData);
    WritePointer(buffer);
    WriteUInt64(size);
    WriteUInt64(offset);
    WriteDataBlock(data, uint32_t(size), false);
    Submit();
}

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset)
{
    if (!m_Recording)
        return m_RealDevice->GetComputeBufferData(buffer, destination, size, offset);
    WriteId(kGfxCmd_GetComputeBufferData);
    WritePointer(buffer);
    WriteUInt64(size);
    WriteUInt64(offset);
    WritePointer(destination);
    WaitForWorker();
}

void GfxDeviceClient::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (!m_Recording)
        return m_RealDevice->SetComputeBufferCounterValue(buffer, value);
    WriteId(kGfxCmd_SetComputeBufferCounterValue);
    WritePointer(buffer);
    WriteWord(value);
}

void GfxDeviceClient::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    if (!m_Recording)
        return m_RealDevice->CopyComputeBufferCount(source, destination, destinationOffset);
    WriteId(kGfxCmd_CopyComputeBufferCount);
    WritePointer(source);
    WritePointer(destination);
    WriteWord(destinationOffset);
}

void GfxDeviceClient::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    if (!m_Recording)
        return m_RealDevice->CopyBuffer(source, destination);
    WriteId(kGfxCmd_CopyBuffer);
    WritePointer(source);
    WritePointer(destination);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    m_RandomWriteTargets = true;
    if (!m_Recording)
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    WriteId(kGfxCmd_SetRandomWriteTargetTexture);
    WriteWords({uint32_t(index), texture});
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    m_RandomWriteTargets = true;
    if (!m_Recording)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    WriteId(kGfxCmd_SetRandomWriteTargetBuffer);
    WriteWords({uint32_t(index), uint32_t(buffer)});
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargets = false;
    if (!m_Recording)
        return m_RealDevice->ClearRandomWriteTargets();
    WriteId(kGfxCmd_ClearRandomWriteTargets);
}

bool GfxDeviceClient::HasActiveRandomWriteTargets()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->maxRandomWriteTargets > 0 && m_RandomWriteTargets;
}

void GfxDeviceClient::ReflectComputeProgram(ComputeProgramHandle* program, ComputeProgramReflection* reflection,
    void* extraA, void* extraB, bool keepExisting)
{
    if (program == nullptr || *program == nullptr)
        return;
    ClientComputeProgramCell* cell = reinterpret_cast<ClientComputeProgramCell*>(*program);
    if (!m_Recording)
        return m_RealDevice->ReflectComputeProgram(&cell->real, reflection, extraA, extraB, keepExisting);
    const ReflectComputeRecord record = {cell, reflection, extraA, extraB, uint8_t(keepExisting ? 1 : 0), {}};
    WriteId(kGfxCmd_ReflectComputeProgram);
    WriteRecord(&record, 40, 8);
    WaitForWorker();
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceBindings& resources)
{
    if (!m_Recording)
        return m_RealDevice->UpdateComputeResources(resources);
    WriteId(kGfxCmd_UpdateComputeResources);
    WriteVectorGroup(*this, resources.textures);
    WriteVectorGroup(*this, resources.buffers);
    WriteVectorGroup(*this, resources.randomWrites);
}

void GfxDeviceClient::ReleaseComputeProgramBindings(ComputeProgramHandle* program)
{
    if (program == nullptr || *program == nullptr)
        return;
    ClientComputeProgramCell* cell = reinterpret_cast<ClientComputeProgramCell*>(*program);
    if (!m_Recording)
        return m_RealDevice->ReleaseComputeProgramBindings(&cell->real);
    WriteId(kGfxCmd_ReleaseComputeProgramBindings);
    WritePointer(cell);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle* program, ComputeBufferID args,
    uint32_t argsOffset)
{
    if (program == nullptr || *program == nullptr)
        return;
    ClientComputeProgramCell* cell = reinterpret_cast<ClientComputeProgramCell*>(*program);
    if (!m_Recording)
        return m_RealDevice->DispatchComputeProgramIndirect(&cell->real, args, argsOffset);
    WriteId(kGfxCmd_DispatchComputeProgramIndirect);
    WritePointer(cell);
    WriteWords({uint32_t(args), argsOffset});
    Submit();
}

void GfxDeviceClient::SetGpuQueryCategory(int32_t category)
{
    if (!m_Recording)
        return m_RealDevice->SetGpuQueryCategory(category);
    WriteId(kGfxCmd_SetGpuQueryCategory);
    WriteWord(uint32_t(category));
}

void GfxDeviceClient::RecordPooledGpuQuery(uint32_t command, PooledGpuQuery* query, int32_t isBegin)
{
    // The scope may end on the main thread before the worker reaches it.
    if (query != nullptr)
        query->Retain();
    // Every playing of a kept list would drop a reference taken once: a list is played once.
    if (m_RecordingDepth > 0)
        MarkResourceWork();
    WriteId(command);
    WritePointer(query);
    WriteWord(uint32_t(isBegin));
    Submit();
}

void GfxDeviceClient::BeginPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin)
{
    if (!m_Recording)
        return m_RealDevice->BeginPooledGpuQuery(query, isBegin);
    RecordPooledGpuQuery(kGfxCmd_BeginPooledGpuQuery, query, isBegin);
}

void GfxDeviceClient::EndPooledGpuQuery(PooledGpuQuery* query, int32_t isBegin)
{
    if (!m_Recording)
        return m_RealDevice->EndPooledGpuQuery(query, isBegin);
    RecordPooledGpuQuery(kGfxCmd_EndPooledGpuQuery, query, isBegin);
}

void GfxDeviceClient::DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount)
{
    BeforeDrawCall();
    if (!m_Recording)
        return m_RealDevice->DrawNullGeometry(primitiveType, vertexCount, instanceCount);
    WriteId(kGfxCmd_DrawNullGeometry);
    WriteWords({uint32_t(primitiveType), uint32_t(vertexCount), uint32_t(instanceCount)});
    Submit();
}

void GfxDeviceClient::DrawNullGeometryIndirect(int32_t primitiveType, ComputeBufferID args, uint32_t argsOffset)
{
    BeforeDrawCall();
    if (!m_Recording)
        return m_RealDevice->DrawNullGeometryIndirect(primitiveType, args, argsOffset);
    WriteId(kGfxCmd_DrawNullGeometryIndirect);
    WriteWords({uint32_t(primitiveType), uint32_t(args), argsOffset});
    Submit();
}

void GfxDeviceClient::DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
    int32_t instanceCount, int32_t baseVertex)
{
    BeforeDrawCall();
    if (!m_Recording)
        return m_RealDevice->DrawIndexedNullGeometry(primitiveType, indexBuffer, indexCount, instanceCount,
            baseVertex);
    WriteId(kGfxCmd_DrawIndexedNullGeometry);
    WriteWord(uint32_t(primitiveType));
    WritePointer(indexBuffer);
    WriteWords({uint32_t(indexCount), uint32_t(instanceCount), uint32_t(baseVertex)});
    Submit();
}

void GfxDeviceClient::DrawIndexedNullGeometryIndirect(int32_t primitiveType, GfxBuffer* indexBuffer,
    ComputeBufferID args, uint32_t argsOffset)
{
    BeforeDrawCall();
    if (!m_Recording)
        return m_RealDevice->DrawIndexedNullGeometryIndirect(primitiveType, indexBuffer, args, argsOffset);
    WriteId(kGfxCmd_DrawIndexedNullGeometryIndirect);
    WriteWord(uint32_t(primitiveType));
    WritePointer(indexBuffer);
    WriteWords({uint32_t(args), argsOffset});
    Submit();
}

void GfxDeviceClient::SetStereoTarget(int32_t eye)
{
    GfxDevice::SetStereoTarget(eye);
    if (!m_Recording)
        return m_RealDevice->SetStereoTarget(eye);
    WriteId(kGfxCmd_SetStereoTarget);
    WriteWord(uint32_t(eye));
}

void GfxDeviceClient::EndStereoTarget()
{
    if (!m_Recording)
        return m_RealDevice->EndStereoTarget();
    WriteId(kGfxCmd_EndStereoTarget);
    WriteWord(0);
}

void GfxDeviceClient::SetSinglePassStereo(int32_t mode)
{
    GfxDevice::SetSinglePassStereo(mode);
    if (!m_Recording)
        return m_RealDevice->SetSinglePassStereo(mode);
    WriteId(kGfxCmd_SetSinglePassStereo);
    WriteWord(uint32_t(mode));
}

void GfxDeviceClient::SendVRDeviceEvent(int32_t event, int32_t param)
{
    if (!m_Recording)
        return m_RealDevice->SendVRDeviceEvent(event, param);
    WriteId(kGfxCmd_SendVRDeviceEvent);
    WriteWords({uint32_t(event), uint32_t(param)});
}

bool GfxDeviceClient::IsDeviceIdle()
{
    return m_RealDevice->IsDeviceIdle();
}

int32_t GfxDeviceClient::GetDefaultGfxJobsSyncPoint()
{
    return m_RealDevice->GetDefaultGfxJobsSyncPoint();
}

void GfxDeviceClient::CopyStateFrom(GfxDevice* other)
{
    if (other == nullptr || other == this)
        return;
    GfxDevice::CopyStateFrom(other);
    std::fill(std::begin(m_BoundColors), std::end(m_BoundColors), nullptr);
    m_BoundDepth = nullptr;
    m_BoundColorCount = 0;
    SetSRGBWrite(other->GetSRGBWrite());
}

// ---- client render surfaces

RenderSurfaceHandle GfxDeviceClient::AllocRenderSurface()
{
    ClientRenderSurface* surface =
        static_cast<ClientRenderSurface*>(KELVO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientRenderSurface), 16));
    std::memset(static_cast<void*>(surface), 0, sizeof(ClientRenderSurface));
    surface->samples = 1;
    surface->mipCount = 1;
    surface->dim = 2;
    return surface;
}

void GfxDeviceClient::AttachRenderSurface(RenderSurfaceHandle& handle, RenderSurfaceHandle real, int32_t flags)
{
    if (handle == nullptr)
        handle = AllocRenderSurface();
    ClientRenderSurface* surface = AsClientSurface(handle);
    if (real != nullptr)
        std::memcpy(static_cast<void*>(surface), static_cast<const void*>(real), sizeof(RenderSurfaceBase));
    surface->real = real;
    surface->flagsWord = flags;
    surface->loadState = 0;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceHandle& handle)
{
    if (handle != nullptr)
        KELVO_FREE(kMemGfxDevice, handle);
    handle = nullptr;
}

// ---- render passes

RenderPassSetup GfxDeviceClient::RealRenderPass(const RenderPassSetup& setup) const
{
    RenderPassSetup real = setup;
    for (RenderPassAttachmentDesc& attachment : real.attachments)
    {
        const bool color = attachment.surface == nullptr || attachment.surface->colorSurface != 0;
        attachment.surface = BindableRealSurface(attachment.surface, color);
    }
    return real;
}

void GfxDeviceClient::WriteRenderPass(const RenderPassSetup& setup)
{
    WriteWord(uint32_t(setup.subPasses.size()));
    for (const RenderSubPassDesc& subPass : setup.subPasses)
    {
        WriteWord(uint32_t(subPass.inputAttachments.size()));
        for (int32_t index : subPass.inputAttachments)
            WriteWord(uint32_t(index));
        WriteWord(uint32_t(subPass.colorAttachments.size()));
        for (int32_t index : subPass.colorAttachments)
            WriteWord(uint32_t(index));
        WriteWord(subPass.extraTargetFlag);
    }
    WriteWord(uint32_t(setup.attachments.size()));
    if (!setup.attachments.empty())
        WriteRecord(setup.attachments.data(), uint32_t(setup.attachments.size() * sizeof(RenderPassAttachmentDesc)), 8);
    WriteWord(uint32_t(setup.depthAttachment));
}

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    if (!HasNativeRenderPass())
        return GfxDevice::BeginRenderPassImpl(setup);
    if (!m_Recording)
        return m_RealDevice->BeginRenderPass(RealRenderPass(setup));
    WriteId(kGfxCmd_BeginRenderPass);
    WriteRenderPass(setup);
    Submit();
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!HasNativeRenderPass())
        return GfxDevice::NextSubPassImpl();
    if (!m_Recording)
        return m_RealDevice->NextSubPass();
    WriteId(kGfxCmd_NextSubPass);
    Submit();
}

void GfxDeviceClient::EndRenderPassImpl()
{
    if (!HasNativeRenderPass())
        return GfxDevice::EndRenderPassImpl();
    if (!m_Recording)
        return m_RealDevice->EndRenderPass();
    WriteId(kGfxCmd_EndRenderPass);
    Submit();
}
