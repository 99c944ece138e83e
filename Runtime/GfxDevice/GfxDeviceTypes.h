#pragma once
// The value types that the graphics device's operations take and return. Records that
// travel in the threaded device's command stream keep their byte layouts (sizes are
// asserted below); records owned by other subsystems are only declared here.

#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"

// The device's 32-bit texture handle; 0 is no texture.
typedef uint32_t TextureID;
// Names a buffer created for compute use; ids start at 1.
typedef uint32_t ComputeBufferID;

struct RectInt
{
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectInt&) const = default;
};

// ---- fixed-function state keys, compared byte for byte (bytes without a meaning are zero)
struct GfxBlendTargetState
{
    uint8_t writeMask; // bit 3 red, bit 2 green, bit 1 blue, bit 0 alpha
    uint8_t srcColor, dstColor, srcAlpha, dstAlpha;
    uint8_t colorOp, alphaOp;
    uint8_t zero;
};
struct GfxBlendState
{
    GfxBlendTargetState targets[8];
    uint8_t separateTargetBlend; // clear: entry 0 applies to all targets
    uint8_t alphaToCoverage;
    uint8_t zero[2];
};
struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;
};
struct GfxStencilState
{
    uint8_t enabled, readMask, writeMask, zero;
    uint8_t frontFunc, frontPass, frontFail, frontDepthFail;
    uint8_t backFunc, backPass, backFail, backDepthFail;
};
struct GfxRasterState
{
    int32_t cullMode; // 0 off, 1 front faces, 2 back faces
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t zero[3];
};
static_assert(sizeof(GfxBlendState) == 68 && sizeof(GfxDepthState) == 2 && sizeof(GfxStencilState) == 12
    && sizeof(GfxRasterState) == 16);

// Immutable state objects, one per distinct key, owned by the device for its lifetime;
// compared by pointer.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// ---- buffers
enum GfxBufferTarget : int32_t
{
    kGfxBufferTargetVertex = 0,
    kGfxBufferTargetIndex = 1,
    kGfxBufferTargetConstant = 2,
    kGfxBufferTargetCompute = 3,
};
enum GfxBufferUsage : int32_t
{
    kGfxBufferUsageStatic = 0,
    kGfxBufferUsageDynamic = 1,
    kGfxBufferUsageStream = 2, // rewritten every frame; a write from the start takes fresh storage
    kGfxBufferUsageStreamOutput = 3, // written by the device's vertex-program skinning
};
struct GfxBufferDesc
{
    uint64_t size = 0; // bytes
    GfxBufferTarget target = kGfxBufferTargetVertex;
    GfxBufferUsage usage = kGfxBufferUsageStatic;
    uint32_t stride = 0; // index stride for index buffers (2 or 4), element stride otherwise
    // What else the buffer serves (kGfxBufferUsageBit*); 0 when the target says all.
    uint32_t usageBits = 0;
    ComputeBufferID id = 0; // the compute binding handed out with the buffer; 0 none
};
enum GfxBufferUsageBit : uint32_t
{
    kGfxBufferUsageBitVertex = 1,
    kGfxBufferUsageBitIndex = 2,
    kGfxBufferUsageBitBlendShapeTarget = 4,
    kGfxBufferUsageBitGPUBlendShapes = 8, // written by the device's blend-shape pass
    kGfxBufferUsageBitComputeAccess = 16,
};
// A device buffer. Concrete devices derive their own records from it; the link fields
// chain every buffer of a device (GfxDevice::LinkDeviceBuffer).
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    virtual ~GfxBuffer() = default;
    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    uint64_t GetBufferSize() const { return m_Desc.size; }
    uint32_t GetIndexStride() const { return m_Desc.stride; }

    GfxBuffer* m_LinkPrevious = nullptr;
    GfxBuffer* m_LinkNext = nullptr;
    uint32_t m_ComputeBindingID = 0; // how compute shaders bind it; 0 none

private:
    GfxBufferDesc m_Desc;
};

struct VertexStream
{
    GfxBuffer* buffer;
    uint32_t stride;
    uint32_t zero;
};
static_assert(sizeof(VertexStream) == 16);

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

struct DrawBuffersRange
{
    int32_t topology; // GfxPrimitiveType
    uint32_t firstIndex, indexCount, baseVertex, firstVertex, vertexCount;
    uint32_t instanceCount; // 0 means 1
    uint32_t firstInstance; // of an instanced draw; 0 otherwise
};
static_assert(sizeof(DrawBuffersRange) == 32);

struct GfxBufferRange
{
    uint32_t offset; // relative to the begin of the written range
    uint32_t size;
    const void* source;
};

// ---- render surfaces
enum RenderSurfaceFlags : uint32_t
{
    kSurfaceCreateMipmap = 0x2,
    kSurfaceCreateFailed = 0x40,
    kSurfaceCreateDynamicallyScaled = 0x100,
    kSurfaceCreateNoScaleRegistration = 0x1000, // a depth surface kept out of the scalable registry
    kSurfaceCreateMemoryless = 0x2000,
    kSurfaceCreateTopOrigin = 0x8000,
};
enum RenderBufferLoadAction : uint8_t
{
    kLoadActionLoad = 0,
    kLoadActionClear = 1,
    kLoadActionDontCare = 2,
};
enum RenderBufferStoreAction : uint8_t
{
    kStoreActionStore = 0,
    kStoreActionResolve = 1,
    kStoreActionStoreAndResolve = 2,
    kStoreActionDontCare = 3,
};

