#pragma once
// The unloading of unused assets as a queued operation, so that it runs in order with the
// scene loads around it. The loading thread closes the serialized files that no longer hold
// loaded objects; the main thread then collects the unused assets. It refuses parallel
// execution: while it waits for the main thread, the loading thread starts nothing else.

#include "Runtime/PreloadManager/PreloadManager.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    // Allocates one (label Default), stores the flags the collection gets and queues it on the
    // process-wide preload manager. Returns it with the creator's reference, which the caller
    // releases or hands to a script object.
    static UnloadUnusedAssetsOperation* Create(bool followScripts, bool nonPersistentAreRoots);

    explicit UnloadUnusedAssetsOperation(MemLabelId label);

    // Loading thread: the unused-file sweep of the persistent manager, which prints
    // "Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n".
    void Perform() override;
    // Main thread: GarbageCollectSharedAssets with the two flags; progress becomes 1.
    void IntegrateMainThread() override;
    bool GetAllowParallelExecution() override { return false; }

private:
    bool m_FollowScripts;
    bool m_NonPersistentAreRoots;
};
