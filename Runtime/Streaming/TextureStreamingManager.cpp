#include "Runtime/Streaming/TextureStreamingManager.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace TextureStreamingManagerDetail
{
TextureStreamingScene g_DefaultScene;
TextureStreamingManager* g_Manager = nullptr;

constexpr double kCompactAtRegistration = 0.2;
constexpr double kCompactPerFrame = 0.1;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
constexpr float kTinyArea = 1e-6f;

uint64_t TextureMemory(const Texture2D& texture)
{
    uint64_t total = 0;
    for (int32_t mip = 0; mip < texture.GetMipmapCount(); ++mip)
        total += CalculateMipLevelSize(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(), mip);
    return total;
}

void FillResidentSizes(const Texture2D& texture, StreamingTextureRecord& record)
{
    const int32_t mips = std::min(texture.GetMipmapCount(), kStreamingSizeLevels);
    uint64_t sum = 0;
    for (int32_t level = kStreamingSizeLevels - 1; level >= 0; --level)
    {
        if (level < mips)
            sum += CalculateMipLevelSize(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(), level);
        record.residentSize[level] = uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
    }
}

uint8_t ClampLevel(int32_t level)
{
    return uint8_t(std::clamp(level, 0, int32_t(kStreamingLevelMask)));
}
}

// ---- the default scene: the engine's objects

bool TextureStreamingScene::SupportsMipStreaming() const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasMipStreaming;
}

QualitySetting TextureStreamingScene::GetQualityLevel() const
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr && settings->GetLevelCount() > 0 ? settings->GetCurrent() : QualitySetting();
}

int32_t TextureStreamingScene::GetGlobalMipLimit() const
{
    return Texture::GetMasterTextureLimit();
}

void TextureStreamingScene::CollectTextures(dynamic_array<Texture2D*>& out) const
{
    dynamic_array<Object*> found(kMemTextureStreaming);
    Object::FindObjectsOfType(&Texture2D::GetTypeStatic(), found, true);
    for (Object* object : found)
        out.push_back(static_cast<Texture2D*>(object));
}

// Every mip of a texture stays in memory on this platform, so a level is there at once.
bool TextureStreamingScene::RequestMip(Texture2D&, int32_t) const
{
    return true;
}

bool TextureStreamingScene::IsMipRequestDone(const Texture2D&) const
{
    return true;
}

void TextureStreamingScene::CollectRenderers(dynamic_array<Renderer*>& out) const
{
    dynamic_array<Object*> found(kMemTextureStreaming);
    Object::FindObjectsOfType(&Renderer::GetTypeStatic(), found, true);
    for (Object* object : found)
        if (Renderer* renderer = static_cast<Renderer*>(object); renderer->IsInScene())
            out.push_back(renderer);
}

bool TextureStreamingScene::IsRendererActive(const Renderer& renderer) const
{
    return renderer.GetGameObjectPtr() != nullptr && renderer.GetGameObject().IsActive() && renderer.GetEnabled();
}

void TextureStreamingScene::GetRendererBounds(Renderer& renderer, Vector3f& center, Vector3f& extents) const
{
    const AABB& bounds = renderer.GetWorldAABB();
    center = bounds.GetCenter();
    extents = bounds.GetExtent();
}

