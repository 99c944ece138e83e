// Running a command buffer: the per-run state (CommandBufferState), the interpreter loop with
// the device state it saves and restores, and what each command kind does.
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/ProceduralDraws.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTargetEntry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/Word.h"

// The objects one run works with; lives for that run.
class CommandBufferState
{
public:
    CommandBufferState(RenderingCommandBuffer& buffer, RenderNodeQueue& queue, CommandBufferTempRTList* outside)
        : buffer(buffer), queue(queue), temporaries(outside != nullptr ? outside : &ownTemporaries)
    {
    }

    void Setup(RenderTexture* cameraTarget);
    void Cleanup();
    // Resolves a recorded identifier; `texture` holds what its list index resolved to on entry.
    bool GetAndCheckRT(int32_t type, int32_t nameID, const char* what, Texture*& texture);
    std::pair<int32_t, RenderTexture*>* FindTempRTPair(int32_t nameID);

    RenderingCommandBuffer& buffer;
    RenderNodeQueue& queue;
    bool setUp = false;
    CommandBufferTempRTList* temporaries;
    CommandBufferTempRTList ownTemporaries{kMemTempAlloc};
    RenderTexture* builtins[kBuiltinRenderTargetCount] = {};
    dynamic_array<Texture*> targets{kMemTempAlloc};
    dynamic_array<Texture*> sources{kMemTempAlloc};
    dynamic_array<Material*> materials{kMemTempAlloc};
    dynamic_array<Shader*> shaders{kMemTempAlloc};
    dynamic_array<SharedMaterialData*> materialData{kMemTempAlloc}; // one reference each
    dynamic_array<int32_t> nodeOfRecord{kMemTempAlloc};

private:
    void ResolveBuiltins(RenderTexture* cameraTarget);
    void PrepareDrawNodes();
};

