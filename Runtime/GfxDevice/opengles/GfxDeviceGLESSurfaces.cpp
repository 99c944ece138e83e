// GfxDeviceGLES: texture-to-texture copies, render-surface aliases, the shell's surfaces
// over GL storage made outside the device, and read-back, grabs and depth resolves.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReadback.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace GfxDeviceGLESImpl
{
extern GfxDeviceGLES* g_ActiveDevice;
}

namespace GfxDeviceGLESSurfacesImpl
{
// The GL internal format of a record: the one recorded, else its format's.
uint32_t InternalFormatOf(const ApiLayerGLES& api, const TextureRecordGLES& record)
{
    return record.internalFormat != 0 ? record.internalFormat : api.GetTranslation().Format(record.format).internalFormat;
}

// The two records when a copy between them is allowed; logs why not otherwise.
bool CheckCopy(const ApiLayerGLES& api, TextureID source, TextureID destination, TextureRecordGLES*& from,
    TextureRecordGLES*& to)
{
    from = GetTextureRecord(source);
    to = GetTextureRecord(destination);
    if (from == nullptr || from->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is "
                    "not created yet?");
        return false;
    }
    if (to == nullptr || to->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    const uint32_t fromBlock = GetBlockSize(from->format), toBlock = GetBlockSize(to->format);
    if (fromBlock != toBlock)
    {
        ErrorStringMsg("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                       "formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
            int(InternalFormatOf(api, *from)), int(fromBlock), int(InternalFormatOf(api, *to)), int(toBlock));
        return false;
    }
    return true;
}

int32_t LevelSize(int32_t size, int32_t mip)
{
    return std::max(size >> std::clamp(mip, 0, 30), 1);
}

// The graphics format whose GL internal format is `internalFormat`; 0 when none.
uint32_t FormatOfInternalFormat(const ApiLayerGLES& api, uint32_t internalFormat)
{
    for (uint32_t format = 1; format < kGraphicsFormatTableSize; ++format)
        if (api.GetTranslation().Format(format).internalFormat == internalFormat)
            return format;
    return 0;
}

// The surface whose pixels a read takes: the active colour target, or the default one for
// the back buffer (its size is the default framebuffer's).
RenderSurfaceGLES* ReadSource(GfxDeviceGLES& device)
{
    RenderSurfaceHandle source = device.GetActiveRenderColorSurface(0);
    if (source == nullptr || source->backBuffer || source->width == 0)
        return &device.GetFramebufferManager().GetDefaultColor();
    return static_cast<RenderSurfaceGLES*>(source);
}

// The graphics format of a read source; the back buffer and surfaces without one are 8-bit RGBA.
uint32_t ReadFormat(const RenderSurfaceGLES& source)
{
    return source.backBuffer || source.format == 0 ? uint32_t(kGraphicsFormatRGBA8UNorm) : source.format;
}

// GL reads and copies no pixels out of multisampled storage: such a source is resolved first.
bool BoundDrawFramebufferIsMultisampled(GfxDeviceGLES& device)
{
    if (!GetGraphicsCapsGLES().hasMultiSample)
        return false;
    GLint samples = 0;
    device.GetApiLayer().GL().glGetIntegerv(GL_SAMPLES, &samples);
    return samples > 0;
}

// Resolves the bound draw framebuffer's colour (width x height from the origin) into a
// single-sample colour surface; the draw binding is left as it was.
void ResolveBoundInto(GfxDeviceGLES& device, RenderSurfaceGLES& destination, int32_t width, int32_t height)
{
    ApiLayerGLES& api = device.GetApiLayer();
    SurfaceSetupGLES setup;
    setup.colors[0] = &destination;
    setup.colorCount = 1;
    const GLContextHandle current = api.GetBoundFramebuffer(0);
    const GLContextHandle target = device.GetFramebufferManager().GetFramebuffer(setup);
    api.BlitFramebufferSimple(current, 1, target, width, height, 0);
    api.BindFramebuffer(0, current);
}

// A single-sample copy of the bound draw framebuffer, alive for one read or grab; its
// surface and texture id are given back when it goes.
class ResolvedCopyGLES
{
public:
    ResolvedCopyGLES(GfxDeviceGLES& device, int32_t width, int32_t height, uint32_t format) : m_Device(device)
    {
        m_Texture = device.AllocateTextureID();
        m_Surface = device.CreateRenderColorSurface(m_Texture, width, height, 1, 1, 2, int32_t(format), 0);
        if (m_Surface != nullptr)
            ResolveBoundInto(device, *static_cast<RenderSurfaceGLES*>(m_Surface), width, height);
    }
    ~ResolvedCopyGLES()
    {
        if (m_Surface != nullptr)
            m_Device.DestroyRenderSurface(m_Surface);
        m_Device.DeleteTexture(m_Texture);
        m_Device.FreeTextureID(m_Texture);
    }
    ResolvedCopyGLES(const ResolvedCopyGLES&) = delete;
    ResolvedCopyGLES& operator=(const ResolvedCopyGLES&) = delete;