bool TextureStreamingScene::ReadRendererTextures(const Renderer& renderer, StreamingRendererTextures& out) const
{
    if (renderer.GetGameObjectPtr() == nullptr)
        return false;
    const MeshFilter* filter = renderer.GetGameObject().QueryComponent<MeshFilter>();
    const Mesh* mesh = filter != nullptr ? PPtr<Mesh>(filter->GetSharedMesh()).Get() : nullptr;
    if (mesh == nullptr)
        return false;
    const Matrix4x4f matrix = renderer.GetRendererTransform().GetLocalToWorldMatrix();
    out.transformScale = Magnitude(matrix.GetAxisX()) * Magnitude(matrix.GetAxisY()) * Magnitude(matrix.GetAxisZ());
    out.meshMetric[0] = mesh->GetMeshMetric(0);
    out.meshMetric[1] = mesh->GetMeshMetric(1);
    const uint32_t channels = mesh->GetChannelMask();
    const bool uv0 = (channels & (1u << kVertexChannelTexCoord0)) != 0;
    const bool uv1 = (channels & (1u << (kVertexChannelTexCoord0 + 1))) != 0;
    if (uv0)
        for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            if (const Material* material = PPtr<Material>(renderer.GetMaterialID(slot)).Get())
                for (const auto& [id, env] : material->GetSavedProperties().m_TexEnvs)
                    if (Texture2D* texture = dynamic_kelvo_cast<Texture2D>(env.m_Texture.Get()))
                        out.uses.push_back({texture, 0, env.m_Scale.x, env.m_Scale.y});
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const RendererDrawSettings& draw = renderer.GetDrawSettings();
    if ((uv0 || uv1) && lightmaps != nullptr && draw.lightmapIndex < lightmaps->GetLightmaps().size())
    {
        const LightmapData& entry = lightmaps->GetLightmaps()[draw.lightmapIndex];
        for (Texture2D* texture : {entry.m_Lightmap.Get(), entry.m_DirLightmap.Get()})
            if (texture != nullptr)
                out.uses.push_back({texture, 1, draw.lightmapScaleOffset.x, draw.lightmapScaleOffset.y});
    }
    return true;
}

int32_t TextureStreamingScene::GetStreamingIndex(const Renderer& renderer) const
{
    return renderer.GetStreamingIndex();
}

void TextureStreamingScene::SetStreamingIndex(Renderer& renderer, int32_t index) const
{
    renderer.SetStreamingIndex(index);
}

Renderer* TextureStreamingScene::GetInstanceOwner(const Material& material) const
{
    return material.GetOwnerRendererID() != 0
        ? dynamic_kelvo_cast<Renderer>(Object::IDToPointer(material.GetOwnerRendererID()))
        : nullptr;
}

void TextureStreamingScene::CollectCameras(dynamic_array<StreamingCameraRecord>& out) const
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    dynamic_array<Camera*> cameras(kMemTextureStreaming);
    manager->GetAllCameras(cameras);
    for (const Camera* camera : cameras)
        if (camera != nullptr)
            out.push_back(StreamingCameraRecord{camera->GetCameraToWorldMatrix().GetPosition(),
                camera->GetFieldOfView(), camera->GetPixelHeight(), 0.0f});
}

// ---- construction

TextureStreamingManager::TextureStreamingManager(TextureStreamingScene* scene)
    : m_Scene(scene != nullptr ? scene : &TextureStreamingManagerDetail::g_DefaultScene),
      m_Cameras(kMemTextureStreaming),
      m_Data(KELVO_NEW(TextureStreamingData, kMemTextureStreaming)(kMemTextureStreaming)),
      m_Results(KELVO_NEW(TextureStreamingResults, kMemTextureStreaming)(kMemTextureStreaming)),
      m_TargetMips(kMemTextureStreaming), m_NonStreamed(kMemTextureStreaming), m_Streamed(kMemTextureStreaming),
      m_Renderers(kMemTextureStreaming), m_JobCameras(kMemTextureStreaming), m_Gathered(kMemTextureStreaming)
{
}

TextureStreamingManager::~TextureStreamingManager()
{
    WaitForJob();
    for (Texture2D* texture : m_Streamed)
        if (texture != nullptr)
            texture->SetStreamingIndex(-1);
    for (Texture2D* texture : m_NonStreamed)
        texture->SetStreamingIndex(-1);
    for (Renderer* renderer : m_Renderers)
        m_Scene->SetStreamingIndex(*renderer, -1);
    m_Data->Release();
    m_Results->Release();
}

TextureStreamingData& TextureStreamingManager::Unique()
{
    return *MakeUniqueStreamingData(m_Data);
}

