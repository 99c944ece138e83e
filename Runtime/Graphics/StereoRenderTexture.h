#pragma once
// StereoRenderTexture: a pair of temporary render textures, one per eye, taken from and given
// back to the temporary pool (RenderBufferManager). Empty -> allocated (one texture, or two
// when the description's vrUsage is 1) -> released (empty again). Allocating twice or
// releasing an empty pair is reported and ignored. Main thread only.

#include "Runtime/Graphics/RenderTextureDesc.h"

class RenderTexture;

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    // Releases the pair when allocated.
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    // Logs "StereoRenderTexture already allocated." when allocated.
    void Allocate(const RenderTextureDesc& desc);
    // Logs "Can't release a temp StereoRenderTexture that is not allocated." when not allocated.
    void Release();
    // With a right texture, eye 0 the left and eye 1 the right; without one, the left for both.
    RenderTexture* GetEye(int32_t eye) const;
    bool IsEmpty() const { return m_Left == nullptr; }
    bool IsAllocated() const { return m_Allocated; }

private:
    RenderTexture* m_Left = nullptr; // pooled: owned by the temporary pool
    RenderTexture* m_Right = nullptr;
    bool m_Allocated = false;
};
