// Start-up and shut-down of the transform change registries: the value-change dispatch,
// the hierarchy-change dispatch and the transform access array tracking on top of it.
// They run after the object system and before the message handler.

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/TransformAccessArrayTracking.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace TransformRegistriesDetail
{
constexpr int32_t kTransformRegistriesOrder = -2;

void InitializeTransformRegistries(void*)
{
    if (GetTransformChangeDispatchPtr() == nullptr)
        SetTransformChangeDispatchInstance(KELVO_NEW(TransformChangeDispatch, kMemTransform)(kMemTransform));
    if (GetTransformHierarchyChangeDispatchPtr() == nullptr)
        SetTransformHierarchyChangeDispatchInstance(KELVO_NEW(TransformHierarchyChangeDispatch, kMemTransform)(kMemTransform));
    InitializeTransformAccessArrayTracking();
}

void CleanupTransformRegistries(void*)
{
    CleanupTransformAccessArrayTracking();
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    SetTransformHierarchyChangeDispatchInstance(nullptr);
    KELVO_DELETE(hierarchyDispatch, kMemTransform);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    SetTransformChangeDispatchInstance(nullptr);
    KELVO_DELETE(dispatch, kMemTransform);
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(TransformRegistries, TransformRegistriesDetail::InitializeTransformRegistries,
    TransformRegistriesDetail::CleanupTransformRegistries, TransformRegistriesDetail::kTransformRegistriesOrder);
