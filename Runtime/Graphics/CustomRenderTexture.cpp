#include "Runtime/Graphics/CustomRenderTexture.h"

#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace CustomRenderTextureDetail
{
CustomRenderTexture* FindCustomRenderTexture(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && &object->GetType() == &CustomRenderTexture::GetTypeStatic()
        ? static_cast<CustomRenderTexture*>(object)
        : nullptr;
}

// Exactly a custom render texture (not a class derived from one).
CustomRenderTexture* AsExactCustomRenderTexture(Object* object)
{
    return object != nullptr && &object->GetType() == &CustomRenderTexture::GetTypeStatic()
        ? static_cast<CustomRenderTexture*>(object)
        : nullptr;
}

bool PassesMatch(int32_t a, int32_t b, uint32_t shaderPass)
{
    auto isDefault = [shaderPass](int32_t pass) { return pass == -1 || pass == int32_t(shaderPass); };
    return a == b || (isDefault(a) && isDefault(b));
}

uint32_t HashOf(Material* material)
{
    return material != nullptr ? material->ComputeCRC() : 0;
}

void CollectInto(const CustomRenderTexture& texture, int32_t rootID, std::set<int32_t>& out)
{
    for (int32_t id : texture.GetInputs())
    {
        if (id == rootID || out.count(id) != 0)
            continue;
        CustomRenderTexture* input = FindCustomRenderTexture(id);
        if (input == nullptr)
            continue;
        out.insert(id);
        CollectInto(*input, rootID, out);
    }
}
}

using namespace CustomRenderTextureDetail;

template<class TransferFunction>
void CustomRenderTexture::UpdateZoneInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(updateZoneCenter, "updateZoneCenter");
    transfer.Transfer(updateZoneSize, "updateZoneSize");
    transfer.Transfer(rotation, "rotation");
    transfer.Transfer(passIndex, "passIndex");
    transfer.Transfer(needSwap, "needSwap");
    transfer.Align();
}

CustomRenderTexture::CustomRenderTexture(MemLabelId label, CreationMode mode) : RenderTexture(label, mode)
{
}

CustomRenderTexture::~CustomRenderTexture()
{
}

void CustomRenderTexture::InitializeClass()
{
    CreateCustomRenderTextureManager();
    AsyncGPUReadbackManager::CreateInstance();
}

void CustomRenderTexture::CleanupClass()
{
    AsyncGPUReadbackManager::DestroyInstance();
    DestroyCustomRenderTextureManager();
}

void CustomRenderTexture::SetDefaults()
{
    m_Material = nullptr;
    m_ShaderPass = 0;
    m_InitSource = kInitFromTextureAndColor;
    m_InitMaterial = nullptr;
    m_InitColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_InitTexture = nullptr;
    m_InitializationMode = kModeOnDemand;
    m_UpdateMode = kModeOnLoad;
    m_UpdatePeriod = 0.0f;
    m_UpdateZoneSpace = kZoneSpaceNormalized;
    m_CurrentUpdateZoneSpace = kZoneSpaceNormalized;
    m_UpdateZones.clear();
    m_CubemapFaceMask = 0xFFFFFFFFu;
    m_DoubleBuffered = false;
    m_WrapUpdateZones = false;
    m_ZonesDirty = true;
}

void CustomRenderTexture::ResetToDefaults()
{
    RenderTexture::ResetToDefaults();
    SetDefaults();
}

void CustomRenderTexture::OnAfterLoad(AfterLoadMode mode)
{
    SetDepthFormat(kDepthFormatNone);
    RenderTexture::OnAfterLoad(mode);
    TextureIdMap::Insert(GetTextureID(), this);
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->AddTexture(this);
}

void CustomRenderTexture::CheckConsistency()
{
    RenderTexture::CheckConsistency();
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->SortIntoLists(this);
    m_ZonesDirty = true;
    if (!(m_UpdatePeriod > 0.0f))
        m_UpdatePeriod = 0.0f;
    if (m_UpdateZoneSpace != m_CurrentUpdateZoneSpace)
        ConvertZoneSpace();
}

