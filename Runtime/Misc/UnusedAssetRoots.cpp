#include "Runtime/Misc/UnusedAssetRoots.h"

#include "Runtime/Utilities/GlobalCallbacks.h"

bool RegisterUnusedAssetRootsCallback(UnusedAssetRootsCallback callback, const void* userData)
{
    return GetGlobalCallbacks().garbageCollectSharedAssets.Register(callback, userData);
}

void UnregisterUnusedAssetRootsCallback(UnusedAssetRootsCallback callback, const void* userData)
{
    GetGlobalCallbacks().garbageCollectSharedAssets.Unregister(callback, userData);
}

void MarkUnusedAssetRoots(UnusedAssetRootMarker& marker)
{
    GetGlobalCallbacks().garbageCollectSharedAssets.Invoke(marker);
}
