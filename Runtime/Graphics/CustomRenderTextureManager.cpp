#include "Runtime/Graphics/CustomRenderTextureManager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/ProceduralDraws.h"
#include "Runtime/Graphics/TextureBlitter.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace CustomRenderTextureManagerDetail
{
CustomRenderTextureManager* s_Manager = nullptr;
constexpr uint32_t kCopyMaterialHideFlags = 61;
constexpr uint32_t kGfxClearColorFlag = 1;

struct PropertyIDs
{
    int32_t centers = ShaderPropertyID("CustomRenderTextureCenters");
    int32_t sizesAndRotations = ShaderPropertyID("CustomRenderTextureSizesAndRotations");
    int32_t primitiveIDs = ShaderPropertyID("CustomRenderTexturePrimitiveIDs");
    int32_t parameters = ShaderPropertyID("CustomRenderTextureParameters");
    int32_t info = ShaderPropertyID("_CustomRenderTextureInfo");
    int32_t self2D = ShaderPropertyID("_SelfTexture2D");
    int32_t self3D = ShaderPropertyID("_SelfTexture3D");
    int32_t selfCube = ShaderPropertyID("_SelfTextureCube");
    int32_t color = ShaderPropertyID("_Color");
    int32_t mainTex = ShaderPropertyID("_MainTex");
};

const PropertyIDs& IDs()
{
    static const PropertyIDs ids;
    return ids;
}

bool UsesGrabPass(Material* material)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (form == nullptr)
        return false;
    for (const SubShader* subShader : form->subShaders)
    {
        for (const ShaderPass* pass : subShader->GetPasses())
        {
            if (pass->GetKind() == kShaderPassGrab)
                return true;
        }
    }
    return false;
}

void GiveArraysFixedSize(Material* material)
{
    if (material == nullptr)
        return;
    const Vector4f zeros[CustomRenderTextureManager::kZoneArraySize] = {};
    const float ids[CustomRenderTextureManager::kZoneArraySize] = {};
    material->SetVectorArray(IDs().centers, zeros, CustomRenderTextureManager::kZoneArraySize);
    material->SetVectorArray(IDs().sizesAndRotations, zeros, CustomRenderTextureManager::kZoneArraySize);
    material->SetFloatArray(IDs().primitiveIDs, ids, CustomRenderTextureManager::kZoneArraySize);
}

template<class T>
void RemoveAll(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template<class T>
bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

int32_t FaceOrSliceCount(const CustomRenderTexture& texture)
{
    switch (texture.GetDimension())
    {
        case kTexDimension2D: return 1;
        case kTexDimensionCube: return 6;
        default: return texture.GetDescriptor().volumeDepth;
    }
}

Vector4f Parameters(const CustomRenderTexture& texture, int32_t index)
{
    const float depth = float(std::max(texture.GetDescriptor().volumeDepth, 1));
    return Vector4f(texture.GetUpdateZoneSpace() == CustomRenderTexture::kZoneSpacePixel ? 1.0f : 0.0f,
        float(index) / depth, texture.GetDimension() == kTexDimension3D ? 1.0f : 0.0f, 0.0f);
}

Vector4f Info(const CustomRenderTexture& texture, int32_t index)
{
    return Vector4f(float(texture.GetWidth()), float(texture.GetHeight()),
        float(texture.GetDescriptor().volumeDepth), float(index));
}

// Depth-first over the inputs that are in the list: each texture after those it reads.
void VisitInOrder(CustomRenderTexture* texture, const std::set<CustomRenderTexture*>& inList,
    std::set<CustomRenderTexture*>& visited, std::vector<CustomRenderTexture*>& order)
{
    if (!visited.insert(texture).second)
        return;
    for (int32_t id : texture->GetInputs())
    {
        Object* object = Object::IDToPointer(id);
        CustomRenderTexture* input = dynamic_kelvo_cast<CustomRenderTexture>(object);
        if (input != nullptr && inList.count(input) != 0)
            VisitInOrder(input, inList, visited, order);
    }
    order.push_back(texture);
}
}

using namespace CustomRenderTextureManagerDetail;

