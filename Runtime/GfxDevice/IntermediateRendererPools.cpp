#include "Runtime/GfxDevice/IntermediateRendererPools.h"

#include "Runtime/Memory/FixedSizeAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace IntermediateRendererPoolsDetail
{
// Created by the start-up run with label PoolAlloc, deleted by the clean-up run.
FixedSizeAllocator* g_InstancedPool = nullptr;
FixedSizeAllocator* g_IndirectPool = nullptr;

FixedSizeAllocator* MakePool(const char* name)
{
    return KELVO_NEW(FixedSizeAllocator, kMemPoolAlloc)(kMemPoolAlloc, true, name, kIntermediateRendererBlockSize,
        kIntermediateRendererPageSize, 16);
}

void CreateInstancedPool(void*)
{
    g_InstancedPool = MakePool("InstancedMeshIntermediateRenderer");
}

void DestroyInstancedPool(void*)
{
    KELVO_DELETE(g_InstancedPool, kMemPoolAlloc);
}

void CreateIndirectPool(void*)
{
    g_IndirectPool = MakePool("IndirectMeshIntermediateRenderer");
}

void DestroyIndirectPool(void*)
{
    KELVO_DELETE(g_IndirectPool, kMemPoolAlloc);
}

StaticInitializeAndCleanup g_InstancedRegistration(CreateInstancedPool, DestroyInstancedPool, -1);
StaticInitializeAndCleanup g_IndirectRegistration(CreateIndirectPool, DestroyIndirectPool, -1);
}

FixedSizeAllocator* GetInstancedMeshRendererPool()
{
    return IntermediateRendererPoolsDetail::g_InstancedPool;
}

FixedSizeAllocator* GetIndirectMeshRendererPool()
{
    return IntermediateRendererPoolsDetail::g_IndirectPool;
}
