// StereoRenderTexture: a per-eye pair of pooled render textures.
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace StereoRenderTextureDetail
{
// vrUsage value meaning one texture per eye.
constexpr int32_t kVRUsageTwoEyeTextures = 1;
}

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
        return ErrorString("StereoRenderTexture already allocated.");
    m_Allocated = true;
    RenderBufferManager::Textures& pool = GetRenderBufferManager().GetTextures();
    m_Left = pool.GetTempBuffer(desc);
    m_Right = desc.vrUsage == StereoRenderTextureDetail::kVRUsageTwoEyeTextures ? pool.GetTempBuffer(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
        return ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
    RenderBufferManager::Textures& pool = GetRenderBufferManager().GetTextures();
    pool.ReleaseTempBuffer(m_Left);
    pool.ReleaseTempBuffer(m_Right);
    m_Left = m_Right = nullptr;
    m_Allocated = false;
}

RenderTexture* StereoRenderTexture::GetEye(int32_t eye) const
{
    return m_Right != nullptr && eye == 1 ? m_Right : m_Left;
}
