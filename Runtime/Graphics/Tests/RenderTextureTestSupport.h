#pragma once
// The render-texture tests' set-up on the journal device: capabilities that render every
// format with 1, 2 and 4 samples (not 8) up to 256 pixels, a 640 x 480 screen, and render
// textures made through the class factory and destroyed before the device.

#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace RenderTextureTests
{
// Usage bits for rendering with 1, 2 and 4 samples.
constexpr uint32_t kRenderableUsage = (1u << 3) | (1u << 9) | (1u << 10);

class FixedScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 640; }
    int32_t GetHeight() const override { return 480; }
};

struct JournalTargets
{
    JournalTargets() : m_PreviousScreen(SetScreenManager(&screen)), m_SavedCaps(GetRenderTextureCaps())
    {
        GraphicsCaps& g = caps.caps();
        g.maxRenderTextureSize = 256;
        g.npotSupport = kNPOTFull;
        for (uint32_t& usage : g.formatUsage)
            usage |= kRenderableUsage;
    }
    ~JournalTargets()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve);
        SetScreenManager(m_PreviousScreen);
        GetRenderTextureCaps() = m_SavedCaps;
    }

    // A texture of the size, linked as after loading.
    RenderTexture* Make(int32_t width = 64, int32_t height = 64)
    {
        RenderTexture* texture = objects.Make<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->OnAfterLoad(kAfterLoadCreatedByCode);
        return texture;
    }

    KelvoTesting::JournalGfxDevice device;
    TextureTests::CapsScope caps;
    FixedScreen screen;

private:
    ScreenManager* m_PreviousScreen;
    RenderTextureCaps m_SavedCaps;

public:
    TextureTests::ObjectHolder objects; // destroyed first, while the device lives
};
}
