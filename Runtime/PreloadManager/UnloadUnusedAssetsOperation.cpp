#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "serialize/PathNamePersistentManager.h"

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::Create(bool followScripts, bool nonPersistentAreRoots)
{
    UnloadUnusedAssetsOperation* operation = KELVO_NEW(UnloadUnusedAssetsOperation, kMemDefault)(kMemDefault);
    operation->m_FollowScripts = followScripts;
    operation->m_NonPersistentAreRoots = nonPersistentAreRoots;
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabelId label)
    : PreloadManagerOperation(label)
    , m_FollowScripts(true)
    , m_NonPersistentAreRoots(false)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (PathNamePersistentManager* manager = GetPersistentManager())
        manager->UnloadUnusedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    GarbageCollectSharedAssets(m_FollowScripts, m_NonPersistentAreRoots);
    SetProgress(1.0f);
}