bool TextureStreamingManager::IsRunning() const
{
    return m_Scene->SupportsMipStreaming() && m_Active && m_MemoryBudget != 0;
}

uint8_t TextureStreamingManager::MaxLevel() const
{
    return TextureStreamingManagerDetail::ClampLevel(
        std::max(m_Scene->GetQualityLevel().streamingMipmapsMaxLevelReduction, m_Scene->GetGlobalMipLimit()));
}

uint8_t TextureStreamingManager::MinLevel() const
{
    return TextureStreamingManagerDetail::ClampLevel(m_Scene->GetGlobalMipLimit());
}

// ---- textures

bool TextureStreamingManager::IsStreamed(const Texture2D& texture) const
{
    return texture.GetStreamingMipmaps() && texture.GetMipmapCount() > 1 && texture.HasTextureData();
}

int32_t TextureStreamingManager::FindStreamedIndex(const Texture2D& texture) const
{
    const int32_t index = texture.GetStreamingIndex();
    return index >= 0 && size_t(index) < m_Streamed.size() && m_Streamed[size_t(index)] == &texture ? index : -1;
}

int32_t TextureStreamingManager::GetInitialUploadMip() const
{
    return std::max(m_Scene->GetQualityLevel().streamingMipmapsMaxLevelReduction, m_Scene->GetGlobalMipLimit());
}

int32_t TextureStreamingManager::GetLoadedMip(const Texture2D& texture) const
{
    const int32_t index = FindStreamedIndex(texture);
    return index >= 0 ? m_Data->textures[size_t(index)].LoadedLevel() : 0;
}

void TextureStreamingManager::AddTexture(Texture2D& texture)
{
    if (!m_Initialised || texture.GetStreamingIndex() != -1)
        return;
    TextureStreamingData& data = Unique();
    m_Dirty = true;
    if (!IsStreamed(texture))
    {
        texture.SetStreamingIndex(int32_t(m_NonStreamed.size()));
        m_NonStreamed.push_back(&texture);
        m_NonStreamedMemory += TextureStreamingManagerDetail::TextureMemory(texture);
        return;
    }
    const int32_t level = IsRunning() ? GetInitialUploadMip() : 0;
    const int32_t index = data.TakeTextureRecord();
    StreamingTextureRecord& record = data.textures[size_t(index)];
    record = StreamingTextureRecord();
    record.texelCount = float(texture.GetDataWidth()) * float(texture.GetDataHeight());
    record.priority = int8_t(std::clamp(texture.GetStreamingMipmapsPriority(), -128, 127));
    record.SetRequestedLevel(level);
    record.SetLoadedLevel(level);
    TextureStreamingManagerDetail::FillResidentSizes(texture, record);
    ++data.liveTextures;
    texture.SetStreamingIndex(index);
    if (size_t(index) >= m_Streamed.size())
        m_Streamed.resize(size_t(index) + 1, nullptr);
    m_Streamed[size_t(index)] = &texture;
    ++m_StreamedCount;
    if (m_TargetMips.size() < data.textures.size() * 2)
        m_TargetMips.resize(data.textures.size() * 2, uint8_t(level));
}

void TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    const int32_t index = texture.GetStreamingIndex();
    if (index == -1)
        return;
    if (FindStreamedIndex(texture) == index)
    {
        TextureStreamingData& data = Unique();
        data.FreeTextureRecord(index);
        --data.liveTextures;
        m_Streamed[size_t(index)] = nullptr;
        --m_StreamedCount;
    }
    else if (size_t(index) < m_NonStreamed.size() && m_NonStreamed[size_t(index)] == &texture)
    {
        m_NonStreamedMemory -= std::min(m_NonStreamedMemory, TextureStreamingManagerDetail::TextureMemory(texture));
        m_NonStreamed[size_t(index)] = m_NonStreamed.back();
        m_NonStreamed[size_t(index)]->SetStreamingIndex(index);
        m_NonStreamed.pop_back();
    }
    texture.SetStreamingIndex(-1);
    m_Dirty = true;
}

