#pragma once
// The extra roots of the unused-asset collector: holders of asset references that no
// object's fields show (counted references of the animation code, for one) register a
// callback on the global list garbageCollectSharedAssets, and the collector calls every
// callback while it marks what is reachable. Main thread: the collector runs there, and so
// do registrations.

#include <cstdint>

// What a root callback reports its instance ids to (the collector while it marks).
class UnusedAssetRootMarker
{
public:
    virtual ~UnusedAssetRootMarker() = default;
    // Marks the object of the id as live; 0 and ids the collection does not consider change
    // nothing.
    virtual void MarkReachable(int32_t instanceID) = 0;
};

typedef void (*UnusedAssetRootsCallback)(const void* userData, UnusedAssetRootMarker& marker);

// Registering a registered (callback, user data) changes nothing; false when the list is full.
bool RegisterUnusedAssetRootsCallback(UnusedAssetRootsCallback callback, const void* userData);
void UnregisterUnusedAssetRootsCallback(UnusedAssetRootsCallback callback, const void* userData);
// The collector's step: every registered callback, in registration order.
void MarkUnusedAssetRoots(UnusedAssetRootMarker& marker);
