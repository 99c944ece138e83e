#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Mesh/Skinning.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Graphics/SkinnedMeshRendererManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeTransfer.h"

namespace SkinnedMeshRendererTestsDetail
{
using KelvoTesting::GameObjectWorld;
using KelvoTesting::JournalGfxDevice;
using SettingsTests::ObjectHolder;

// An animation module whose animators are the transforms registered with it; its skin-matrix
// job writes translations by the skeleton index at once.
class FakeAnimation final : public IAnimation
{
public:
    void RegisterIAnimationBinding(const RTTI&, int32_t kind, IAnimationBinding* b) override
    {
        bindingKind = kind;
        binding = b;
    }
    void UnregisterIAnimationBinding(const RTTI&, int32_t) override { binding = nullptr; }
    Object* GetAnimatorOf(GameObject& gameObject) override
    {
        auto found = animators.find(&gameObject);
        return found != animators.end() ? found->second : nullptr;
    }
    bool GetSkeletonIndexOfHash(Object&, uint32_t, uint16_t& index) override
    {
        index = 7;
        return true;
    }
    bool MapBoneHashesToSkeleton(Object&, const uint32_t* hashes, int32_t count, uint16_t* indices) override
    {
        for (int32_t i = 0; i < count; ++i)
            indices[i] = uint16_t(hashes[i]);
        return true;
    }
    bool ScheduleSkinMatrixJob(const SkinMatrixJobRequest& request, const JobFence&, JobFence& fence) override
    {
        ++jobs;
        for (int32_t i = 0; i < request.boneCount; ++i)
        {
            request.output[i] = Matrix4x4f();
            request.output[i].SetTranslate(Vector3f(float(request.boneIndices[i]), 0, 0));
        }
        fence = JobFence();
        return true;
    }

    std::map<GameObject*, Object*> animators;
    IAnimationBinding* binding = nullptr;
    int32_t bindingKind = -1;
    int jobs = 0;
};

class SkinnedMeshRendererTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_unique<JournalGfxDevice>();
        caps = *GetGraphicsCaps();
        table = std::make_unique<RendererTypeCallbacks>(GetTransformChangeDispatch());
        SetRendererTypeCallbacks(table.get());
        world = std::make_unique<GameObjectWorld>([](MessageHandler&) {
            Renderer::InitializeClass();
            SkinnedMeshRenderer::InitializeClass();
        });
        Renderer::PostInitializeClass();
    }
    void TearDown() override
    {
        if (Transform* identity = Renderer::GetIdentityTransform())
            world->DestroyGameObject(identity->GetGameObject());
        objects.reset();
        world.reset();
        SkinnedMeshRenderer::CleanupClass();
        Renderer::CleanupClass();
        SetRendererTypeCallbacks(nullptr);
        table.reset();
        *GetGraphicsCaps() = caps;
        // The pooled output buffers go while the device that made them lives.
        GetRenderBufferManager().Cleanup();
        device.reset();
    }

    SkinnedMeshRenderer& MakeRenderer(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = world->CreateGameObject(name, parent, true);
        return world->AddComponent<SkinnedMeshRenderer>(gameObject);
    }
    Transform& MakeBone(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        Transform& t = GameObjectWorld::TransformOf(world->CreateGameObject(name, parent, true));
        t.SetPosition(position);
        return t;
    }

    // A quad of two triangles: positions (and normals) and two bones; vertices 0 and 1 follow
    // bone 0, 2 and 3 bone 1. Bind poses are identities.
    Mesh* MakeQuad(bool normals = true, int32_t boneIndexOfVertex3 = 1)
    {
        Mesh* mesh = objects->Make<Mesh>();
        const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        mesh->SetVertices(positions, 4);
        if (normals)
        {
            const float n[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
            mesh->SetNormals(n, 4);
        }
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, Mesh::kIndices16Bit, 0));
        const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
            {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {boneIndexOfVertex3, 0, 0, 0}}};
        EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
        const Matrix4x4f poses[2];
        mesh->SetBindPoses(poses, 2);
        return mesh;
    }

    // A renderer of the quad on one bone twice, with one channel of frames at the full weights
    // (each moving one vertex by nothing) weighted as given.
    SkinnedMeshRenderer& MakeBlendedRenderer(std::initializer_list<float> fullWeights, float weight)
    {
        Mesh* mesh = MakeQuad();
        BlendShapeData shapes;
        shapes.channels.push_back(MeshBlendShapeChannel{"c", 0, 0, int32_t(fullWeights.size())});
        for (float full : fullWeights)
        {
            shapes.shapes.push_back(MeshBlendShape{uint32_t(shapes.vertices.size()), 1, false, false});
            shapes.fullWeights.push_back(full);
            shapes.vertices.push_back(BlendShapeVertex{});
        }
        mesh->SwapBlendShapeData(shapes);
        SkinnedMeshRenderer& renderer = MakeRenderer("r");
        Transform& b0 = MakeBone("b0", Vector3f(0, 0, 0));
        renderer.SetBones(Bones({&b0, &b0}));
        renderer.SetMesh(mesh->GetInstanceID());
        renderer.WriteBlendShapeWeight(0, weight);
        return renderer;
    }

    static dynamic_array<PPtr<Transform>> Bones(std::initializer_list<Transform*> list)
    {
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (Transform* t : list)
            bones.push_back(PPtr<Transform>(t));
        return bones;
    }

    static std::vector<float> Floats(const std::vector<uint8_t>& bytes)
    {
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    std::unique_ptr<JournalGfxDevice> device;
    GraphicsCaps caps;
    std::unique_ptr<RendererTypeCallbacks> table;
    std::unique_ptr<GameObjectWorld> world;
    std::unique_ptr<ObjectHolder> objects = std::make_unique<ObjectHolder>();
};
}

