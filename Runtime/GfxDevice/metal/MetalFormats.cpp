#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include <algorithm>
#include <atomic>
#include "Platform/iOS/Metal/MTLDescriptors.h"

namespace MetalFormatsDetail
{
struct TexturePair
{
    int32_t format;
    int32_t upload; // 0: the format itself
    uint32_t linear, srgb; // srgb 0: the linear format either way
};
const TexturePair kTextureFormats[] = {{1, 0, 1, 0}, {2, 13, 42, 0}, {13, 0, 42, 0}, {3, 4, 70, 71}, {5, 4, 70, 71},
    {8, 4, 70, 71}, {4, 0, 70, 71}, {6, 0, 125, 0}, {20, 0, 125, 0}, {7, 0, 40, 0}, {9, 0, 20, 0}, {14, 0, 80, 81},
    {15, 0, 25, 0}, {16, 0, 65, 0}, {17, 0, 115, 0}, {18, 0, 55, 0}, {19, 0, 105, 0}, {21, 0, 240, 0}, {22, 0, 93, 0},
    {30, 0, 160, 161}, {31, 0, 164, 165}, {32, 0, 162, 163}, {33, 0, 166, 167}, {34, 0, 180, 181}, {45, 0, 180, 181},
    {41, 0, 170, 0}, {42, 0, 172, 0}, {43, 0, 174, 0}, {44, 0, 176, 0}, {46, 0, 182, 183}, {47, 0, 178, 179},
    {48, 0, 204, 186}, {54, 0, 204, 186}, {49, 0, 206, 188}, {55, 0, 206, 188}, {50, 0, 208, 190}, {56, 0, 208, 190},
    {51, 0, 212, 194}, {57, 0, 212, 194}, {52, 0, 216, 198}, {58, 0, 216, 198}, {53, 0, 218, 200}, {59, 0, 218, 200},
    {62, 0, 30, 31}, {63, 0, 10, 11}};

// Render-texture formats 0 to 28: linear, sRGB (0: the linear one).
const uint32_t kRenderTextureFormats[29][2] = {{80, 81}, {0, 0}, {115, 0}, {0, 0}, {40, 0}, {42, 0}, {41, 0},
    {70, 71}, {90, 0}, {92, 0}, {110, 0}, {125, 0}, {105, 0}, {65, 0}, {55, 0}, {25, 0}, {10, 11}, {123, 0}, {103, 0},
    {53, 0}, {80, 81}, {0, 0}, {92, 0}, {60, 0}, {113, 0}, {30, 31}, {552, 553}, {554, 555}, {20, 0}};

const uint32_t kColorRenderable[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93,
    103, 105, 110, 115, 123, 125, 552, 553, 554, 555};

std::atomic<bool> g_ClassesResolved{false};
MTLClass* g_Classes[20] = {};
}

uint32_t TextureFormatToMetal(int32_t textureFormat, bool sRGB, int32_t* uploadFormat)
{
    using namespace MetalFormatsDetail;
    if (uploadFormat != nullptr)
        *uploadFormat = textureFormat;
    for (const TexturePair& p : kTextureFormats)
    {
        if (p.format != textureFormat)
            continue;
        if (uploadFormat != nullptr && p.upload != 0)
            *uploadFormat = p.upload;
        return sRGB && p.srgb != 0 ? p.srgb : p.linear;
    }
    return MTLPixelFormatInvalid;
}

uint32_t RenderTextureFormatToMetal(int32_t renderTextureFormat, bool sRGB)
{
    if (renderTextureFormat < 0 || renderTextureFormat > 28)
        return MTLPixelFormatInvalid;
    const uint32_t* pair = MetalFormatsDetail::kRenderTextureFormats[renderTextureFormat];
    return sRGB && pair[1] != 0 ? pair[1] : pair[0];
}

uint32_t DepthFormatToMetal(int32_t depthFormat)
{
    return depthFormat != 0 ? MTLPixelFormatDepth32Float : MTLPixelFormatInvalid;
}

uint32_t StencilFormatToMetal(int32_t depthFormat)
{
    return depthFormat == 2 ? MTLPixelFormatStencil8 : MTLPixelFormatInvalid;
}

int32_t DepthFormatFromMetal(uint32_t pixelFormat)
{
    return pixelFormat == MTLPixelFormatDepth32Float_Stencil8 ? 2 : 1;
}

int32_t RenderTextureFormatFromMetal(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case 90: return 8;
        case 92: return 22;
        case 103: return 18;
        case 105: return 12;
        case 110: return 10;
        case 113: return 24;
        case 115: return 2;
        case 123: return 17;
        case 125: return 11;
        case 552: case 553: return 26;
        case 554: case 555: return 27;
        case 10: case 11: return 16;
        case 25: return 15;
        case 30: case 31: return 25;
        case 40: return 4;
        case 41: return 6;
        case 42: return 5;
        case 53: return 19;
        case 55: return 14;
        case 60: return 23;
        case 65: return 13;
        // RGBA8 and R16 surfaces are made again as what they are, not as the BGRA8 of 0.
        case 70: case 71: return 7;
        case 20: return 28;
        default: return 0;
    }
}

int32_t ReadbackFormatFromMetal(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case 10: return 63;
        case 20: return 9;
        case 30: case 60: return 62;
        case 65: return 16;
        case 70: case 71: return 4;
        case 115: return 17;
        case 125: return 20;
        default: return 14;
    }
}

