// Texture mip streaming: the records, the mip job (levels against a numpy float32 reference,
// tools/fixtures/texture_streaming_levels.py), budgeting, and the manager's registration and
// frames over a double of the scene, plus the real mesh renderer entering the scene.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace TextureStreamingTestsDetail
{
using TextureTests::ObjectHolder;

// ---- the mip job over hand-made data

// Data, results and a job context over them; the job's steps run on the calling thread.
struct JobBench
{
    JobBench()
        : data(KELVO_NEW(TextureStreamingData, kMemTextureStreaming)(kMemTextureStreaming)),
          results(KELVO_NEW(TextureStreamingResults, kMemTextureStreaming)(kMemTextureStreaming))
    {
    }
    ~JobBench()
    {
        data->Release();
        results->Release();
    }

    // A live texture record of a 256 x 256 RGBA32 texture (sizes of mips k..8).
    int32_t AddTexture(int8_t priority = 0, int32_t loaded = 0)
    {
        const int32_t index = data->TakeTextureRecord();
        StreamingTextureRecord& record = data->textures[size_t(index)];
        record.texelCount = 256.0f * 256.0f;
        record.priority = priority;
        record.SetLoadedLevel(loaded);
        record.SetRequestedLevel(loaded);
        uint32_t sum = 0;
        for (int32_t level = kStreamingSizeLevels - 1; level >= 0; --level)
            record.residentSize[level] = sum += uint32_t(CalculateMipLevelSize(256, 256, kTexFormatRGBA32, level));
        ++data->liveTextures;
        data->textureActive[size_t(index)] = 1;
        return index;
    }
    void AddRenderer(const Vector3f& center, const Vector3f& extents, std::vector<StreamingTextureReference> refs)
    {
        data->renderers.push_back(StreamingRendererRecord{center, extents, -1, StreamingRendererRecord::kActive});
        const int32_t start = data->AllocateBlock(int32_t(data->renderers.size() - 1), int32_t(refs.size()));
        std::copy(refs.begin(), refs.end(), data->references.begin() + start);
    }
    // Sizes the results and fills the context as the manager does before a job.
    TextureStreamingJobContext& Prepare(uint8_t minLevel, uint8_t maxLevel, uint64_t budget, int32_t perSlice = 512)
    {
        results->maxLevel = maxLevel;
        results->minLevel = minLevel;
        results->Resize(int32_t(data->textures.size()), int32_t(data->renderers.size()), perSlice);
        results->SetRequestCapacity(1024);
        context.cameras = cameras.data();
        context.cameraCount = int32_t(cameras.size());
        context.minLevel = minLevel;
        context.maxLevel = maxLevel;
        context.memoryBudget = budget;
        context.data = data;
        context.results = results;
        return context;
    }
    // Budgeting from given wanted levels and distances (no level pass).
    void Budget(const std::vector<std::pair<uint8_t, float>>& wantedAndDistance)
    {
        for (size_t t = 0; t < wantedAndDistance.size(); ++t)
        {
            results->combined[t].wantedLevel = results->combined[t].budgetedLevel = wantedAndDistance[t].first;
            results->combined[t].distance = wantedAndDistance[t].second;
        }
        StreamingBudget(context);
    }
    uint32_t Size(int32_t level) const { return data->textures[0].SizeAt(level); }
    uint8_t Budgeted(int32_t t) const { return results->combined[size_t(t)].budgetedLevel; }

    TextureStreamingData* data;
    TextureStreamingResults* results;
    std::vector<StreamingCameraRecord> cameras;
    TextureStreamingJobContext context;
};

template<class T>
T ReadValue(const std::vector<char>& bytes, size_t& at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

TEST(TextureStreamingJob, LevelPassMatchesTheFloat32Reference)
{
    const std::string path = KelvoTesting::SourceTreePath("Runtime/Streaming/Tests/fixtures/texture_streaming_levels.bin");
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    const int32_t textureCount = ReadValue<int32_t>(bytes, at), rendererCount = ReadValue<int32_t>(bytes, at);
    const int32_t cameraCount = ReadValue<int32_t>(bytes, at);
    const int32_t minLevel = ReadValue<int32_t>(bytes, at), maxLevel = ReadValue<int32_t>(bytes, at);
    JobBench bench;
    for (int32_t t = 0; t < textureCount; ++t)
    {
        const int32_t index = bench.AddTexture();
        bench.data->textures[size_t(index)].texelCount = ReadValue<float>(bytes, at);
        bench.data->textureActive[size_t(index)] = uint8_t(ReadValue<int32_t>(bytes, at));
    }
    for (int32_t r = 0; r < rendererCount; ++r)
    {
        Vector3f center, extents;
        for (float* v : {&center.x, &center.y, &center.z, &extents.x, &extents.y, &extents.z})
            *v = ReadValue<float>(bytes, at);
        std::vector<StreamingTextureReference> refs(4);
        for (StreamingTextureReference& ref : refs)
        {
            ref.textureIndex = ReadValue<int32_t>(bytes, at);
            ref.factor = ReadValue<float>(bytes, at);
        }
        bench.AddRenderer(center, extents, refs);
    }
    for (int32_t c = 0; c < cameraCount; ++c)
    {
        StreamingCameraRecord camera;
        camera.position.x = ReadValue<float>(bytes, at);
        camera.position.y = ReadValue<float>(bytes, at);
        camera.position.z = ReadValue<float>(bytes, at);
        camera.fieldOfView = ReadValue<float>(bytes, at);
        camera.screenHeight = ReadValue<int32_t>(bytes, at);
        camera.mipBias = ReadValue<float>(bytes, at);
        bench.cameras.push_back(camera);
    }
    // Two slices, each evaluated by its own pass; the merge takes the minimum of both.
    TextureStreamingJobContext& context =
        bench.Prepare(uint8_t(minLevel), uint8_t(maxLevel), 1ull << 40, rendererCount / 2);
    ASSERT_EQ(2, bench.results->GetSliceCount());
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        context.sliceIndex = slice;
        StreamingLevelPass(context);
    }
    StreamingMergeSlices(context);
    for (int32_t t = 0; t < textureCount; ++t)
    {
        SCOPED_TRACE(t);
        const int32_t wanted = ReadValue<int32_t>(bytes, at);
        const float distance = ReadValue<float>(bytes, at);
        EXPECT_EQ(wanted, bench.results->combined[size_t(t)].wantedLevel);
        EXPECT_EQ(distance, bench.results->combined[size_t(t)].distance);
    }
    EXPECT_EQ(bytes.size(), at);
}

TEST(TextureStreamingJob, SingleLevelsClampAndDegenerateCamerasAreSkipped)
{
    struct Case
    {
        const char* name;
        float distanceSquared;
        float bias;
        int32_t expected;
    };
    const StreamingCameraRecord camera{Vector3f(0, 0, 0), 60.0f, 1080, 0.0f};
    const float screen = ComputeStreamingScreenFactor(camera);
    const Case cases[] = {
        {"inside the bounds: level 0, clamped to the minimum", 0.0f, 0.0f, 2},
        {"far away: the coarsest level", 1e30f, 0.0f, 7},
        {"an infinite argument is clamped, not converted", 3.4e38f, 1e30f, 7},
        {"a negative bias of any size stops at the minimum", 100.0f, -1e30f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ComputeStreamingMipLevel(c.distanceSquared, 65536.0f, screen, 1.0f, c.bias, 2, 7));
    }
    for (const StreamingCameraRecord& degenerate :
         {StreamingCameraRecord{Vector3f(0, 0, 0), 0.0f, 1080, 0.0f}, StreamingCameraRecord{Vector3f(0, 0, 0), 60.0f, 0, 0.0f}})
        EXPECT_EQ(0.0f, ComputeStreamingScreenFactor(degenerate));
    EXPECT_EQ(0.0f, StreamingDistanceSquared(Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(2, 2, 2)));
    EXPECT_EQ(9.0f, StreamingDistanceSquared(Vector3f(5, 0, 0), Vector3f(0, 0, 0), Vector3f(2, 2, 2)));
}

TEST(TextureStreamingJob, ABudgetAboveTheFullTotalKeepsWantedLevelsAndFinerRequests)
{
    JobBench bench;
    const int32_t a = bench.AddTexture(0, 3), b = bench.AddTexture(0, 3);
    bench.data->textures[size_t(b)].SetRequestedLevel(1); // asked finer than it will be wanted
    bench.Prepare(0, 6, 10u << 20);
    bench.Budget({{2, 100.0f}, {4, 50.0f}});
    EXPECT_EQ(2, bench.Budgeted(a));
    EXPECT_EQ(1, bench.Budgeted(b));
    EXPECT_EQ(bench.Size(0) * 2, bench.context.statistics.full);
    EXPECT_EQ(bench.Size(2) + bench.Size(4), bench.context.statistics.desired);
    EXPECT_EQ(bench.Size(2) + bench.Size(1), bench.context.statistics.target);
}

TEST(TextureStreamingJob, EqualPrioritiesOverBudgetReduceTheFartherFirstOneLevelPerWalk)
{
    JobBench bench;
    const int32_t near = bench.AddTexture(), far = bench.AddTexture();
    bench.Prepare(0, 6, 0);
    struct Case
    {
        const char* name;
        uint64_t budget;
        uint8_t nearLevel, farLevel;
    };
    const Case cases[] = {
        {"the farther one alone fits", uint64_t(bench.Size(0)) + bench.Size(1), 0, 1},
        {"one walk: both one level", uint64_t(bench.Size(1)) * 2, 1, 1},
        {"the second walk starts with the farther one", uint64_t(bench.Size(1)) + bench.Size(2), 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bench.context.memoryBudget = c.budget;
        bench.Budget({{0, 1.0f}, {0, 900.0f}});
        EXPECT_EQ(c.nearLevel, bench.Budgeted(near));
        EXPECT_EQ(c.farLevel, bench.Budgeted(far));
        EXPECT_LE(bench.context.statistics.target, c.budget);
    }
}

TEST(TextureStreamingJob, AHigherPriorityIsReducedOnlyAfterTheLowerOnesCannotFreeEnough)
{
    JobBench bench;
    const int32_t important = bench.AddTexture(5), low = bench.AddTexture(0);
    bench.Prepare(0, 2, 0);
    {
        SCOPED_TRACE("the low-priority texture frees enough");
        bench.context.memoryBudget = uint64_t(bench.Size(0)) + bench.Size(2);
        bench.Budget({{0, 1.0f}, {0, 1.0f}});
        EXPECT_EQ(0, bench.Budgeted(important));
        EXPECT_EQ(2, bench.Budgeted(low));
    }
    {
        SCOPED_TRACE("it reaches the coarsest level; then the priority-5 one gives way");
        bench.context.memoryBudget = uint64_t(bench.Size(1)) + bench.Size(2);
        bench.Budget({{0, 1.0f}, {0, 1.0f}});
        EXPECT_EQ(1, bench.Budgeted(important));
        EXPECT_EQ(2, bench.Budgeted(low));
    }
}

TEST(TextureStreamingJob, RequestsUnloadFirstWhenTheLoadsDoNotFitAndStopAtTheCap)
{
    JobBench bench;
    const int32_t grow = bench.AddTexture(0, 4), shrink = bench.AddTexture(0, 0);
    bench.Prepare(0, 6, uint64_t(bench.Size(0)) + bench.Size(4));
    bench.context.statistics.current = uint64_t(bench.Size(0)) + bench.Size(4);
    bench.results->combined[size_t(grow)].budgetedLevel = 0;
    bench.results->combined[size_t(shrink)].budgetedLevel = 4;
    bench.results->sorted[0] = grow;
    bench.results->sorted[1] = shrink;
    StreamingRequestOrder(bench.context);
    ASSERT_EQ(2, bench.results->requestCount);
    EXPECT_EQ(shrink, bench.results->requestOrder[0]);
    EXPECT_EQ(grow, bench.results->requestOrder[1]);
    bench.results->SetRequestCapacity(1);
    StreamingRequestOrder(bench.context);
    EXPECT_EQ(1, bench.results->requestCount);
}

// ---- the records

TEST(TextureStreamingData, BlocksAreReusedBySizeAndCompactionKeepsOnlyUsedReferences)
{
    JobBench bench;
    TextureStreamingData& data = *bench.data;
    for (int i = 0; i < 4; ++i)
        data.renderers.push_back(StreamingRendererRecord());
    const int32_t first = data.AllocateBlock(0, 3);
    data.AllocateBlock(1, 40);
    data.ReleaseBlock(0);
    EXPECT_EQ(3, data.freeReferences);
    EXPECT_EQ(first, data.AllocateBlock(2, 3)); // the freed block of that size
    EXPECT_EQ(0, data.freeReferences);
    data.ReleaseBlock(1); // 40 entries: too large to reuse before compaction
    const int32_t fresh = data.AllocateBlock(3, 40);
    EXPECT_EQ(43, fresh);
    EXPECT_TRUE(data.ShouldCompact(0.2));
    EXPECT_FALSE(data.ShouldCompact(0.5));
    data.references[size_t(data.renderers[2].firstReference)] = StreamingTextureReference{7, 2.5f};
    TextureStreamingData* compacted = data.Compacted();
    EXPECT_EQ(43u, compacted->references.size());
    EXPECT_EQ(0, compacted->freeReferences);
    EXPECT_EQ(0, compacted->renderers[2].firstReference);
    EXPECT_EQ(3, compacted->renderers[3].firstReference);
    EXPECT_EQ(7, compacted->references[0].textureIndex);
    compacted->Release();
}

// ---- the manager over a double of the scene

// Renderers the double answers for. The manager only hands them back to the scene, so each is
// an address of its own, never a constructed renderer.
struct RendererKeys
{
    Renderer& Make()
    {
        storage.push_back(std::make_unique<Slot>());
        return *reinterpret_cast<Renderer*>(storage.back()->bytes);
    }
    struct Slot
    {
        alignas(Renderer) unsigned char bytes[sizeof(Renderer)];
    };
    std::vector<std::unique_ptr<Slot>> storage;
};

class SceneDouble : public TextureStreamingScene
{
public:
    struct RendererInfo
    {
        bool active = true;
        bool hasMesh = true;
        Vector3f center{0, 0, 0};
        Vector3f extents{1, 1, 1};
        float metric = 1.0f;
        float scale = 1.0f;
        std::vector<StreamingRendererTextures::Use> uses;
        int32_t index = -1;
        int gathers = 0;
        int boundsReads = 0;
    };

    bool SupportsMipStreaming() const override { return supports; }
    QualitySetting GetQualityLevel() const override { return level; }
    int32_t GetGlobalMipLimit() const override { return mipLimit; }
    void CollectTextures(dynamic_array<Texture2D*>& out) const override
    {
        for (Texture2D* texture : textures)
            out.push_back(texture);
    }
    bool RequestMip(Texture2D& texture, int32_t mip) const override
    {
        requests.push_back({&texture, mip});
        return accept;
    }
    bool IsMipRequestDone(const Texture2D&) const override { return loadsDone; }
    void CollectRenderers(dynamic_array<Renderer*>& out) const override
    {
        for (Renderer* renderer : order)
            out.push_back(renderer);
    }
    bool IsRendererActive(const Renderer& renderer) const override { return info.at(&renderer).active; }
    void GetRendererBounds(Renderer& renderer, Vector3f& center, Vector3f& extents) const override
    {
        RendererInfo& entry = info.at(&renderer);
        ++entry.boundsReads;
        center = entry.center;
        extents = entry.extents;
    }
    bool ReadRendererTextures(const Renderer& renderer, StreamingRendererTextures& out) const override
    {
        RendererInfo& entry = info.at(&renderer);
        if (!entry.hasMesh)
            return false;
        ++entry.gathers;
        out.meshMetric[0] = out.meshMetric[1] = entry.metric;
        out.transformScale = entry.scale;
        for (const StreamingRendererTextures::Use& use : entry.uses)
            out.uses.push_back(use);
        return true;
    }
    int32_t GetStreamingIndex(const Renderer& renderer) const override { return info.at(&renderer).index; }
    void SetStreamingIndex(Renderer& renderer, int32_t index) const override { info.at(&renderer).index = index; }
    Renderer* GetInstanceOwner(const Material& material) const override
    {
        const auto found = owners.find(&material);
        return found != owners.end() ? found->second : nullptr;
    }
    void CollectCameras(dynamic_array<StreamingCameraRecord>& out) const override
    {
        for (const StreamingCameraRecord& camera : sceneCameras)
            out.push_back(camera);
    }

    bool supports = true;
    bool accept = true;
    bool loadsDone = true;
    int32_t mipLimit = 0;
    QualitySetting level;
    std::vector<Texture2D*> textures;
    std::vector<Renderer*> order;
    mutable std::map<const Renderer*, RendererInfo> info;
    std::map<const Material*, Renderer*> owners;
    std::vector<StreamingCameraRecord> sceneCameras;
    mutable std::vector<std::pair<Texture2D*, int32_t>> requests;
};

struct StreamingWorld
{
    StreamingWorld()
    {
        scene.level.streamingMipmapsMaxLevelReduction = 6;
        scene.level.streamingMipmapsAddAllCameras = false;
        manager = std::make_unique<TextureStreamingManager>(&scene);
    }
    ~StreamingWorld() { manager.reset(); }

    // A 256 x 256 RGBA32 texture with streaming on (registered when the manager is running).
    Texture2D* MakeTexture(bool mips = true, int32_t priority = 0)
    {
        Texture2D* texture = objects.Make<Texture2D>();
        texture->InitTexture(256, 256, kTexFormatRGBA32, mips ? uint32_t(Texture2D::kMipmapMask) : 0u);
        texture->SetStreamingMipmaps(true);
        texture->SetStreamingMipmapsPriority(priority);
        scene.textures.push_back(texture);
        return texture;
    }
    Renderer& MakeRenderer(std::vector<StreamingRendererTextures::Use> uses = {})
    {
        Renderer& renderer = keys.Make();
        scene.info[&renderer].uses = std::move(uses);
        scene.order.push_back(&renderer);
        return renderer;
    }
    void Start(float megabytes = 64.0f)
    {
        manager->SetMemoryBudget(megabytes);
        manager->SetActive(true);
    }
    SceneDouble::RendererInfo& Info(Renderer& renderer) { return scene.info.at(&renderer); }
    const StreamingRendererRecord& Record(Renderer& renderer)
    {
        return manager->GetData().renderers[size_t(Info(renderer).index)];
    }
    std::vector<StreamingTextureReference> References(Renderer& renderer)
    {
        const StreamingRendererRecord& record = Record(renderer);
        const StreamingTextureReference* first = manager->GetData().references.data() + record.firstReference;
        return record.ReferenceCount() == 0 ? std::vector<StreamingTextureReference>()
                                            : std::vector<StreamingTextureReference>(first, first + record.ReferenceCount());
    }

    ObjectHolder objects; // destroyed after the manager
    SceneDouble scene;
    RendererKeys keys;
    std::unique_ptr<TextureStreamingManager> manager;
};

TEST(TextureStreamingManager, ASingleMipStreamingTextureIsCountedAsNotStreamed)
{
    StreamingWorld world;
    Texture2D* single = world.MakeTexture(false);
    Texture2D* streamed = world.MakeTexture(true);
    world.Start();
    EXPECT_EQ(1, world.manager->GetNonStreamedCount());
    EXPECT_EQ(CalculateMipLevelSize(256, 256, kTexFormatRGBA32, 0), world.manager->GetNonStreamedMemory());
    EXPECT_EQ(1, world.manager->GetStreamedCount());
    EXPECT_EQ(0, single->GetStreamingIndex());
    EXPECT_EQ(0, streamed->GetStreamingIndex());
    // Loaded from the initial upload level while streaming runs.
    EXPECT_EQ(6, world.manager->GetLoadedMip(*streamed));
    EXPECT_EQ(0, world.manager->GetLoadedMip(*single));
    world.manager->RemoveTexture(*single);
    EXPECT_EQ(0u, world.manager->GetNonStreamedMemory());
    EXPECT_EQ(-1, single->GetStreamingIndex());
}

TEST(TextureStreamingManager, FreedTextureRecordsAreReusedMostRecentFirst)
{
    StreamingWorld world;
    Texture2D* textures[3] = {world.MakeTexture(), world.MakeTexture(), world.MakeTexture()};
    world.Start();
    world.manager->RemoveTexture(*textures[0]);
    world.manager->RemoveTexture(*textures[2]);
    EXPECT_TRUE(world.manager->GetData().textures[0].IsFree());
    EXPECT_EQ(2, world.manager->GetData().freeTextures);
    world.manager->AddTexture(*textures[0]);
    EXPECT_EQ(2, textures[0]->GetStreamingIndex());
    world.manager->AddTexture(*textures[2]);
    EXPECT_EQ(0, textures[2]->GetStreamingIndex());
    EXPECT_EQ(3u, world.manager->GetData().textures.size());
    EXPECT_EQ(3, world.manager->GetStreamedCount());
}

TEST(TextureStreamingManager, GatheringGivesTexelDensityFactorsAndKeepsReferencesWithoutMesh)
{
    StreamingWorld world;
    Texture2D* texture = world.MakeTexture();
    struct Case
    {
        const char* name;
        float sx, sy, metric, scale;
        float factor;
    };
    const Case cases[] = {
        {"metric x scale / tiling area", 2.0f, 0.5f, 3.0f, 4.0f, 12.0f},
        {"tiling 0 gives factor 1", 0.0f, 1.0f, 3.0f, 4.0f, 1.0f},
        {"a factor below 1e-6 becomes 1", 1.0f, 1.0f, 1e-9f, 1.0f, 1.0f},
    };
    std::vector<Renderer*> renderers;
    for (const Case& c : cases)
    {
        Renderer& renderer = world.MakeRenderer({{texture, 0, c.sx, c.sy}});
        world.Info(renderer).metric = c.metric;
        world.Info(renderer).scale = c.scale;
        renderers.push_back(&renderer);
    }
    world.Start();
    world.manager->Update();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const std::vector<StreamingTextureReference> refs = world.References(*renderers[i]);
        ASSERT_EQ(1u, refs.size());
        EXPECT_EQ(0, refs[0].textureIndex);
        EXPECT_EQ(cases[i].factor, refs[0].factor);
    }
    EXPECT_TRUE(world.manager->GetData().textures[0].IsUsedByRenderer());

    // A renderer whose mesh went away gathers nothing and keeps what it had.
    Renderer& first = *renderers[0];
    world.Info(first).hasMesh = false;
    world.Info(first).active = false;
    world.manager->Update();
    world.Info(first).active = true;
    world.manager->Update();
    EXPECT_EQ(1u, world.References(first).size());
}

TEST(TextureStreamingManager, AnInactiveRendererStaysRegisteredAndGathersAgainWhenActive)
{
    StreamingWorld world;
    Texture2D* texture = world.MakeTexture();
    Renderer& renderer = world.MakeRenderer({{texture, 0, 1.0f, 1.0f}});
    world.Start();
    EXPECT_TRUE(world.Record(renderer).IsActive());
    world.manager->Update();
    EXPECT_EQ(1, world.Info(renderer).gathers);
    world.Info(renderer).active = false;
    world.manager->Update();
    EXPECT_EQ(1, world.manager->GetRendererCount());
    EXPECT_FALSE(world.Record(renderer).IsActive());
    EXPECT_EQ(1, world.Record(renderer).ReferenceCount()); // still counted by the job
    world.Info(renderer).active = true;
    world.manager->Update();
    EXPECT_TRUE(world.Record(renderer).IsActive());
    EXPECT_EQ(2, world.Info(renderer).gathers);
    EXPECT_TRUE(world.manager->RemoveRenderer(renderer));
    EXPECT_FALSE(world.manager->RemoveRenderer(renderer));
    EXPECT_EQ(-1, world.Info(renderer).index);
}

TEST(TextureStreamingManager, AMaterialInstanceChangeGathersAtTheNextSliceRefresh)
{
    StreamingWorld world;
    Texture2D* texture = world.MakeTexture();
    Renderer& owner = world.MakeRenderer({{texture, 0, 1.0f, 1.0f}});
    Renderer& other = world.MakeRenderer({{texture, 0, 1.0f, 1.0f}});
    const Material* instance = reinterpret_cast<const Material*>(&world.keys); // the double's key only
    world.scene.owners[instance] = &owner;
    world.Start();
    world.manager->Update();
    world.manager->OnMaterialTextureChanged(*instance);
    EXPECT_TRUE(world.Record(owner).NeedsGather());
    EXPECT_EQ(0, world.Record(owner).ReferenceCount());
    EXPECT_FALSE(world.Record(other).NeedsGather());
    world.manager->Update();
    EXPECT_EQ(2, world.Info(owner).gathers);
    EXPECT_EQ(1, world.Info(other).gathers);
    EXPECT_EQ(1, world.Record(owner).ReferenceCount());
}

TEST(TextureStreamingManager, FreeReferencesAreCompactedPastATenthPerFrameAndAFifthAtRegistration)
{
    StreamingWorld world;
    Texture2D* texture = world.MakeTexture();
    std::vector<Renderer*> renderers;
    std::vector<std::unique_ptr<int>> materials; // distinct addresses as the double's material keys
    for (int i = 0; i < 10; ++i)
    {
        renderers.push_back(&world.MakeRenderer({{texture, 0, 1.0f, 1.0f}}));
        materials.push_back(std::make_unique<int>(i));
        world.scene.owners[reinterpret_cast<const Material*>(materials.back().get())] = renderers.back();
    }
    world.Start();
    world.manager->Update();
    ASSERT_EQ(10u, world.manager->GetData().references.size());
    const auto change = [&](int i) {
        world.Info(*renderers[size_t(i)]).uses.clear(); // gathers nothing next time
        world.manager->OnMaterialTextureChanged(*reinterpret_cast<const Material*>(materials[size_t(i)].get()));
    };
    change(0);
    change(1);
    {
        SCOPED_TRACE("a fifth free: registration leaves it, the frame compacts");
        world.manager->AddRenderer(world.MakeRenderer());
        EXPECT_EQ(2, world.manager->GetData().freeReferences);
        world.manager->Update();
        EXPECT_EQ(0, world.manager->GetData().freeReferences);
        EXPECT_EQ(8u, world.manager->GetData().references.size());
    }
    change(2);
    change(3);
    {
        SCOPED_TRACE("more than a fifth: registration compacts");
        world.manager->AddRenderer(world.MakeRenderer());
        EXPECT_EQ(0, world.manager->GetData().freeReferences);
        EXPECT_EQ(6u, world.manager->GetData().references.size());
    }
}

TEST(TextureStreamingManager, RemovingARendererMovesTheLastIntoItsIndex)
{
    StreamingWorld world;
    Renderer& a = world.MakeRenderer();
    Renderer& b = world.MakeRenderer();
    Renderer& c = world.MakeRenderer();
    world.Start();
    EXPECT_TRUE(world.manager->RemoveRenderer(a));
    EXPECT_EQ(0, world.Info(c).index);
    EXPECT_EQ(1, world.Info(b).index);
    EXPECT_EQ(&c, world.manager->GetRenderer(0));
    EXPECT_EQ(2, world.manager->GetRendererCount());
}

TEST(TextureStreamingManager, ChangesWhileTheJobHoldsTheDataGoToACopy)
{
    StreamingWorld world;
    Texture2D* texture = world.MakeTexture();
    Renderer& renderer = world.MakeRenderer({{texture, 0, 1.0f, 1.0f}});
    world.Start();
    world.manager->Update();
    TextureStreamingData& snapshot = const_cast<TextureStreamingData&>(world.manager->GetData());
    snapshot.Retain(); // as the job does
    world.manager->RemoveRenderer(renderer);
    EXPECT_NE(&snapshot, &world.manager->GetData());
    EXPECT_EQ(1u, snapshot.renderers.size());
    EXPECT_EQ(1, snapshot.renderers[0].ReferenceCount());
    EXPECT_EQ(0u, world.manager->GetData().renderers.size());
    snapshot.Release();
}

TEST(TextureStreamingManager, JobsOnWorkersReadAFrozenSnapshot)
{
    const int previous = SetJobQueueWorkerCount(2);
    {
        StreamingWorld world;
        std::vector<Texture2D*> textures;
        for (int i = 0; i < 8; ++i)
            textures.push_back(world.MakeTexture());
        std::vector<Renderer*> renderers;
        for (int i = 0; i < 64; ++i)
            renderers.push_back(&world.MakeRenderer({{textures[size_t(i % 8)], 0, 1.0f, 1.0f}}));
        world.Start();
        world.manager->SetRenderersPerFrame(16);
        for (int frame = 0; frame < 12; ++frame)
        {
            world.manager->AddCamera(StreamingCameraRecord{Vector3f(float(frame), 0, 0), 60.0f, 720, 0.0f});
            world.manager->Update();
            // Main-thread changes while the job may be running.
            world.manager->RemoveRenderer(*renderers[size_t(frame)]);
            world.manager->AddRenderer(*renderers[size_t(frame)]);
            world.manager->RemoveTexture(*textures[size_t(frame % 8)]);
            world.manager->AddTexture(*textures[size_t(frame % 8)]);
        }
        world.manager->WaitForJob();
        EXPECT_EQ(64, world.manager->GetRendererCount());
        EXPECT_EQ(8, world.manager->GetStreamedCount());
    }
    SetJobQueueWorkerCount(previous);
}

TEST(TextureStreamingManager, AThousandRenderersAtAHundredPerFrameVisitTenSlicesInTurn)
{
    StreamingWorld world;
    Texture2D* texture = world.MakeTexture();
    std::vector<Renderer*> renderers;
    for (int i = 0; i < 1000; ++i)
        renderers.push_back(&world.MakeRenderer({{texture, 0, 1.0f, 1.0f}}));
    world.Start();
    world.manager->SetRenderersPerFrame(100);
    std::vector<int32_t> slices;
    for (int frame = 0; frame < 11; ++frame)
    {
        world.manager->Update();
        slices.push_back(world.manager->GetJobSlice() - 1);
        EXPECT_EQ(10, world.manager->GetResults().GetSliceCount());
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}), slices);
    // Every renderer was refreshed once in the first ten frames, the first slice twice.
    EXPECT_EQ(2, world.Info(*renderers[0]).boundsReads);
    EXPECT_EQ(1, world.Info(*renderers[100]).boundsReads);
    EXPECT_EQ(1, world.Info(*renderers[999]).boundsReads);
}