    bool IsValid() const { return m_Surface != nullptr; }
    TextureID Texture() const { return m_Texture; }
    GLContextHandle Framebuffer() const
    {
        SurfaceSetupGLES setup;
        setup.colors[0] = static_cast<RenderSurfaceGLES*>(m_Surface);
        setup.colorCount = 1;
        return m_Device.GetFramebufferManager().GetFramebuffer(setup);
    }

private:
    GfxDeviceGLES& m_Device;
    TextureID m_Texture = 0;
    RenderSurfaceHandle m_Surface = nullptr;
};

// Unsigned normalised 8-bit from a float channel, as GL converts on its own for fixed-point
// reads.
uint8_t ToUNorm8(float value)
{
    return uint8_t(std::lround(std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f) * 255.0f));
}

// glCopyTexSubImage2D converts only between like formats: equal ones, or both or neither
// integer, a fixed-point source, and a source with every channel the destination has.
bool CopyTexImageAllowed(uint32_t source, uint32_t destination)
{
    if (source == destination)
        return true;
    const uint32_t fromColor = GetColorComponentCount(source), fromAlpha = GetAlphaComponentCount(source);
    const uint32_t toColor = GetColorComponentCount(destination), toAlpha = GetAlphaComponentCount(destination);
    return IsIntegerFormat(source) == IsIntegerFormat(destination) && !IsFloatFormat(source)
        && fromColor + fromAlpha > 0 && toColor + toAlpha > 0 && fromColor >= toColor && fromAlpha >= toAlpha;
}

// Reads width x height pixels at (x, y) of the bound read framebuffer as 8-bit RGBA. GL reads
// float buffers only as floats and integer buffers only as integers: those are read so and
// clamped (floats 0..1 to 0..255, integers to 0..255).
void ReadPixelsRGBA8(ApiLayerGLES& api, uint32_t format, int32_t x, int32_t y, int32_t width, int32_t height,
    uint8_t* rgba32)
{
    const GLESFunctions& gl = api.GL();
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t count = size_t(width) * size_t(height) * 4;
    if (IsFloatFormat(format))
    {
        std::vector<float> floats(count);
        gl.glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, floats.data());
        std::transform(floats.begin(), floats.end(), rgba32, ToUNorm8);
    }
    else if (IsIntegerFormat(format))
    {
        const uint32_t type = api.GetTranslation().Format(format).type;
        const bool isSigned = type == GL_BYTE || type == GL_SHORT || type == GL_INT;
        std::vector<int32_t> values(count);
        gl.glReadPixels(x, y, width, height, GL_RGBA_INTEGER, isSigned ? GL_INT : GL_UNSIGNED_INT, values.data());
        std::transform(values.begin(), values.end(), rgba32, [isSigned](int32_t value) {
            const int64_t wide = isSigned ? int64_t(value) : int64_t(uint32_t(value));
            return uint8_t(std::clamp<int64_t>(wide, 0, 255));
        });
    }
    else
        gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
}
}