using namespace SkinnedMeshRendererTestsDetail;

// ---- settings

TEST_F(SkinnedMeshRendererTests, BonesPerVertexFollowQualityAndTheMeshsIndexComponents)
{
    KelvoTesting::ScopedManager<QualitySettings> quality(kManagerQualitySettings);
    ASSERT_NE(nullptr, quality.get());
    struct Case
    {
        const char* name;
        int32_t quality;
        int32_t blendWeights;
        uint32_t indexComponents;
        int32_t expected;
    };
    const Case cases[] = {
        {"automatic, level of two, four indices", 0, 2, 4, 2},
        {"four bones, two indices", 4, 4, 2, 2},
        {"one bone, four indices", 1, 4, 4, 1},
        {"automatic, level of four, three indices: skinned with two", 0, 4, 3, 2},
    };
    SkinnedMeshRenderer& renderer = MakeRenderer("r");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = MakeQuad();
        mesh->SetChannelFormat(kVertexChannelBlendIndices, kVertexFormatUInt32, c.indexComponents);
        quality->GetLevelsForEditing()[size_t(quality->GetCurrentIndex())].blendWeights = c.blendWeights;
        renderer.SetMesh(mesh->GetInstanceID());
        renderer.SetQuality(c.quality);
        EXPECT_EQ(c.expected, renderer.EffectiveBonesPerVertex(true));
    }
}

// Pins: any value was stored, and three bones per vertex left last frame's output on screen.
TEST_F(SkinnedMeshRendererTests, QualityTakesZeroOneTwoAndFourOnly)
{
    SkinnedMeshRenderer& renderer = MakeRenderer("r");
    LogCapture log;
    for (int32_t value : {3, 5, -1})
        renderer.SetQuality(value);
    EXPECT_EQ(0, renderer.GetQuality());
    EXPECT_TRUE(log.Contains("Invalid skin quality 3"));
    renderer.SetQuality(4);
    EXPECT_EQ(4, renderer.GetQuality());
}

TEST_F(SkinnedMeshRendererTests, BlendShapeWeightsStayInsideTheMeshsChannels)
{
    Mesh* mesh = MakeQuad();
    BlendShapeData shapes;
    for (int c = 0; c < 3; ++c)
    {
        shapes.channels.push_back(MeshBlendShapeChannel{("c" + std::to_string(c)).c_str(), 0, c, 1});
        shapes.shapes.push_back(MeshBlendShape{uint32_t(c), 1, false, false});
        shapes.fullWeights.push_back(100.0f);
        BlendShapeVertex v;
        v.index = uint32_t(c);
        v.vertex = Vector3f(0, 0, 1);
        shapes.vertices.push_back(v);
    }
    mesh->SwapBlendShapeData(shapes);
    SkinnedMeshRenderer& renderer = MakeRenderer("r");
    renderer.SetMesh(mesh->GetInstanceID());
    {
        LogCapture log;
        renderer.WriteBlendShapeWeight(5, 1.0f);
        EXPECT_TRUE(log.Contains("Array index (5) is out of bounds (size=3)"));
        EXPECT_TRUE(renderer.GetBlendShapeWeights().empty());
    }
    renderer.WriteBlendShapeWeight(2, 60.0f);
    EXPECT_EQ(3u, renderer.GetBlendShapeWeights().size());
    EXPECT_EQ(60.0f, renderer.ReadBlendShapeWeight(2));
    EXPECT_EQ(3, renderer.CountActiveBlendShapes());
    // A mesh with one channel: the stored list is longer, but reads past the channels give 0.
    Mesh* small = MakeQuad();
    BlendShapeData one;
    one.channels.push_back(MeshBlendShapeChannel{"c", 0, 0, 1});
    one.shapes.push_back(MeshBlendShape{0, 1, false, false});
    one.fullWeights.push_back(100.0f);
    one.vertices.push_back(BlendShapeVertex{});
    small->SwapBlendShapeData(one);
    renderer.SetMesh(small->GetInstanceID());
    EXPECT_EQ(0.0f, renderer.ReadBlendShapeWeight(2));
    EXPECT_EQ(0, renderer.CountActiveBlendShapes()) << "channel 0's weight is 0";

    // Weights at or below the threshold are not active, unless a full weight is negative.
    renderer.SetMesh(mesh->GetInstanceID());
    renderer.WriteBlendShapeWeight(2, 0.0001f);
    renderer.WriteBlendShapeWeight(1, -0.00005f);
    EXPECT_EQ(0, renderer.CountActiveBlendShapes());
    renderer.WriteBlendShapeWeight(1, -0.5f);
    EXPECT_EQ(2, renderer.CountActiveBlendShapes());
}

