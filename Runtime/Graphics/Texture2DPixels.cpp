// Texture2D pixel access: single pixels, rectangles as float or 32-bit colours, whole mip
// levels, and the copy of the current render target into the texture. Writes change only
// the CPU copy (made private first); Apply takes them to the device.
#include <algorithm>
#include <cstdio>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImageReadback.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImagePixel.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DPixels.h"
#include "Runtime/Logging/LogAssert.h"

namespace Texture2DPixelsDetail
{
constexpr const char* kUnsupportedWrite =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats";
constexpr const char* kUnsupportedRead =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";
constexpr const char* kNotPartiallyDecodable =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";
constexpr const char* kSetPixels32Format =
    "SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture but is being called on "
    "TextureFormat(%d)";
constexpr const char* kSetPixels32Count = "SetPixels32 called with invalid number of pixels in the array";
// The error mode of the access-check messages: logged once per texture and message.
constexpr uint32_t kAccessCheckLogMode = 256;

bool IsPartiallyDecodable(int32_t format)
{
    return format == kTexFormatETC_RGB || (format >= kTexFormatEAC_R && format <= kTexFormatETC2_RGBA)
        || (format >= kTexFormatASTC_RGB_4X4 && format <= kTexFormatASTC_RGBA_12X12);
}

bool IsPVRTC(int32_t format)
{
    return format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
}

bool IsReadableUncompressed(int32_t format)
{
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatR16:
        case kTexFormatBGRA32:
        case kTexFormatRHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5Float:
        case kTexFormatR8: return true;
        default: return false;
    }
}

bool IsBlockWritable(int32_t format)
{
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatR16:
        case kTexFormatRHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5Float:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRG16:
        case kTexFormatR8: return true;
        default: return false;
    }
}

bool IsPixels32Format(int32_t format)
{
    return format == kTexFormatAlpha8 || format == kTexFormatRGB24 || format == kTexFormatRGBA32
        || format == kTexFormatARGB32 || format == kTexFormatBGR24 || format == kTexFormatBGRA32
        || format == kTexFormatR8;
}

// The rectangle tests of the readers and the writer; the last failing test names the fault.
bool CheckRect(int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t width, int32_t height,
    char (&message)[256])
{
    bool inside = true;
    if (x < 0)
    {
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        inside = false;
    }
    if (y < 0)
    {
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        inside = false;
    }
    if (int64_t(x) + width > imageWidth || int64_t(x) + width < 0)
    {
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, width, imageWidth);
        inside = false;
    }
    if (int64_t(y) + height > imageHeight || int64_t(y) + height < 0)
    {
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, height,
            imageHeight);
        inside = false;
    }
    return inside;
}

template<class Color>
bool GetBlock(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, int32_t format, int32_t x, int32_t y,
    int32_t width, int32_t height, Color* out)
{
    constexpr bool kFloat = std::is_same_v<Color, ColorRGBAf>;
    if (width <= 0 || height <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    char message[256] = {};
    if (!CheckRect(imageWidth, imageHeight, x, y, width, height, message))
    {
        ErrorString(message);
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        const bool whole = x == 0 && y == 0 && width == imageWidth && height == imageHeight;
        if (!IsPartiallyDecodable(format) && !(IsPVRTC(format) && whole))
        {
            ErrorString(kNotPartiallyDecodable);
            return false;
        }
        DecodedRect rect = DecodeCompressedRect(data, imageWidth, imageHeight, format, x, y, width, height);
        if (rect.pixels == nullptr)
            return false;
        if constexpr (kFloat)
        {
            if (rect.isFloat)
                CopyDecodedPixelsFloat(rect.pixels, out, x, y, rect.blockSize, rect.decodedWidth, width, height);
            else
                CopyDecodedPixels32ToFloat(rect.pixels, out, x, y, rect.blockSize, rect.decodedWidth, width, height);
        }
        else
        {
            if (rect.isFloat)
                CopyDecodedPixelsFloatTo32(rect.pixels, out, x, y, rect.blockSize, rect.decodedWidth, width, height);
            else
                CopyDecodedPixels32(rect.pixels, out, x, y, rect.blockSize, rect.decodedWidth, width, height);
        }
        FreeDecodedRect(rect);
        return true;
    }
    if (!IsReadableUncompressed(format))
    {
        ErrorString(kUnsupportedRead);
        return false;
    }
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(imageWidth, format);
    const int32_t pixelBytes = GetBytesPerPixel(format);
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* pixel = data + int64_t(y + row) * rowBytes + int64_t(x) * pixelBytes;
        for (int32_t column = 0; column < width; ++column, pixel += pixelBytes)
        {
            Color& target = out[int64_t(row) * width + column];
            if constexpr (kFloat)
                GetPixelColor(pixel, format, target);
            else
                GetPixel32(pixel, format, target);
        }
    }
    return true;
}
}