// ---- texture copies

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    using namespace GfxDeviceGLESSurfacesImpl;
    TextureRecordGLES *from, *to;
    if (!CheckCopy(m_Api, source, destination, from, to))
        return;
    // A 3D destination takes the source's layers as its depth; layered targets one layer each.
    // Each level copies what both textures have of it.
    const int32_t layers = std::max(from->depth, 1);
    const int32_t mips = std::min(from->mipCount, to->mipCount);
    m_Api.CopyTextureImage(from->name, from->target, 0, 0, 0, 0, 0, to->name, to->target, 0, 0, 0, 0, 0, 1, mips,
        std::min(from->width, to->width), std::min(from->height, to->height), layers);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t,
    TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t)
{
    using namespace GfxDeviceGLESSurfacesImpl;
    TextureRecordGLES *from, *to;
    if (!CheckCopy(m_Api, source, destination, from, to))
        return;
    const int32_t width = LevelSize(from->width, sourceMip), height = LevelSize(from->height, sourceMip);
    if (sourceMip < 0 || sourceMip >= from->mipCount || destinationMip < 0 || destinationMip >= to->mipCount
        || width > LevelSize(to->width, destinationMip) || height > LevelSize(to->height, destinationMip)
        || sourceElement < 0 || sourceElement >= std::max(from->depth, 1) || destinationElement < 0
        || destinationElement >= std::max(to->depth, 1))
        return ErrorString("Graphics.CopyTexture region outside the textures");
    // The element is the slice of layered textures and the depth of 3D ones.
    m_Api.CopyTextureImage(from->name, from->target, sourceElement, sourceMip, 0, 0, sourceElement, to->name,
        to->target, destinationElement, destinationMip, 0, 0, destinationElement, 1, 1, width, height, 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t,
    int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height, int32_t, TextureID destination,
    int32_t destinationElement, int32_t destinationMip, int32_t, int32_t destinationX, int32_t destinationY,
    int32_t destinationZ)
{
    // Layered textures name the layer by the element, volumes by z (element 0): one layer index.
    sourceElement += sourceZ;
    destinationElement += destinationZ;
    using namespace GfxDeviceGLESSurfacesImpl;
    TextureRecordGLES *from, *to;
    if (!CheckCopy(m_Api, source, destination, from, to))
        return;
    auto inside = [](const TextureRecordGLES& record, int32_t mip, int32_t element, int32_t x, int32_t y, int32_t w,
                      int32_t h) {
        return mip >= 0 && mip < record.mipCount && element >= 0 && element < std::max(record.depth, 1) && x >= 0
            && y >= 0 && w > 0 && h > 0 && int64_t(x) + w <= LevelSize(record.width, mip)
            && int64_t(y) + h <= LevelSize(record.height, mip);
    };
    // GL would raise an error at best for a rectangle past either level.
    if (!inside(*from, sourceMip, sourceElement, sourceX, sourceY, width, height)
        || !inside(*to, destinationMip, destinationElement, destinationX, destinationY, width, height))
        return ErrorString("Graphics.CopyTexture region outside the textures");
    m_Api.CopyTextureImage(from->name, from->target, sourceElement, sourceMip, sourceX, sourceY, sourceElement,
        to->name, to->target, destinationElement, destinationMip, destinationX, destinationY, destinationElement, 1, 1,
        width, height, 1);
}

// ---- aliases

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID sourceTexture)
{
    if (surface == nullptr)
        return;
    // The alias is a copy of its source's record: the texture it names is the source's.
    const TextureID aliasTexture = surface->textureID;
    surface->textureID = sourceTexture;
    static_cast<RenderSurfaceGLES*>(surface)->ownsTextureID = false; // the alias's id is its caller's
    SetRenderSurfaceTextureID(surface, aliasTexture);
}

void GfxDeviceGLES::SetRenderSurfaceTextureID(RenderSurfaceHandle handle, TextureID texture)
{
    if (handle == nullptr)
        return;
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(handle);
    if (surface.sharedCount == nullptr)
        surface.sharedCount = new uint32_t(1);
    ++*surface.sharedCount;
    const TextureRecordGLES* sourceRecord = GetTextureRecord(surface.textureID);
    surface.textureID = texture;
    if (texture == 0 || sourceRecord == nullptr)
        return;
    const TextureRecordGLES copy = *sourceRecord;
    if (TextureRecordGLES* record = GetOrCreateTextureRecord(texture, this))
        *record = copy;
}

// ---- the shell's surfaces

void GfxDeviceGLES::InitBackBufferSurface(RenderSurfaceHandle handle, const SurfaceDescGLES& description)
{
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(handle);
    surface.width = surface.scaledWidth = uint16_t(std::clamp(description.width, 0, 0xFFFF));
    surface.height = surface.scaledHeight = uint16_t(std::clamp(description.height, 0, 0xFFFF));
    surface.backBuffer = description.backBuffer ? 1 : 0;
    surface.flags = kSurfaceGLESNoStorage;
    if (surface.sharedCount == nullptr)
        surface.sharedCount = new uint32_t(1);
}

RenderSurfaceHandle GfxDeviceGLES::CreateBackBufferSurface(bool isColor, const SurfaceDescGLES& description)
{
    RenderSurfaceHandle surface = AllocRenderSurfaceObject(isColor);
    InitBackBufferSurface(surface, description);
    return surface;
}