void CustomRenderTexture::ReleaseMainThreadResources()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->RemoveTexture(this);
    ClearInputs();
    ClearUsers();
    RenderTexture::ReleaseMainThreadResources();
    DestroySecondBuffer();
}

// ---- per-frame preparation

void CustomRenderTexture::PrepareForUpdate(float deltaTime)
{
    m_ElapsedTime += deltaTime;
    if (!IsCreated())
        Create();
    RebuildZonesIfDirty();
    KeepSecondBufferInLine();
    if (HaveMaterialsChanged())
    {
        RefreshMaterialsAndDependencies();
        RequestUpdate(1);
    }
}

bool CustomRenderTexture::HaveMaterialsChanged() const
{
    if (Material* material = GetMaterial(); material != nullptr && material->ComputeCRC() != m_MaterialHash)
        return true;
    if (m_InitSource != kInitFromMaterial)
        return false;
    Material* initMaterial = GetInitializationMaterial();
    return initMaterial != nullptr && initMaterial->ComputeCRC() != m_InitMaterialHash;
}

void CustomRenderTexture::StoreMaterialHashes()
{
    m_MaterialHash = HashOf(GetMaterial());
    m_InitMaterialHash = m_InitSource == kInitFromMaterial ? HashOf(GetInitializationMaterial()) : 0;
}

void CustomRenderTexture::RefreshMaterialsAndDependencies()
{
    StoreMaterialHashes();
    ClearInputs();
    if (CustomRenderTexture* source = AsExactCustomRenderTexture(GetInitializationTexture()))
        AddInput(source);
    AddMaterialInputs(GetMaterial());
    AddMaterialInputs(GetInitializationMaterial());
}

void CustomRenderTexture::AddMaterialInputs(Material* material)
{
    if (material == nullptr)
        return;
    const ShaderPropertySheet& sheet = material->GetProperties();
    for (int32_t i = sheet.GetSectionBegin(kShaderPropTexture); i < sheet.GetSectionEnd(kShaderPropTexture); ++i)
    {
        if (CustomRenderTexture* source = AsExactCustomRenderTexture(TextureIdMap::Find(sheet.GetTexture(i).textureID)))
            AddInput(source);
    }
}

void CustomRenderTexture::AddInput(CustomRenderTexture* source)
{
    if (source == this)
        return;
    m_Inputs.insert(source->GetInstanceID());
    source->m_Users.insert(GetInstanceID());
}

void CustomRenderTexture::ClearInputs()
{
    for (int32_t id : m_Inputs)
    {
        if (CustomRenderTexture* input = FindCustomRenderTexture(id))
            input->m_Users.erase(GetInstanceID());
    }
    m_Inputs.clear();
}

void CustomRenderTexture::ClearUsers()
{
    for (int32_t id : m_Users)
    {
        if (CustomRenderTexture* user = FindCustomRenderTexture(id))
        {
            // Its next PrepareForUpdate sees a change and collects its inputs again.
            user->m_MaterialHash = 0;
            user->m_InitMaterialHash = 0;
            user->m_Inputs.erase(GetInstanceID());
        }
    }
    m_Users.clear();
}

std::set<int32_t> CustomRenderTexture::CollectAllInputs() const
{
    std::set<int32_t> out;
    CollectInto(*this, GetInstanceID(), out);
    return out;
}

// ---- settings access

Material* CustomRenderTexture::GetMaterial() const
{
    return m_Material;
}

Material* CustomRenderTexture::GetInitializationMaterial() const
{
    return m_InitMaterial;
}

Texture* CustomRenderTexture::GetInitializationTexture() const
{
    return m_InitTexture;
}

void CustomRenderTexture::SetUpdateZones(const UpdateZoneInfo* zones, size_t count)
{
    m_UpdateZones.clear();
    for (size_t i = 0; i < count; ++i)
        m_UpdateZones.push_back(zones[i]);
    m_ZonesDirty = true;
}

bool CustomRenderTexture::UsesInitializationMaterial() const
{
    return m_InitSource == kInitFromMaterial && GetInitializationMaterial() != nullptr;
}

void CustomRenderTexture::RequestUpdate(int32_t count)
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->QueueUpdate(this, count);
}