uint32_t MetalBytesPerPixel(uint32_t f)
{
    switch (f)
    {
        case 10: case 11: case 253: return 1;
        case 20: case 25: case 30: case 31: case 40: case 41: case 42: return 2;
        case 53: case 55: case 60: case 65: case 70: case 71: case 80: case 81: case 90: case 92: case 93: case 252:
        case 554: case 555:
            return 4;
        case 103: case 105: case 110: case 113: case 115: case 260: case 552: case 553: return 8;
        case 123: case 125: return 16;
        default: return 0;
    }
}

uint32_t MetalBlockSize(uint32_t f)
{
    switch (f)
    {
        case 160: case 161: case 164: case 165: return 16;
        case 162: case 163: case 166: case 167: return 8;
        case 170: case 172: case 174: case 176: case 178: case 179: case 180: case 181: case 182: case 183: return 4;
        case 186: case 204: return 4;
        case 188: case 206: return 5;
        case 190: case 208: return 6;
        case 194: case 212: return 8;
        case 198: case 216: return 10;
        case 200: case 218: return 12;
        default: return 1;
    }
}

bool IsColorRenderableFormat(uint32_t f)
{
    using MetalFormatsDetail::kColorRenderable;
    return std::find(std::begin(kColorRenderable), std::end(kColorRenderable), f) != std::end(kColorRenderable);
}

bool IsBlendableFormat(uint32_t f)
{
    return IsColorRenderableFormat(f) && f != MTLPixelFormatR32Uint && f != MTLPixelFormatRG32Uint
        && f != MTLPixelFormatRGBA32Uint;
}

MTLVertexFormat VertexFormatToMetal(int32_t channelFormat, int32_t dimension)
{
    // Per channel format: the formats of dimension 1 to 4.
    static const MTLVertexFormat kFormats[13][4] = {{28, 29, 30, 31}, {0, 25, 26, 27}, {0, 7, 8, 9}, {0, 7, 8, 9},
        {0, 10, 11, 12}, {0, 19, 20, 21}, {0, 22, 23, 24}, {0, 1, 2, 3}, {0, 4, 5, 6}, {0, 13, 14, 15},
        {0, 16, 17, 18}, {36, 37, 38, 39}, {32, 33, 34, 35}};
    const int32_t d = dimension & 0xF;
    if (channelFormat < 0 || channelFormat > 12 || d < 1 || d > 4)
        return 0;
    return kFormats[channelFormat][d - 1];
}

MTLVertexFormat DataTypeToAttributeFormat(MTLDataType t)
{
    if (t >= 3 && t <= 6)
        return 28 + (t - 3);
    if (t >= 17 && t <= 19)
        return 25 + (t - 17);
    if (t >= 29 && t <= 32)
        return 32 + (t - 29);
    if (t >= 33 && t <= 36)
        return 36 + (t - 33);
    if (t >= 42 && t <= 44)
        return 13 + (t - 42);
    if (t >= 50 && t <= 52)
        return 1 + (t - 50);
    return 0;
}

MTLVertexFormat DataTypeToVertexFormat(MTLDataType t, uint32_t* size)
{
    struct Entry
    {
        MTLDataType first, last;
        uint32_t componentBytes;
        MTLVertexFormat formats[4]; // one to four components
    };
    static const Entry kVectors[] = {{3, 6, 4, {28, 29, 30, 31}}, {16, 19, 2, {53, 25, 26, 27}},
        {29, 32, 4, {32, 33, 34, 35}}, {33, 36, 4, {36, 37, 38, 39}}, {37, 40, 2, {50, 16, 17, 18}},
        {41, 44, 2, {49, 13, 14, 15}}, {45, 48, 1, {46, 4, 5, 6}}, {49, 52, 1, {45, 1, 2, 3}}, {53, 56, 1, {0, 0, 0, 0}}};
    // Matrices 2x2, 2x3, 2x4, 3x2, 3x3, 3x4, 4x2, 4x3, 4x4 (columns x rows): bytes per element.
    static const uint32_t kMatrixElements[9] = {4, 6, 8, 6, 9, 12, 8, 12, 16};
    auto powerOfTwo = [](uint32_t bytes) {
        uint32_t p = 1;
        while (p < bytes)
            p <<= 1;
        return p;
    };
    uint32_t bytes = 0;
    MTLVertexFormat format = 0;
    for (const Entry& e : kVectors)
    {
        if (t >= e.first && t <= e.last)
        {
            bytes = e.componentBytes * (t - e.first + 1);
            format = e.formats[t - e.first];
        }
    }
    if (t >= 7 && t <= 15)
        bytes = 4 * kMatrixElements[t - 7];
    if (t >= 20 && t <= 28)
        bytes = 2 * kMatrixElements[t - 20];
    if (size != nullptr)
        *size = bytes == 0 ? 0 : powerOfTwo(bytes);
    return format;
}

bool ResolveMetalClasses()
{
    using namespace MetalFormatsDetail;
    bool all = true;
    for (int i = 0; i < 20; ++i)
    {
        g_Classes[i] = MTLClassNamed(kMTLDescriptorClassNames[i]);
        all = all && g_Classes[i] != nullptr;
    }
    g_ClassesResolved.store(true, std::memory_order_release);
    return all;
}

MTLClass* GetMetalClass(int32_t index)
{
    if (index < 0 || index >= 20 || !MetalFormatsDetail::g_ClassesResolved.load(std::memory_order_acquire))
        return nullptr;
    return MetalFormatsDetail::g_Classes[index];
}
