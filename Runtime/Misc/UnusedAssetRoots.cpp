#include "Runtime/Misc/UnusedAssetRoots.h"

#include "Runtime/Utilities/CallbackArray.h"

namespace UnusedAssetRootsDetail
{
constinit CallbackArray<UnusedAssetRootMarker&> g_RootCallbacks;
}

bool RegisterUnusedAssetRootsCallback(UnusedAssetRootsCallback callback, const void* userData)
{
    return UnusedAssetRootsDetail::g_RootCallbacks.Register(callback, userData);
}

void UnregisterUnusedAssetRootsCallback(UnusedAssetRootsCallback callback, const void* userData)
{
    UnusedAssetRootsDetail::g_RootCallbacks.Unregister(callback, userData);
}

void MarkUnusedAssetRoots(UnusedAssetRootMarker& marker)
{
    UnusedAssetRootsDetail::g_RootCallbacks.Invoke(marker);
}
