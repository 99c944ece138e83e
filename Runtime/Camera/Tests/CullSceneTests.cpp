// The culling driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Tests/TestRenderer.h"
#include "Runtime/Camera/Tests/TestSceneRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobSystem.h"

using KelvoTesting::SceneRenderer;
using KelvoTesting::TestRenderer;
using MaterialFixture::MaterialTest;

// CullScene over the process's renderer scene: notifications in order, per-type lists only
// for types someone listens to, and no light work without lights.


namespace CullSceneTestsDetail
{
int g_MeshCallbacks = 0;
void CountMeshRenderers(BaseRenderer* const*, int count, const CullingViewInfo&)
{
    g_MeshCallbacks += count;
}

SceneCullingContext WideContext()
{
    SceneCullingContext context;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int a = 0; a < 3; ++a)
    {
        context.planes[a * 2] = Plane(axes[a], 100.0f);
        context.planes[a * 2 + 1] = Plane(-axes[a], 100.0f);
    }
    context.planeCount = 6;
    return context;
}
}

namespace CullSceneTestsDetail
{
using KelvoTesting::SceneRenderer;

TEST(CullSceneTests, VisibleRenderersAreToldInOrderAndListedOnlyForListenedTypes)
{
    RendererScene& scene = GetRendererScene();
    std::vector<std::string> log;
    SceneRenderer mesh(scene, "Mesh", log);
    SceneRenderer line(scene, "Line", log);
    line.GetTestRenderer().GetDrawSettingsForWriting().rendererFlags =
        (line.GetTestRenderer().GetDrawSettings().rendererFlags & ~RendererDrawSettings::kTypeMask) | kRendererLine;
    mesh.AddToScene();
    line.AddToScene();
    scene.GetNode(mesh.GetSceneHandle()).flags |= SceneNode::kHasWillRenderObject;
    VisibleRendererCallbackList& meshCallbacks = GetVisibleRendererCallbacks(kRendererMesh);
    meshCallbacks.Register(&CountMeshRenderers);

    const SceneCullingContext context = WideContext();
    for (int camera = 0; camera < 2; ++camera)
    {
        SCOPED_TRACE(camera);
        SceneCullingParameters parameters;
        parameters.lists[kSceneNodeListDynamic] =
            SceneNodeList{scene.GetDynamicBounds(), scene.GetDynamicNodes(), scene.GetDynamicCount()};
        CullingOutput result;
        scene.SetCullingInProgress(true);
        CullScene(result, parameters, context);
        scene.SetCullingInProgress(false);
        scene.AfterCulling();
        EXPECT_EQ(2u, result.visibleNodes[kSceneNodeListDynamic].size());
        ASSERT_EQ(1u, result.visibleByKind[kRendererMesh].size());
        EXPECT_EQ(&mesh.GetBaseRenderer(), result.visibleByKind[kRendererMesh][0]);
        EXPECT_TRUE(result.visibleByKind[kRendererLine].empty()) << "nobody listens for lines";
        ASSERT_EQ(1u, result.willRenderRenderers.size());
        EXPECT_TRUE(result.lights.empty());
    }
    // Became-visible once per frame, will-render once per camera and after it.
    const std::vector<std::string> expected = {"Mesh.OnBecameVisible", "Line.OnBecameVisible", "Mesh.OnWillRenderObject",
        "Mesh.OnWillRenderObject"};
    EXPECT_EQ(expected, log);
    meshCallbacks.Unregister(&CountMeshRenderers);
    mesh.Disable();
    line.Disable();
    scene.NotifyBecameInvisible();
}

}
