#pragma once
// Benchmarks and tests over the change dispatch: a tree of one root and entryCount - 1 direct
// children, as blocks only (no Transform objects), since the dispatch only reads the blocks.
// The caller destroys it with DestroyTransformHierarchy.

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace KelvoTesting
{
inline TransformHierarchy* CreateFlatTransformTree(int entryCount)
{
    TransformHierarchy* h = CreateTransformHierarchy(entryCount, kMemTransform);
    ClaimFirstEntries(*h, entryCount - 1);
    h->deepChildCount[0] = entryCount;
    for (int e = 1; e < entryCount; ++e)
    {
        h->deepChildCount[e] = 1;
        h->parentIndices[e] = 0;
    }
    return h;
}
}