CustomRenderTextureManager::CustomRenderTextureManager() = default;

CustomRenderTextureManager::~CustomRenderTextureManager()
{
    if (m_CopyMaterial != nullptr)
        Object::DestroyAndFree(m_CopyMaterial);
}

// ---- registration

bool CustomRenderTextureManager::IsRegistered(const CustomRenderTexture* texture) const
{
    return Contains(m_AllTextures, texture);
}

void CustomRenderTextureManager::AddTexture(CustomRenderTexture* texture)
{
    if (texture == nullptr || IsRegistered(texture))
        return;
    if (Material* material = texture->GetMaterial())
    {
        Shader* shader = material->GetShader();
        if (shader == nullptr || !shader->IsSupported())
            return;
        if (UsesGrabPass(material))
            return ErrorStringObjectMsg(texture->GetInstanceID(),
                "Material %s used in Custom Render Texture %s uses Grab Pass which is not allowed with Custom Render "
                "Texture. Texture will not be rendered.",
                material->GetName(), texture->GetName());
        material->GetProperties();
        GiveArraysFixedSize(material);
    }
    if (Material* initMaterial = texture->GetInitializationMaterial(); UsesGrabPass(initMaterial))
        return ErrorStringObjectMsg(texture->GetInstanceID(),
            "Initialization Material %s used in Custom Render Texture %s uses Grab Pass which is not allowed with "
            "Custom Render Texture. Texture will not be rendered.",
            initMaterial->GetName(), texture->GetName());
    m_NewTextures[m_NewTexturesIndex].push_back(texture);
    m_AllTextures.push_back(texture);
    SortIntoLists(texture);
}

void CustomRenderTextureManager::RemoveTexture(CustomRenderTexture* texture)
{
    RemoveAll(m_PendingInitializations, texture);
    RemoveAll(m_RealtimeInitializations, texture);
    RemoveAll(m_RealtimeUpdates, texture);
    RemoveAll(m_PendingUpdates, texture);
    RemoveAll(m_NewTextures[0], texture);
    RemoveAll(m_NewTextures[1], texture);
    texture->ClearInputs();
    texture->ClearUsers();
    RemoveAll(m_AllTextures, texture);
}

void CustomRenderTextureManager::SortIntoLists(CustomRenderTexture* texture)
{
    if (!IsRegistered(texture))
        return;
    RemoveAll(m_RealtimeUpdates, texture);
    RemoveAll(m_RealtimeInitializations, texture);
    if (texture->GetUpdateMode() == CustomRenderTexture::kModeRealtime)
        RemoveAll(m_PendingUpdates, texture);
    if (texture->GetInitializationMode() == CustomRenderTexture::kModeRealtime)
        RemoveAll(m_PendingInitializations, texture);

    if (texture->GetInitializationMode() == CustomRenderTexture::kModeRealtime)
        m_RealtimeInitializations.push_back(texture);
    else if (texture->GetInitializationMode() == CustomRenderTexture::kModeOnLoad
        && !Contains(m_PendingInitializations, texture))
        m_PendingInitializations.push_back(texture);

    if (texture->GetUpdateMode() == CustomRenderTexture::kModeRealtime)
    {
        m_RealtimeUpdates.push_back(texture);
        m_RealtimeNeedsSorting = true;
    }
    else if (texture->GetUpdateMode() == CustomRenderTexture::kModeOnLoad)
        m_PendingUpdates.push_back(texture);
}

void CustomRenderTextureManager::QueueInitialize(CustomRenderTexture* texture)
{
    if (texture->GetInitializationMode() != CustomRenderTexture::kModeRealtime
        && !Contains(m_PendingInitializations, texture))
        m_PendingInitializations.push_back(texture);
}

void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture* texture, int32_t count)
{
    if (texture->GetUpdateMode() == CustomRenderTexture::kModeRealtime)
        return;
    for (int32_t i = 0; i < count; ++i)
        m_PendingUpdates.push_back(texture);
}

// ---- per frame

