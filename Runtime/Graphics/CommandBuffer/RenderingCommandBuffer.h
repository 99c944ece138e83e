#pragma once
// RenderingCommandBuffer: rendering commands recorded once (by scripts) and replayed later at
// a camera or light event, or at once (ExecuteCommandBufferNow). Recording never touches the
// graphics device: every command goes into one byte stream (RenderCommandStream.h) and names
// objects by instance id through side lists, resolved again at every run, so a buffer outlives
// what it names.
//
// Ownership: reference counted (atomic), created with one reference held by its creator (the
// script wrapper); every event-list entry holds one more. The last release destroys it. Property
// blocks are private reference-counted copies, shared by copies of the buffer; fences likewise.
//
// Execution (RenderingCommandBufferExecute.cpp) builds a CommandBufferState per run: the side
// lists resolved to objects, the current camera's built-in targets, a render node per draw
// record, the temporaries the run creates. The run saves the device state commands may change
// and puts it back at the end. Indices and counts read from the stream are bounded; a command
// naming something out of range is skipped with an error logged once.
//
// Main thread.

#include <atomic>
#include <cstdint>
#include <utility>
#include "Runtime/Graphics/CommandBuffer/RenderCommandStream.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class ShaderPassContext;
class ShaderPropertySheet;
class SharedMaterialData;
class Texture;
struct GpuFenceRecord;

// A render target as the script side names it.
struct RenderTargetIdentifier
{
    int32_t type = kRTIdentifierInstance;
    int32_t nameID = -1;
    int32_t instanceID = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;

    static RenderTargetIdentifier Builtin(int32_t type)
    {
        RenderTargetIdentifier id;
        id.type = type;
        return id;
    }
    static RenderTargetIdentifier Temporary(int32_t nameID)
    {
        RenderTargetIdentifier id;
        id.type = 0;
        id.nameID = nameID;
        return id;
    }
    static RenderTargetIdentifier Instance(int32_t instanceID)
    {
        RenderTargetIdentifier id;
        id.instanceID = instanceID;
        return id;
    }
};

// One draw that needs a render node at execution.
struct CommandBufferDrawRecord
{
    static constexpr uint8_t kFlagInstanced = 1; // the material must enable instancing
    int32_t rendererID; // 0 for mesh draws
    int32_t meshID;
    int32_t material; // index into the material-id list
    uint8_t flags;
};

// Temporaries of a run: (name id, render texture).
typedef dynamic_array<std::pair<int32_t, RenderTexture*>> CommandBufferTempRTList;

class RenderingCommandBuffer
{
public:
    static constexpr int32_t kGraphicsQueue = 3;
    static constexpr size_t kInitialStreamCapacity = 256;
    static constexpr size_t kStreamGrowthStep = 8192;
    // ClearRenderTarget flags.
    static constexpr int32_t kClearColor = 1, kClearDepth = 2, kClearStencil = 4;

    // A new buffer: one reference, "Unnamed command buffer", empty, graphics queue.
    static RenderingCommandBuffer* Create(MemLabelId label);
    // A deep copy under the source's label: own stream, draw records, id lists, name and flag;
    // property blocks and fences shared (one reference more each); graphics queue.
    static RenderingCommandBuffer* CreateCopy(const RenderingCommandBuffer& source);

    // ---- references (atomic)
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release clears and destroys the buffer.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // The script's release: drops the reference the handle holds and empties the handle, so
    // that a second release finds nothing to drop.
    static void ReleaseScriptReference(RenderingCommandBuffer*& handle);

    // ---- settings
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    int32_t GetExecutionQueue() const { return m_ExecutionQueue; }
    void SetExecutionQueue(int32_t queue) { m_ExecutionQueue = queue; }
    bool ReadsCameraTarget() const { return m_ReadsCameraTarget; }
    MemLabelId GetLabel() const { return m_Label; }

    // Empties the stream (capacity kept) and every list; drops the property blocks' and fences'
    // references. Name, queue and the reads-camera-target flag stay.
    void Clear();

