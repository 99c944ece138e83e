#pragma once
// The byte stream of a command buffer: GrowableCommandStream (one contiguous, 64-byte aligned
// allocation that grows by fixed steps) and the command encoding on top of it.
//
// Each command is its kind as a uint32 at a 4-aligned offset, followed by its payload. A payload
// holding a pointer or a 64-bit value starts 8-aligned, every other payload 4-aligned; fields
// follow each other in the order of the payload records below with no further padding. Kinds 6,
// 30, 31 and 32 carry a count inside the payload and that many bytes or elements after it (the
// raw bytes of kind 6 are appended with alignment 1). ReadRenderCommand walks the stream in
// place; it bounds every payload and count by the stream's size.
//
// Payload sizes (bytes): 0: 12, 1: 80, 2: 88, 3: 88, 4: 16, 5: 24, 6: 12 + n, 7: 28, 8: 16,
// 9: 28, 10: 24, 11: 28, 12: 144, 13: 16, 14: 16, 15: 0, 16: 16, 17: 16, 18: 0, 19: 68, 20: 16,
// 21: 48, 22: 28, 23: 56, 24: 4, 25: 8, 26: 20, 27: 68, 28: 16, 29: 8, 30: 8 + 4n, 31: 8 + 16n,
// 32: 8 + 64n, 33: 8, 34: 132, 35: 8, 36: 16, 37: 16, 38: 8, 39: 8, 40: 16, 41: 16, 42: 4,
// 43: 8, 44: 24, 45: 48, 46: 24, 47: 4, 48: 24, 49: 48.
//
// Recording thread only (the main thread).

#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/RenderTextureDesc.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryLabels.h"

class GrowableCommandStream
{
public:
    // Empty, no allocation yet.
    GrowableCommandStream(MemLabelId label, size_t initialCapacity, size_t growthStep, bool doubling);
    // Its own allocation of the source's capacity, the source's bytes, size, step and doubling.
    GrowableCommandStream(const GrowableCommandStream& other);
    GrowableCommandStream& operator=(const GrowableCommandStream&) = delete;
    ~GrowableCommandStream();

    // Room for `size` bytes at the next offset aligned to `alignment` (a power of two); the
    // stream's size becomes that offset plus size rounded up to the alignment. The returned
    // pointer is valid until the next append.
    void* Append(size_t size, size_t alignment);
    template<class T>
    T& AppendValue(const T& value, size_t alignment)
    {
        T* slot = static_cast<T*>(Append(sizeof(T), alignment));
        *slot = value;
        return *slot;
    }
    // Size 0; the capacity stays.
    void Reset() { m_Size = 0; }
    // Frees the bytes (size and capacity 0).
    void Free();

    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetData() { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    void Grow(size_t newSize, size_t alignment);

    MemLabelId m_Label;
    uint8_t* m_Data = nullptr; // m_Capacity bytes, 64-byte aligned, m_Label
    size_t m_Capacity = 0;
    size_t m_Size = 0;
    size_t m_GrowthStep;
    size_t m_InitialCapacity;
    bool m_Doubling;
};

enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyBufferCounter = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMulti = 12,
    kRenderCommandSetRandomWriteTarget = 13,
    kRenderCommandSetRandomWriteBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandEnableScissorRect = 17,
    kRenderCommandDisableScissorRect = 18,
    kRenderCommandCopyTexture = 19,
    kRenderCommandConvertTexture = 20,
    kRenderCommandBlit = 21,
    kRenderCommandClearRenderTarget = 22,
    kRenderCommandGetTemporaryRT = 23,
    kRenderCommandReleaseTemporaryRT = 24,
    kRenderCommandSetGlobalFloat = 25,
    kRenderCommandSetGlobalVector = 26,
    kRenderCommandSetGlobalMatrix = 27,
    kRenderCommandSetGlobalTexture = 28,
    kRenderCommandSetGlobalBuffer = 29,
    kRenderCommandSetGlobalFloatArray = 30,
    kRenderCommandSetGlobalVectorArray = 31,
    kRenderCommandSetGlobalMatrixArray = 32,
    kRenderCommandSetShaderKeyword = 33,
    kRenderCommandSetViewProjectionMatrices = 34,
    kRenderCommandSetGlobalDepthBias = 35,
    kRenderCommandSetShadowSamplingMode = 36,
    kRenderCommandIssuePluginEvent = 37,
    kRenderCommandReserved38 = 38,
    kRenderCommandReserved39 = 39,
    kRenderCommandSignalFence = 40,
    kRenderCommandWaitOnFence = 41,
    kRenderCommandGenerateMips = 42,
    kRenderCommandResolveAntialiasedTarget = 43,
    kRenderCommandIssuePluginEventAndData = 44,
    kRenderCommandIssuePluginCustomBlit = 45,
    kRenderCommandIssuePluginTextureUpdate = 46,
    kRenderCommandSetInvertCulling = 47,
    kRenderCommandRequestBufferReadback = 48,
    kRenderCommandRequestTextureReadback = 49,
    kRenderCommandCount = 50,
};