void CustomRenderTextureManager::Update(bool force)
{
    TimeManager* time = GetTimeManager();
    Update(force, time != nullptr ? time->GetFrameCount() : 0, time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void CustomRenderTextureManager::Update(bool force, int32_t frameCount, float deltaTime)
{
    if (frameCount == m_LastFrame && !force)
        return;
    m_LastFrame = frameCount;
    if (!m_ResourcesCreated)
        CreateResources();
    DrainNewTextures();
    PrepareTextures(deltaTime);
    InitializeList(m_PendingInitializations);
    InitializeList(m_RealtimeInitializations);
    SortByDependencies(m_PendingUpdates);
    UpdateList(m_PendingUpdates);
    if (m_RealtimeNeedsSorting)
        SortByDependencies(m_RealtimeUpdates);
    UpdateList(m_RealtimeUpdates);
    m_PendingUpdates.clear();
    m_PendingInitializations.clear();
    m_RealtimeNeedsSorting = false;
}

void CustomRenderTextureManager::CreateResources()
{
    if (m_CopyMaterial != nullptr)
        Object::DestroyAndFree(m_CopyMaterial);
    m_CopyMaterial = nullptr;
    ScriptMapper* mapper = GetScriptMapper();
    if (Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr)
        m_CopyMaterial = Material::CreateFromShader(shader, kCopyMaterialHideFlags);
    m_ResourcesCreated = true;
}

void CustomRenderTextureManager::OnDeviceResourcesRecreated()
{
    CreateResources();
    for (CustomRenderTexture* texture : m_AllTextures)
    {
        GiveArraysFixedSize(texture->GetMaterial());
        QueueInitialize(texture);
        QueueUpdate(texture, 1);
    }
}

void CustomRenderTextureManager::DrainNewTextures()
{
    // Registrations made while draining go to the other array and are drained in turn.
    while (!m_NewTextures[m_NewTexturesIndex].empty())
    {
        std::vector<CustomRenderTexture*> drained;
        drained.swap(m_NewTextures[m_NewTexturesIndex]);
        m_NewTexturesIndex = 1 - m_NewTexturesIndex;
        for (CustomRenderTexture* texture : drained)
        {
            texture->RefreshMaterialsAndDependencies();
            m_RealtimeNeedsSorting = true;
        }
    }
}

void CustomRenderTextureManager::PrepareTextures(float deltaTime)
{
    for (size_t i = 0; i < m_AllTextures.size(); ++i)
    {
        CustomRenderTexture* texture = m_AllTextures[i];
        if (texture->HaveMaterialsChanged())
            m_RealtimeNeedsSorting = true;
        texture->PrepareForUpdate(deltaTime);
    }
}

void CustomRenderTextureManager::SortByDependencies(std::vector<CustomRenderTexture*>& textures)
{
    if (textures.size() < 2)
        return;
    // Repeated entries (several requested updates) stay together, in the texture's place.
    std::map<CustomRenderTexture*, int32_t> counts;
    std::vector<CustomRenderTexture*> unique;
    for (CustomRenderTexture* texture : textures)
    {
        if (counts[texture]++ == 0)
            unique.push_back(texture);
    }
    const std::set<CustomRenderTexture*> inList(unique.begin(), unique.end());
    std::set<CustomRenderTexture*> visited;
    std::vector<CustomRenderTexture*> order;
    for (CustomRenderTexture* texture : unique)
        VisitInOrder(texture, inList, visited, order);
    textures.clear();
    for (CustomRenderTexture* texture : order)
        textures.insert(textures.end(), size_t(counts[texture]), texture);
}

// ---- drawing

void CustomRenderTextureManager::SetTarget(const CustomRenderTexture& texture, RenderTexture* target, int32_t index)
{
    const int32_t face = texture.GetDimension() == kTexDimensionCube ? index : -1;
    const int32_t slice = texture.GetDimension() == kTexDimension3D ? index : 0;
    RenderTexture::SetActive(target, 0, face, slice);
}

void CustomRenderTextureManager::InitializeList(const std::vector<CustomRenderTexture*>& textures)
{
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool drawn = false;
    for (CustomRenderTexture* texture : textures)
    {
        const int32_t count = FaceOrSliceCount(*texture);
        for (int32_t i = 0; i < count; ++i)
        {
            RenderTexture* target = texture->IsDoubleBuffered() ? texture->GetSecondBuffer() : texture;
            if (target == nullptr)
                continue;
            SetTarget(*texture, target, i);
            InitializeFace(*texture, i);
            if (texture->IsDoubleBuffered())
            {
                SetTarget(*texture, texture, i);
                InitializeFace(*texture, i);
            }
            drawn = true;
        }
    }
    if (drawn)
        RenderTexture::SetActive(previous);
}

void CustomRenderTextureManager::InitializeFace(CustomRenderTexture& texture, int32_t index)
{
    ShaderPassContext& state = GetGlobalShaderState();
    RenderTexture* target = RenderTexture::GetActive(0);
    const int32_t face = texture.GetDimension() == kTexDimensionCube ? index : -1;
    const int32_t slice = texture.GetDimension() == kTexDimension3D ? index : 0;
    if (texture.UsesInitializationMaterial())
    {
        Material* material = texture.GetInitializationMaterial();
        material->SetVector(IDs().info, Info(texture, index));
        material->SetVector(IDs().parameters, Parameters(texture, index));
        GetTextureBlitter().BlitWithMaterial(state, nullptr, target, material, face, slice);
        return;
    }
    Texture* source = texture.GetInitializationTexture();
    if (source == nullptr)
        return GetGfxDevice().Clear(kGfxClearColorFlag, texture.GetInitColor(), 1.0f, 0);
    if (m_CopyMaterial != nullptr)
    {
        m_CopyMaterial->SetColor(IDs().color, texture.GetInitColor());
        m_CopyMaterial->SetTexture(IDs().mainTex, source);
    }
    GetTextureBlitter().BlitWithMaterial(state, source, target, m_CopyMaterial, face, slice);
}

void CustomRenderTextureManager::GetUpdateSliceRange(const CustomRenderTexture& texture, int32_t& first, int32_t& end)
{
    const int32_t depth = std::max(texture.GetDescriptor().volumeDepth, 1);
    first = 0;
    end = depth;
    const auto& zones = texture.GetUpdateZones();
    if (zones.empty())
        return;
    const float scale = texture.GetUpdateZoneSpace() == CustomRenderTexture::kZoneSpaceNormalized ? float(depth) : 1.0f;
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    for (const CustomRenderTexture::UpdateZoneInfo& zone : zones)
    {
        const double start = (double(zone.updateZoneCenter.z) - double(zone.updateZoneSize.z) / 2.0) * scale;
        const double count = double(zone.updateZoneSize.z) * scale;
        // Truncated toward zero; values past any volume are pinned first so the conversion is defined.
        const int64_t zoneFirst = int64_t(std::clamp(start, -1e9, 1e9));
        const int64_t zoneCount = int64_t(std::clamp(count, -1e9, 1e9));
        lowest = std::min(lowest, zoneFirst);
        highest = std::max(highest, zoneFirst + zoneCount);
    }
    // A slice outside the volume is a device error: the range stays inside 0 .. depth - 1.
    first = int32_t(std::clamp<int64_t>(lowest, 0, depth));
    end = int32_t(std::clamp<int64_t>(highest, first, depth));
}

void CustomRenderTextureManager::UpdateList(const std::vector<CustomRenderTexture*>& textures)
{
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool drawn = false;
    for (CustomRenderTexture* texture : textures)
    {
        if (texture->GetUpdateMode() == CustomRenderTexture::kModeRealtime
            && texture->GetUpdatePeriod() > texture->GetElapsedTime())
            continue;
        texture->ResetElapsedTime();
        if (texture->IsDoubleBuffered())
            texture->CopySecondBufferToTexture();
        std::vector<int32_t> indices;
        if (texture->GetDimension() == kTexDimensionCube)
        {
            for (int32_t face = 0; face < 6; ++face)
            {
                if (texture->GetCubemapFaceMask() & (1u << face))
                    indices.push_back(face);
            }
        }
        else if (texture->GetDimension() == kTexDimension3D)
        {
            int32_t first = 0, end = 0;
            GetUpdateSliceRange(*texture, first, end);
            for (int32_t slice = first; slice < end; ++slice)
                indices.push_back(slice);
        }
        else
            indices.push_back(0);
        RenderTexture* target = texture->GetUpdateTarget();
        for (int32_t index : indices)
        {
            if (target == nullptr)
                break;
            SetTarget(*texture, target, index);
            DrawUpdatePasses(*texture, index);
            drawn = true;
        }
        texture->IncrementUpdateCounter();
    }
    if (drawn)
        RenderTexture::SetActive(previous);
}

void CustomRenderTextureManager::DrawUpdatePasses(CustomRenderTexture& texture, int32_t index)
{
    Material* material = texture.GetMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectInt{0, 0, texture.GetWidth(), texture.GetHeight()});
    material->SetVector(IDs().info, Info(texture, index));
    material->SetVector(IDs().parameters, Parameters(texture, index));
    const bool doubleBuffered = texture.IsDoubleBuffered();
    const int32_t dimension = texture.GetDimension();
    material->SetTexture(IDs().self2D, doubleBuffered && dimension == kTexDimension2D ? &texture : nullptr);
    material->SetTexture(IDs().self3D, doubleBuffered && dimension == kTexDimension3D ? &texture : nullptr);
    material->SetTexture(IDs().selfCube, doubleBuffered && dimension == kTexDimensionCube ? &texture : nullptr);

    const auto& centers = texture.GetZoneCenters();
    const auto& sizes = texture.GetZoneSizesAndRotations();
    const auto& primitives = texture.GetZonePrimitiveIDs();
    const auto& commands = texture.GetUpdateCommands();
    size_t first = 0;
    for (size_t k = 0; k < commands.size(); ++k)
    {
        const CustomRenderTexture::UpdateCommand& command = commands[k];
        if (k > 0 && command.needSwap && doubleBuffered)
            texture.CopySecondBufferToTexture();
        Vector4f batchCenters[kZoneArraySize] = {}, batchSizes[kZoneArraySize] = {};
        float batchIDs[kZoneArraySize] = {};
        const size_t count = std::min<size_t>(size_t(command.zoneCount), kZoneArraySize);
        for (size_t i = 0; i < count && first + i < centers.size(); ++i)
        {
            batchCenters[i] = centers[first + i];
            batchSizes[i] = sizes[first + i];
            // The shader reads the ids' raw bits as floats.
            std::memcpy(&batchIDs[i], &primitives[first + i], sizeof(float));
        }
        material->SetVectorArray(IDs().centers, batchCenters, kZoneArraySize);
        material->SetVectorArray(IDs().sizesAndRotations, batchSizes, kZoneArraySize);
        material->SetFloatArray(IDs().primitiveIDs, batchIDs, kZoneArraySize);
        const int32_t pass = command.passIndex == -1 ? int32_t(texture.GetShaderPass()) : command.passIndex;
        const Shader* shader = material->GetShader();
        const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (form != nullptr && material->SetPass(pass, GetGlobalShaderState(), form->activeSubShader, 0) != -1)
            DrawProcedural(kPrimitiveTriangles, 6 * int32_t(count), 1);
        first += size_t(command.zoneCount);
    }
    // The manager's own edits (self textures) are not the user's changes.
    texture.StoreMaterialHashes();
}

// ---- the one manager

CustomRenderTextureManager* GetCustomRenderTextureManager()
{
    return s_Manager;
}

void CreateCustomRenderTextureManager()
{
    if (s_Manager == nullptr)
        s_Manager = KELVO_NEW(CustomRenderTextureManager, kMemDefault)();
}

void DestroyCustomRenderTextureManager()
{
    if (s_Manager != nullptr)
        KELVO_DELETE(s_Manager, kMemDefault);
}

void UpdateCustomRenderTextureManager()
{
    CustomRenderTextureManager* manager = GetCustomRenderTextureManager();
    GfxDevice* device = GetGfxDevicePtr();
    if (manager != nullptr && device != nullptr && device->IsValidState())
        manager->Update(false);
}
