#pragma once
// Test support of the camera tests: a job worker scope, and a renderer: a mesh-type BaseRenderer with settable material ids, layer,
// shared and per-material property sheets (borrowed), and a producer that fills a whole node.

#include <cstdint>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Threading/JobSystem.h"

namespace KelvoTesting
{
// The job queue with exactly that many workers while it lives (0: jobs run inline).
struct JobWorkerScope
{
    explicit JobWorkerScope(int workers) : previous(SetJobQueueWorkerCount(workers)) {}
    ~JobWorkerScope() { SetJobQueueWorkerCount(previous); }
    JobWorkerScope(const JobWorkerScope&) = delete;
    JobWorkerScope& operator=(const JobWorkerScope&) = delete;
    int previous;
};

class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(RendererType type = kRendererMesh) : BaseRenderer(type) {}

    int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) override
    {
        RenderNode& node = nodes[source.nodeIndex];
        InitRenderNodeFromRenderer(*this, node, source.lodFade);
        SetupCustomProperties(*source.buffer, node);
        SetupRenderNodeMaterials(*this, *source.buffer, node);
        ++addedAsNode;
        return int32_t(source.nodeIndex);
    }
    int32_t GetLayer() const override { return layer; }
    RendererSceneMember* GetSceneMember() override { return sceneMember; }
    int32_t GetMaterialCount() const override { return int32_t(materialIDs.size()); }
    int32_t GetMaterialID(int32_t index) const override { return materialIDs[size_t(index)]; }

    // The per-material sheets with the shared one in the slots that have none; else the
    // shared sheet alone.
    void SetupCustomProperties(PagedBuffer& buffer, RenderNode& node) const
    {
        if (perMaterialSheets.empty())
        {
            ShaderPropertySheet* sheet = sharedSheet;
            SetupRenderNodeCustomProperties(&sheet, sheet != nullptr ? 1 : 0, buffer, node);
            return;
        }
        std::vector<ShaderPropertySheet*> sheets = perMaterialSheets;
        for (ShaderPropertySheet*& sheet : sheets)
            sheet = sheet != nullptr ? sheet : sharedSheet;
        SetupRenderNodeCustomProperties(sheets.data(), int32_t(sheets.size()), buffer, node);
    }

    std::vector<int32_t> materialIDs;
    int32_t layer = 0;
    ShaderPropertySheet* sharedSheet = nullptr;
    std::vector<ShaderPropertySheet*> perMaterialSheets;
    int addedAsNode = 0;
    RendererSceneMember* sceneMember = nullptr; // the component double that owns it, if any
};
}