namespace CommandBufferExecuteDetail
{
constexpr int32_t kPreviousCommandAtStart = 50;
constexpr size_t kMeshDataPageSize = 32768;
constexpr int32_t kKeywordInstancing = 25;
constexpr int32_t kKeywordProceduralInstancing = 26;
constexpr int32_t kMaxRandomWriteSlots = 8;
// Load and store actions that replace the render-target defaults.
constexpr uint8_t kLoadDontCare = 2;
constexpr uint8_t kStoreDontCare = 3;

void LogOnce(uint32_t mode, int32_t instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogOnce(uint32_t mode, int32_t instanceID, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const core::string text = VFormat(format, args);
    va_end(args);
    LogMessageOnce(text, mode, instanceID);
}

template<class T>
T* Resolve(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
}

template<class T>
void ResolveList(const dynamic_array<int32_t>& ids, dynamic_array<T*>& out)
{
    out.resize_uninitialized(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        out[i] = Resolve<T>(ids[i]);
}

const char* PropertyName(int32_t nameID)
{
    const char* name = FastPropertyName::GetName(nameID);
    return name != nullptr ? name : "";
}

// Which side list a command's index names, for the out-of-range message.
void LogBadIndex(const CommandBufferState& state, uint32_t kind, const char* list, int64_t index)
{
    LogOnce(kLogModeErrorFatal, 0, "RenderingCommandBuffer: command %u in %s names %s %lld, which is out of range",
        kind, state.buffer.GetName().c_str(), list, static_cast<long long>(index));
}

template<class T>
bool InRange(const CommandBufferState& state, uint32_t kind, const char* list, const dynamic_array<T>& values,
    int32_t index)
{
    if (index >= 0 && size_t(index) < values.size())
        return true;
    LogBadIndex(state, kind, list, index);
    return false;
}

// What the run saves before the first command and puts back after the last.
struct SavedDeviceState
{
    float depthBias = 0.0f, slopeBias = 0.0f;
    bool scissorEnabled = false;
    RectInt scissor;
    Matrix4x4f world, projection, view;
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    int32_t colorCount = 0;
    int32_t cubeFace = -1;
    uint8_t marker = 0;
};

// What commands changed that the end of the run must undo.
struct RunChanges
{
    bool targets = false;
    bool scissor = false;
    RenderTexture* shadowTexture = nullptr;
    int32_t shadowFilter = 0;
};

struct RunContext
{
    CommandBufferState& state;
    ShaderPassContext& shader;
    GfxDevice& device;
    RunChanges changes;
};

bool SelectPasses(RunContext& run, uint32_t kind, int32_t material, int32_t pass, const char* kindName,
    int32_t& first, int32_t& end)
{
    Shader* shader = run.state.shaders[size_t(material)];
    if (run.state.materialData[size_t(material)] == nullptr)
        return false;
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (form == nullptr || form->activeSubShader < 0 || size_t(form->activeSubShader) >= form->subShaders.size())
        return false;
    const int32_t count = form->subShaders[size_t(form->activeSubShader)]->GetPassCount();
    if (pass < -1 || pass >= count)
    {
        LogOnce(kLogModeErrorFatal, 0, "RenderingCommandBuffer: invalid pass index %i in %s", pass, kindName);
        return false;
    }
    (void)kind;
    first = pass == -1 ? 0 : pass;
    end = pass == -1 ? count : pass + 1;
    return true;
}

// The material's keywords join the state's for one draw command.
class DrawKeywords
{
public:
    DrawKeywords(ShaderPassContext& state, const SharedMaterialData& data) : m_State(state), m_Saved(state.keywords)
    {
        for (int w = 0; w < 4; ++w)
            state.keywords.words[w] |= data.keywords.words[w];
    }
    ~DrawKeywords() { m_State.keywords = m_Saved; }
    DrawKeywords(const DrawKeywords&) = delete;
    DrawKeywords& operator=(const DrawKeywords&) = delete;

private:
    ShaderPassContext& m_State;
    ShaderKeywordSet m_Saved;
};

const ShaderPropertySheet* PropertyBlock(RunContext& run, uint32_t kind, int32_t index, bool& valid)
{
    valid = true;
    if (index == -1)
        return nullptr;
    const auto& blocks = run.state.buffer.GetPropertyBlocks();
    valid = InRange(run.state, kind, "property block", blocks, index);
    return valid ? blocks[size_t(index)] : nullptr;
}

// The draw record's node, or -1 (the draw is skipped silently). A record of the other draw
// family (renderer against mesh) names a node whose data the command can't read: refused.
int32_t NodeOfRecord(RunContext& run, uint32_t kind, int32_t record, int32_t material)
{
    if (!InRange(run.state, kind, "draw record", run.state.nodeOfRecord, record) ||
        !InRange(run.state, kind, "material", run.state.materials, material))
        return -1;
    const bool rendererRecord = run.state.buffer.GetDrawRecords()[size_t(record)].rendererID != 0;
    if (rendererRecord != (kind == kRenderCommandDrawRenderer))
    {
        LogBadIndex(run.state, kind, "draw record of the other kind", record);
        return -1;
    }
    return run.state.nodeOfRecord[size_t(record)];
}

void RunDrawRenderer(RunContext& run, const DrawRendererPayload& payload)
{
    const int32_t node = NodeOfRecord(run, kRenderCommandDrawRenderer, payload.record, payload.material);
    int32_t first = 0, end = 0;
    if (node < 0 || !SelectPasses(run, kRenderCommandDrawRenderer, payload.material, payload.shaderPass, "DrawRenderer", first, end))
        return;
    const RenderNode& renderNode = run.state.queue.GetNode(uint32_t(node));
    run.device.SetWorldMatrixAndType(renderNode.worldMatrix, renderNode.transformType);
    const uint32_t subMeshCount = renderNode.mesh != nullptr ? uint32_t(renderNode.mesh->subMeshes.size()) : 0;
    uint32_t subMesh = uint32_t(std::max<int32_t>(payload.subMesh, 0));
    if (subMeshCount != 0 && subMesh >= subMeshCount)
        subMesh = subMeshCount - 1;
    subMesh += renderNode.firstSubMesh;
    const SharedMaterialData& data = *run.state.materialData[size_t(payload.material)];
    DrawKeywords keywords(run.shader, data);
    for (int32_t pass = first; pass < end; ++pass)
    {
        const int32_t channels = ApplyShaderPass(data, run.shader, *run.state.shaders[size_t(payload.material)], pass);
        if (channels == -1 || renderNode.drawCallback == nullptr)
            continue;
        const RenderBatchItem item{uint32_t(node), subMesh, {uint32_t(channels), 0}};
        renderNode.drawCallback(run.state.queue, &item, 1);
    }
}

void RunDrawMesh(RunContext& run, const DrawMeshPayload& payload)
{
    const int32_t node = NodeOfRecord(run, kRenderCommandDrawMesh, payload.record, payload.material);
    bool validBlock = true;
    const ShaderPropertySheet* block = PropertyBlock(run, kRenderCommandDrawMesh, payload.propertyBlock, validBlock);
    int32_t first = 0, end = 0;
    if (node < 0 || !validBlock || !SelectPasses(run, kRenderCommandDrawMesh, payload.material, payload.shaderPass, "DrawMesh", first, end))
        return;
    const RenderNode& renderNode = run.state.queue.GetNode(uint32_t(node));
    const MeshRenderData* meshData = static_cast<const MeshRenderData*>(renderNode.rendererData);
    run.device.SetWorldMatrixAndType(payload.matrix, uint32_t(ComputeTransformKind(payload.matrix, 1e-5f)));
    const SharedMaterialData& data = *run.state.materialData[size_t(payload.material)];
    DrawKeywords keywords(run.shader, data);
    for (int32_t pass = first; pass < end; ++pass)
    {
        const int32_t channels = ApplyShaderPass(data, run.shader, *run.state.shaders[size_t(payload.material)], pass);
        if (channels == -1)
            continue;
        if (block != nullptr)
            run.device.SetShaderPropertiesCopied(*block);
        MeshDrawBuffers buffers;
        if (meshData != nullptr && PrepareSubMeshDraw(buffers, run.device, *meshData, uint32_t(channels),
                                       uint32_t(std::max<int16_t>(payload.subMesh, 0))))
            run.device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount,
                &buffers.range, 1, buffers.declaration);
    }
}

template<class Payload>
void RunDrawProcedural(RunContext& run, uint32_t kind, const Payload& payload, const char* kindName)
{
    if (!InRange(run.state, kind, "material", run.state.materials, payload.material) ||
        run.state.materialData[size_t(payload.material)] == nullptr)
        return;
    bool validBlock = true;
    const ShaderPropertySheet* block = PropertyBlock(run, kind, payload.propertyBlock, validBlock);
    int32_t first = 0, end = 0;
    if (!validBlock || !SelectPasses(run, kind, payload.material, payload.shaderPass, kindName, first, end))
        return;
    run.device.SetWorldMatrixAndType(payload.matrix, 1);
    const SharedMaterialData& data = *run.state.materialData[size_t(payload.material)];
    DrawKeywords keywords(run.shader, data);
    for (int32_t pass = first; pass < end; ++pass)
    {
        if (ApplyShaderPass(data, run.shader, *run.state.shaders[size_t(payload.material)], pass) == -1)
            continue;
        if (block != nullptr)
            run.device.SetShaderPropertiesCopied(*block);
        if constexpr (std::is_same_v<Payload, DrawProceduralPayload>)
            DrawProcedural(payload.topology, payload.vertexCount, payload.instanceCount);
        else
            DrawProceduralIndirect(payload.topology, ComputeBufferID(payload.argsBuffer), uint32_t(payload.argsOffset));
    }
}

void RunDrawMeshInstanced(RunContext& run, const DrawMeshInstancedPayload& payload)
{
    const int32_t node = NodeOfRecord(run, kRenderCommandDrawMeshInstanced, payload.record, payload.material);
    bool validBlock = true;
    PropertyBlock(run, kRenderCommandDrawMeshInstanced, payload.propertyBlock, validBlock);
    int32_t first = 0, end = 0;
    if (node < 0 || !validBlock ||
        !SelectPasses(run, kRenderCommandDrawMeshInstanced, payload.material, payload.shaderPass, "DrawMeshInstanced", first, end))
        return;
    const SharedMaterialData& data = *run.state.materialData[size_t(payload.material)];
    DrawKeywords keywords(run.shader, data);
    run.shader.keywords.Enable(kKeywordInstancing);
    run.shader.keywords.Disable(kKeywordProceduralInstancing);
    const RenderNode& renderNode = run.state.queue.GetNode(uint32_t(node));
    const MeshRenderData* meshData = static_cast<const MeshRenderData*>(renderNode.rendererData);
    for (int32_t pass = first; pass < end; ++pass)
    {
        const int32_t channels = ApplyShaderPass(data, run.shader, *run.state.shaders[size_t(payload.material)], pass);
        if (channels == -1)
            continue;
        // One instance of the mesh per pass: the instance data stays in the property block.
        MeshDrawBuffers buffers;
        if (meshData != nullptr && PrepareSubMeshDraw(buffers, run.device, *meshData, uint32_t(channels),
                                       uint32_t(std::max<int16_t>(payload.subMesh, 0))))
            run.device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount,
                &buffers.range, 1, buffers.declaration);
    }
}

// ---- compute

ComputeShader* ComputeOf(RunContext& run, uint32_t kind, int32_t instanceID)
{
    ComputeShader* shader = Resolve<ComputeShader>(instanceID);
    if (shader == nullptr)
        LogOnce(kLogModeWarning, instanceID, "CommandBuffer: compute shader of command %u in %s no longer exists",
            kind, run.state.buffer.GetName().c_str());
    return shader;
}

void RunSetComputeTexture(RunContext& run, const SetComputeTextureParamPayload& payload)
{
    ComputeShader* shader = ComputeOf(run, kRenderCommandSetComputeTextureParam, payload.computeShader);
    if (shader == nullptr)
        return;
    Texture* texture = Resolve<Texture>(payload.textureInstanceID);
    if (texture == nullptr)
    {
        run.state.GetAndCheckRT(payload.type, payload.identifierNameID, "SetComputeTextureParam", texture);
        if (RenderTexture* rt = dynamic_cast<RenderTexture*>(texture))
            rt->Create();
    }
    if (texture == nullptr)
        return;
    int32_t mip = payload.mipLevel;
    if (mip < 0 || mip >= texture->GetMipmapCount())
    {
        ErrorStringMsg("Attempting to bind MIP %d of Texture ID %d as an UAV, but the texture only has %d MIP levels!",
            mip, int32_t(texture->GetTextureID()), texture->GetMipmapCount());
        mip = 0;
    }
    shader->SetTexture(payload.kernel, payload.nameID, texture->GetTextureID(), texture->GetDimension(), mip, false,
        !texture->IsRandomWriteEnabled());
}

// ---- targets

void ApplyLoadStore(RenderSurfaceHandle surface, uint8_t load, uint8_t store)
{
    if (surface == nullptr)
        return;
    if (load == kLoadDontCare)
        surface->loadAction = kRenderTargetDontCareLoad;
    if (store == kStoreDontCare)
        surface->storeAction = kRenderTargetDontCareStore;
}

bool TargetFromList(RunContext& run, uint32_t kind, const RecordedTarget& target, Texture*& texture)
{
    texture = nullptr;
    if (target.listIndex == -1)
        return true;
    if (!InRange(run.state, kind, "target texture", run.state.targets, target.listIndex))
        return false;
    texture = run.state.targets[size_t(target.listIndex)];
    return true;
}

bool SourceFromList(RunContext& run, uint32_t kind, const RecordedTarget& source, Texture*& texture)
{
    texture = nullptr;
    if (source.listIndex == -1)
        return true;
    if (!InRange(run.state, kind, "source texture", run.state.sources, source.listIndex))
        return false;
    texture = run.state.sources[size_t(source.listIndex)];
    return true;
}

void RunSetRenderTarget(RunContext& run, const SetRenderTargetPayload& payload)
{
    Texture* texture = nullptr;
    if (!TargetFromList(run, kRenderCommandSetRenderTarget, payload.target, texture) ||
        !run.state.GetAndCheckRT(payload.target.type, payload.target.nameID, "SetRenderTarget", texture))
        return;
    RenderTexture* rt = dynamic_cast<RenderTexture*>(texture);
    RenderSurfaceHandle color = run.device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = run.device.GetBackBufferDepthSurface();
    int32_t mip = 0;
    if (rt != nullptr && rt->Create())
    {
        color = rt->GetColorSurface();
        depth = rt->GetDepthSurface();
        mip = rt->HasMipMap() ? std::clamp(payload.mipLevel, 0, rt->GetMipmapCount() - 1) : 0;
    }
    else
        rt = nullptr;
    ApplyLoadStore(color, payload.colorLoad, payload.colorStore);
    ApplyLoadStore(depth, payload.depthLoad, payload.depthStore);
    RenderTexture::SetActiveSurfaces(1, &color, depth, rt, mip, payload.cubeFace, payload.depthSlice, 0);
    run.changes.targets = true;
}

void RunSetRenderTargetMulti(RunContext& run, const SetRenderTargetMultiPayload& payload)
{
    const int32_t count = payload.colorCount;
    if (count < 1 || count > SetRenderTargetMultiPayload::kMaxColors)
    {
        LogBadIndex(run.state, kRenderCommandSetRenderTargetMulti, "colour target count", count);
        return;
    }
    RenderSurfaceHandle colors[SetRenderTargetMultiPayload::kMaxColors] = {};
    RenderTexture* owner = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        Texture* texture = nullptr;
        const RecordedTarget target{payload.colorList[i], payload.colorType[i], payload.colorNameID[i]};
        if (!TargetFromList(run, kRenderCommandSetRenderTargetMulti, target, texture) ||
            !run.state.GetAndCheckRT(target.type, target.nameID, "SetRenderTarget color buffer", texture))
            return;
        RenderTexture* rt = dynamic_cast<RenderTexture*>(texture);
        colors[i] = rt != nullptr && rt->Create() ? rt->GetColorSurface() : run.device.GetBackBufferColorSurface();
        if (i == 0 && rt != nullptr)
            owner = rt;
        ApplyLoadStore(colors[i], payload.colorLoad[i], payload.colorStore[i]);
    }
    Texture* depthTexture = nullptr;
    if (!TargetFromList(run, kRenderCommandSetRenderTargetMulti, payload.depth, depthTexture) ||
        !run.state.GetAndCheckRT(payload.depth.type, payload.depth.nameID, "SetRenderTarget depth buffer", depthTexture))
        return;
    RenderTexture* depthRT = dynamic_cast<RenderTexture*>(depthTexture);
    RenderSurfaceHandle depth =
        depthRT != nullptr && depthRT->Create() ? depthRT->GetDepthSurface() : run.device.GetBackBufferDepthSurface();
    ApplyLoadStore(depth, payload.depthLoad, payload.depthStore);
    RenderTexture::SetActiveSurfaces(count, colors, depth, owner, payload.mipLevel, payload.cubeFace, payload.depthSlice, 0);
    run.changes.targets = true;
}