TEST_F(SkinnedMeshRendererTests, ClassSetUpRegistersRenamesAndTheManager)
{
    const NameConversionRegistry* registry = GetNameConversionRegistry();
    ASSERT_NE(nullptr, registry);
    const auto mesh = NameConversionRegistry::FindOldNames(registry, "SkinnedMeshRenderer", "m_Mesh");
    EXPECT_TRUE(NameConversionRegistry::ContainsOldName(mesh, "m_LodMesh"));
    const auto animation = NameConversionRegistry::FindOldNames(registry, "SkinnedMeshRenderer", "m_DisableAnimationWhenOffscreen");
    EXPECT_TRUE(NameConversionRegistry::ContainsOldName(animation, "m_Animation"));
    EXPECT_NE(nullptr, GetSkinnedMeshRendererManagerPtr());
}

TEST_F(SkinnedMeshRendererTests, TheStoredFormRoundTrips)
{
    Mesh* mesh = MakeQuad();
    SkinnedMeshRenderer& source = MakeRenderer("source");
    Transform& bone = MakeBone("bone", Vector3f(0, 0, 0));
    source.SetMesh(mesh->GetInstanceID());
    source.SetBones(Bones({&bone, nullptr}));
    source.SetRootBone(bone.GetInstanceID());
    source.SetQuality(2);
    source.SetUpdateWhenOffscreen(true);
    source.SetSkinnedMotionVectors(false);
    source.SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferFlags);
    EXPECT_EQ(2, TypeTreeIterator(&tree, 0).GetNode().m_Version);
    std::vector<std::string> fields;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        if (it.GetNode().m_Level == 1)
            fields.push_back(it.Name());
    }
    const std::vector<std::string> tail = {"m_Quality", "m_UpdateWhenOffscreen", "m_SkinnedMotionVectors", "m_Mesh",
        "m_Bones", "m_BlendShapeWeights", "m_RootBone", "m_AABB", "m_DirtyAABB"};
    ASSERT_GE(fields.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(fields.end() - tail.size(), fields.end()));
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(source, kOmitGameObjectLink);
    SkinnedMeshRenderer& copy = MakeRenderer("copy");
    ASSERT_TRUE(ReadObjectFromBuffer(copy, bytes, kOmitGameObjectLink));
    EXPECT_EQ(2, copy.GetQuality());
    EXPECT_TRUE(copy.GetUpdateWhenOffscreen());
    EXPECT_FALSE(copy.GetSkinnedMotionVectors());
    EXPECT_EQ(mesh->GetInstanceID(), copy.GetMeshID());
    ASSERT_EQ(2u, copy.GetBones().size());
    EXPECT_EQ(&bone, copy.GetBones()[0].Get());
    EXPECT_EQ(&bone, copy.GetRootBoneTransform());
    EXPECT_EQ(Vector3f(4, 5, 6), copy.GetStoredAABB().m_Extent);
    EXPECT_FALSE(copy.IsAABBDirty());
    const dynamic_array<uint8_t> again = SettingsTests::WrittenBytes(copy, kOmitGameObjectLink);
    EXPECT_TRUE(bytes.size() == again.size() && std::equal(bytes.begin(), bytes.end(), again.begin()));
}

// ---- CPU skinning