TextureID GfxDeviceGLES::SetSurfaceGLTexture(RenderSurfaceHandle handle, uint32_t glTexture)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(handle);
    TextureID texture = surface != nullptr ? surface->textureID : 0;
    if (glTexture == 0)
        return texture;
    if (texture == 0)
    {
        texture = GetRealGfxDevicePtr() != nullptr ? GetRealGfxDevice().AllocateTextureID() : AllocateTextureID();
        if (surface != nullptr)
            surface->textureID = texture;
    }
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture, this);
    if (record == nullptr)
        return texture;
    record->name = glTexture;
    record->target = GL_TEXTURE_2D;
    record->format = surface != nullptr && surface->format != 0 ? surface->format : kGraphicsFormatRGBA8UNorm;
    record->width = surface != nullptr ? std::max<int32_t>(surface->width, 1) : 1;
    record->height = surface != nullptr ? std::max<int32_t>(surface->height, 1) : 1;
    record->depth = 1;
    record->mipCount = 1;
    if (surface != nullptr)
        surface->glTexture = glTexture;
    return texture;
}

RenderSurfaceHandle GfxDeviceGLES::CreateSurfaceFromGL(RenderSurfaceHandle handle, bool isColor, int32_t dimension,
    TextureID texture, uint32_t renderbuffer, uint32_t format, uint32_t flags, const SurfaceDescGLES& description)
{
    if (handle == nullptr)
        handle = AllocRenderSurfaceObject(isColor);
    if (flags & kSurfaceGLESNoStorage)
    {
        InitBackBufferSurface(handle, description);
        return handle;
    }
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(handle);
    surface.textureID = texture;
    surface.width = surface.scaledWidth = uint16_t(std::clamp(description.width, 0, 0xFFFF));
    surface.height = surface.scaledHeight = uint16_t(std::clamp(description.height, 0, 0xFFFF));
    surface.depth = uint16_t(std::clamp(description.slices, 1, 0xFFFF));
    const int32_t maxSamples = std::max(GetGraphicsCapsGLES().maxSamples, 1);
    surface.samples = uint8_t(std::clamp(description.samples, 1, std::min(maxSamples, 255)));
    surface.flags = flags;
    surface.dim = dimension;
    surface.backBuffer = description.backBuffer ? 1 : 0;
    surface.colorSurface = isColor ? 1 : 0;
    if (flags & 0x2000u)
    {
        surface.loadAction = 2; // don't care
        surface.storeAction = 3;
    }
    int32_t mips = 1;
    if (flags & 0x2u)
    {
        int32_t largest = std::max<int32_t>(surface.width, surface.height);
        if (dimension == 3)
            largest = std::max<int32_t>(largest, surface.depth);
        while ((largest >> mips) > 0)
            ++mips;
    }
    surface.mipCount = uint8_t(mips);
    if (surface.sharedCount == nullptr)
        surface.sharedCount = new uint32_t(1);
    surface.renderbuffer = renderbuffer;
    surface.format = format;
    surface.stencilRenderbuffer = 0;
    if (texture != 0)
        if (TextureRecordGLES* record = GetOrCreateTextureRecord(texture, this))
        {
            record->format = format;
            record->width = std::max<int32_t>(surface.width, 1);
            record->height = std::max<int32_t>(surface.height, 1);
            record->depth = 1;
            record->mipCount = 1;
            surface.glTexture = record->name;
        }
    return handle;
}

RenderSurfaceHandle WrapGLESSurface(RenderSurfaceHandle existing, bool isColor, uint32_t textureName,
    uint32_t renderbufferName, uint32_t glInternalFormat, const SurfaceDescGLES& description)
{
    GfxDeviceGLES* device = GfxDeviceGLESImpl::g_ActiveDevice;
    if (device == nullptr)
        return nullptr;
    RenderSurfaceHandle surface = existing != nullptr ? existing : device->AllocRenderSurfaceObject(isColor);
    const uint32_t format =
        GfxDeviceGLESSurfacesImpl::FormatOfInternalFormat(device->GetApiLayer(), glInternalFormat);
    // The record takes the size the texture will be given below.
    surface->width = uint16_t(std::clamp(description.width, 0, 0xFFFF));
    surface->height = uint16_t(std::clamp(description.height, 0, 0xFFFF));
    static_cast<RenderSurfaceGLES*>(surface)->format = format;
    const TextureID texture = device->SetSurfaceGLTexture(surface, textureName);
    return device->CreateSurfaceFromGL(surface, isColor, 2, texture, renderbufferName, format, 0, description);
}