void RunSetRandomWriteTarget(RunContext& run, const SetRandomWriteTargetPayload& payload)
{
    if (payload.slot < 0 || payload.slot >= kMaxRandomWriteSlots)
    {
        LogBadIndex(run.state, kRenderCommandSetRandomWriteTarget, "random-write slot", payload.slot);
        return;
    }
    Texture* texture = nullptr;
    if (!TargetFromList(run, kRenderCommandSetRandomWriteTarget, payload.target, texture) ||
        !run.state.GetAndCheckRT(payload.target.type, payload.target.nameID, "SetRWTexture target", texture))
        return;
    RenderTexture* rt = dynamic_cast<RenderTexture*>(texture);
    if (rt != nullptr && !rt->IsRandomWriteEnabled())
    {
        LogOnce(kLogModeErrorFatal, rt->GetInstanceID(),
            "CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random write enabled",
            rt->GetName());
        rt = nullptr;
    }
    if (rt != nullptr)
        rt->Create();
    run.device.SetRandomWriteTargetTexture(payload.slot, rt != nullptr ? rt->GetTextureID() : 0);
}

void RunCopyTexture(RunContext& run, const CopyTexturePayload& payload)
{
    Texture* source = nullptr;
    Texture* destination = nullptr;
    if (!SourceFromList(run, kRenderCommandCopyTexture, payload.source, source) ||
        !SourceFromList(run, kRenderCommandCopyTexture, payload.destination, destination))
        return;
    if (source == nullptr && !run.state.GetAndCheckRT(payload.source.type, payload.source.nameID, "Copy source", source))
        return;
    if (destination == nullptr)
    {
        if (!run.state.GetAndCheckRT(payload.destination.type, payload.destination.nameID, "Copy destination", destination))
            return;
        if (RenderTexture* rt = dynamic_cast<RenderTexture*>(destination))
            rt->Create();
    }
    if (source == nullptr || destination == nullptr)
        return;
    const TextureID from = source->GetTextureID(), to = destination->GetTextureID();
    switch (payload.mode)
    {
        case 1: run.device.CopyTexture(from, to); break;
        case 2:
            run.device.CopyTextureElement(from, payload.sourceElement, 0, source->GetDimension(), to,
                payload.destinationElement, 0, destination->GetDimension());
            break;
        case 3:
            run.device.CopyTextureElement(from, payload.sourceElement, payload.sourceMip, source->GetDimension(), to,
                payload.destinationElement, payload.destinationMip, destination->GetDimension());
            break;
        case 4:
            run.device.CopyTextureRegion(from, payload.sourceElement, payload.sourceMip, source->GetDimension(),
                payload.sourceX, payload.sourceY, 0, payload.sourceWidth, payload.sourceHeight, 1, to,
                payload.destinationElement, payload.destinationMip, destination->GetDimension(), payload.destinationX,
                payload.destinationY, 0);
            break;
        default: break;
    }
}