TEST(TextureStreamingManager, UpdateIssuesAtMostTheAllowedRequestsInRequestOrder)
{
    StreamingWorld world;
    world.scene.level.streamingMipmapsMaxFileIORequests = 2;
    world.scene.loadsDone = false;
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 3; ++i)
        textures.push_back(world.MakeTexture());
    // Three renderers at increasing distances; the camera sits inside the first.
    for (int i = 0; i < 3; ++i)
    {
        Renderer& renderer = world.MakeRenderer({{textures[size_t(i)], 0, 1.0f, 1.0f}});
        world.Info(renderer).center = Vector3f(float(i) * 40.0f, 0, 0);
    }
    world.Start();
    const auto frame = [&world] {
        world.manager->AddCamera(StreamingCameraRecord{Vector3f(0, 0, 0), 60.0f, 720, 0.0f});
        world.manager->Update();
    };
    frame(); // gathers and starts the first job
    frame(); // issues the first job's requests
    ASSERT_EQ(2u, world.scene.requests.size());
    EXPECT_EQ(textures[0], world.scene.requests[0].first);
    EXPECT_EQ(0, world.scene.requests[0].second);
    EXPECT_EQ(textures[1], world.scene.requests[1].first);
    EXPECT_EQ(4, world.scene.requests[1].second);
    EXPECT_EQ(2, world.manager->GetPendingLoads());
    EXPECT_EQ(0, world.manager->GetTargetWanted(0));
    frame(); // both still loading: nothing more
    EXPECT_EQ(2u, world.scene.requests.size());
    world.scene.loadsDone = true;
    frame();
    EXPECT_EQ(0, world.manager->GetLoadedMip(*textures[0]));
    EXPECT_EQ(3u, world.scene.requests.size());
}