RenderSurfaceHandle MakeStoragelessSurface(RenderSurfaceHandle existing, bool isColor,
    const SurfaceDescGLES& description)
{
    GfxDeviceGLES* device = GfxDeviceGLESImpl::g_ActiveDevice;
    if (device == nullptr)
        return nullptr;
    if (existing == nullptr)
        return device->CreateBackBufferSurface(isColor, description);
    device->InitBackBufferSurface(existing, description);
    return existing;
}

void GfxDeviceGLES::DestroyShellSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(handle);
    GetFramebufferManager().ForgetShellSurface(surface);
    // The texture id's record goes; the GL texture behind it is the shell's.
    if (surface.textureID != 0 && !surface.ownsTextureID)
        DestroyTextureRecord(surface.textureID, this);
    surface.textureID = 0;
    surface.renderbuffer = surface.stencilRenderbuffer = surface.glTexture = 0;
    surface.ownsTextureID = false;
    surface.backBuffer = 0; // a storage-less partner is made as a back-buffer surface
    DestroyRenderSurface(handle);
    handle = nullptr;
}

void DestroyShellGLESSurface(RenderSurfaceHandle& surface)
{
    if (GfxDeviceGLES* device = GfxDeviceGLESImpl::g_ActiveDevice; device != nullptr && surface != nullptr)
        device->DestroyShellSurface(surface);
    surface = nullptr;
}

// ---- read-back into images

bool GfxDeviceGLES::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    using namespace GfxDeviceGLESSurfacesImpl;
    if (width <= 0 || height <= 0 || left < 0 || bottom < 0 || rgba32 == nullptr)
        return false;
    GetFramebufferManager().ApplyPending(false);
    const RenderSurfaceGLES& source = *ReadSource(*this);
    const uint32_t format = ReadFormat(source);
    const GLContextHandle previousRead = m_Api.GetBoundFramebuffer(1);
    std::optional<ResolvedCopyGLES> resolved;
    if (BoundDrawFramebufferIsMultisampled(*this))
        resolved.emplace(*this, std::max<int32_t>(source.width, 1), std::max<int32_t>(source.height, 1), format);
    m_Api.BindFramebuffer(1, resolved && resolved->IsValid() ? resolved->Framebuffer() : m_Api.GetBoundFramebuffer(0));
    ReadPixelsRGBA8(m_Api, format, left, bottom, width, height, rgba32);
    m_Api.BindFramebuffer(1, previousRead);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width, int32_t height,
    int32_t destX, int32_t destY)
{
    ImageReadbackTarget target;
    if (!DescribeReadbackImage(image, target))
        return false;
    const RenderSurfaceGLES& source = *GfxDeviceGLESSurfacesImpl::ReadSource(*this);
    // Rows outside the target are undefined and rows outside the image would be written
    // past its memory.
    const bool inside = width > 0 && height > 0 && left >= 0 && bottom >= 0
        && int64_t(left) + width <= source.width && int64_t(bottom) + height <= source.height && destX >= 0
        && destY >= 0 && int64_t(destX) + width <= target.width && int64_t(destY) + height <= target.height;
    if (!inside)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (!CaptureScreenshot(left, bottom, width, height, pixels.data()))
        return false;
    if (!WriteReadbackPixels(target, destX, destY, width, height, pixels.data()))
    {
        ErrorStringMsg("ReadbackImage: no conversion into image format %d", target.format);
        return false;
    }
    return true;
}

