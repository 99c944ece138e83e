#pragma once
// The block pools of the instanced-mesh and indirect-mesh intermediate renderers: one
// FixedSizeAllocator each (label PoolAlloc, 328-byte blocks, alignment 16, pages of 20992
// bytes), made by the start-up run before the other start-up records and freed by the clean-up
// run. Null outside that window.

#include <cstdint>

class FixedSizeAllocator;

constexpr uint32_t kIntermediateRendererBlockSize = 328;
constexpr uint32_t kIntermediateRendererPageSize = 20992;

FixedSizeAllocator* GetInstancedMeshRendererPool();
FixedSizeAllocator* GetIndirectMeshRendererPool();
