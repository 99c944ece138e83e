#pragma once
// VertexDeclarationCache: every vertex layout a back-end device has seen, each turned into a
// VertexDeclaration once. Graphics threading modes 0 and 1 (one thread uses the device) keep
// an ordered map without a lock; modes 2 to 5 a GfxDoubleCache whose reads take no lock and
// whose creations are serialised, so the main thread, the device worker and jobs may ask at
// once. Back ends derive their cache and implement creation and destruction.

#include <map>
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Memory/LabelledStlAllocator.h"

class VertexDeclarationCache
{
public:
    // lockFree: the graphics threading mode is 2, 3, 4 or 5 (fixed for the cache's life).
    explicit VertexDeclarationCache(bool lockFree) : m_LockFree(lockFree) {}
    // Forgets the entries; the declarations are the back end's to destroy.
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The declaration for the layout, created by CreateVertexDeclaration on first request
    // (once, also when two threads ask at once in the lock-free form). Null when the back end
    // could not create it; that answer is kept.
    VertexDeclaration* GetVertexDecl(const VertexChannelsInfo& info);
    // Forgets every entry without destroying the declarations: mesh vertex formats and the
    // front caches still point at them.
    void Clear();

    bool IsLockFree() const { return m_LockFree; }

    // A new declaration (label GfxDevice), or null.
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) = 0;
    // Destroys and frees a declaration; null is ignored.
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    struct Creator
    {
        VertexDeclaration* Create(const VertexChannelsInfo& info) { return cache.CreateVertexDeclaration(info); }
        VertexDeclarationCache& cache;
    };
    typedef std::map<VertexChannelsInfo, VertexDeclaration*, std::less<VertexChannelsInfo>,
        LabelledStlAllocator<std::pair<const VertexChannelsInfo, VertexDeclaration*>, kMemVertexDataId>>
        Map;

    Map m_Map; // modes 0 and 1: one thread, no lock
    bool m_LockFree;
    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration*> m_DoubleCache; // modes 2 to 5
};