void RunBlit(RunContext& run, const BlitPayload& payload)
{
    Texture* source = nullptr;
    Texture* destinationTexture = nullptr;
    if (!SourceFromList(run, kRenderCommandBlit, payload.source, source) ||
        !TargetFromList(run, kRenderCommandBlit, payload.destination, destinationTexture) ||
        !InRange(run.state, kRenderCommandBlit, "material", run.state.materials, payload.material))
        return;
    if (source == nullptr && payload.source.type != kRTIdentifierCurrentActive)
        run.state.GetAndCheckRT(payload.source.type, payload.source.nameID, "Blit source", source);
    SharedMaterialData* data = run.state.materialData[size_t(payload.material)];
    uint32_t options = payload.destination.type != kRTIdentifierCurrentActive ? uint32_t(kBlitSetRenderTarget) : 0u;
    if (source == nullptr && payload.source.type == kRTIdentifierCurrentActive &&
        !run.state.GetAndCheckRT(payload.source.type, payload.source.nameID, "Blit source", source))
        return;
    if (source != nullptr && data != nullptr && data->properties != nullptr &&
        data->properties->FindTexture(ShaderPropertyID("_MainTex")) >= 0)
        options |= kBlitSetMainTexture;
    if (!run.state.GetAndCheckRT(payload.destination.type, payload.destination.nameID, "Blit destination", destinationTexture))
        return;
    RenderTexture* destination = dynamic_cast<RenderTexture*>(destinationTexture);
    int32_t slice = 0;
    const RenderTexture* sourceRT = dynamic_cast<const RenderTexture*>(source);
    if (payload.destination.type == kRTIdentifierCurrentActive)
        slice = run.device.GetActiveDepthSlice();
    else if (sourceRT != nullptr && destination != nullptr && sourceRT->GetDimension() == kTexDimension2DArray &&
             destination->GetDimension() == kTexDimension2DArray && sourceRT->GetVRUsage() == 2 &&
             destination->GetVRUsage() == 2)
        slice = -1;
    if (data == nullptr)
        ::Blit(run.shader, source, destination, slice, Vector2f(payload.scaleX, payload.scaleY),
            Vector2f(payload.offsetX, payload.offsetY), options);
    else
        BlitMaterialPasses(run.shader, source, destination, slice, *data, "(Unknown material)",
            run.state.shaders[size_t(payload.material)], payload.shaderPass, options, -1, Vector2f(1.0f, 1.0f),
            Vector2f(0.0f, 0.0f));
    run.changes.targets = true;
}