TEST(TextureStreamingManager, BudgetZeroOrInactiveBringsTexturesBackToTheMipLimit)
{
    for (const bool byBudget : {true, false})
    {
        SCOPED_TRACE(byBudget ? "budget 0" : "inactive");
        StreamingWorld world;
        world.scene.level.streamingMipmapsMaxFileIORequests = 2;
        world.scene.mipLimit = 1;
        world.scene.loadsDone = false;
        std::vector<Texture2D*> textures;
        for (int i = 0; i < 3; ++i)
            textures.push_back(world.MakeTexture());
        world.MakeRenderer();
        world.Start(); // every texture starts at the initial level 6
        if (byBudget)
            world.manager->SetMemoryBudget(0.0f);
        else
            world.manager->SetActive(false);
        EXPECT_TRUE(world.manager->IsResetPending());
        EXPECT_EQ(1, world.manager->GetTargetBudgeted(2));
        world.manager->Update();
        EXPECT_EQ(2u, world.scene.requests.size());
        world.manager->Update();
        EXPECT_EQ(2u, world.scene.requests.size()); // two outstanding: no more
        world.scene.loadsDone = true;
        world.manager->Update();
        EXPECT_EQ(3u, world.scene.requests.size());
        for (const auto& [texture, level] : world.scene.requests)
            EXPECT_EQ(1, level);
        world.manager->Update();
        EXPECT_FALSE(world.manager->IsResetPending());
        for (Texture2D* texture : textures)
            EXPECT_EQ(1, world.manager->GetLoadedMip(*texture));
    }
}

