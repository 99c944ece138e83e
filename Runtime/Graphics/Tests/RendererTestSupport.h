#pragma once
// Test support of the renderer tests: a world of game objects with the renderer classes set up
// and the mesh renderer's type table installed, torn down in the reverse order.

#include <gtest/gtest.h>
#include <memory>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace RendererTestSupport
{
inline void SetUpRendererWorld(std::unique_ptr<KelvoTesting::GameObjectWorld>& world,
    std::unique_ptr<RendererTypeCallbacks>& table)
{
    world = std::make_unique<KelvoTesting::GameObjectWorld>([](MessageHandler&) {
        Renderer::InitializeClass();
        MeshRenderer::InitializeClass();
        MeshFilter::InitializeClass();
    });
    table = std::make_unique<RendererTypeCallbacks>(GetTransformChangeDispatch());
    SetRendererTypeCallbacks(table.get());
    EXPECT_TRUE(MeshRenderer::RegisterTypeCallbacks(*table));
    Renderer::PostInitializeClass();
}

inline void TearDownRendererWorld(std::unique_ptr<KelvoTesting::GameObjectWorld>& world,
    std::unique_ptr<RendererTypeCallbacks>& table)
{
    if (Transform* identity = Renderer::GetIdentityTransform())
        world->DestroyGameObject(identity->GetGameObject());
    world.reset();
    SetRendererTypeCallbacks(nullptr);
    table.reset();
    Renderer::CleanupClass();
    MeshRenderer::CleanupClass();
    MeshRenderer::SetTransformFrame(0);
}
}