void RunGetTemporaryRT(RunContext& run, const GetTemporaryRTPayload& payload)
{
    RenderTextureDesc desc = payload.descriptor;
    if (payload.deriveFromDevice)
        desc.vrUsage = run.device.GetStereoMode() != kStereoModeOff ? 2 : 0;
    RenderTexture* texture = GetRenderBufferManager().GetTextures().GetTempBuffer(desc);
    if (texture == nullptr)
        return;
    texture->Create();
    texture->SetFilterMode(payload.filterMode);
    run.state.temporaries->push_back(std::make_pair(payload.nameID, texture));
    if (run.shader.properties != nullptr)
        run.shader.properties->SetTextureByID(payload.nameID, texture->GetTextureID(), texture->GetDimension(),
            texture->GetVRUsage());
}

void RunReleaseTemporaryRT(RunContext& run, int32_t nameID)
{
    std::pair<int32_t, RenderTexture*>* pair = run.state.FindTempRTPair(nameID);
    if (pair == nullptr)
        return;
    GetRenderBufferManager().GetTextures().ReleaseTempBuffer(pair->second);
    CommandBufferTempRTList& list = *run.state.temporaries;
    *pair = list.back();
    list.pop_back();
}

void RunSetGlobalTexture(RunContext& run, const SetGlobalTexturePayload& payload)
{
    Texture* texture = nullptr;
    if (!SourceFromList(run, kRenderCommandSetGlobalTexture, payload.texture, texture))
        return;
    if (payload.texture.type != kRTIdentifierInstance &&
        !run.state.GetAndCheckRT(payload.texture.type, payload.texture.nameID, "SetGlobalTexture", texture))
        return;
    if (run.shader.properties != nullptr)
        run.shader.properties->SetTextureByID(payload.propertyNameID, texture != nullptr ? texture->GetTextureID() : 0,
            texture != nullptr ? texture->GetDimension() : kTexDimension2D);
}

void RunSetGlobalVector(RunContext& run, const SetGlobalVectorPayload& payload)
{
    const Vector4f value(payload.value[0], payload.value[1], payload.value[2], payload.value[3]);
    const FastPropertyName name(payload.nameID);
    if (name.IsBuiltinVector())
    {
        if (name.BuiltinIndex() >= BuiltinShaderParamValues::kVectorCount)
            return LogBadIndex(run.state, kRenderCommandSetGlobalVector, "built-in vector", name.BuiltinIndex());
        run.device.GetBuiltinParamValuesForWriting().vectors[name.BuiltinIndex()] = value;
    }
    else if (run.shader.properties != nullptr)
        run.shader.properties->SetVector(payload.nameID, value);
}

void RunSetGlobalMatrix(RunContext& run, const SetGlobalMatrixPayload& payload)
{
    const FastPropertyName name(payload.nameID);
    if (name.IsBuiltinMatrix())
    {
        if (name.BuiltinIndex() >= BuiltinShaderParamValues::kMatrixCount)
            return LogBadIndex(run.state, kRenderCommandSetGlobalMatrix, "built-in matrix", name.BuiltinIndex());
        run.device.GetBuiltinParamValuesForWriting().matrices[name.BuiltinIndex()] = payload.value;
    }
    else if (run.shader.properties != nullptr)
        run.shader.properties->SetMatrix(payload.nameID, payload.value);
}

void RunSetGlobalArray(RunContext& run, uint32_t kind, const RenderCommandView& view)
{
    const SetGlobalArrayPayload& header = view.As<SetGlobalArrayPayload>();
    if (run.shader.properties == nullptr || header.count == 0)
        return;
    const ShaderPropertyKind propertyKind = kind == kRenderCommandSetGlobalFloatArray ? kShaderPropFloat
        : kind == kRenderCommandSetGlobalVectorArray                                 ? kShaderPropVector
                                                                                     : kShaderPropMatrix;
    run.shader.properties->SetArray(header.nameID, propertyKind, view.payload + sizeof(SetGlobalArrayPayload),
        header.count);
}

void RunSetShaderKeyword(RunContext& run, const SetShaderKeywordPayload& payload)
{
    if (payload.keyword < 0 || payload.keyword >= ShaderKeywordRegistry::kMaxKeywords)
        return LogBadIndex(run.state, kRenderCommandSetShaderKeyword, "keyword", payload.keyword);
    if (payload.enable)
        run.shader.keywords.Enable(payload.keyword);
    else
        run.shader.keywords.Disable(payload.keyword);
}

void RunSetViewProjection(RunContext& run, const SetViewProjectionPayload& payload)
{
    if (payload.hasView)
    {
        run.device.SetViewMatrix(payload.view);
        if (payload.hasProjection)
            run.device.SetProjectionMatrix(payload.projection);
        else
            run.device.UpdateViewProjectionMatrix();
    }
    else if (payload.hasProjection)
        run.device.SetProjectionMatrix(payload.projection);
    UpdateDeviceFrustumPlanes(run.device);
}

void RunSetShadowSamplingMode(RunContext& run, const SetShadowSamplingModePayload& payload)
{
    Texture* texture = nullptr;
    if (payload.target.listIndex >= 0 && size_t(payload.target.listIndex) < run.state.targets.size())
        texture = run.state.targets[size_t(payload.target.listIndex)];
    if (!run.state.GetAndCheckRT(payload.target.type, payload.target.nameID, "Shadowmap", texture))
        return;
    RenderTexture* rt = dynamic_cast<RenderTexture*>(texture);
    if (rt == nullptr || !rt->IsDepthTexture())
        return;
    rt->SetShadowSamplingMode(payload.mode);
    run.changes.shadowTexture = rt;
    run.changes.shadowFilter = rt->GetSettings().m_FilterMode;
    if (payload.mode == 1)
        rt->SetFilterMode(0);
}