void CustomRenderTexture::RequestInitialization()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->QueueInitialize(this);
}

// ---- zones

void CustomRenderTexture::RebuildZonesIfDirty()
{
    if (!m_ZonesDirty)
        return;
    m_ZoneCenters.clear();
    m_ZoneSizesAndRotations.clear();
    m_ZonePrimitiveIDs.clear();
    m_UpdateCommands.clear();
    if (m_UpdateZones.empty())
    {
        UpdateZoneInfo whole;
        if (m_UpdateZoneSpace == kZoneSpacePixel)
        {
            const Vector3f size(float(GetWidth()), float(GetHeight()), float(GetDescriptor().volumeDepth));
            whole.updateZoneCenter = size * 0.5f;
            whole.updateZoneSize = size;
        }
        AddZone(whole, 0);
    }
    for (size_t i = 0; i < m_UpdateZones.size(); ++i)
    {
        AddZone(m_UpdateZones[i], int32_t(i));
        if (m_WrapUpdateZones)
            AddWrappedCopies(m_UpdateZones[i], int32_t(i));
    }
    m_ZonesDirty = false;
}

void CustomRenderTexture::AddZone(const UpdateZoneInfo& zone, int32_t index)
{
    const Vector3f& c = zone.updateZoneCenter;
    const Vector3f& s = zone.updateZoneSize;
    m_ZoneCenters.push_back(Vector4f(c.x, c.y, c.z, 0.0f));
    m_ZoneSizesAndRotations.push_back(Vector4f(s.x, s.y, s.z, zone.rotation));
    m_ZonePrimitiveIDs.push_back(uint32_t(index));
    if (!m_UpdateCommands.empty())
    {
        UpdateCommand& last = m_UpdateCommands.back();
        if (last.zoneCount != kMaxZonesPerCommand && !zone.needSwap
            && PassesMatch(last.passIndex, zone.passIndex, m_ShaderPass))
        {
            ++last.zoneCount;
            return;
        }
    }
    m_UpdateCommands.push_back(UpdateCommand{zone.passIndex, 1, zone.needSwap});
}

void CustomRenderTexture::AddWrappedCopies(const UpdateZoneInfo& zone, int32_t index)
{
    const bool pixels = m_UpdateZoneSpace == kZoneSpacePixel;
    const float width = pixels ? float(GetWidth()) : 1.0f;
    const float height = pixels ? float(GetHeight()) : 1.0f;
    const float x = zone.updateZoneCenter.x / width;
    const float y = zone.updateZoneCenter.y / height;
    // The radius comes from the size as stored, also in texel space.
    const float halfX = zone.updateZoneSize.x * 0.5f, halfY = zone.updateZoneSize.y * 0.5f;
    const float radius = std::sqrt(halfX * halfX + halfY * halfY);
    const bool right = x + radius > 1.0f, left = x - radius < 0.0f;
    const bool top = y + radius > 1.0f, bottom = y - radius < 0.0f;
    const struct
    {
        bool due;
        float dx, dy;
    } copies[] = {{right, -width, 0.0f}, {left, width, 0.0f}, {top, 0.0f, -height}, {bottom, 0.0f, height},
        {right && top, -width, -height}, {right && bottom, -width, height}, {left && top, width, -height},
        {left && bottom, width, height}};
    for (const auto& copy : copies)
    {
        if (!copy.due)
            continue;
        UpdateZoneInfo moved = zone;
        moved.updateZoneCenter.x += copy.dx;
        moved.updateZoneCenter.y += copy.dy;
        AddZone(moved, index);
    }
}

void CustomRenderTexture::ConvertZoneSpace()
{
    const Vector3f extent(float(GetWidth()), float(GetHeight()), float(GetDescriptor().volumeDepth));
    const bool toPixels = m_UpdateZoneSpace == kZoneSpacePixel;
    for (UpdateZoneInfo& zone : m_UpdateZones)
    {
        for (Vector3f* v : {&zone.updateZoneCenter, &zone.updateZoneSize})
        {
            v->x = toPixels ? v->x * extent.x : v->x / extent.x;
            v->y = toPixels ? v->y * extent.y : v->y / extent.y;
            v->z = toPixels ? v->z * extent.z : v->z / extent.z;
        }
    }
    m_CurrentUpdateZoneSpace = m_UpdateZoneSpace;
}

