#pragma once
// Test support of the render-loop tests: a camera double that records the camera operations
// the loops call, node draw callbacks that log what they draw, and a scene of render nodes
// built by hand in culling results of the test's own (no camera culling involved).

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"

namespace RenderLoopTestSupport
{
using namespace RuntimeShaderFixture;

// A camera at `position` looking down -z (view = translation by -position).
class RecordingCamera final : public RenderLoopCamera
{
public:
    Matrix4x4f GetViewMatrix() const override
    {
        Matrix4x4f view;
        view.SetTranslate(Vector3f(-position.x, -position.y, -position.z));
        return view;
    }
    Matrix4x4f GetProjectionMatrix(bool jittered) const override
    {
        Matrix4x4f projection;
        if (!jittered)
            projection.Get(0, 0) = 2.0f; // tells the two forms apart
        return projection;
    }
    Vector3f GetPosition() const override { return position; }
    RectInt GetRenderRectangle() const override { return RectInt{0, 0, 64, 64}; }
    int32_t GetCameraType() const override { return cameraType; }
    bool GetOrthographic() const override { return orthographic; }
    int32_t GetTransparencySortMode() const override { return sortMode; }
    Vector3f GetTransparencySortAxis() const override { return sortAxis; }
    Shader* GetReplacementShader() const override { return replacement; }
    int32_t GetReplacementTag() const override { return replacementTag; }
    bool GetClearsWithSkybox() const override { return skybox; }
    void SetupRender(GlobalShaderState&, int32_t flags) override { log.push_back("SetupRender " + std::to_string(flags)); }
    void Clear(GlobalShaderState&) override { log.push_back("Clear"); }
    void RenderSkybox() override { log.push_back("Skybox"); }
    void FireCameraEvent(int32_t event, GlobalShaderState&) override
    {
        events.push_back(event);
        log.push_back("Event " + std::to_string(event));
    }
    void RenderImageEffects(bool opaqueOnly) override { log.push_back(opaqueOnly ? "ImageEffectsOpaque" : "ImageEffects"); }

    Vector3f position{0.0f, 0.0f, 0.0f};
    int32_t cameraType = 1;
    bool orthographic = false;
    int32_t sortMode = kTransparencySortDefault;
    Vector3f sortAxis{0.0f, 0.0f, 1.0f};
    Shader* replacement = nullptr;
    int32_t replacementTag = 0;
    bool skybox = false;
    std::vector<int32_t> events;
    std::vector<std::string> log;
};

// What the node draw callbacks drew, in order: "node/submesh", or "callback N" for callback nodes.
inline std::vector<std::string>& DrawLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}
// Calls of the mesh draw callback and the item counts they carried.
inline std::vector<uint32_t>& SubmitSizes()
{
    static std::vector<uint32_t> s_Sizes;
    return s_Sizes;
}

inline void DrawTestNodes(const RenderNodeQueue&, const RenderBatchItem* items, uint32_t count)
{
    SubmitSizes().push_back(count);
    for (uint32_t i = 0; i < count; ++i)
        DrawLog().push_back(std::to_string(items[i].nodeIndex) + "/" + std::to_string(items[i].subMeshIndex));
}

inline void DrawTestCallbackNode(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t)
{
    DrawLog().push_back("callback " + std::to_string(queue.GetNode(items[0].nodeIndex).callbackRenderQueue));
}

// Journal device, shaders and materials, and culling results whose scene the test fills.
class RenderLoopScene
{
public:
    RenderLoopScene()
    {
        DrawLog().clear();
        SubmitSizes().clear();
        scene = GetOrCreateSharedRendererScene(cull);
    }
    ~RenderLoopScene()
    {
        ReleaseSharedRendererScene(cull);
        for (SharedMaterialData* material : m_Materials)
            material->Release();
    }
    RenderLoopScene(const RenderLoopScene&) = delete;
    RenderLoopScene& operator=(const RenderLoopScene&) = delete;

    // A loaded shader of the given sub-shaders.
    Shader* MakeShader(const char* name, std::vector<SerializedSubShader> subShaders)
    {
        Shader* shader = objects.Make<Shader>();
        shader->GetOrCreateParsedForm() = ParsedShader(name, std::move(subShaders));
        shader->OnAfterLoad(kAfterLoadFromFile);
        return shader;
    }
    Shader* MakeShader(const char* name, std::vector<SerializedPass> passes)
    {
        return MakeShader(name, {SubShaderOf(std::move(passes))});
    }

    SharedMaterialData* MakeMaterial(Shader* shader)
    {
        SharedMaterialData* material = SharedMaterialData::Create(kMemMaterial);
        material->shader = shader;
        material->flags = SharedMaterialData::kFlagBuilt;
        m_Materials.push_back(material);
        return material;
    }

    // A node at `center` (unit bounds) drawing `materials` with their custom queues.
    uint32_t AddNode(const Vector3f& center, std::vector<std::pair<SharedMaterialData*, int32_t>> materials)
    {
        RenderNode node;
        node.worldMatrix.SetTranslate(center);
        node.worldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        m_Slots.emplace_back();
        for (const auto& [material, queue] : materials)
            m_Slots.back().push_back(RenderNodeMaterial{material, queue});
        node.materials = m_Slots.back().data();
        node.materialCount = int32_t(materials.size());
        node.drawCallback = &DrawTestNodes;
        dynamic_array<RenderNode>& nodes = scene->GetQueue().GetNodes();
        nodes.push_back(node);
        return uint32_t(nodes.size() - 1);
    }
    RenderNode& Node(uint32_t index) { return scene->GetQueue().GetNodes()[index]; }

    // Appends callback nodes at the given queues (ascending) as the queue's callback range.
    void AddCallbackNodes(const std::vector<int32_t>& queues)
    {
        dynamic_array<RenderNode>& nodes = scene->GetQueue().GetNodes();
        const uint32_t first = uint32_t(nodes.size());
        for (int32_t queue : queues)
        {
            RenderNode node;
            node.nodeKind = RenderNode::kNodeKindCallback;
            node.callbackRenderQueue = queue;
            node.drawCallback = &DrawTestCallbackNode;
            nodes.push_back(node);
        }
        scene->GetQueue().SetCallbackNodeRange(first, uint32_t(queues.size()));
    }

    ShaderDevice device;
    SettingsTests::ObjectHolder objects;
    CullingOutput cull;
    SharedRendererScene* scene = nullptr;
    RecordingCamera camera;

private:
    std::vector<SharedMaterialData*> m_Materials;
    std::deque<std::vector<RenderNodeMaterial>> m_Slots;
};
}