TEST(TextureStreamingManager, WithoutStreamingTheStatisticsAreRecomputedWhenDirty)
{
    StreamingWorld world;
    world.MakeTexture();
    world.MakeTexture(false);
    world.scene.supports = true;
    world.manager->SetActive(true); // budget 0: initialised, not running
    EXPECT_TRUE(world.manager->IsInitialised());
    EXPECT_FALSE(world.manager->IsRunning());
    world.manager->Update();
    const uint64_t full = CalculateMipLevelSize(256, 256, kTexFormatRGBA32, 0)
        + CalculateImageMipMapSize(256, 256, kTexFormatRGBA32, 9);
    EXPECT_EQ(full, world.manager->GetTotals().full);
    EXPECT_EQ(full, world.manager->GetTotals().current);
    EXPECT_EQ(full, world.manager->GetTotals().target);
}

TEST(TextureStreamingManager, WithoutDeviceSupportActivationRegistersNothing)
{
    StreamingWorld world;
    world.MakeTexture();
    world.scene.supports = false;
    world.Start();
    EXPECT_FALSE(world.manager->IsInitialised());
    EXPECT_EQ(0, world.manager->GetStreamedCount());
    world.manager->Update();
    EXPECT_TRUE(world.scene.requests.empty());
}

// ---- the engine's objects

