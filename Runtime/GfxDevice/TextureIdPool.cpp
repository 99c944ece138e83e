#include "Runtime/GfxDevice/TextureIdPool.h"

#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace TextureIdPoolDetail
{
TextureIdPool g_Pool;

void ReleasePoolStorage(void*)
{
    g_Pool.Reset();
}

StaticInitializeAndCleanup g_PoolCleanup(nullptr, ReleasePoolStorage, 0);
}

TextureID TextureIdPool::Allocate()
{
    SimpleLock::AutoLock lock(m_Lock);
    return kFirstID + m_Indices.Allocate();
}

void TextureIdPool::Free(TextureID texture)
{
    if (texture < kFirstID)
        return;
    SimpleLock::AutoLock lock(m_Lock);
    m_Indices.Free(texture - kFirstID);
}

void TextureIdPool::Reset()
{
    SimpleLock::AutoLock lock(m_Lock);
    m_Indices.Reset();
}

TextureIdPool& GetTextureIdPool()
{
    return TextureIdPoolDetail::g_Pool;
}
