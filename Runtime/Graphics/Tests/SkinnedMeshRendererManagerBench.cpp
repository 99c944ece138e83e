// One frame of bounds updates for 1,000 visible skinned renderers of 30 bones each (one
// tree per renderer, 10% of the trees move a bone every frame) through the manager, with
// no workers and with all of them, against the obvious main-thread loop: each bone's
// GetLocalToWorldMatrix and the union of its box through it.

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Graphics/SkinnedMeshRendererManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/JobQueue.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace SkinnedMeshRendererManagerBenchDetail
{
constexpr int kRenderers = 1000;
constexpr int kBones = 30;
constexpr int kMovingStride = 10; // every 10th tree moves: 10%

struct Engine
{
    Engine()
    {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        ExecuteInitializations();
        InitializeRuntimeTypes();
        Transform::InitializeClass();
    }
};

class BenchRenderer final : public ISkinnedMeshRenderer
{
public:
    BenchRenderer(Transform& own, const std::vector<Transform*>& boneList) : m_Own(own), m_Boxes(boneList.size())
    {
        for (Transform* bone : boneList)
            m_Bones.push_back(PPtr<Transform>(bone));
        for (MinMaxAABB& box : m_Boxes)
            box = MinMaxAABB(Vector3f(-0.1f, -0.1f, -0.1f), Vector3f(0.1f, 0.1f, 0.1f));
    }
    int32_t GetSkinnedSlot() const override { return m_Slot; }
    void SetSkinnedSlot(int32_t slot) override { m_Slot = slot; }
    const dynamic_array<PPtr<Transform>>& GetBones() const override { return m_Bones; }
    Transform* GetRootBoneTransform() const override { return nullptr; }
    Transform& GetRendererTransform() const override { return m_Own; }
    bool GetUpdateWhenOffscreen() const override { return true; }
    bool GetSkinnedMotionVectors() const override { return false; }
    AABB GetLocalAABB() const override { return AABB(Vector3f::zero(), Vector3f::one()); }
    bool IsExcludedFromPreparation() const override { return false; }
    bool HasMesh() const override { return true; }
    bool HasCloth() const override { return false; }
    int32_t GetBindposeCount() const override { return static_cast<int32_t>(m_Bones.size()); }
    int32_t GetMeshBonesPerVertex() const override { return 4; }
    int32_t GetBonesPerVertexInUse() const override { return 4; }
    const MinMaxAABB* GetBoneBounds(int32_t count) const override
    {
        return static_cast<size_t>(count) == m_Boxes.size() ? m_Boxes.data() : nullptr;
    }
    SkinnedTransformInfo& GetTransformInfo() override { return m_Info; }
    int32_t GetBoundsNodeIndex() const override { return -1; }
    void SwapSkinnedVertexBuffers() override {}
    void UpdateTransformInfo() override {}
    void UpdateCloth() override {}

    // The baseline: every bone's world matrix from its Transform, boxes united.
    void UpdateOnMainThread()
    {
        MinMaxAABB world;
        for (size_t i = 0; i < m_Bones.size(); ++i)
        {
            const Matrix4x4f m = m_Bones[i]->GetLocalToWorldMatrix();
            MinMaxAABB box;
            TransformAABB(m_Boxes[i], m, box);
            world.Encapsulate(box);
        }
        m_Info.worldAABB = world.ToAABB();
    }

private:
    Transform& m_Own;
    int32_t m_Slot = -1;
    dynamic_array<PPtr<Transform>> m_Bones;
    std::vector<MinMaxAABB> m_Boxes;
    SkinnedTransformInfo m_Info;
};

struct World final : public ISkinnedRendererModule
{
    std::vector<Transform*> roots;
    std::vector<std::vector<Transform*>> bones;
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    std::unordered_map<Transform*, ISkinnedMeshRenderer*> byTransform;
    std::unique_ptr<SkinnedMeshRendererManager> manager;
    int32_t frame = 0;

    ISkinnedMeshRenderer* FindSkinnedRenderer(Transform& t) const override
    {
        auto found = byTransform.find(&t);
        return found != byTransform.end() ? found->second : nullptr;
    }
    bool GetLegacyClampBlendShapeWeights() const override { return false; }
    int32_t GetFrameCount() const override { return frame; }
    void WriteSceneBounds(int32_t, const AABB&) override {}
    bool RequestAnimatorSkinMatrices(ISkinnedMeshRenderer&, Matrix4x4f*, int32_t) override { return false; }
    void SkinRenderers(ISkinnedMeshRenderer* const*, int32_t, bool) override {}

    static Transform* NewTransform()
    {
        Transform* t = KELVO_NEW(Transform, kMemBaseObject)(kMemBaseObject, kCreationModeDefault);
        Object::AssignNewInstanceID(t);
        t->ResetToDefaults();
        return t;
    }

    World()
    {
        static Engine engine;
        SetSkinnedRendererModule(this);
        manager = std::make_unique<SkinnedMeshRendererManager>();
        SetSkinnedMeshRendererManagerInstance(manager.get());
        for (int r = 0; r < kRenderers; ++r)
        {
            Transform* root = NewTransform();
            std::vector<Transform*> chain;
            Transform* parent = root;
            for (int b = 0; b < kBones; ++b)
            {
                Transform* bone = NewTransform();
                bone->SetSerializedLocalValues(Vector3f(0.0f, 0.1f, 0.0f), Quaternionf(0.0f, 0.0f, 0.05f, 0.99875f), Vector3f::one());
                bone->SetFatherInternal(b % 5 == 0 ? root : parent);
                (b % 5 == 0 ? root : parent)->GetChildrenInternal().push_back(bone);
                chain.push_back(bone);
                parent = bone;
            }
            BuildTransformHierarchy(*root);
            roots.push_back(root);
            bones.push_back(chain);
            renderers.push_back(std::make_unique<BenchRenderer>(*root, chain));
            byTransform[root] = renderers.back().get();
            manager->AddRenderer(*renderers.back());
            manager->SetVisible(*renderers.back(), true);
        }
        RunManagerFrame();
    }
    ~World()
    {
        SetSkinnedMeshRendererManagerInstance(nullptr);
        manager.reset();
        SetSkinnedRendererModule(nullptr);
        for (Transform* root : roots)
        {
            std::vector<Transform*> all{root};
            for (size_t i = 0; i < all.size(); ++i)
                for (size_t c = 0; c < all[i]->GetChildCount(); ++c)
                    all.push_back(all[i]->GetChild(c));
            for (Transform* t : all)
                Object::DestroyAndFree(t);
        }
    }

    void MoveSomeTrees()
    {
        ++frame;
        for (size_t t = static_cast<size_t>(frame % kMovingStride); t < bones.size(); t += kMovingStride)
            bones[t][kBones / 2]->SetLocalPosition(Vector3f(0.0f, 0.1f + 0.001f * static_cast<float>(frame % 7), 0.0f));
    }

    void RunManagerFrame()
    {
        manager->BeforeUpdate();
        SkinnedMeshRendererManager::JobData* data = manager->CreateJobData(kMemTempJobAlloc);
        manager->FinishUpdate(data, kMemTempJobAlloc);
    }
};

void BM_ManagerUpdate(benchmark::State& state)
{
    World world;
    const int workers = state.range(0) < 0 ? CalculateJobQueueWorkerCount(-1, GetProcessorCount()) : static_cast<int>(state.range(0));
    const int previous = SetJobQueueWorkerCount(workers);
    for (auto _ : state)
    {
        world.MoveSomeTrees();
        world.RunManagerFrame();
    }
    SetJobQueueWorkerCount(previous);
    benchmark::DoNotOptimize(world.renderers[0]->GetTransformInfo().worldAABB);
}
// 0 workers, then the machine's worker count (-1).
BENCHMARK(BM_ManagerUpdate)->Arg(0)->Arg(-1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MainThreadBoneLoop(benchmark::State& state)
{
    World world;
    for (auto _ : state)
    {
        world.MoveSomeTrees();
        for (auto& renderer : world.renderers)
            renderer->UpdateOnMainThread();
    }
    benchmark::DoNotOptimize(world.renderers[0]->GetTransformInfo().worldAABB);
}
BENCHMARK(BM_MainThreadBoneLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
