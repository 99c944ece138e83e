#pragma once
// Helpers for the texture tests: the process capability record put back afterwards, and the
// texture-related lines of a journal device.

#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureBlitter.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace TextureTests
{
using SettingsTests::ObjectHolder;

// The blitter texture conversions and custom render textures draw through, while it lives.
class BlitterScope
{
public:
    explicit BlitterScope(TextureBlitter* blitter) : m_Previous(SetTextureBlitter(blitter)) {}
    ~BlitterScope() { SetTextureBlitter(m_Previous); }
    BlitterScope(const BlitterScope&) = delete;
    BlitterScope& operator=(const BlitterScope&) = delete;

private:
    TextureBlitter* m_Previous;
};

// Edits of the process capability record last while it lives.
class CapsScope
{
public:
    CapsScope() : m_Saved(*GetGraphicsCaps()) {}
    ~CapsScope() { *GetGraphicsCaps() = m_Saved; }
    GraphicsCaps& caps() { return *GetGraphicsCaps(); }

private:
    GraphicsCaps m_Saved;
};

inline std::string Line(const char* operation, TextureID texture)
{
    return std::string(operation) + " " + std::to_string(texture);
}

inline int SamplingApplies(const KelvoTesting::JournalGfxDevice& device, TextureID texture)
{
    return device.Count(Line("SetTextureSamplingParams", texture));
}

// An RGBA32 texture whose pixel i of every level holds bytes (level, i, 7, 255).
inline Texture2D* MakeNumbered(ObjectHolder& objects, int32_t width, int32_t height, bool mips)
{
    Texture2D* texture = objects.Make<Texture2D>();
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, mips ? uint32_t(Texture2D::kMipmapMask) : 0u))
        return texture;
    SharedTextureData& data = *texture->GetTextureData();
    for (int32_t mip = 0; mip < data.m_MipCount; ++mip)
    {
        uint8_t* pixels = const_cast<uint8_t*>(data.GetMipData(0, mip));
        const int32_t count = std::max(width >> mip, 1) * std::max(height >> mip, 1);
        for (int32_t i = 0; i < count; ++i)
        {
            pixels[i * 4 + 0] = uint8_t(mip);
            pixels[i * 4 + 1] = uint8_t(i);
            pixels[i * 4 + 2] = 7;
            pixels[i * 4 + 3] = 255;
        }
    }
    return texture;
}
}