    // ---- recording (the script API's operations; objects by instance id, 0 for none)
    // properties may be null; a copy is kept.
    void DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int32_t subMesh, int32_t shaderPass,
        const ShaderPropertySheet* properties);
    void DrawMeshInstanced(int32_t meshID, int32_t subMesh, int32_t materialID, int32_t shaderPass,
        const ShaderPropertySheet* properties);
    void DrawRenderer(int32_t rendererID, int32_t materialID, int32_t subMesh, int32_t shaderPass);
    void SetComputeVectorParam(int32_t computeShaderID, int32_t nameID, const Vector4f& value);
    void SetComputeFloats(int32_t computeShaderID, int32_t nameID, const float* values, int32_t count);
    void SetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
        const RenderTargetIdentifier& texture, int32_t mipLevel);
    void SetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID, uint32_t bufferHandle);
    void DispatchCompute(int32_t computeShaderID, int32_t kernel, int32_t x, int32_t y, int32_t z);
    void SetRenderTarget(const RenderTargetIdentifier& target, uint8_t colorLoad, uint8_t colorStore, uint8_t depthLoad,
        uint8_t depthStore);
    void SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth, uint8_t colorLoad,
        uint8_t colorStore, uint8_t depthLoad, uint8_t depthStore);
    // The array form: false (nothing recorded) for no colour target or more than 8; the load
    // and store arrays may be null (actions 0).
    [[nodiscard]] bool SetRenderTargetMulti(const RenderTargetIdentifier* colors, int32_t colorCount,
        const RenderTargetIdentifier& depth, const uint8_t* colorLoads, const uint8_t* colorStores, uint8_t depthLoad,
        uint8_t depthStore);
    void SetRandomWriteTarget(int32_t slot, const RenderTargetIdentifier& target);
    void ClearRandomWriteTargets();
    // Rounded to whole pixels: x' = floor(x + 0.5), width' = trunc(x + width + 0.5) - x'.
    void SetViewport(const Rectf& rect);
    void EnableScissorRect(const Rectf& rect);
    void DisableScissorRect();
    void CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
        int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, const RenderTargetIdentifier& destination,
        int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t mode);
    // A texture source: {type 20, name id -1, its instance id}.
    void BlitTexture(int32_t sourceTextureID, const RenderTargetIdentifier& destination, int32_t materialID,
        int32_t pass, const Vector2f& scale, const Vector2f& offset);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t materialID,
        int32_t pass, const Vector2f& scale, const Vector2f& offset);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth);
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
        int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, uint32_t memoryless,
        bool useDynamicScale);
    void GetTemporaryRTWithDescriptor(int32_t nameID, const RenderTextureDesc& descriptor, int32_t filter);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const Vector4f& value);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture);
    void SetGlobalFloatArray(int32_t nameID, const float* values, int32_t count);
    void SetShaderKeyword(int32_t keyword, bool enable);
    void SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetShadowSamplingMode(const RenderTargetIdentifier& shadowMap, int32_t mode);
    // The fence gains a reference held by the buffer.
    void SignalFence(GpuFenceRecord* fence, int32_t stage);
    void WaitOnFence(GpuFenceRecord* fence, int32_t stage);

    // ---- raw recording (the stream walk's counterpart; tests and the script bindings)
    void* AppendCommand(uint32_t kind, size_t payloadSize, size_t alignment);
    int32_t AddMaterialID(int32_t materialID);
    int32_t AddDrawRecord(const CommandBufferDrawRecord& record);
    int32_t AddSourceTextureID(int32_t instanceID);
    int32_t AddTargetTextureID(int32_t instanceID);
    int32_t AddPropertyBlockCopy(const ShaderPropertySheet& properties);

    // ---- reading
    const GrowableCommandStream& GetStream() const { return m_Stream; }
    const dynamic_array<ShaderPropertySheet*>& GetPropertyBlocks() const { return m_PropertyBlocks; }
    const dynamic_array<CommandBufferDrawRecord>& GetDrawRecords() const { return m_DrawRecords; }
    const dynamic_array<int32_t>& GetSourceTextureIDs() const { return m_SourceTextureIDs; }
    const dynamic_array<int32_t>& GetMaterialIDs() const { return m_MaterialIDs; }
    const dynamic_array<int32_t>& GetTargetTextureIDs() const { return m_TargetTextureIDs; }
    const dynamic_array<GpuFenceRecord*>& GetFences() const { return m_Fences; }

    // ---- execution
    // Set-up, the run, clean-up. `outsideTemporaries` (may be null) receives the temporaries
    // instead of the run's own list (the caller releases them); `cameraTarget` (may be null)
    // replaces the camera target of built-in type 2.
    static void Execute(RenderingCommandBuffer& buffer, ShaderPassContext& state, RenderNodeQueue& queue,
        bool keepState, CommandBufferTempRTList* outsideTemporaries, int32_t executionQueue,
        RenderTexture* cameraTarget);

private:
    explicit RenderingCommandBuffer(MemLabelId label);
    RenderingCommandBuffer(const RenderingCommandBuffer& source);
    ~RenderingCommandBuffer();
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    RecordedTarget RecordTarget(const RenderTargetIdentifier& identifier, bool source);
    void NoteReadsCameraTarget(int32_t type);
    template<class T>
    T& Append(uint32_t kind)
    {
        return *static_cast<T*>(AppendCommand(kind, sizeof(T), GetRenderCommandLayout(kind).alignment));
    }

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    GrowableCommandStream m_Stream;
    dynamic_array<ShaderPropertySheet*> m_PropertyBlocks{kMemDynamicArray}; // one reference each
    dynamic_array<CommandBufferDrawRecord> m_DrawRecords{kMemDynamicArray};
    dynamic_array<int32_t> m_SourceTextureIDs{kMemDynamicArray};
    dynamic_array<int32_t> m_MaterialIDs{kMemDynamicArray};
    dynamic_array<int32_t> m_TargetTextureIDs{kMemDynamicArray};
    core::string m_Name;
    dynamic_array<GpuFenceRecord*> m_Fences{kMemDynamicArray}; // one reference each
    int32_t m_ExecutionQueue = kGraphicsQueue;
    bool m_ReadsCameraTarget = false;
};

// Graphics.ExecuteCommandBuffer: brings renderers' pending transforms up to date and runs the
// buffer at once with the process-wide shader state on the graphics queue.
void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer);