void RunResolveAntialiased(RunContext& run, const ResolveAntialiasedPayload& payload)
{
    RenderTexture* source = Resolve<RenderTexture>(payload.source);
    if (source == nullptr)
        return;
    if (RenderTexture* destination = Resolve<RenderTexture>(payload.destination))
        source->ResolveAntiAliasedSurfaceTo(*destination);
    else
        source->ResolveAntiAliasedSurface();
}

// Kinds allowed on an asynchronous compute queue.
bool RunsOnAsyncCompute(uint32_t kind)
{
    switch (kind)
    {
        case kRenderCommandSetComputeParam:
        case kRenderCommandSetComputeTextureParam:
        case kRenderCommandSetComputeBufferParam:
        case kRenderCommandDispatchCompute:
        case kRenderCommandCopyBufferCounter:
        case kRenderCommandCopyTexture:
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandReserved38:
        case kRenderCommandReserved39:
        case kRenderCommandSignalFence:
        case kRenderCommandWaitOnFence:
            return true;
        default:
            return false;
    }
}

void RunCommand(RunContext& run, const RenderCommandView& view)
{
    GfxDevice& device = run.device;
    switch (view.kind)
    {
        case kRenderCommandDrawRenderer: RunDrawRenderer(run, view.As<DrawRendererPayload>()); break;
        case kRenderCommandDrawMesh: RunDrawMesh(run, view.As<DrawMeshPayload>()); break;
        case kRenderCommandDrawProcedural:
            RunDrawProcedural(run, view.kind, view.As<DrawProceduralPayload>(), "DrawProcedural");
            break;
        case kRenderCommandDrawProceduralIndirect:
            RunDrawProcedural(run, view.kind, view.As<DrawProceduralIndirectPayload>(), "DrawProceduralIndirect");
            break;
        case kRenderCommandDrawMeshInstanced: RunDrawMeshInstanced(run, view.As<DrawMeshInstancedPayload>()); break;
        case kRenderCommandSetComputeParam:
        {
            const SetComputeParamPayload& payload = view.As<SetComputeParamPayload>();
            if (ComputeShader* shader = ComputeOf(run, view.kind, payload.computeShader))
                shader->SetValue(payload.nameID, payload.byteCount, view.payload + sizeof(SetComputeParamPayload));
            break;
        }
        case kRenderCommandSetComputeTextureParam: RunSetComputeTexture(run, view.As<SetComputeTextureParamPayload>()); break;
        case kRenderCommandSetComputeBufferParam:
        {
            const SetComputeBufferParamPayload& payload = view.As<SetComputeBufferParamPayload>();
            if (ComputeShader* shader = ComputeOf(run, view.kind, payload.computeShader))
                shader->SetBuffer(payload.kernel, payload.nameID, uint32_t(payload.bufferHandle));
            break;
        }
        case kRenderCommandDispatchCompute:
        {
            const DispatchComputePayload& payload = view.As<DispatchComputePayload>();
            ComputeShader* shader = ComputeOf(run, view.kind, payload.computeShader);
            if (shader != nullptr && payload.indirectBuffer == 0)
                shader->Dispatch(payload.kernel, payload.groupsX, payload.groupsY, payload.groupsZ);
            else if (shader != nullptr)
                shader->DispatchIndirect(payload.kernel, uint32_t(payload.indirectBuffer), uint32_t(payload.indirectOffset));
            break;
        }
        case kRenderCommandSetRenderTarget: RunSetRenderTarget(run, view.As<SetRenderTargetPayload>()); break;
        case kRenderCommandSetRenderTargetMulti: RunSetRenderTargetMulti(run, view.As<SetRenderTargetMultiPayload>()); break;
        case kRenderCommandSetRandomWriteTarget: RunSetRandomWriteTarget(run, view.As<SetRandomWriteTargetPayload>()); break;
        case kRenderCommandClearRandomWriteTargets: device.ClearRandomWriteTargets(); break;
        case kRenderCommandSetViewport:
        {
            const RectPayload& rect = view.As<RectPayload>();
            device.SetViewport(RectInt{rect.x, rect.y, rect.width, rect.height});
            break;
        }
        case kRenderCommandEnableScissorRect:
        {
            const RectPayload& rect = view.As<RectPayload>();
            device.SetScissorRect(RectInt{rect.x, rect.y, rect.width, rect.height});
            run.changes.scissor = true;
            break;
        }
        case kRenderCommandDisableScissorRect:
            device.DisableScissor();
            run.changes.scissor = true;
            break;
        case kRenderCommandCopyTexture: RunCopyTexture(run, view.As<CopyTexturePayload>()); break;
        case kRenderCommandBlit: RunBlit(run, view.As<BlitPayload>()); break;
        case kRenderCommandClearRenderTarget:
        {
            const ClearRenderTargetPayload& payload = view.As<ClearRenderTargetPayload>();
            ClearActiveRenderTarget(uint32_t(payload.clearFlags) & 7u, payload.color, payload.stencil, run.shader,
                payload.depth);
            break;
        }
        case kRenderCommandGetTemporaryRT: RunGetTemporaryRT(run, view.As<GetTemporaryRTPayload>()); break;
        case kRenderCommandReleaseTemporaryRT: RunReleaseTemporaryRT(run, view.As<NamePayload>().value); break;
        case kRenderCommandSetGlobalFloat:
            if (run.shader.properties != nullptr)
                run.shader.properties->SetFloat(view.As<SetGlobalFloatPayload>().nameID, view.As<SetGlobalFloatPayload>().value);
            break;
        case kRenderCommandSetGlobalVector: RunSetGlobalVector(run, view.As<SetGlobalVectorPayload>()); break;
        case kRenderCommandSetGlobalMatrix: RunSetGlobalMatrix(run, view.As<SetGlobalMatrixPayload>()); break;
        case kRenderCommandSetGlobalTexture: RunSetGlobalTexture(run, view.As<SetGlobalTexturePayload>()); break;
        case kRenderCommandSetGlobalBuffer:
            if (run.shader.properties != nullptr)
                run.shader.properties->SetBufferID(view.As<SetGlobalBufferPayload>().nameID,
                    uint32_t(view.As<SetGlobalBufferPayload>().bufferHandle));
            break;
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray: RunSetGlobalArray(run, view.kind, view); break;
        case kRenderCommandSetShaderKeyword: RunSetShaderKeyword(run, view.As<SetShaderKeywordPayload>()); break;
        case kRenderCommandSetViewProjectionMatrices: RunSetViewProjection(run, view.As<SetViewProjectionPayload>()); break;
        case kRenderCommandSetGlobalDepthBias:
            device.SetGlobalDepthBias(view.As<DepthBiasPayload>().bias, view.As<DepthBiasPayload>().slopeBias);
            break;
        case kRenderCommandSetShadowSamplingMode: RunSetShadowSamplingMode(run, view.As<SetShadowSamplingModePayload>()); break;
        case kRenderCommandIssuePluginEvent:
        {
            const PluginEventPayload& payload = view.As<PluginEventPayload>();
            if (payload.callback != nullptr)
                device.IssuePluginEventWithCallback(reinterpret_cast<GfxPluginEventCallback>(payload.callback), payload.eventId);
            break;
        }
        case kRenderCommandGenerateMips:
            if (RenderTexture* rt = Resolve<RenderTexture>(view.As<NamePayload>().value))
                rt->GenerateMips();
            break;
        case kRenderCommandResolveAntialiasedTarget: RunResolveAntialiased(run, view.As<ResolveAntialiasedPayload>()); break;
        case kRenderCommandIssuePluginEventAndData:
        {
            const PluginEventAndDataPayload& payload = view.As<PluginEventAndDataPayload>();
            if (payload.callback != nullptr)
                device.IssuePluginEventAndData(reinterpret_cast<GfxPluginEventFunc>(payload.callback), payload.eventId,
                    payload.data, 0);
            break;
        }
        case kRenderCommandSetInvertCulling: device.SetGlobalInvertedWinding(view.payload[0] != 0); break;
        // Fences are no operation on the devices of this platform; plug-in blits, texture
        // updates, conversions and read-backs arrive only from code this program does not hold.
        default: break;
    }
}