// The process's manager for the test (made when there is none, and then destroyed after).
struct ScopedProcessManager
{
    ScopedProcessManager() : made(GetTextureStreamingManagerPtr() == nullptr)
    {
        CreateTextureStreamingManager();
    }
    ~ScopedProcessManager()
    {
        GetTextureStreamingManagerPtr()->SetActive(false);
        if (made)
            DestroyTextureStreamingManager();
    }
    TextureStreamingManager& Get() { return *GetTextureStreamingManagerPtr(); }
    bool made;
};

TEST(TextureStreamingManager, AQualityLevelChangeReachesTheManager)
{
    ObjectHolder objects;
    ScopedProcessManager process;
    QualitySettings* settings = objects.Make<QualitySettings>();
    QualitySetting& level = settings->GetLevelsForEditing()[size_t(settings->GetCurrentIndex())];
    level.streamingMipmapsActive = true;
    level.streamingMipmapsMemoryBudget = 3.0f;
    level.streamingMipmapsRenderersPerFrame = 77;
    settings->ApplySettings(-1, false);
    EXPECT_EQ(3ull * 1024 * 1024, process.Get().GetMemoryBudget());
    EXPECT_EQ(77, process.Get().GetRenderersPerFrame());
    EXPECT_TRUE(process.Get().IsInitialised());
    level.streamingMipmapsActive = false;
    settings->ApplySettings(-1, false);
    EXPECT_FALSE(process.Get().IsRunning());
}

