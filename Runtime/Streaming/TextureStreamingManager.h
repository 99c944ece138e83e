#pragma once
// TextureStreamingManager: keeps, for every 2D texture with mip streaming on, only the mip
// levels the current cameras need, within the memory budget of the quality level. It knows the
// streamed and non-streamed textures, every renderer in the scene and the textures each
// renderer's materials and lightmaps use (TextureStreamingData). Once per frame (Update, the
// player-loop step "UpdateTextureStreamingManager") it collects the previous job's results,
// issues level requests to the textures, refreshes one slice of renderers and starts the next
// mip job (TextureStreamingJob.h) on the job system.
//
// What it reads of textures, renderers, meshes, cameras and the quality level goes through
// TextureStreamingScene, whose default object answers from the engine's objects; tests install
// doubles. Every allocation is labelled "TextureStreaming".
//
// Threads: every call is main-thread only. The job reads its own reference to a data snapshot
// (changes made meanwhile go to a copy) and writes only the results, which the main thread
// reads after waiting for the job's fence.

#include <cstdint>
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Streaming/TextureStreamingData.h"
#include "Runtime/Streaming/TextureStreamingJob.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class Renderer;
class Texture2D;

// What gathering reads of one renderer.
struct StreamingRendererTextures
{
    struct Use
    {
        Texture2D* texture;
        int32_t uvSet; // 0 material textures, 1 lightmaps
        float scaleX, scaleY; // tiling, or the lightmap scale
    };
    float meshMetric[2] = {1.0f, 1.0f}; // per UV set
    float transformScale = 1.0f; // product of the local-to-world axis lengths
    dynamic_array<Use> uses{kMemTextureStreaming};
};

// The manager's view of the engine. The default object answers from the engine's objects.
class TextureStreamingScene
{
public:
    virtual ~TextureStreamingScene() = default;
    // ---- device and settings
    virtual bool SupportsMipStreaming() const;
    // The current quality level (a default record without quality settings).
    virtual QualitySetting GetQualityLevel() const;
    // The global texture mip limit.
    virtual int32_t GetGlobalMipLimit() const;
    // ---- textures
    virtual void CollectTextures(dynamic_array<Texture2D*>& out) const;
    // Asks the texture to load with the level as its largest mip; false when it refuses.
    virtual bool RequestMip(Texture2D& texture, int32_t level) const;
    // The texture's last requested level is loaded.
    virtual bool IsMipRequestDone(const Texture2D& texture) const;
    // ---- renderers
    virtual void CollectRenderers(dynamic_array<Renderer*>& out) const;
    // Game object active and renderer enabled.
    virtual bool IsRendererActive(const Renderer& renderer) const;
    virtual void GetRendererBounds(Renderer& renderer, Vector3f& center, Vector3f& extents) const;
    // The textures the renderer's materials and lightmaps use; false when it has no mesh.
    virtual bool ReadRendererTextures(const Renderer& renderer, StreamingRendererTextures& out) const;
    virtual int32_t GetStreamingIndex(const Renderer& renderer) const;
    virtual void SetStreamingIndex(Renderer& renderer, int32_t index) const;
    // The renderer that owns the material as its instance; null for a shared material.
    virtual Renderer* GetInstanceOwner(const Material& material) const;
    // ---- cameras
    // One record per camera of the scene, bias 0.
    virtual void CollectCameras(dynamic_array<StreamingCameraRecord>& out) const;
    // A scene streaming manager hands the cameras over (then the manager adds none itself).
    virtual bool HasSceneStreamingManager() const { return false; }
};

struct TextureStreamingTotals
{
    uint64_t current = 0;
    uint64_t target = 0;
    uint64_t desired = 0;
    uint64_t full = 0;
    int32_t requestsIssued = 0; // last frame
};

class TextureStreamingManager
{
public:
    static constexpr int32_t kDefaultRenderersPerSlice = 512;

    // scene: not owned, null for the default object.
    explicit TextureStreamingManager(TextureStreamingScene* scene = nullptr);
    ~TextureStreamingManager();
    TextureStreamingManager(const TextureStreamingManager&) = delete;
    TextureStreamingManager& operator=(const TextureStreamingManager&) = delete;

    // ---- texture hooks
    // Registers the texture (streamed or not); nothing before initialisation or when it has an index.
    void AddTexture(Texture2D& texture);
    // Unregisters it; nothing for an unregistered texture.
    void RemoveTexture(Texture2D& texture);
    // The loaded level of a streamed texture, else 0.
    int32_t GetLoadedMip(const Texture2D& texture) const;
    // max(level reduction setting, global mip limit).
    int32_t GetInitialUploadMip() const;