void SaveState(GfxDevice& device, ShaderPassContext& shader, SavedDeviceState& saved)
{
    device.GetGlobalDepthBias(&saved.depthBias, &saved.slopeBias);
    saved.scissorEnabled = device.IsScissorEnabled();
    saved.scissor = device.GetScissorRect();
    saved.world = device.GetWorldMatrix();
    saved.projection = device.GetProjectionMatrix();
    saved.view = device.GetViewMatrix();
    saved.colorCount = std::clamp(device.GetActiveRenderSurfaces(saved.colors, &saved.depth), 0, int32_t(kMaxColorRenderTargets));
    for (int32_t i = 0; i < saved.colorCount; ++i)
        saved.owners[i] = RenderTexture::GetActive(i);
    saved.cubeFace = device.GetActiveCubeFace();
    saved.marker = shader.executingCommandBuffer;
    shader.executingCommandBuffer = 1;
}

void RestoreState(GfxDevice& device, ShaderPassContext& shader, const SavedDeviceState& saved, const RunChanges& changes)
{
    if (changes.shadowTexture != nullptr)
    {
        changes.shadowTexture->SetShadowSamplingMode(0);
        changes.shadowTexture->SetFilterMode(changes.shadowFilter);
    }
    if (changes.targets && saved.colorCount > 0)
        RenderTexture::SetActiveSurfaces(saved.colorCount, saved.colors, saved.depth, saved.owners[0], 0, saved.cubeFace, 0, 0);
    shader.executingCommandBuffer = saved.marker;
    device.SetGlobalDepthBias(saved.depthBias, saved.slopeBias);
    if (changes.scissor)
    {
        if (saved.scissorEnabled)
            device.SetScissorRect(saved.scissor);
        else
            device.DisableScissor();
    }
    device.SetViewMatrix(saved.view);
    device.SetProjectionMatrix(saved.projection);
    device.SetWorldMatrix(saved.world);
    UpdateDeviceFrustumPlanes(device);
}

void ExecuteCommands(CommandBufferState& state, ShaderPassContext& shader, bool keepState, int32_t executionQueue)
{
    RenderingCommandBuffer& buffer = state.buffer;
    const GrowableCommandStream& stream = buffer.GetStream();
    if (stream.GetSize() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    SavedDeviceState saved;
    SaveState(device, shader, saved);
    RunContext run{state, shader, device, RunChanges()};
    size_t offset = 0;
    uint32_t previous = kPreviousCommandAtStart;
    RenderCommandView view;
    for (;;)
    {
        const RenderCommandReadResult result = ReadRenderCommand(stream.GetData(), stream.GetSize(), offset, view);
        if (result == kRenderCommandEnd)
            break;
        if (result == kRenderCommandUnknownKind)
        {
            LogOnce(kLogModeErrorFatal, 0, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                int32_t(view.kind), int32_t(previous), buffer.GetName().c_str());
            break;
        }
        if (result == kRenderCommandTruncated)
        {
            LogOnce(kLogModeErrorFatal, 0, "RenderingCommandBuffer: command %d in %s runs past the end of the buffer",
                int32_t(view.kind), buffer.GetName().c_str());
            break;
        }
        RunCommand(run, view);
        if (executionQueue != RenderingCommandBuffer::kGraphicsQueue && !RunsOnAsyncCompute(view.kind))
            LogOnce(kLogModeErrorFatal, 0,
                "Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed in async compute: (previous command: %d)",
                buffer.GetName().c_str(), int32_t(view.kind), int32_t(previous));
        previous = view.kind;
    }
    if (!keepState)
        RestoreState(device, shader, saved, run.changes);
    else
        shader.executingCommandBuffer = saved.marker;
}
}

// ---- the state

void CommandBufferState::ResolveBuiltins(RenderTexture* cameraTarget)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
    {
        builtins[kRTIdentifierCameraTarget] = camera->GetCurrentTarget().Get();
        builtins[kRTIdentifierCurrentActive] = RenderTexture::GetActive(0);
    }
    if (cameraTarget != nullptr)
        builtins[kRTIdentifierCameraTarget] = cameraTarget;
}