// ---- renderers

void TextureStreamingManager::CompactIfNeeded(double fraction)
{
    if (!m_Data->ShouldCompact(fraction))
        return;
    TextureStreamingData* compacted = m_Data->Compacted();
    m_Data->Release();
    m_Data = compacted;
}

void TextureStreamingManager::AddRenderer(Renderer& renderer)
{
    if (!m_Initialised)
        return;
    CompactIfNeeded(TextureStreamingManagerDetail::kCompactAtRegistration);
    TextureStreamingData& data = Unique();
    int32_t index = m_Scene->GetStreamingIndex(renderer);
    if (index < 0 || size_t(index) >= m_Renderers.size() || m_Renderers[size_t(index)] != &renderer)
    {
        StreamingRendererRecord record;
        record.countAndFlags = StreamingRendererRecord::kGatherAgain;
        data.renderers.push_back(record);
        index = int32_t(m_Renderers.size());
        m_Renderers.push_back(&renderer);
        m_Scene->SetStreamingIndex(renderer, index);
    }
    RefreshRenderer(index);
}

void TextureStreamingManager::RefreshRenderer(int32_t index)
{
    const bool active = m_Scene->IsRendererActive(*m_Renderers[size_t(index)]);
    const StreamingRendererRecord& current = m_Data->renderers[size_t(index)];
    const uint32_t wanted = (current.countAndFlags & ~StreamingRendererRecord::kActive)
        | (active ? StreamingRendererRecord::kActive : 0u)
        | (active && !current.IsActive() ? StreamingRendererRecord::kGatherAgain : 0u);
    if (wanted != current.countAndFlags)
        Unique().renderers[size_t(index)].countAndFlags = wanted;
}

bool TextureStreamingManager::RemoveRenderer(Renderer& renderer)
{
    const int32_t index = m_Scene->GetStreamingIndex(renderer);
    if (index < 0 || size_t(index) >= m_Renderers.size() || m_Renderers[size_t(index)] != &renderer)
        return false;
    TextureStreamingData& data = Unique();
    data.ReleaseBlock(index);
    const size_t last = m_Renderers.size() - 1;
    if (size_t(index) != last)
    {
        data.renderers[size_t(index)] = data.renderers[last];
        m_Renderers[size_t(index)] = m_Renderers[last];
        m_Scene->SetStreamingIndex(*m_Renderers[size_t(index)], index);
    }
    data.renderers.pop_back();
    m_Renderers.pop_back();
    m_Scene->SetStreamingIndex(renderer, -1);
    return true;
}

void TextureStreamingManager::OnMaterialTextureChanged(const Material& material)
{
    Renderer* owner = m_Scene->GetInstanceOwner(material);
    if (owner == nullptr)
        return;
    const int32_t index = m_Scene->GetStreamingIndex(*owner);
    if (index < 0 || size_t(index) >= m_Renderers.size() || m_Renderers[size_t(index)] != owner)
        return;
    TextureStreamingData& data = Unique();
    data.ReleaseBlock(index);
    data.renderers[size_t(index)].countAndFlags |= StreamingRendererRecord::kGatherAgain;
}

void TextureStreamingManager::GatherReferences(int32_t index)
{
    StreamingRendererTextures read;
    if (!m_Scene->ReadRendererTextures(*m_Renderers[size_t(index)], read))
        return; // without a mesh the previous references stay
    TextureStreamingData& data = Unique();
    m_Gathered.clear();
    for (const StreamingRendererTextures::Use& use : read.uses)
    {
        const int32_t texture = use.texture != nullptr ? FindStreamedIndex(*use.texture) : -1;
        if (texture < 0 || data.textures[size_t(texture)].IsFree())
            continue;
        const float area = use.scaleX * use.scaleY;
        float factor = 1.0f;
        if (area > TextureStreamingManagerDetail::kTinyArea)
        {
            factor = read.meshMetric[use.uvSet & 1] * read.transformScale / area;
            if (!(factor >= TextureStreamingManagerDetail::kTinyArea))
                factor = 1.0f;
        }
        data.textures[size_t(texture)].SetUsedByRenderer();
        m_Gathered.push_back(StreamingTextureReference{texture, factor});
    }
    data.ReleaseBlock(index);
    const int32_t start = data.AllocateBlock(index, int32_t(m_Gathered.size()));
    if (start >= 0)
        std::copy(m_Gathered.begin(), m_Gathered.end(), data.references.begin() + start);
}