// ---- grabs and depth resolves

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y,
    int32_t width, int32_t height)
{
    using namespace GfxDeviceGLESSurfacesImpl;
    if (color == nullptr || color->backBuffer)
        return;
    TextureRecordGLES* record = GetTextureRecord(color->textureID);
    if (record == nullptr || record->name == 0)
        return;
    FramebufferManagerGLES& manager = GetFramebufferManager();
    manager.ApplyPending(false);
    const RenderSurfaceGLES& source = *ReadSource(*this);
    // GL copies nothing or raises an error for a rectangle past the source or the texture.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || int64_t(x) + width > source.width
        || int64_t(y) + height > source.height || width > record->width || height > record->height)
        return ErrorString("Grabbing pixels out of bounds of the current render target or the destination texture");
    const uint32_t sourceFormat = ReadFormat(source), destinationFormat = record->format;
    ++GetFrameStatsForWriting().grabs;
    RenderSurfaceGLES& destination = *static_cast<RenderSurfaceGLES*>(color);
    const GLContextHandle previousRead = m_Api.GetBoundFramebuffer(1);
    std::optional<ResolvedCopyGLES> resolved;
    if (BoundDrawFramebufferIsMultisampled(*this))
    {
        m_Barriers.BarrierIfWritten(record->writtenAt, kBarrierFramebuffer);
        // The whole target in the texture's own format resolves straight into it (GL resolves
        // only between equal formats).
        if (x == 0 && y == 0 && width == source.width && height == source.height && sourceFormat == destinationFormat)
            return ResolveBoundInto(*this, destination, width, height);
        resolved.emplace(*this, source.width, source.height, sourceFormat);
        if (!resolved->IsValid())
            return;
    }
    const GLContextHandle from = resolved ? resolved->Framebuffer() : m_Api.GetBoundFramebuffer(0);
    m_Barriers.BarrierIfWritten(record->writtenAt, kBarrierTextureUpdate);
    const RectInt region{x, y, width, height};
    // A 2D colour texture behind the source (level 0 of it) is drawn with the blitter, which
    // converts between any two non-integer formats.
    const TextureRecordGLES* sourceTexture = resolved ? GetTextureRecord(resolved->Texture())
        : !source.backBuffer && source.textureID != 0 && manager.GetActiveSetup().mipLevel == 0
        ? GetTextureRecord(source.textureID)
        : nullptr;
    const bool shaderCopy = sourceTexture != nullptr && sourceTexture->name != 0
        && sourceTexture->target == GL_TEXTURE_2D && !IsIntegerFormat(sourceFormat)
        && !IsIntegerFormat(destinationFormat) && record->target == GL_TEXTURE_2D;
    if (shaderCopy
        && DrawTextureRegion(destination, sourceTexture->name, sourceTexture->width, sourceTexture->height, region))
        return;
    if (CopyTexImageAllowed(sourceFormat, destinationFormat) && record->target == GL_TEXTURE_2D)
    {
        m_Api.BindFramebuffer(1, from);
        m_Api.BindTexture(record->name, GL_TEXTURE_2D);
        m_Api.GL().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        m_Api.BindFramebuffer(1, previousRead);
    }
    else if (GetGraphicsCapsGLES().hasBlitFramebuffer && IsIntegerFormat(sourceFormat) == IsIntegerFormat(destinationFormat))
    {
        SurfaceSetupGLES setup;
        setup.colors[0] = &destination;
        setup.colorCount = 1;
        const GLContextHandle current = m_Api.GetBoundFramebuffer(0);
        m_Api.BlitFramebuffer(from, 1, manager.GetFramebuffer(setup), GLContextHandle{0, InvalidGLContext()},
            RectInt{x, y, width, height}, RectInt{0, 0, width, height}, 0);
        m_Api.BindFramebuffer(0, current);
    }
    // Last, through memory: the bytes read fit only an 8-bit RGBA texture.
    else if ((destinationFormat == kGraphicsFormatRGBA8UNorm || destinationFormat == kGraphicsFormatRGBA8SRGB)
        && record->target == GL_TEXTURE_2D)
    {
        m_Barriers.BarrierIfWritten(record->writtenAt, kBarrierPixelBuffer);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        m_Api.BindFramebuffer(1, from);
        ReadPixelsRGBA8(m_Api, sourceFormat, x, y, width, height, pixels.data());
        m_Api.BindFramebuffer(1, previousRead);
        m_Api.GL().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_Api.UploadTextureRegion(record->name, GL_TEXTURE_2D, destinationFormat, 0, 0, 0, width, height,
            pixels.data());
    }
    else
        ErrorStringMsg("GrabIntoRenderTexture: no copy from format %u into format %u", sourceFormat, destinationFormat);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr || source->colorSurface || destination->colorSurface)
        return;
    FramebufferManagerGLES& manager = GetFramebufferManager();
    manager.ApplyPending(false);
    if (!GetGraphicsCapsGLES().hasBlitFramebuffer)
        return;
    SurfaceSetupGLES from, to;
    from.depth = static_cast<RenderSurfaceGLES*>(source);
    to.depth = static_cast<RenderSurfaceGLES*>(destination);
    const GLContextHandle current = m_Api.GetBoundFramebuffer(0);
    const GLContextHandle read = manager.GetFramebuffer(from), draw = manager.GetFramebuffer(to);
    m_Api.BlitFramebufferSimple(read, 1, draw, std::min(source->width, destination->width),
        std::min(source->height, destination->height), 1);
    m_Api.BindFramebuffer(0, current);
}