TEST_F(SkinnedMeshRendererTests, MismatchedBoneWeightsLogAtEveryPreparationAndKeepTheBuffer)
{
    for (int32_t badIndex : {2, -1})
    {
        SCOPED_TRACE(badIndex);
        Mesh* mesh = MakeQuad(true, badIndex);
        SkinnedMeshRenderer& renderer = MakeRenderer("r");
        Transform& b0 = MakeBone("b0", Vector3f(0, 0, 0));
        renderer.SetBones(Bones({&b0, &b0}));
        renderer.SetMesh(mesh->GetInstanceID());
        renderer.UpdateOutputBuffer(SkinnedMeshRenderer::kOutputForCPU);
        GfxBuffer* output = renderer.GetOutputBuffer();
        ASSERT_NE(nullptr, output);
        LogCapture log;
        EXPECT_EQ(nullptr, renderer.PrepareSkinningJob(0, nullptr));
        EXPECT_EQ(nullptr, renderer.PrepareSkinningJob(0, nullptr));
        EXPECT_FALSE(renderer.SkinNow());
        EXPECT_EQ(3, log.CountContaining("Bone weights do not match bones."));
        EXPECT_EQ(output, renderer.GetOutputBuffer());
    }
}

TEST_F(SkinnedMeshRendererTests, CPUSkinningWritesTheOutputBufferWithAnyWorkerCount)
{
    std::vector<std::vector<uint8_t>> results;
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        const int saved = SetJobQueueWorkerCount(workers);
        Mesh* mesh = MakeQuad();
        SkinnedMeshRenderer& renderer = MakeRenderer("r");
        Transform& b0 = MakeBone("b0", Vector3f(10, 0, 0));
        Transform& b1 = MakeBone("b1", Vector3f(0, 20, 0));
        renderer.SetBones(Bones({&b0, &b1}));
        renderer.SetMesh(mesh->GetInstanceID());
        SkinningJobInfo* info = renderer.PrepareSkinningJob(0, nullptr);
        ASSERT_NE(nullptr, info);
        SkinnedMeshRenderer* list = &renderer;
        SkinnedMeshRenderer::SubmitCPUSkinningJobs(&info, &list, 1);
        EXPECT_GE(renderer.GetCPUFenceId(), 0);
        // The mesh changes on the main thread while the job runs: the job keeps its data.
        const float moved[12] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
        mesh->SetVertices(moved, 4);
        renderer.WaitOnSkinningFence();
        EXPECT_EQ(-1, renderer.GetCPUFenceId());
        results.push_back(device->BufferBytes(renderer.GetOutputBuffer()));
        SetJobQueueWorkerCount(saved);
    }
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(results[0], results[1]);
    const std::vector<float> out = Floats(results[0]);
    ASSERT_EQ(24u, out.size());
    const float expected[24] = {10, 0, 0, 0, 0, 1, 11, 0, 0, 0, 0, 1, 1, 21, 0, 0, 0, 1, 0, 21, 0, 0, 0, 1};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(expected[i], out[size_t(i)]) << i;
}

TEST_F(SkinnedMeshRendererTests, ARendererWithoutBonesAndWithoutAnAnimatorIsNotSkinned)
{
    Mesh* mesh = MakeQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer("r");
    renderer.SetMesh(mesh->GetInstanceID());
    EXPECT_EQ(nullptr, renderer.PrepareSkinningJob(0, nullptr));
    EXPECT_EQ(nullptr, renderer.GetBoundAnimator());
}

TEST_F(SkinnedMeshRendererTests, AnEmptyBoneListBindsToTheAnimatorAboveUntilSomethingChanges)
{
    FakeAnimation animation;
    SetIAnimation(&animation);
    Mesh* mesh = MakeQuad();
    const uint32_t hashes[2] = {3, 4};
    mesh->SetBoneNameHashes(hashes, 2);
    GameObject& animatorObject = world->CreateGameObject("animator", nullptr, true);
    Transform& animatorTransform = GameObjectWorld::TransformOf(animatorObject);
    animation.animators[&animatorObject] = &animatorTransform;
    SkinnedMeshRenderer& renderer = MakeRenderer("r", &animatorTransform);
    renderer.SetMesh(mesh->GetInstanceID());

    SkinningJobInfo* info = renderer.PrepareSkinningJob(0, nullptr);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1, animation.jobs);
    EXPECT_EQ(&animatorTransform, renderer.GetBoundAnimator());
    EXPECT_EQ(3.0f, info->skinMatrices[0].GetPosition().x);
    EXPECT_EQ(4.0f, info->skinMatrices[1].GetPosition().x);
    ReleaseSkinningJobInfo(info);

    // Setting bones drops the binding.
    Transform& bone = MakeBone("bone", Vector3f(0, 0, 0));
    renderer.SetBones(Bones({&bone, &bone}));
    EXPECT_EQ(nullptr, renderer.GetBoundAnimator());
    renderer.SetBones(Bones({}));
    renderer.BindToAnimator();
    EXPECT_EQ(&animatorTransform, renderer.GetBoundAnimator());
    // Deactivation drops it.
    renderer.OnDeactivated(0);
    EXPECT_EQ(nullptr, renderer.GetBoundAnimator());
    renderer.BindToAnimator();
    EXPECT_EQ(2u, renderer.GetBoneIndexMapping().size());
    // And so does the animator's destruction.
    Object* standIn = Object::CreateFromType(&Object::GetTypeStatic(), &Mesh::GetTypeStatic(), 0, kMemBaseObject,
        kCreationModeDefault);
    animation.animators[&animatorObject] = standIn;
    renderer.BindToAnimator();
    ASSERT_EQ(standIn, renderer.GetBoundAnimator());
    Object::DestroyAndFree(standIn);
    EXPECT_EQ(nullptr, renderer.GetBoundAnimator());
    EXPECT_TRUE(renderer.GetBoneIndexMapping().empty());
    SetIAnimation(nullptr);
}

