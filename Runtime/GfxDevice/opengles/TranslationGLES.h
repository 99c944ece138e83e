#pragma once
// TranslationGLES: the tables from the engine's enumerations to GL enumerants that the API
// layer and the device use: capabilities, buffer targets, texture dimensions, topologies,
// shader stages, compare functions, stencil and blend operations, blend factors, swizzles,
// wrap modes, vertex formats and the 147-entry graphics-format table, plus the reverse map
// from a GL internal format to the engine's graphics format.
//
// Built once when the API layer initialises, from the capability record; read-only after.

#include <cstdint>
#include <map>
#include <vector>

struct GraphicsCapsGLES;

// Bits of the API layer's enabled-capability mask.
enum GLCapIndex : int32_t
{
    kGLCapBlend = 0,
    kGLCapCullFace = 1,
    kGLCapDebugOutput = 2,
    kGLCapDebugOutputSynchronous = 3,
    kGLCapDepthTest = 4,
    kGLCapDither = 5,
    kGLCapFramebufferSRGB = 6,
    kGLCapLineSmooth = 7,
    kGLCapMultisample = 8,
    kGLCapPolygonOffsetFill = 9,
    kGLCapPolygonOffsetLine = 10,
    kGLCapRasterizerDiscard = 11,
    kGLCapAlphaToCoverage = 12,
    kGLCapScissorTest = 13,
    kGLCapStencilTest = 14,
    kGLCapCubeMapSeamless = 15,
    kGLCapProgramPointSize = 16,
    kGLCapDepthClamp = 17,
    kGLCapCount = 18,
};

// Buffer target indices (also the binding slots of the layer's cache, see ApiLayerGLES).
enum GLBufferTargetIndex : int32_t
{
    kGLBufferElementArray = 0,
    kGLBufferArray = 1,
    kGLBufferCopyWrite = 2,
    kGLBufferCopyRead = 3,
    kGLBufferDispatchIndirect = 4,
    kGLBufferDrawIndirect = 5,
    kGLBufferUniform = 6,
    kGLBufferTransformFeedback = 7,
    kGLBufferShaderStorage = 8,
    kGLBufferAtomicCounter = 9,
};

// Texture dimensions 2 to 7.
enum GLTextureDimension : int32_t
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
    kTexDimBuffer = 7,
};

// Vertex attribute kinds of the vertex-format table.
enum GLVertexKind : int32_t
{
    kGLVertexFloat = 0,
    kGLVertexInteger = 1, // uses the integer attribute pointer
    kGLVertexNormalized = 2,
};

// Kinds of GL objects a debug label names.
enum GLLabelKind : int32_t
{
    kGLLabelBuffer = 0,
    kGLLabelShader = 1,
    kGLLabelProgram = 2,
    kGLLabelVertexArray = 3,
    kGLLabelQuery = 4,
    kGLLabelTransformFeedback = 5,
    kGLLabelSampler = 6,
    kGLLabelTexture = 7,
    kGLLabelRenderbuffer = 8,
    kGLLabelFramebuffer = 9,
    kGLLabelKindCount = 10,
};

struct GLFormatRecord
{
    uint32_t internalFormat, format, type;
    uint32_t flags; // kGLFormatImmutableStorage
};
constexpr uint32_t kGLFormatImmutableStorage = 0x1;

struct GLVertexFormat
{
    uint32_t type;
    int32_t kind; // GLVertexKind
};

// Graphics formats named in code.
enum : uint32_t
{
    kGraphicsFormatRGBA8SRGB = 4,
    kGraphicsFormatRGBA8UNorm = 8,
    kGraphicsFormatR32SFloat = 49,
    kGraphicsFormatD24S8 = 92,
    kGraphicsFormatASTC4x4SRGB = 129,
    kGraphicsFormatASTC4x4UNorm = 130,
};

class TranslationGLES
{
public:
    void Init(const GraphicsCapsGLES& caps);

    static uint32_t Capability(int32_t index);
    static uint32_t BufferTarget(int32_t index);
    static uint32_t TextureTarget(int32_t dimension); // 0 outside 2 to 7
    // Quads arrive as their triangle index list (six per quad) and draw as triangles.
    static uint32_t Topology(int32_t topology);
    static uint32_t ShaderStage(int32_t stage);
    static uint32_t CompareFunction(int32_t function);
    static uint32_t StencilOperation(int32_t operation);
    static uint32_t BlendFactor(int32_t factor);
    static uint32_t BlendOperation(int32_t operation);
    static uint32_t Swizzle(int32_t channel);
    static uint32_t Wrap(int32_t mode);
    // The wrap mode a target samples with: external textures always clamp, mirror once becomes
    // mirror without the capability.
    static uint32_t WrapFor(uint32_t target, int32_t mode, bool hasMirrorOnce);
    static uint32_t ReadBuffer(int32_t index);
    static uint32_t BlitMask(int32_t kind);
    // The object identifier of a label kind for glLabelObjectEXT and glGetObjectLabelEXT, and
    // the one glObjectLabel takes (the two interfaces name buffers, shaders, programs, vertex
    // arrays and queries differently); 0 outside the kinds.
    static uint32_t LabelObjectKindEXT(int32_t kind);
    static uint32_t LabelObjectKindKHR(int32_t kind);

    // The dimension of a GL target (2 for GL_TEXTURE_2D_MULTISAMPLE, 5 for its array form);
    // -1 for an unknown target.
    int32_t TargetDimension(uint32_t target) const;
    // The sampler kind (2 to 7) of a GLSL sampler type; -1 when it is none.
    static int32_t SamplerKind(uint32_t glslType);
    // Candidate targets of a dimension: its own target first, then the registered ones.
    std::vector<uint32_t> CandidateTargets(int32_t dimension) const;

    const GLFormatRecord& Format(uint32_t graphicsFormat) const;
    const GLVertexFormat& VertexFormat(int32_t format) const;
    // The engine format of a GL internal format; 8 (RGBA8 UNorm) for an unlisted one.
    static uint32_t GraphicsFormatFromInternal(uint32_t internalFormat);
    // The largest block side of a format: 1 uncompressed, 4 for 4x4 blocks and so on.
    static int32_t BlockSize(uint32_t graphicsFormat);
    static bool IsCompressed(uint32_t graphicsFormat);
    static bool HasStencil(uint32_t graphicsFormat);

    uint32_t framebufferTargets[2] = {}; // binding index 0 draw, 1 read

private:
    GLFormatRecord m_Formats[147] = {};
    GLVertexFormat m_VertexFormats[13] = {};
    std::map<uint32_t, int32_t> m_ExtraTargetDimensions;
    std::vector<uint32_t> m_ExtraTargets[6];
};