// Render-target identifier types.
enum RenderTargetIdentifierType : int32_t
{
    kRTIdentifierInstance = -1, // the texture named by the instance id
    kRTIdentifierCurrentActive = 1,
    kRTIdentifierCameraTarget = 2,
    kRTIdentifierCameraDepth = 3,
    kRTIdentifierCameraDepthNormals = 4,
    kRTIdentifierLastBuiltin = 19,
    kRTIdentifierTexture = 20, // a plain texture given by instance id
    // Every other type: a temporary render texture looked up by its name id.
};
constexpr int32_t kBuiltinRenderTargetCount = 20;

// What a command stores of a render-target identifier: its place in a texture-id side list.
struct RecordedTarget
{
    int32_t listIndex;
    int32_t type;
    int32_t nameID;
};

// ---- payload records, in stream order (the kind word precedes each)

struct DrawRendererPayload
{
    int32_t material;
    int16_t subMesh;
    int16_t shaderPass;
    int32_t record;
};
struct DrawMeshPayload
{
    Matrix4x4f matrix;
    int32_t material;
    int16_t subMesh;
    int16_t shaderPass;
    int32_t propertyBlock;
    int32_t record;
};
struct DrawProceduralPayload
{
    Matrix4x4f matrix;
    int32_t material;
    int32_t shaderPass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t propertyBlock;
};
struct DrawProceduralIndirectPayload
{
    Matrix4x4f matrix;
    int32_t material;
    int32_t shaderPass;
    int32_t topology;
    int32_t argsBuffer;
    int32_t argsOffset;
    int32_t propertyBlock;
};
struct DrawMeshInstancedPayload
{
    int32_t material;
    int16_t subMesh;
    int16_t shaderPass;
    int32_t propertyBlock;
    int32_t record;
};
struct DrawMeshInstancedIndirectPayload
{
    int32_t material;
    int16_t subMesh;
    int16_t shaderPass;
    int32_t argsBuffer;
    int32_t argsOffset;
    int32_t propertyBlock;
    int32_t record;
};
struct SetComputeParamPayload // then byteCount raw bytes
{
    int32_t computeShader;
    int32_t nameID;
    int32_t byteCount;
};
struct SetComputeTextureParamPayload
{
    int32_t computeShader;
    int32_t kernel;
    int32_t nameID;
    int32_t textureInstanceID;
    int32_t type;
    int32_t identifierNameID;
    int32_t mipLevel;
};
struct SetComputeBufferParamPayload
{
    int32_t computeShader;
    int32_t kernel;
    int32_t nameID;
    int32_t bufferHandle;
};
struct DispatchComputePayload
{
    int32_t computeShader;
    int32_t kernel;
    int32_t groupsX, groupsY, groupsZ;
    int32_t indirectBuffer;
    int32_t indirectOffset;
};
struct CopyBufferCounterPayload // 8-aligned
{
    void* source;
    void* destination;
    uint32_t destinationOffset;
    uint32_t padding;
};
struct SetRenderTargetPayload
{
    RecordedTarget target;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    uint8_t colorLoad, colorStore, depthLoad, depthStore;
};
struct SetRenderTargetMultiPayload
{
    static constexpr int32_t kMaxColors = 8;
    int32_t colorCount;
    int32_t colorList[kMaxColors];
    int32_t colorType[kMaxColors];
    int32_t colorNameID[kMaxColors];
    RecordedTarget depth;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    uint8_t colorLoad[kMaxColors];
    uint8_t colorStore[kMaxColors];
    uint8_t depthLoad, depthStore;
    uint8_t padding[2];
};
struct SetRandomWriteTargetPayload
{
    int32_t slot;
    RecordedTarget target;
};
struct SetRandomWriteBufferPayload // 8-aligned
{
    int32_t slot;
    uint8_t keepCounter;
    uint8_t padding[3];
    void* buffer;
};
struct RectPayload // kinds 16 and 17
{
    int32_t x, y, width, height;
};
struct CopyTexturePayload
{
    RecordedTarget source;
    int32_t sourceElement, sourceMip, sourceX, sourceY, sourceWidth, sourceHeight;
    RecordedTarget destination;
    int32_t destinationElement, destinationMip, destinationX, destinationY;
    int32_t mode; // 1 whole texture, 2 element, 3 element and mip, 4 region
};
struct ConvertTexturePayload
{
    int32_t source, sourceElement, destination, destinationElement;
};
struct BlitPayload
{
    RecordedTarget source;
    RecordedTarget destination;
    int32_t material;
    int16_t shaderPass;
    int16_t padding;
    float scaleX, scaleY, offsetX, offsetY;
};
struct ClearRenderTargetPayload
{
    ColorRGBAf color;
    int32_t clearFlags; // bit 0 colour, bit 1 depth, bit 2 stencil
    float depth;
    int32_t stencil;
};
struct GetTemporaryRTPayload
{
    int32_t nameID;
    RenderTextureDesc descriptor;
    int32_t filterMode;
    uint8_t deriveFromDevice;
    uint8_t padding[3];
};
struct NamePayload // kind 24, 42
{
    int32_t value;
};
struct SetGlobalFloatPayload
{
    int32_t nameID;
    float value;
};
struct SetGlobalVectorPayload
{
    int32_t nameID;
    float value[4];
};
struct SetGlobalMatrixPayload
{
    int32_t nameID;
    Matrix4x4f value;
};
struct SetGlobalTexturePayload
{
    int32_t propertyNameID;
    RecordedTarget texture;
};
struct SetGlobalBufferPayload
{
    int32_t nameID;
    int32_t bufferHandle;
};
struct SetGlobalArrayPayload // then count elements
{
    int32_t nameID;
    int32_t count;
};
struct SetShaderKeywordPayload
{
    int32_t keyword;
    uint8_t enable;
    uint8_t padding[3];
};
struct SetViewProjectionPayload
{
    Matrix4x4f view;
    Matrix4x4f projection;
    uint8_t hasView, hasProjection;
    uint8_t padding[2];
};
struct DepthBiasPayload
{
    float bias, slopeBias;
};
struct SetShadowSamplingModePayload
{
    RecordedTarget target;
    int32_t mode;
};
struct PluginEventPayload // 8-aligned
{
    void* callback;
    int32_t eventId;
    int32_t padding;
};
struct Value64Payload // 8-aligned, kinds 38 and 39
{
    uint64_t value;
};
struct FencePayload // 8-aligned
{
    void* fence;
    int32_t stage;
    int32_t padding;
};
struct ResolveAntialiasedPayload
{
    int32_t source, destination;
};
struct PluginEventAndDataPayload // 8-aligned
{
    void* callback;
    int32_t eventId;
    int32_t padding;
    void* data;
};
struct PluginCustomBlitPayload // 8-aligned
{
    void* callback;
    uint32_t command;
    int32_t source[3]; // type, name id, instance id
    int32_t destination[3];
    uint32_t userData[2];
    uint32_t padding;
};
struct PluginTextureUpdatePayload // 8-aligned
{
    void* callback;
    uint32_t values[2];
    uint8_t selector;
    uint8_t padding[7];
};
struct BufferReadbackPayload // 8-aligned
{
    void* buffer;
    uint32_t request[2];
    void* callback;
};
struct TextureReadbackPayload // 8-aligned
{
    void* texture;
    uint32_t request[6];
    uint64_t request64;
    void* callback;
};

// Payload size and alignment of a kind (kinds 6 and 30 to 32: the fixed part only).
struct RenderCommandLayout
{
    uint32_t size;
    uint32_t alignment;
};
RenderCommandLayout GetRenderCommandLayout(uint32_t kind);
// Element size of the counted tail: 1 for kind 6, 4, 16 and 64 for kinds 30 to 32, else 0.
uint32_t GetRenderCommandElementSize(uint32_t kind);

// One command of a stream, read in place.
struct RenderCommandView
{
    uint32_t kind = 0;
    size_t offset = 0; // of the kind word
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0; // the fixed part and the counted tail
    template<class T>
    const T& As() const { return *reinterpret_cast<const T*>(payload); }
};
enum RenderCommandReadResult : int32_t
{
    kRenderCommandRead = 0,
    kRenderCommandEnd = 1, // the offset reached the stream's size
    kRenderCommandUnknownKind = 2, // out.kind holds the kind
    kRenderCommandTruncated = 3, // the payload or its counted tail runs past the stream
};
// Reads the command at `offset` (rounded up to 4) and advances the offset past it.
[[nodiscard]] RenderCommandReadResult ReadRenderCommand(const uint8_t* data, size_t size, size_t& offset,
    RenderCommandView& out);