TEST_F(SkinnedMeshRendererTests, BoneNameHashesThatDoNotMatchTheBindPosesBindNothing)
{
    FakeAnimation animation;
    SetIAnimation(&animation);
    Mesh* mesh = MakeQuad();
    const uint32_t hashes[1] = {3};
    mesh->SetBoneNameHashes(hashes, 1);
    GameObject& animatorObject = world->CreateGameObject("animator", nullptr, true);
    animation.animators[&animatorObject] = &GameObjectWorld::TransformOf(animatorObject);
    SkinnedMeshRenderer& renderer = MakeRenderer("r", &GameObjectWorld::TransformOf(animatorObject));
    renderer.SetMesh(mesh->GetInstanceID());
    LogCapture log;
    renderer.BindToAnimator();
    EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
    EXPECT_EQ(nullptr, renderer.GetBoundAnimator());
    SetIAnimation(nullptr);
}

// ---- GPU path on the journal device

TEST_F(SkinnedMeshRendererTests, OutputBufferDescriptorsFollowTheMode)
{
    struct Case
    {
        const char* name;
        uint32_t mode;
        GraphicsDeviceType kind;
        bool streams;
        bool computeWritable;
        uint32_t usageBits;
        GfxBufferUsage usage;
    };
    const Case cases[] = {
        {"CPU", 0, kGfxRendererMetal, true, true, 1, kGfxBufferUsageDynamic},
        {"vertex program", 1, kGfxRendererMetal, false, false, 1, kGfxBufferUsageStreamOutput},
        {"GPU blend shapes", 4, kGfxRendererMetal, false, false, 9, kGfxBufferUsageDynamic},
        {"compute", 2, kGfxRendererMetal, false, true, 17, kGfxBufferUsageStatic},
        {"compute and blend shapes", 6, kGfxRendererMetal, false, true, 25, kGfxBufferUsageStatic},
        {"compute without compute-written buffers", 2, kGfxRendererMetal, false, false, 1, kGfxBufferUsageDynamic},
        {"ES 2 streams", 0, kGfxRendererOpenGLES20, true, false, 1, kGfxBufferUsageStream},
        {"ES 3 streams", 2, kGfxRendererOpenGLES3x, true, false, 1, kGfxBufferUsageStream},
        {"GL core streams", 0, kGfxRendererOpenGLCore, true, false, 1, kGfxBufferUsageStream},
        {"ES 3 without the flag", 0, kGfxRendererOpenGLES3x, false, false, 1, kGfxBufferUsageDynamic},
    };
    Mesh* mesh = MakeQuad();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->SetRenderer(c.kind);
        GetGraphicsCaps()->streamsSkinnedOutputBuffers = c.streams;
        GetGraphicsCaps()->hasComputeWritableVertexBuffers = c.computeWritable;
        SkinnedMeshRenderer& renderer = MakeRenderer("r");
        renderer.SetMesh(mesh->GetInstanceID());
        renderer.UpdateOutputBuffer(c.mode);
        GfxBuffer* buffer = renderer.GetOutputBuffer();
        ASSERT_NE(nullptr, buffer);
        const GfxBufferDesc& desc = buffer->GetDesc();
        EXPECT_EQ(4u * 24u, desc.size);
        EXPECT_EQ(24u, desc.stride);
        EXPECT_EQ(c.usageBits, desc.usageBits);
        EXPECT_EQ(c.usage, desc.usage);
        EXPECT_EQ((c.usageBits & 16) != 0, desc.id != 0);
        // An equal descriptor keeps the buffer.
        renderer.UpdateOutputBuffer(c.mode);
        EXPECT_EQ(buffer, renderer.GetOutputBuffer());
    }
}

