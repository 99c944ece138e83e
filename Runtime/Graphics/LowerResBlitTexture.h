#pragma once
// LowerResBlitTexture: the placeholder texture that stands for the frame rendered below the
// display resolution, so the display code can sample it like any texture when it scales it up.
// It owns a TextureID but no pixels and no GPU texture: the display code binds the frame's
// native texture to the id in the native resource table and sets the size. Releasing the
// object clears that table entry. The screen manager makes the one instance
// (ScreenManager::GetLowerResBlitTexture). Main thread only.

#include <cstdint>
#include "Runtime/Graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    KELVO_DECLARE_OBJECT(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelId label, CreationMode mode);

    void ReleaseMainThreadResources() override;
    void ApplySettings() override {}
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // The size of the frame the id stands for (set by the display code).
    void SetSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
    }

protected:
    ~LowerResBlitTexture() override = default;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};