void CommandBufferState::Setup(RenderTexture* cameraTarget)
{
    using namespace CommandBufferExecuteDetail;
    ResolveBuiltins(cameraTarget);
    ResolveList(buffer.GetTargetTextureIDs(), targets);
    ResolveList(buffer.GetSourceTextureIDs(), sources);
    ResolveList(buffer.GetMaterialIDs(), materials);
    shaders.resize_initialized(materials.size(), nullptr);
    materialData.resize_initialized(materials.size(), nullptr);
    for (size_t i = 0; i < materials.size(); ++i)
    {
        if (materials[i] == nullptr)
            continue;
        materialData[i] = materials[i]->AcquireSharedData();
        shaders[i] = materials[i]->GetShader();
    }
    PrepareDrawNodes();
    setUp = true;
}

void CommandBufferState::PrepareDrawNodes()
{
    using namespace CommandBufferExecuteDetail;
    const dynamic_array<CommandBufferDrawRecord>& records = buffer.GetDrawRecords();
    if (records.empty())
        return;
    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    const size_t base = nodes.size();
    nodes.resize_initialized(base + records.size());
    nodeOfRecord.resize_initialized(records.size(), -1);
    PagedBuffer pages(queue.GetPageAllocator());
    for (size_t i = 0; i < records.size(); ++i)
    {
        const CommandBufferDrawRecord& record = records[i];
        const uint32_t nodeIndex = uint32_t(base + i);
        RenderNode& node = nodes[nodeIndex];
        const bool hasMaterial = record.material >= 0 && size_t(record.material) < materials.size() &&
            materials[size_t(record.material)] != nullptr;
        Material* material = hasMaterial ? materials[size_t(record.material)] : nullptr;
        if (record.rendererID != 0)
        {
            Renderer* renderer = Resolve<Renderer>(record.rendererID);
            if (renderer != nullptr && material != nullptr)
            {
                renderer->UpdateTransformInfo();
                const BaseRenderer::NodeSource source{0.0f, nodeIndex, &pages, nullptr};
                nodeOfRecord[i] = renderer->AddAsRenderNode(nodes.data(), source);
            }
            continue;
        }
        Mesh* mesh = Resolve<Mesh>(record.meshID);
        if (material == nullptr || mesh == nullptr)
            continue;
        if ((record.flags & CommandBufferDrawRecord::kFlagInstanced) && !material->GetEnableInstancingVariants())
        {
            LogOnce(kLogModeErrorFatal, material->GetInstanceID(),
                "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                material->GetName());
            continue;
        }
        if (mesh->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged))
            mesh->UploadBuffers();
        void* memory = pages.Reserve(sizeof(MeshRenderData));
        if (memory == nullptr && pages.NewPage(uint32_t(kMeshDataPageSize)))
            memory = pages.Reserve(sizeof(MeshRenderData));
        if (memory == nullptr)
            continue;
        MeshRenderData* data = new (memory) MeshRenderData();
        MeshRenderData::Init(*data, *mesh, nullptr, nullptr, nullptr);
        node.rendererData = data;
        node.cleanupCallback = &ReleaseMeshRendererNodeData;
        nodeOfRecord[i] = int32_t(nodeIndex);
    }
}

void CommandBufferState::Cleanup()
{
    for (const auto& pair : ownTemporaries)
        if (pair.second != nullptr)
            GetRenderBufferManager().GetTextures().ReleaseTempBuffer(pair.second);
    ownTemporaries.clear_dealloc();
    for (SharedMaterialData* data : materialData)
        ReleaseSharedMaterialData(data);
    materialData.clear_dealloc();
    setUp = false;
}

bool CommandBufferState::GetAndCheckRT(int32_t type, int32_t nameID, const char* what, Texture*& texture)
{
    using namespace CommandBufferExecuteDetail;
    if (!setUp)
    {
        ErrorStringMsg("CommandBufferState %s GetAndCheckRT called while command buffer is not setup for execution",
            buffer.GetName().c_str());
        return false;
    }
    if (type == kRTIdentifierCurrentActive)
    {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= kRTIdentifierCameraTarget && type <= kRTIdentifierLastBuiltin)
    {
        texture = builtins[type];
        if (texture != nullptr || type == kRTIdentifierCameraTarget)
            return true;
        LogOnce(kLogModeWarning, 0, "CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
            type, buffer.GetName().c_str(), what);
        return false;
    }
    if (nameID == -1)
        return true;
    const std::pair<int32_t, RenderTexture*>* pair = FindTempRTPair(nameID);
    if (pair != nullptr && pair->second != nullptr)
    {
        texture = pair->second;
        return true;
    }
    texture = nullptr;
    LogOnce(kLogModeWarning, 0, "CommandBuffer: temporary render texture %s not found while executing %s (%s)",
        PropertyName(nameID), buffer.GetName().c_str(), what);
    return false;
}

std::pair<int32_t, RenderTexture*>* CommandBufferState::FindTempRTPair(int32_t nameID)
{
    if (!setUp)
    {
        ErrorStringMsg("CommandBufferState %s FindTempRTPair %s called while command buffer is not setup for execution",
            buffer.GetName().c_str(), CommandBufferExecuteDetail::PropertyName(nameID));
        return nullptr;
    }
    for (auto& pair : *temporaries)
        if (pair.first == nameID)
            return &pair;
    return nullptr;
}

// ---- entry points

void RenderingCommandBuffer::Execute(RenderingCommandBuffer& buffer, ShaderPassContext& state, RenderNodeQueue& queue,
    bool keepState, CommandBufferTempRTList* outsideTemporaries, int32_t executionQueue, RenderTexture* cameraTarget)
{
    CommandBufferState run(buffer, queue, outsideTemporaries);
    run.Setup(cameraTarget);
    CommandBufferExecuteDetail::ExecuteCommands(run, state, keepState, executionQueue);
    run.Cleanup();
}

void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer)
{
    RenderNodeQueue queue(kMemTempAlloc);
    RenderingCommandBuffer::Execute(buffer, GetGlobalShaderState(), queue, false, nullptr, RenderingCommandBuffer::kGraphicsQueue,
        nullptr);
}