using namespace Texture2DPixelsDetail;

namespace Texture2DPixelsDetail
{
// False, logging "<operation> called on an undefined image ...", for an image out of range.
bool ImageInRange(Texture2D& texture, int32_t image, const char* operation)
{
    if (image >= 0 && image < texture.GetImageCount())
        return true;
    ErrorStringObjectMsg(texture.GetInstanceID(), "%s called on an undefined image (valid values are 0 - %d", operation,
        texture.GetImageCount() - 1);
    return false;
}
}

void InstallImageReferenceReadback()
{
    ImageReadbackHooks hooks;
    hooks.describe = [](ImageReference* image, ImageReadbackTarget& out) {
        if (image == nullptr || !image->view.IsValid())
            return false;
        out = ImageReadbackTarget{image->view.data, image->view.width, image->view.height, image->view.rowBytes,
            image->view.format};
        return true;
    };
    hooks.convert = [](const ImageReadbackTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint8_t* rgba32) {
        const ImageView destination =
            ImageView(target.width, target.height, target.rowBytes, target.format, target.data).GetSubView(x, y, width, height);
        if (!destination.IsValid())
            return false;
        BlitImage(destination, ImageView(width, height, width * 4, kTexFormatRGBA32, const_cast<uint8_t*>(rgba32)), 0);
        return true;
    };
    SetImageReadbackHooks(hooks);
}

bool GetImagePixelBlock(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, int32_t format, int32_t x, int32_t y,
    int32_t width, int32_t height, ColorRGBAf* out)
{
    return GetBlock(data, imageWidth, imageHeight, format, x, y, width, height, out);
}

bool GetImagePixelBlock32(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, int32_t format, int32_t x,
    int32_t y, int32_t width, int32_t height, ColorRGBA32* out)
{
    return GetBlock(data, imageWidth, imageHeight, format, x, y, width, height, out);
}

bool SetImagePixelBlock(uint8_t* data, int32_t imageWidth, int32_t imageHeight, int32_t format, int32_t x, int32_t y,
    int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedWrite);
        return false;
    }
    if (width <= 0 || height <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (int64_t(colorCount) < int64_t(width) * height)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    char message[256] = {};
    if (!CheckRect(imageWidth, imageHeight, x, y, width, height, message))
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsBlockWritable(format))
    {
        ErrorString(kUnsupportedWrite);
        return false;
    }
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(imageWidth, format);
    const int32_t pixelBytes = GetBytesPerPixel(format);
    for (int32_t row = 0; row < height; ++row)
    {
        uint8_t* pixel = data + int64_t(y + row) * rowBytes + int64_t(x) * pixelBytes;
        for (int32_t column = 0; column < width; ++column, pixel += pixelBytes)
            SetPixelFromColor(pixel, colors[int64_t(row) * width + column], format);
    }
    return true;
}

// ---- the texture's operations

bool Texture2D::CheckPixelAccess()
{
    if (m_TexData != nullptr && m_TexData->m_Width != 0 && m_TexData->m_Height != 0)
        return true;
    char message[512];
    if (m_TexData != nullptr)
        std::snprintf(message, sizeof(message), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(),
            m_TexData->m_Width, m_TexData->m_Height);
    else if (m_IsReadable)
        std::snprintf(message, sizeof(message), "Texture '%s' has no data", GetName());
    else
        std::snprintf(message, sizeof(message),
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
            "texture readable in the Texture Import Settings.",
            GetName());
    LogMessageOnce(core::string(message, kMemTempAlloc), kLogModeErrorFatal | kAccessCheckLogMode, GetInstanceID());
    return false;
}

bool Texture2D::ValidMip(int32_t mip) const
{
    return mip >= 0 && mip < m_MipCount;
}

void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess())
        return;
    if (!ImageInRange(*this, image, "SetPixel"))
        return;
    ImageView view;
    if (GetImageReference(view, image, 0))
        SetImagePixel(view, x, y, m_TextureSettings.m_WrapU != kTexWrapRepeat,
            m_TextureSettings.m_WrapV != kTexWrapRepeat, color);
    else if (IsCompressedTextureFormat(GetFormatForAccess()))
        ErrorStringObject(kUnsupportedWrite, GetInstanceID());
    else
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
    IncrementUpdateCount();
}