TEST_F(SkinnedMeshRendererTests, ComputeSkinningReusesItsPoseBufferAndBlendsFramesFirst)
{
    GraphicsCaps& c = *GetGraphicsCaps();
    c.hasComputeSkinning = true;
    c.hasGPUBlendShapes = true;
    c.hasComputeWritableVertexBuffers = true;
    SkinnedMeshRenderer& renderer = MakeBlendedRenderer({50.0f, 100.0f}, 75.0f);
    device->ClearJournal();
    for (int pass = 0; pass < 2; ++pass)
    {
        SkinBoneData* pose = AllocateSkinBoneData(2);
        JobFence fence;
        ASSERT_TRUE(renderer.ComputeSkinMatrices(fence, GetSkinBoneMatrices(*pose), 2, nullptr));
        renderer.SubmitGPUSkinning(pose, true);
    }
    GfxBuffer* poses = renderer.GetComputePoseBuffer();
    ASSERT_NE(nullptr, poses);
    EXPECT_EQ(128u, poses->GetDesc().size);
    EXPECT_EQ(16u, poses->GetDesc().usageBits);
    EXPECT_EQ(kGfxBufferUsageStatic, poses->GetDesc().usage);
    EXPECT_EQ(64u, poses->GetDesc().stride);
    EXPECT_EQ(1, device->Count("CreateGfxBuffer 3 128")) << "created once, reused at the same size";
    const std::vector<std::string> steps = device->LinesStartingWith("");
    std::vector<std::string> skinning;
    for (const std::string& line : steps)
        if (line.rfind("CopyBuffer", 0) == 0 || line.rfind("ApplyBlendShapes", 0) == 0 || line.rfind("SkinWith", 0) == 0 ||
            line.rfind("UpdateSkinBonePoses", 0) == 0)
            skinning.push_back(line);
    const std::vector<std::string> pass = {"UpdateSkinBonePoses 2", "CopyBuffer 96 96",
        "ApplyBlendShapesWithCompute 0 1 3 0.5", "ApplyBlendShapesWithCompute 1 1 3 0.5", "SkinWithCompute 4 4 3"};
    std::vector<std::string> expected = pass;
    expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(expected, skinning);
}

TEST_F(SkinnedMeshRendererTests, BlendShapesGoThroughTemporaryBuffersWhenComputeCannotWriteVertexBuffers)
{
    GraphicsCaps& c = *GetGraphicsCaps();
    c.hasGPUSkinning = true;
    c.hasGPUBlendShapes = true;
    SkinnedMeshRenderer& renderer = MakeBlendedRenderer({100.0f}, 50.0f);
    device->ClearJournal();
    SkinBoneData* pose = AllocateSkinBoneData(2);
    JobFence fence;
    ASSERT_TRUE(renderer.ComputeSkinMatrices(fence, GetSkinBoneMatrices(*pose), 2, nullptr));
    renderer.SubmitGPUSkinning(pose, false);
    EXPECT_EQ(1, device->Count("CreateAndInitSkinPoseBuffer"));
    EXPECT_EQ(1, device->Count("UpdateSkinPoseBuffer 2"));
    EXPECT_EQ(2, device->Count("CopyBuffer 96 96")) << "into the blend target, then into the skinning source";
    EXPECT_EQ(1, device->Count("ApplyBlendShapesWithCompute 0 1 3 0.5"));
    const std::vector<std::string> skin = device->LinesStartingWith("SkinOnGPU");
    ASSERT_EQ(1u, skin.size());
    // Stream 0 (24 bytes) and the four-bone skin buffer (32 bytes).
    EXPECT_EQ("SkinOnGPU 2 56 4 4 3 24 0", skin[0]);
    EXPECT_EQ(nullptr, renderer.GetComputePoseBuffer());
}