    // ---- renderer hooks
    // Registers the renderer (once initialised) and refreshes its active bit.
    void AddRenderer(Renderer& renderer);
    // Unregisters it (the last renderer moves into its index); false when it was not registered.
    bool RemoveRenderer(Renderer& renderer);
    // A texture of a renderer's own material instance changed: it gathers again at its slice.
    void OnMaterialTextureChanged(const Material& material);

    // ---- settings (the quality level applies them)
    void SetActive(bool active);
    void SetMemoryBudget(float megabytes);
    void SetRenderersPerFrame(int32_t count);
    int32_t GetRenderersPerFrame() const { return m_RenderersPerSlice; }

    // ---- cameras and the frame
    // A camera for this frame only.
    void AddCamera(const StreamingCameraRecord& camera);
    void Update();
    void WaitForJob();
    // The device supports mip streaming, streaming is active and the budget is not 0.
    bool IsRunning() const;

    // ---- state
    bool IsInitialised() const { return m_Initialised; }
    bool IsResetPending() const { return m_ResetPending; }
    const TextureStreamingData& GetData() const { return *m_Data; }
    const TextureStreamingResults& GetResults() const { return *m_Results; }
    const TextureStreamingTotals& GetTotals() const { return m_Totals; }
    uint64_t GetNonStreamedMemory() const { return m_NonStreamedMemory; }
    int32_t GetNonStreamedCount() const { return int32_t(m_NonStreamed.size()); }
    int32_t GetStreamedCount() const { return m_StreamedCount; }
    int32_t GetRendererCount() const { return int32_t(m_Renderers.size()); }
    Renderer* GetRenderer(int32_t index) const { return m_Renderers[size_t(index)]; }
    int32_t GetPendingLoads() const { return m_PendingLoads; }
    int32_t GetJobSlice() const { return m_JobSlice; }
    uint64_t GetMemoryBudget() const { return m_MemoryBudget; }
    // Wanted and budgeted level of a texture as last copied from the job.
    uint8_t GetTargetWanted(int32_t index) const { return m_TargetMips[size_t(index) * 2]; }
    uint8_t GetTargetBudgeted(int32_t index) const { return m_TargetMips[size_t(index) * 2 + 1]; }

private:
    TextureStreamingData& Unique();
    void CompactIfNeeded(double fraction);
    void RefreshRenderer(int32_t index);
    void GatherReferences(int32_t index);
    void RefreshSlice();
    bool PrepareJob();
    void IssueRequests();
    void RequestFullResolution();
    void RecountPendingLoads();
    void RecomputeStatisticsWithoutJob();
    void ResetToMipLimit();
    void RegisterEverything();
    void CopyTargets();
    bool IsStreamed(const Texture2D& texture) const;
    int32_t FindStreamedIndex(const Texture2D& texture) const;
    uint8_t MaxLevel() const;
    uint8_t MinLevel() const;

    TextureStreamingScene* m_Scene; // not owned
    dynamic_array<StreamingCameraRecord> m_Cameras;
    TextureStreamingData* m_Data; // one reference
    TextureStreamingResults* m_Results; // one reference
    dynamic_array<uint8_t> m_TargetMips; // wanted, budgeted per texture
    dynamic_array<Texture2D*> m_NonStreamed;
    uint64_t m_NonStreamedMemory = 0;
    dynamic_array<Texture2D*> m_Streamed; // by streaming index, null for free indices
    int32_t m_StreamedCount = 0;
    dynamic_array<Renderer*> m_Renderers; // by renderer streaming index
    TextureStreamingTotals m_Totals;
    uint64_t m_MemoryBudget = 0;
    int32_t m_RenderersPerSlice = kDefaultRenderersPerSlice;
    int32_t m_JobSlice = 0;
    int32_t m_PendingLoads = 0;
    bool m_Active = false;
    bool m_Initialised = false;
    bool m_ResetPending = false;
    bool m_Dirty = false;
    JobFence m_JobFence;
    TextureStreamingJobContext m_JobContext;
    TextureStreamingData* m_JobData = nullptr; // the job's snapshot reference, released after its fence
    dynamic_array<StreamingCameraRecord> m_JobCameras;
    dynamic_array<StreamingTextureReference> m_Gathered;
};

// The process's manager: made by the texture module's start-up, destroyed by its shutdown.
TextureStreamingManager* GetTextureStreamingManagerPtr();
void CreateTextureStreamingManager();
void DestroyTextureStreamingManager();
