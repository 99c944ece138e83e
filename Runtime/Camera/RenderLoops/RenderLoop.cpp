#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Memory/MemoryManager.h"

RenderLoop::RenderLoop(Camera& owner) : camera(&owner)
{
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return KELVO_NEW(RenderLoop, kMemRenderer)(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        KELVO_DELETE(loop, kMemRenderer);
}

void DoRenderLoop(RenderLoop&, int32_t, CullingOutput&, CameraShadowCache&)
{
}

void RenderImageEffectsOpaque(RenderLoop&, bool)
{
}