void TextureStreamingManager::RefreshSlice()
{
    const int32_t count = int32_t(m_Renderers.size());
    const int32_t slices = std::max(1, (count + m_RenderersPerSlice - 1) / m_RenderersPerSlice);
    if (m_JobSlice >= slices)
        m_JobSlice = 0;
    const int32_t first = m_JobSlice * m_RenderersPerSlice;
    const int32_t last = std::min(first + m_RenderersPerSlice, count);
    for (int32_t index = first; index < last; ++index)
    {
        RefreshRenderer(index);
        if (m_Data->renderers[size_t(index)].NeedsGather())
        {
            GatherReferences(index);
            Unique().renderers[size_t(index)].countAndFlags &= ~StreamingRendererRecord::kGatherAgain;
        }
        Vector3f center, extents;
        m_Scene->GetRendererBounds(*m_Renderers[size_t(index)], center, extents);
        StreamingRendererRecord& record = Unique().renderers[size_t(index)];
        record.center = center;
        record.extents = extents;
    }
}

// ---- settings

void TextureStreamingManager::SetActive(bool active)
{
    m_Active = active;
    if (!active)
        return ResetToMipLimit();
    if (!m_Scene->SupportsMipStreaming())
    {
        WaitForJob();
        m_Results->Resize(0, 0, m_RenderersPerSlice);
        m_Results->requestCount = 0;
        return;
    }
    RegisterEverything();
}

void TextureStreamingManager::RegisterEverything()
{
    if (!m_Initialised)
    {
        m_Initialised = true;
        dynamic_array<Texture2D*> textures(kMemTextureStreaming);
        m_Scene->CollectTextures(textures);
        for (Texture2D* texture : textures)
            AddTexture(*texture);
    }
    dynamic_array<Renderer*> renderers(kMemTextureStreaming);
    m_Scene->CollectRenderers(renderers);
    for (Renderer* renderer : renderers)
        AddRenderer(*renderer);
}

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    const double bytes = double(megabytes) * TextureStreamingManagerDetail::kBytesPerMegabyte;
    m_MemoryBudget = bytes >= 1.0 && bytes < 1.8e19 ? uint64_t(bytes) : 0;
    if (m_MemoryBudget == 0)
        ResetToMipLimit();
}

void TextureStreamingManager::SetRenderersPerFrame(int32_t count)
{
    if (count > 0)
        m_RenderersPerSlice = count;
}

void TextureStreamingManager::ResetToMipLimit()
{
    WaitForJob();
    const uint8_t target = TextureStreamingManagerDetail::ClampLevel(std::max(m_Scene->GetGlobalMipLimit(), 0));
    const TextureStreamingData& data = *m_Data;
    if (m_Results->combined.size() < data.textures.size())
        m_Results->Resize(int32_t(data.textures.size()), int32_t(data.renderers.size()), m_RenderersPerSlice);
    for (size_t t = 0; t < data.textures.size(); ++t)
        if (!data.textures[t].IsFree())
            m_Results->combined[t].wantedLevel = m_Results->combined[t].budgetedLevel = target;
    CopyTargets();
    m_ResetPending = true;
    m_Dirty = true;
}