ColorRGBAf Texture2D::GetPixel(int32_t image, int32_t x, int32_t y)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CheckPixelAccess())
        return white;
    if (!ImageInRange(*this, image, "GetPixel"))
        return white;
    return GetPixelFromData(m_TexData->GetMipData(image, 0), m_DataWidth, m_DataHeight, m_TexData->m_Format,
        m_TextureSettings.m_WrapU != kTexWrapRepeat, m_TextureSettings.m_WrapV != kTexWrapRepeat, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CheckPixelAccess())
        return white;
    if (!ImageInRange(*this, image, "GetPixelBilinear"))
        return white;
    return GetPixelBilinearFromData(m_TexData->GetMipData(image, 0), m_DataWidth, m_DataHeight, m_TexData->m_Format,
        m_TextureSettings.m_WrapU != kTexWrapRepeat, m_TextureSettings.m_WrapV != kTexWrapRepeat, u, v);
}

bool Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colorCount,
    const ColorRGBAf* colors, int32_t mip, int32_t image)
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckPixelAccess())
        return false;
    if (!ValidMip(mip))
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    if (!ImageInRange(*this, image, "SetPixels"))
        return false;
    UnshareTextureData();
    uint8_t* data = const_cast<uint8_t*>(m_TexData->GetMipData(image, mip));
    const bool written = data != nullptr
        && SetImagePixelBlock(data, std::max(m_DataWidth >> mip, 1), std::max(m_DataHeight >> mip, 1),
            m_TexData->m_Format, x, y, width, height, colorCount, colors);
    IncrementUpdateCount();
    return written;
}

namespace Texture2DPixelsDetail
{
template<class Color>
bool GetTexturePixels(Texture2D& texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
    Color* colors, int32_t image)
{
    if (width == 0 || height == 0)
        return true;
    if (!texture.CheckPixelAccess())
        return false;
    if (mip < 0 || mip >= texture.GetMipmapCount())
    {
        ErrorStringObject("Invalid mip level", texture.GetInstanceID());
        return false;
    }
    if (!ImageInRange(texture, image, "GetPixels"))
        return false;
    const SharedTextureData& data = *texture.GetTextureData();
    const uint8_t* pixels = data.GetMipData(image, mip);
    if (pixels == nullptr)
        return false;
    return GetBlock(pixels, std::max(data.m_Width >> mip, 1), std::max(data.m_Height >> mip, 1), data.m_Format, x, y,
        width, height, colors);
}
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBAf* colors,
    int32_t image)
{
    return GetTexturePixels(*this, x, y, width, height, mip, colors, image);
}

bool Texture2D::GetPixels32Block(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBA32* colors,
    int32_t image)
{
    return GetTexturePixels(*this, x, y, width, height, mip, colors, image);
}

bool Texture2D::GetPixels32(int32_t mip, ColorRGBA32* colors, int32_t count)
{
    if (m_TexData == nullptr)
        return false;
    if (m_DataWidth == 0 || m_DataHeight == 0)
    {
        ErrorStringObjectMsg(GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)",
            m_DataWidth, m_DataHeight);
        return false;
    }
    // Callers are not trusted with the mip.
    if (mip < 0 || mip >= CountDataMipmaps() || mip >= m_TexData->m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    const int32_t format = m_TexData->m_Format;
    const int32_t mipWidth = std::max(m_DataWidth >> mip, 1), mipHeight = std::max(m_DataHeight >> mip, 1);
    if (!IsCompressedTextureFormat(format))
    {
        const ImageView source(mipWidth, mipHeight, GetRowBytesFromWidthAndFormat(mipWidth, format), format,
            const_cast<uint8_t*>(m_TexData->GetMipData(0, mip)));
        if (!source.IsValid())
            return false;
        if (int64_t(count) < int64_t(mipWidth) * mipHeight)
        {
            ErrorStringMsg("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", count,
                mipWidth, mipHeight);
            return false;
        }
        BlitImage(ImageView(mipWidth, mipHeight, mipWidth * 4, kTexFormatRGBA32, colors), source, 0);
        return true;
    }
    SharedTextureData unpacked(kMemTempAlloc, 0, 0, format, 0, 1, 1, false, false);
    const SharedTextureData* data = m_TexData;
    if (GetCrunchedBaseFormat(format) != format || (m_CreationFlags & kCrunched) != 0)
    {
        if (!SharedTextureData::Decrunch(unpacked, *m_TexData))
            return false;
        data = &unpacked;
    }
    const int32_t minimum = GetMinimumDecodedSize(data->m_Format);
    const int32_t outWidth = std::max(mipWidth, minimum), outHeight = std::max(mipHeight, minimum);
    if (int64_t(count) < int64_t(outWidth) * outHeight)
    {
        ErrorStringMsg("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", count,
            outWidth, outHeight);
        return false;
    }
    const uint8_t* source = data->GetMipData(0, mip);
    if (source == nullptr)
        return false;
    const size_t available = data->m_Data.size() - size_t(source - data->m_Data.data());
    const int32_t decodedWidth = (outWidth + minimum - 1) / minimum * minimum;
    const int32_t decodedHeight = (outHeight + minimum - 1) / minimum * minimum;
    if (decodedWidth == outWidth && decodedHeight == outHeight)
        return DecompressNativeTextureFormat(data->m_Format, kTexFormatRGBA32, mipWidth, mipHeight, mip, source, available,
            outWidth, outHeight, colors);
    ImageBuffer decoded(decodedWidth, decodedHeight, kTexFormatRGBA32, kMemTempAlloc);
    if (!DecompressNativeTextureFormat(data->m_Format, kTexFormatRGBA32, mipWidth, mipHeight, mip, source, available,
            decodedWidth, decodedHeight, decoded.data))
        return false;
    BlitImage(ImageView(outWidth, outHeight, outWidth * 4, kTexFormatRGBA32, colors), decoded, 0);
    return true;
}