TEST_F(SkinnedMeshRendererTests, AFailedPoseBufferLogsReleasesThePoseAndSkinsNothing)
{
    struct Case
    {
        const char* name;
        bool compute;
        const char* message;
    };
    const Case cases[] = {
        {"compute", true, "Failed to create compute skin pose buffer!"},
        {"vertex program", false, "Failed to create GPU skin pose buffer!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps()->hasComputeSkinning = c.compute;
        device->refuseBuffer = [](const GfxBufferDesc& desc) { return desc.target == kGfxBufferTargetCompute; };
        device->skinPoseBufferCreationFails = true;
        Mesh* mesh = MakeQuad();
        SkinnedMeshRenderer& renderer = MakeRenderer("r");
        Transform& b0 = MakeBone("b0", Vector3f(0, 0, 0));
        renderer.SetBones(Bones({&b0, &b0}));
        renderer.SetMesh(mesh->GetInstanceID());
        device->ClearJournal();
        LogCapture log;
        // The block is freed with the last reference (LeakSanitizer would not tell; ASan
        // reports a double free).
        renderer.SubmitGPUSkinning(AllocateSkinBoneData(2), true);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(device->LinesStartingWith("SkinWithCompute").empty());
        EXPECT_TRUE(device->LinesStartingWith("SkinOnGPU").empty());
    }
    device->refuseBuffer = nullptr;
}

// ---- bounds

TEST_F(SkinnedMeshRendererTests, BoundsComeFromTheMeshOrTheBoneBoxes)
{
    // The mesh and bind poses of tools/fixtures/skinned_renderer_bounds.py.
    Mesh* mesh = objects->Make<Mesh>();
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 1, 3};
    mesh->SetVertices(positions, 4);
    const BoneWeights4 weights[4] = {{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
    Matrix4x4f poses[2];
    poses[0].SetTranslate(Vector3f(1, 2, 3));
    const float rows[16] = {0, -1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        poses[1].Get(i / 4, i % 4) = rows[i];
    mesh->SetBindPoses(poses, 2);

    SkinnedMeshRenderer& renderer = MakeRenderer("r");
    GameObjectWorld::TransformOf(renderer.GetGameObject()).SetPosition(Vector3f(1, 0, 0));
    Transform& b0 = MakeBone("b0", Vector3f(0, 2, 0));
    b0.SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    Transform& b1 = MakeBone("b1", Vector3f(3, 0, 1));
    b1.SetRotation(Quaternionf(std::sin(float(M_PI) / 12), 0, 0, std::cos(float(M_PI) / 12)));
    renderer.SetBones(Bones({&b0, &b1}));
    renderer.SetMesh(mesh->GetInstanceID());
    renderer.SetQuality(1);

    auto expectBox = [](const AABB& box, const float (&minMax)[6]) {
        const Vector3f low = box.GetMin(), high = box.GetMax();
        const float got[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(minMax[i], got[i], 1e-4f) << i;
    };
    ASSERT_TRUE(renderer.IsAABBDirty());
    renderer.UpdateTransformInfo();
    EXPECT_FALSE(renderer.IsAABBDirty());
    const float local[6] = {-4.000000f, -1.500000f, 1.000000f, 2.000000f, 4.000000f, 6.000000f};
    expectBox(renderer.GetStoredAABB(), local);
    EXPECT_EQ(0, renderer.GetTransformInfo().transformType & kNonUniformScaleTransform) << "one bone per vertex";

    renderer.SetUpdateWhenOffscreen(true);
    renderer.SetQuality(4);
    renderer.UpdateTransformInfo();
    const float world[6] = {-3.000000f, -1.500000f, 1.000000f, 3.000000f, 4.000000f, 6.000000f};
    expectBox(renderer.GetTransformInfo().worldAABB, world);
    EXPECT_NE(0, renderer.GetTransformInfo().transformType & kNonUniformScaleTransform);

    // An unskinned mesh takes the mesh's bounds; a skinned one whose boxes cannot be had keeps
    // a zero box and stays dirty.
    SkinnedMeshRenderer& plain = MakeRenderer("plain");
    Mesh* unskinned = objects->Make<Mesh>();
    unskinned->SetVertices(positions, 4);
    plain.SetMesh(unskinned->GetInstanceID());
    plain.UpdateTransformInfo();
    EXPECT_EQ(unskinned->GetLocalAABB().m_Extent, plain.GetStoredAABB().m_Extent);
    EXPECT_FALSE(plain.IsAABBDirty());

    SkinnedMeshRenderer& broken = MakeRenderer("broken");
    Mesh* bad = MakeQuad(true, 9);
    broken.SetBones(Bones({&b0, &b1}));
    broken.SetMesh(bad->GetInstanceID());
    LogCapture log;
    broken.UpdateTransformInfo();
    EXPECT_TRUE(broken.IsAABBDirty());
    EXPECT_EQ(Vector3f(0, 0, 0), broken.GetStoredAABB().m_Extent);
}

TEST_F(SkinnedMeshRendererTests, OnlyVisibleOrOffscreenUpdatedRenderersAreSkinned)
{
    Mesh* mesh = MakeQuad();
    SkinnedMeshRenderer& hidden = MakeRenderer("hidden");
    SkinnedMeshRenderer& seen = MakeRenderer("seen");
    SkinnedMeshRenderer& offscreen = MakeRenderer("offscreen");
    Transform& b0 = MakeBone("b0", Vector3f(0, 0, 0));
    for (SkinnedMeshRenderer* r : {&hidden, &seen, &offscreen})
    {
        r->SetBones(Bones({&b0, &b0}));
        r->SetMesh(mesh->GetInstanceID());
    }
    seen.RendererBecameVisible();
    offscreen.SetUpdateWhenOffscreen(true);
    // Nothing while no graphics device runs.
    GfxDevice* installed = SetGfxDevice(nullptr);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    SetGfxDevice(installed);
    EXPECT_EQ(nullptr, seen.GetOutputBuffer());
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(nullptr, hidden.GetOutputBuffer());
    EXPECT_NE(nullptr, seen.GetOutputBuffer());
    EXPECT_NE(nullptr, offscreen.GetOutputBuffer());
    seen.WaitOnSkinningFence();
    offscreen.WaitOnSkinningFence();
}

// ---- render nodes

TEST_F(SkinnedMeshRendererTests, ANodeDrawsTheOutputBufferAndKeepsLastFramesForMotionVectors)
{
    Mesh* mesh = MakeQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer("r");
    Transform& b0 = MakeBone("b0", Vector3f(0, 0, 0));
    renderer.SetBones(Bones({&b0, &b0}));
    renderer.SetMesh(mesh->GetInstanceID());
    ASSERT_NE(0, mesh->GetChangeFlags() & Mesh::kVerticesChanged);
    for (bool motion : {true, false})
    {
        SCOPED_TRACE(motion);
        renderer.SetSkinnedMotionVectors(motion);
        renderer.RendererBecameVisible();
        EXPECT_TRUE(renderer.GetSkinNowFlag());
        RenderNodeQueue queue;
        queue.GetNodes().resize_initialized(1);
        PagedBuffer buffer(queue.GetPageAllocator());
        ASSERT_EQ(0, renderer.AddAsRenderNode(queue.GetNodes().data(), BaseRenderer::NodeSource{0, 0, &buffer, nullptr}));
        EXPECT_EQ(0, mesh->GetChangeFlags() & Mesh::kVerticesChanged) << "uploaded first";
        EXPECT_FALSE(renderer.GetSkinNowFlag());
        EXPECT_EQ(-1, renderer.GetCPUFenceId());
        const RenderNode& node = queue.GetNode(0);
        const MeshRenderData* data = static_cast<const MeshRenderData*>(node.rendererData);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(renderer.GetOutputBuffer(), data->overrideVertexBuffer);
        EXPECT_EQ(mesh->GetMeshID(), node.meshID);
        EXPECT_EQ(motion, (node.flags & RenderNode::kFlagMotionVectors) != 0);
        EXPECT_NE(nullptr, node.motionVectorDrawCallback);
        if (renderer.GetPreviousFrameBuffer() != nullptr)
        {
            ASSERT_NE(nullptr, data->extraStream);
            EXPECT_EQ(renderer.GetPreviousFrameBuffer(), data->extraStream->buffer);
        }
        queue.Cleanup(false);
        // The manager's once-per-frame swap: last frame's output becomes the previous buffer.
        GfxBuffer* output = renderer.GetOutputBuffer();
        renderer.SwapSkinnedVertexBuffers();
        EXPECT_EQ(output, renderer.GetPreviousFrameBuffer());
    }
}

// The manager's prepared path (bones in the renderer's hierarchy, updated in jobs) gives the
// real renderer the bounds its own main-thread update computes.
TEST_F(SkinnedMeshRendererTests, TheManagerUpdatesTheRealRendererAsItsOwnUpdateWould)
{
    Mesh* mesh = MakeQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer("r");
    Transform& own = GameObjectWorld::TransformOf(renderer.GetGameObject());
    Transform& b0 = MakeBone("b0", Vector3f(1, 0, 0), &own);
    Transform& b1 = MakeBone("b1", Vector3f(0, 2, 0), &b0);
    renderer.SetBones(Bones({&b0, &b1}));
    renderer.SetMesh(mesh->GetInstanceID());
    renderer.SetUpdateWhenOffscreen(true);
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManagerPtr();
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        b1.SetPosition(Vector3f(0, 2.0f + float(frame), 1.0f));
        manager.BeforeUpdate();
        table->ProcessAllChanges(nullptr);
        EXPECT_TRUE(manager.IsValid(renderer)) << "prepared from its bones";
        const AABB viaManager = renderer.GetTransformInfo().worldAABB;
        renderer.UpdateTransformInfo();
        const AABB own = renderer.GetTransformInfo().worldAABB;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(own.m_Center[i], viaManager.m_Center[i], 1e-5f);
            EXPECT_NEAR(own.m_Extent[i], viaManager.m_Extent[i], 1e-5f);
        }
    }
}