void TextureStreamingManager::CopyTargets()
{
    const size_t count = std::min(m_Results->combined.size(), m_Data->textures.size());
    m_TargetMips.resize(std::max(m_TargetMips.size(), m_Data->textures.size() * 2), 0);
    for (size_t t = 0; t < count; ++t)
    {
        m_TargetMips[t * 2] = m_Results->combined[t].wantedLevel;
        m_TargetMips[t * 2 + 1] = m_Results->combined[t].budgetedLevel;
    }
}

// ---- the frame

void TextureStreamingManager::AddCamera(const StreamingCameraRecord& camera)
{
    m_Cameras.push_back(camera);
}

void TextureStreamingManager::WaitForJob()
{
    SyncFence(m_JobFence);
    if (m_JobData != nullptr)
        m_JobData->Release();
    m_JobData = nullptr;
}

void TextureStreamingManager::RecountPendingLoads()
{
    int32_t pending = 0;
    for (size_t t = 0; t < m_Data->textures.size(); ++t)
    {
        const StreamingTextureRecord& record = m_Data->textures[t];
        if (record.IsFree() || record.RequestedLevel() == record.LoadedLevel())
            continue;
        const int32_t requested = record.RequestedLevel(); // read before Unique may replace the data
        if (m_Streamed[t] != nullptr && m_Scene->IsMipRequestDone(*m_Streamed[t]))
            Unique().textures[t].SetLoadedLevel(requested);
        else
            ++pending;
    }
    m_PendingLoads = pending;
}

void TextureStreamingManager::IssueRequests()
{
    const int32_t cap = m_Scene->GetQualityLevel().streamingMipmapsMaxFileIORequests;
    const int32_t allowed = std::clamp(cap - m_PendingLoads, 0, m_Results->requestCount);
    int32_t issued = 0;
    for (int32_t i = 0; i < allowed; ++i)
    {
        const int32_t t = m_Results->requestOrder[size_t(i)];
        if (t < 0 || size_t(t) >= m_Data->textures.size() || size_t(t) >= m_Results->combined.size()
            || m_Data->textures[size_t(t)].IsFree() || m_Streamed[size_t(t)] == nullptr)
            continue;
        const StreamingTextureRecord& record = m_Data->textures[size_t(t)];
        const int32_t budgeted = m_Results->combined[size_t(t)].budgetedLevel;
        if (record.RequestedLevel() != record.LoadedLevel() || budgeted == record.LoadedLevel())
            continue;
        if (!m_Scene->RequestMip(*m_Streamed[size_t(t)], budgeted))
            continue;
        Unique().textures[size_t(t)].SetRequestedLevel(budgeted);
        ++m_PendingLoads;
        ++issued;
    }
    m_Totals.requestsIssued = issued;
}

void TextureStreamingManager::RequestFullResolution()
{
    const int32_t cap = m_Scene->GetQualityLevel().streamingMipmapsMaxFileIORequests;
    const int32_t allowed = std::max(cap - m_PendingLoads, 0);
    const int32_t target = std::clamp(m_Scene->GetGlobalMipLimit(), 0, int32_t(kStreamingLevelMask));
    const size_t count = m_Data->textures.size();
    const bool useSorted = m_Results->sorted.size() >= count;
    int32_t asked = 0;
    bool allAtTarget = true;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t t = useSorted ? size_t(m_Results->sorted[i]) : i;
        if (t >= count || m_Data->textures[t].IsFree() || m_Streamed[t] == nullptr)
            continue;
        const StreamingTextureRecord& record = m_Data->textures[t];
        if (record.LoadedLevel() == target && record.RequestedLevel() == target)
            continue;
        allAtTarget = false;
        // Only textures without a request in flight are asked (a request here is one more outstanding).
        if (record.RequestedLevel() != record.LoadedLevel() || asked >= allowed)
            continue;
        if (!m_Scene->RequestMip(*m_Streamed[t], target))
            continue;
        Unique().textures[t].SetRequestedLevel(target);
        ++m_PendingLoads;
        ++asked;
    }
    m_Totals.requestsIssued = asked;
    m_ResetPending = !allAtTarget;
}