struct RenderSurfaceBase;
typedef RenderSurfaceBase* RenderSurfaceHandle;

// The shared descriptor part of a colour or depth render target. Implementations append
// private fields; GetRenderSurfaceObjectSize tells their whole size.
struct RenderSurfaceBase
{
    TextureID textureID;
    uint16_t width, height;
    uint16_t scaledWidth, scaledHeight;
    uint16_t depth; // volume textures
    uint8_t samples;
    uint8_t mipCount;
    uint32_t flags; // RenderSurfaceFlags
    int32_t dim; // texture dimension, 2 = 2D
    uint8_t loadAction, storeAction;
    uint8_t colorSurface; // 1 colour, 0 depth
    uint8_t backBuffer;
    uint8_t state;
    uint8_t zero[3];
    RenderSurfaceHandle resolveSurface; // null when none
};
static_assert(offsetof(RenderSurfaceBase, resolveSurface) == 32 && sizeof(RenderSurfaceBase) == 40);

constexpr int kMaxColorRenderTargets = 8;

// What SetRenderTargets binds.
struct RenderTargetSetup
{
    RenderSurfaceHandle colors[kMaxColorRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace; // -1 none
    int32_t depthSlice;
    uint32_t flags; // kRenderTargetFlag...
    uint8_t colorLoadActions[kMaxColorRenderTargets];
    uint8_t colorStoreActions[kMaxColorRenderTargets];
    uint8_t depthLoadAction, depthStoreAction;
};
constexpr uint32_t kRenderTargetFlagRenderPass = 0x20;
constexpr uint32_t kRenderTargetFlagSubPassExtra = 0x40;

// ---- textures and samplers
struct GfxTextureParam
{
    int32_t nameIndex;
    int32_t samplerIndex;
    int32_t multisampled;
    TextureID textureID;
};
static_assert(sizeof(GfxTextureParam) == 16);
// One 64-bit word: the sampler state in the upper 32 bits, the bind point in the lower.
struct SamplerParam
{
    int32_t bindPoint;
    uint32_t sampler;
};
static_assert(sizeof(SamplerParam) == 8);
// The sampling parameters of a texture; the texture layer fills the words after the first.
struct GfxTextureSamplingParams
{
    int32_t dimension; // 2 to 6
    int32_t words[9];
};
static_assert(sizeof(GfxTextureSamplingParams) == 40);

struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

// ---- readback
// Status: 0 done, 1 in flight, kAsyncReadbackStatusUnsupported idle or failed (a new record).
constexpr int32_t kAsyncReadbackStatusUnsupported = 0x7FFFFFFF;
constexpr int32_t kAsyncReadbackStatusInFlight = 1;
struct GfxAsyncReadbackData
{
    virtual ~GfxAsyncReadbackData() = default;
    int32_t status = kAsyncReadbackStatusUnsupported;
};

// ---- records of other subsystems (Runtime/Shaders)
class GpuProgram;
struct GpuProgramParameters;
struct GpuProgramCreationParams;
class ShaderPropertySheet;
struct VertexDeclaration;
struct VertexChannelsInfo;
struct JobFence;
struct GeometryBufferChunk;
struct GeometryJobRequest;
struct GeometryJobChunk;
struct ComputeBufferJobRequest;
struct GfxDrawBatch;
struct SharedMeshData;
struct SharedTextureData;
struct SkinPoseBuffer;
struct SkinBoneData;
struct SkinMeshInfo;
struct ComputeSkinningInfo;
struct ComputeBlendShapeInfo;
struct DynamicBufferScratch;
struct ImageReference;
struct AsyncReadbackRequest;
struct ComputeProgramReflection;
struct ComputeResourceBindings;
struct GfxDeviceState;
struct AsyncUploadSettings;
struct AsyncUploadRequest;
struct PooledGpuQuery;
struct GpuQuery;
struct PluginExtensionParams;
struct PluginTextureUpdateParams;
struct ComputeProgramHandleCell;
struct ConstantBufferHandleCell;
typedef ComputeProgramHandleCell* ComputeProgramHandle;
typedef ConstantBufferHandleCell* ConstantBufferHandle;
class GfxDevice;

// ---- geometry-job callbacks (GeometryJobs.h)
typedef void (*GeometryJobFunc)(void* data);
// Runs once per chunk of a dynamic geometry job: (the chunk array, the chunk's index).
typedef void (*GeometryJobChunkFunc)(void* chunks, unsigned index);
typedef void (*GeometryJobCombineFunc)(void* chunks);
// Told the fence of the job just scheduled.
typedef void (*GeometryJobFenceFunc)(const JobFence& fence);
struct GfxDeviceAsyncArg;
struct GfxDeviceAsyncArgScratch;

// The programs of one pass for the six shader stages.
struct GpuShaderStageProgram
{
    GpuProgramParameters* parameters = nullptr;
    GpuProgram* program = nullptr;
};
constexpr int kShaderStageCount = 6;