bool Texture2D::SetPixels32(int32_t mip, const ColorRGBA32* colors, int32_t count)
{
    const int32_t format = GetFormatForAccess();
    if (!IsPixels32Format(format))
    {
        ErrorStringObjectMsg(GetInstanceID(), kSetPixels32Format, format);
        return false;
    }
    if (mip < 0 || mip >= CountDataMipmaps())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    ImageView view;
    if (!GetImageReference(view, 0, mip))
    {
        ErrorStringObjectMsg(GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32", format);
        return false;
    }
    if (int64_t(count) != int64_t(view.width) * view.height)
    {
        ErrorStringObject(kSetPixels32Count, GetInstanceID());
        return false;
    }
    BlitImage(view, ImageView(view.width, view.height, view.width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)),
        0);
    return true;
}

bool Texture2D::SetPixels32Block(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
    const ColorRGBA32* colors, int32_t count)
{
    const int32_t format = GetFormatForAccess();
    if (!IsPixels32Format(format))
    {
        ErrorStringObjectMsg(GetInstanceID(), kSetPixels32Format, format);
        return false;
    }
    if (width <= 0 || height <= 0)
        return false;
    if (mip < 0 || mip >= CountDataMipmaps())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    ImageView view;
    if (!GetImageReference(view, 0, mip))
    {
        ErrorStringObjectMsg(GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32", format);
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + width > view.width || int64_t(y) + height > view.height
        || int64_t(count) < int64_t(width) * height)
    {
        ErrorStringObject(kSetPixels32Count, GetInstanceID());
        return false;
    }
    BlitImageAtOffset(view, x, y, ImageView(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)));
    return true;
}

bool Texture2D::ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
    int32_t destY, uint32_t flags)
{
    if (destX < 0 || destY < 0 || destX >= GetDataWidth() || destY >= GetDataHeight())
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return false;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return false;
    }
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return false;
    if (!device->IsInsideFrame() && device->IsActiveRenderTargetBackBuffer())
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
            GetInstanceID());
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringObjectMsg(GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d", image,
            GetImageCount() - 1);
        return false;
    }
    const int32_t format = GetFormatForAccess();
    const GraphicsDeviceType renderer = device->GetRenderer();
    const bool accepted = format == kTexFormatRGB24 || format == kTexFormatRGBA32 || format == kTexFormatARGB32
        || format == kTexFormatARGBFloat || format == kTexFormatR16 || format == kTexFormatRGBAHalf
        || format == kTexFormatRGBAFloat || format == kTexFormatRG16
        || (format == kTexFormatRGB565 && (renderer == 8 || renderer == 11 || renderer == 16));
    if (!accepted)
    {
        ErrorStringObject(
            "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf",
            GetInstanceID());
        return false;
    }
    ImageView view;
    if (!GetImageReference(view, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return false;
    }
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, GetDataWidth() - destX);
    height = std::min(height, GetDataHeight() - destY);
    if (width <= 0 || height <= 0)
        return true;
    ImageReference reference{view};
    device->ReadbackImage(&reference, x, y, width, height, destX, destY);
    if ((flags & 0xFF) != 0)
        FlipImageVertical(view.GetSubView(destX, destY, width, height));
    if ((flags & 0xFF00) != 0 && ((m_CreationFlags & kMipmapMask) != 0 || HasMipMap()))
        RebuildMipMap();
    return true;
}