class MeshRendererStreaming : public ::testing::Test
{
protected:
    void SetUp() override { RendererTestSupport::SetUpRendererWorld(world, table); }
    void TearDown() override { RendererTestSupport::TearDownRendererWorld(world, table); }

    ObjectHolder objects;
    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    std::unique_ptr<RendererTypeCallbacks> table;
};

TEST_F(MeshRendererStreaming, TheRealRendererRegistersOnEnteringTheSceneAndGathersItsMaterialTexture)
{
    ScopedProcessManager process;
    process.Get().SetMemoryBudget(64.0f);
    process.Get().SetActive(true);
    Texture2D* texture = objects.Make<Texture2D>();
    texture->InitTexture(64, 64, kTexFormatRGBA32);
    texture->SetStreamingMipmaps(true);
    process.Get().AddTexture(*texture);
    ASSERT_GE(texture->GetStreamingIndex(), 0);

    Mesh* mesh = objects.Make<Mesh>();
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    mesh->SetVertices(positions, 3);
    mesh->SetArrayForChannel(kVertexChannelTexCoord0, 0, 2, uvs, 3);
    Material* material = objects.Make<Material>();
    KelvoTexEnv env;
    env.m_Texture = texture;
    env.m_Scale = Vector2f(2.0f, 2.0f);
    material->GetSavedProperties().m_TexEnvs[7] = env;

    GameObject& gameObject = world->CreateGameObject("Streamed", nullptr, true);
    KelvoTesting::GameObjectWorld::TransformOf(gameObject).SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    world->AddComponent<MeshFilter>(gameObject).SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = world->AddComponent<MeshRenderer>(gameObject);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material->GetInstanceID(), 0);
    renderer.UpdateSceneMembership();
    const int32_t index = renderer.GetStreamingIndex();
    ASSERT_GE(index, 0);
    EXPECT_EQ(&renderer, process.Get().GetRenderer(index));

    process.Get().SetRenderersPerFrame(100000);
    process.Get().Update();
    const StreamingRendererRecord& record = process.Get().GetData().renderers[size_t(index)];
    ASSERT_EQ(1, record.ReferenceCount());
    const StreamingTextureReference& ref = process.Get().GetData().references[size_t(record.firstReference)];
    EXPECT_EQ(texture->GetStreamingIndex(), ref.textureIndex);
    EXPECT_EQ(mesh->GetMeshMetric(0) * 8.0f / 4.0f, ref.factor); // metric x (2 x 2 x 2) / (2 x 2)

    gameObject.SetActive(false);
    EXPECT_EQ(-1, renderer.GetStreamingIndex());
    process.Get().RemoveTexture(*texture);
}
}