// ---- the second buffer

RenderTexture* CustomRenderTexture::GetUpdateTarget()
{
    return m_DoubleBuffered ? m_SecondBuffer : this;
}

bool CustomRenderTexture::CopySecondBufferToTexture()
{
    if (!m_DoubleBuffered)
        return true;
    if (m_SecondBuffer == nullptr)
        return false;
    return CopyTexture(m_SecondBuffer, this);
}

bool CustomRenderTexture::SecondBufferMatches() const
{
    const RenderTextureDesc& a = GetDescriptor();
    const RenderTextureDesc& b = m_SecondBuffer->GetDescriptor();
    constexpr uint32_t kCompared = kRTFlagSRGB | kRTFlagMipMap | kRTFlagAutoGenerateMips;
    return a.width == b.width && a.height == b.height && a.volumeDepth == b.volumeDepth
        && GetResolvedColorFormat() == m_SecondBuffer->GetResolvedColorFormat() && a.dimension == b.dimension
        && (a.flags & kCompared) == (b.flags & kCompared) && a.depthFormat == b.depthFormat;
}

void CustomRenderTexture::DestroySecondBuffer()
{
    if (m_SecondBuffer == nullptr)
        return;
    m_SecondBuffer->Release();
    Object::DestroyAndFree(m_SecondBuffer);
    m_SecondBuffer = nullptr;
}

void CustomRenderTexture::KeepSecondBufferInLine()
{
    if (!m_DoubleBuffered)
        return DestroySecondBuffer();
    if (m_SecondBuffer != nullptr && SecondBufferMatches())
        return;
    DestroySecondBuffer();
    Object* object = Object::CreateFromType(&RenderTexture::GetTypeStatic(), &RenderTexture::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault);
    RenderTexture* buffer = dynamic_kelvo_cast<RenderTexture>(object);
    if (buffer == nullptr)
        return;
    buffer->ResetToDefaults();
    buffer->OnAfterLoad(kAfterLoadCreatedByCode);
    buffer->SetHideFlags(kSecondBufferHideFlags);
    char name[256];
    std::snprintf(name, sizeof(name), "%s_2", GetName());
    buffer->SetName(name);
    const RenderTextureDesc& desc = GetDescriptor();
    buffer->SetColorFormat(GetResolvedColorFormat());
    buffer->SetWidth(desc.width);
    buffer->SetHeight(desc.height);
    buffer->SetVolumeDepth(desc.volumeDepth);
    buffer->SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    buffer->SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    buffer->SetAutoGenerateMips((desc.flags & kRTFlagAutoGenerateMips) != 0);
    buffer->SetDepthFormat(desc.depthFormat);
    buffer->SetDimension(desc.dimension);
    buffer->Create();
    m_SecondBuffer = buffer;
}

// ---- stored form

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_InitSource, "m_InitSource");
    transfer.Transfer(m_InitMaterial, "m_InitMaterial");
    transfer.Transfer(m_InitColor, "m_InitColor");
    transfer.Transfer(m_InitTexture, "m_InitTexture");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_InitializationMode, "m_InitializationMode");
    transfer.Transfer(m_UpdateZoneSpace, "m_UpdateZoneSpace");
    transfer.Transfer(m_CurrentUpdateZoneSpace, "m_CurrentUpdateZoneSpace");
    transfer.Transfer(m_UpdateZones, "m_UpdateZones");
    transfer.Transfer(m_UpdatePeriod, "m_UpdatePeriod");
    transfer.Align();
    transfer.Transfer(m_ShaderPass, "m_ShaderPass");
    transfer.Transfer(m_CubemapFaceMask, "m_CubemapFaceMask");
    transfer.Transfer(m_DoubleBuffered, "m_DoubleBuffered");
    transfer.Align();
    transfer.Transfer(m_WrapUpdateZones, "m_WrapUpdateZones");
    transfer.Align();
}

KELVO_IMPLEMENT_ENGINE_CLASS(CustomRenderTexture, kClassIDCustomRenderTexture, "Core");