void TextureStreamingManager::RecomputeStatisticsWithoutJob()
{
    uint64_t total = m_NonStreamedMemory;
    for (const StreamingTextureRecord& record : m_Data->textures)
        if (!record.IsFree())
            total += record.SizeAt(0);
    m_Totals.current = m_Totals.target = m_Totals.desired = m_Totals.full = total;
    m_Dirty = false;
}

bool TextureStreamingManager::PrepareJob()
{
    if (m_Data->textures.empty() || m_Data->renderers.empty())
        return false;
    const QualitySetting level = m_Scene->GetQualityLevel();
    m_Results->maxLevel = MaxLevel();
    m_Results->minLevel = MinLevel();
    m_Results->Resize(int32_t(m_Data->textures.size()), int32_t(m_Data->renderers.size()), m_RenderersPerSlice);
    m_Results->SetRequestCapacity(level.streamingMipmapsMaxFileIORequests);

    m_JobCameras.assign(m_Cameras.begin(), m_Cameras.end());
    if (!m_Scene->HasSceneStreamingManager() && level.streamingMipmapsAddAllCameras)
        m_Scene->CollectCameras(m_JobCameras);
    Unique().RebuildTextureActive();

    TextureStreamingJobContext& context = m_JobContext;
    context.sliceIndex = m_JobSlice < m_Results->GetSliceCount() ? m_JobSlice : 0;
    context.cameras = m_JobCameras.data();
    context.cameraCount = int32_t(m_JobCameras.size());
    context.memoryBudget = m_MemoryBudget;
    context.nonStreamedMemory = m_NonStreamedMemory;
    context.maxLevel = m_Results->maxLevel;
    context.minLevel = m_Results->minLevel;
    context.maxRequests = level.streamingMipmapsMaxFileIORequests;
    context.results = m_Results;
    context.statistics = TextureStreamingStatistics();
    m_Data->Retain();
    m_JobData = m_Data;
    context.data = m_JobData;
    return true;
}

void TextureStreamingManager::Update()
{
    if (!m_Initialised)
        return;
    const bool jobRan = m_JobData != nullptr;
    WaitForJob();
    if (m_PendingLoads > 0)
        RecountPendingLoads();
    if (IsRunning())
    {
        if (jobRan)
        {
            CopyTargets();
            m_Totals.current = m_JobContext.statistics.current;
            m_Totals.target = m_JobContext.statistics.target;
            m_Totals.desired = m_JobContext.statistics.desired;
            m_Totals.full = m_JobContext.statistics.full;
        }
        if (m_Results->renderersPerSlice != m_RenderersPerSlice)
            m_Results->Resize(int32_t(m_Results->combined.size()), int32_t(m_Renderers.size()), m_RenderersPerSlice);
        IssueRequests();
        CompactIfNeeded(TextureStreamingManagerDetail::kCompactPerFrame);
        if (m_Results->combined.size() < m_Results->combined.capacity() * 9 / 10)
        {
            m_Results->combined.shrink_to_fit();
            m_Results->sorted.shrink_to_fit();
        }
        RefreshSlice();
        if (PrepareJob())
            ScheduleJob(m_JobFence, &TextureStreamingJobEntry, &m_JobContext);
        ++m_JobSlice;
    }
    else
    {
        if (m_ResetPending)
            RequestFullResolution();
        if (m_Dirty)
            RecomputeStatisticsWithoutJob();
    }
    m_Cameras.clear();
}

// ---- the process's manager

TextureStreamingManager* GetTextureStreamingManagerPtr()
{
    return TextureStreamingManagerDetail::g_Manager;
}

void CreateTextureStreamingManager()
{
    if (TextureStreamingManagerDetail::g_Manager == nullptr)
        TextureStreamingManagerDetail::g_Manager = KELVO_NEW(TextureStreamingManager, kMemTextureStreaming)();
}

void DestroyTextureStreamingManager()
{
    KELVO_DELETE(TextureStreamingManagerDetail::g_Manager, kMemTextureStreaming);
}
