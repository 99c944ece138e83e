#pragma once
// The Metal descriptor objects as plain records, and the class objects the engine looks them
// up by ("MTLRenderPipelineDescriptor" ...). A descriptor is filled by the caller and copied
// by the call that takes it: the states made from one keep a snapshot, so changing the
// descriptor afterwards changes nothing made before. Describe* give the canonical text of a
// snapshot (the journal and tests compare it).
//
// Any thread; a descriptor itself is not shared.

#include <array>
#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLFunction;
class MTLTexture;

struct MTLStencilDescriptor
{
    MTLCompareFunction stencilCompareFunction = MTLCompareFunctionAlways;
    MTLStencilOperation stencilFailureOperation = MTLStencilOperationKeep;
    MTLStencilOperation depthFailureOperation = MTLStencilOperationKeep;
    MTLStencilOperation depthStencilPassOperation = MTLStencilOperationKeep;
    uint32_t readMask = 0xFFFFFFFF;
    uint32_t writeMask = 0xFFFFFFFF;
};

struct MTLDepthStencilDescriptor
{
    MTLCompareFunction depthCompareFunction = MTLCompareFunctionAlways;
    bool depthWriteEnabled = false;
    MTLRef<MTLStencilDescriptor> frontFaceStencil; // nil: always pass, keep
    MTLRef<MTLStencilDescriptor> backFaceStencil;
    std::string label;
};

struct MTLRenderPipelineColorAttachmentDescriptor
{
    MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
    bool blendingEnabled = false;
    MTLBlendFactor sourceRGBBlendFactor = MTLBlendFactorOne;
    MTLBlendFactor destinationRGBBlendFactor = MTLBlendFactorZero;
    MTLBlendOperation rgbBlendOperation = MTLBlendOperationAdd;
    MTLBlendFactor sourceAlphaBlendFactor = MTLBlendFactorOne;
    MTLBlendFactor destinationAlphaBlendFactor = MTLBlendFactorZero;
    MTLBlendOperation alphaBlendOperation = MTLBlendOperationAdd;
    uint32_t writeMask = MTLColorWriteMaskAll;
};

struct MTLVertexAttributeDescriptor
{
    MTLVertexFormat format = 0;
    uint64_t offset = 0;
    uint64_t bufferIndex = 0;
};

struct MTLVertexBufferLayoutDescriptor
{
    uint64_t stride = 0;
    MTLVertexStepFunction stepFunction = MTLVertexStepFunctionPerVertex;
    uint64_t stepRate = 1;
};

// Index i of each array is the attribute or layout i; an entry with format 0 (attribute) or
// stride 0 (layout) is unset, as a fresh platform descriptor has them.
struct MTLVertexDescriptor
{
    static constexpr int kMaxAttributes = 31;
    static constexpr int kMaxLayouts = 31;
    std::array<MTLVertexAttributeDescriptor, kMaxAttributes> attributes{};
    std::array<MTLVertexBufferLayoutDescriptor, kMaxLayouts> layouts{};
};

struct MTLRenderPipelineDescriptor
{
    static constexpr int kMaxColorAttachments = 8;
    std::string label;
    MTLRef<MTLFunction> vertexFunction;
    MTLRef<MTLFunction> fragmentFunction;
    MTLRef<MTLVertexDescriptor> vertexDescriptor;
    std::array<MTLRenderPipelineColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments{};
    MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormatInvalid;
    MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
    uint64_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    // Tessellation.
    uint32_t tessellationPartitionMode = 0;
    uint64_t maxTessellationFactor = 16;
    bool tessellationFactorScaleEnabled = true;
    uint32_t tessellationFactorFormat = 0; // 0 half
    uint32_t tessellationControlPointIndexType = 0; // 0 none
    MTLTessellationFactorStepFunction tessellationFactorStepFunction = MTLTessellationFactorStepFunctionConstant;
    uint32_t tessellationOutputWindingOrder = 0;
};

struct MTLComputePipelineDescriptor
{
    std::string label;
    MTLRef<MTLFunction> computeFunction;
};

struct MTLRenderPassAttachmentDescriptor
{
    MTLRef<MTLTexture> texture;
    uint64_t level = 0, slice = 0, depthPlane = 0;
    MTLRef<MTLTexture> resolveTexture;
    uint64_t resolveLevel = 0, resolveSlice = 0, resolveDepthPlane = 0;
    MTLLoadAction loadAction = MTLLoadActionDontCare;
    MTLStoreAction storeAction = MTLStoreActionDontCare;
};
struct MTLRenderPassColorAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    MTLClearColor clearColor{0.0, 0.0, 0.0, 1.0};
};
struct MTLRenderPassDepthAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    double clearDepth = 1.0;
};
struct MTLRenderPassStencilAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};

struct MTLRenderPassDescriptor
{
    static constexpr int kMaxColorAttachments = 8;
    std::array<MTLRenderPassColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments{};
    MTLRenderPassDepthAttachmentDescriptor depthAttachment;
    MTLRenderPassStencilAttachmentDescriptor stencilAttachment;
};

struct MTLSamplerDescriptor
{
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    uint64_t maxAnisotropy = 1;
    MTLCompareFunction compareFunction = MTLCompareFunctionNever;
    std::string label;
};

struct MTLTextureDescriptor
{
    MTLTextureType textureType = MTLTextureType2D;
    MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
    uint64_t width = 1, height = 1, depth = 1;
    uint64_t mipmapLevelCount = 1;
    uint64_t sampleCount = 1;
    uint64_t arrayLength = 1;
    MTLStorageMode storageMode = MTLStorageModeShared;
    uint64_t usage = 1;
};

struct MTLCompileOptions
{
    bool fastMathEnabled = true;
};

struct MTLBufferLayoutDescriptor
{
    uint64_t stride = 0;
    uint32_t stepFunction = 0;
    uint64_t stepRate = 1;
};
struct MTLAttributeDescriptor
{
    uint32_t format = 0;
    uint64_t offset = 0;
    uint64_t bufferIndex = 0;
};
struct MTLStageInputOutputDescriptor
{
    std::vector<MTLAttributeDescriptor> attributes;
    std::vector<MTLBufferLayoutDescriptor> layouts;
    uint32_t indexType = 0;
    uint64_t indexBufferIndex = 0;
};

struct MTLHeapDescriptor
{
    MTLStorageMode storageMode = MTLStorageModePrivate;
    uint64_t size = 0;
};

// ---- canonical texts of snapshots
std::string DescribeStencil(const MTLStencilDescriptor* stencil);
std::string DescribeDepthStencil(const MTLDepthStencilDescriptor& descriptor);
std::string DescribeRenderPipeline(const MTLRenderPipelineDescriptor& descriptor);

// ---- class objects by name
// A descriptor class as the runtime names it: whether it answers a method.
class MTLClass
{
public:
    explicit MTLClass(const char* name) : m_Name(name) {}
    const std::string& name() const { return m_Name; }
    // Whether instances answer the selector (the heap descriptor's storageMode and size
    // answer only where the profile says so, unless a method was added).
    bool instancesRespondToSelector(const char* selector) const;
    // Adds a method (class_addMethod); false when the class already answers it.
    bool addMethod(const char* selector);

private:
    std::string m_Name;
    std::vector<std::string> m_AddedMethods;
};

// The class of that name from the Metal framework, or null for a name it does not have or
// when the framework is absent. One object per name for the process.
MTLClass* MTLClassNamed(const char* name);
// The 20 descriptor classes of the framework, in the order the engine resolves them.
extern const char* const kMTLDescriptorClassNames[20];
