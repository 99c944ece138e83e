// Texture: the shared part of every texture kind and the process-wide texture policies.
#include "Runtime/Graphics/Texture.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdPool.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2DPixels.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"

namespace TextureDetail
{
int32_t g_AnisoMode = Texture::kAnisoPerTexture;
int32_t g_MasterTextureLimit = 0;

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Every live texture; sorted by instance id when asked.
bool g_ServicesInstalled = false;

// The id map and the device hooks the textures need; the first texture made installs them
// when the class start-up has not run (tools, tests).
void EnsureServices()
{
    if (g_ServicesInstalled)
        return;
    g_ServicesInstalled = true;
    TextureIdMap::Initialize();
    SetSharedTextureDataRelease([](SharedTextureData* data) { data->Release(); });
    InstallImageReferenceReadback();
}

dynamic_array<Texture*> LiveTextures(bool sorted)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(&Texture::GetTypeStatic(), objects, sorted);
    dynamic_array<Texture*> textures(kMemTempAlloc);
    textures.reserve(objects.size());
    for (Object* object : objects)
        textures.push_back(static_cast<Texture*>(object));
    return textures;
}
}

Texture::Texture(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode)
    , m_StreamData{0, 0, core::string(kMemString)}
{
    TextureDetail::EnsureServices();
    m_TexID = CreateTextureID();
}

Texture::~Texture() = default;

void Texture::InitializeClass()
{
    TextureDetail::EnsureServices();
}

void Texture::CleanupClass()
{
    SetSharedTextureDataRelease(nullptr);
    TextureIdMap::Cleanup();
    TextureDetail::g_ServicesInstalled = false;
}

TextureID Texture::CreateTextureID()
{
    if (GfxDevice* device = GetRealGfxDevicePtr())
        return device->AllocateTextureID();
    return GetTextureIdPool().Allocate();
}

void Texture::FreeTextureID(TextureID texture)
{
    if (texture == 0)
        return;
    if (GfxDevice* device = GetRealGfxDevicePtr())
        device->FreeTextureID(texture);
    else
        GetTextureIdPool().Free(texture);
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    transfer.Align();
}

void Texture::ReleaseMainThreadResources()
{
    if (m_TexID == 0)
        return;
    TextureIdMap::Remove(m_TexID);
    FreeTextureID(m_TexID);
    m_TexID = 0;
}

void Texture::CheckConsistency()
{
    m_TextureSettings.CheckConsistency();
}

void Texture::ResetToDefaults()
{
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    if (m_TexID != 0 && name != nullptr && std::strcmp(name, GetName()) != 0)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetTextureName(m_TexID, name);
    }
    NamedObject::SetName(name);
}

void Texture::SetFilterMode(int32_t mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    GLTextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetColorSpace(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

int32_t Texture::GetSamplingColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::ApplySettingsTo(TextureID texture, bool hasMips, bool nonPowerOfTwo)
{
    if (!IsGfxDevice())
        return;
    m_TextureSettings.Apply(texture, GetDimension(), hasMips, GetSamplingColorSpace(), GetShadowSamplingMode(),
        nonPowerOfTwo);
}

void Texture::ApplySettings()
{
    using TextureDetail::IsPowerOfTwo;
    const bool nonPowerOfTwo = !IsPowerOfTwo(GetGLWidth()) || !IsPowerOfTwo(GetGLHeight());
    ApplySettingsTo(m_TexID, HasMipMap(), nonPowerOfTwo);
}

intptr_t Texture::GetNativeTexturePtr()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device->GetNativeTexturePointer(m_TexID) : 0;
}

bool Texture::WaitForAsyncLoad()
{
    if (m_StreamData.path.empty())
        return false;
    TextureIdMap::Insert(m_TexID, this);
    // The load of stream data is started by the loading thread's after-load step; a texture
    // made by code with a stream path has nothing on its way.
    ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.",
        GetInstanceID());
    return false;
}

void Texture::RemoveUser()
{
    if (--m_UserCount == 0)
        Object::DestroyAndFree(this);
}

Texture* Texture::FindTextureByID(TextureID texture)
{
    return TextureIdMap::Find(texture);
}

void Texture::SetAnisoLimits(int32_t mode, bool force)
{
    using namespace TextureDetail;
    if (mode == g_AnisoMode && !force)
        return;
    g_AnisoMode = mode;
    if (mode == kAnisoDisabled)
        ::SetAnisoLimits(1, 1);
    else if (mode == kAnisoForceEnabled)
        ::SetAnisoLimits(kForceAnisoMin, kForceAnisoMax);
    else
        ::SetAnisoLimits(1, 16);
    for (Texture* texture : LiveTextures(false))
        texture->ApplySettings();
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reload)
{
    using namespace TextureDetail;
    if (limit == g_MasterTextureLimit)
        return;
    g_MasterTextureLimit = limit;
    if (!reload)
        return;
    dynamic_array<Texture*> textures(kMemTempAlloc);
    for (Texture* texture : LiveTextures(false))
    {
        if (texture->HasMipMap() && texture->CanReloadData())
            textures.push_back(texture);
    }
    for (Texture* texture : textures)
        texture->UnloadFromGfxDevice(false);
    if (GfxDevice* device = GetGfxDevicePtr())
        device->WaitOnCPUFence(device->InsertCPUFence());
    for (Texture* texture : textures)
        texture->UploadToGfxDevice();
}

int32_t Texture::GetMasterTextureLimit()
{
    return TextureDetail::g_MasterTextureLimit;
}

void Texture::ReloadAll(bool unload, bool upload, bool forceUnloadAll)
{
    for (Texture* texture : TextureDetail::LiveTextures(true))
    {
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (upload)
            texture->UploadToGfxDevice();
    }
}

bool Texture::IsNonPowerOfTwoAllowed(bool hasMips)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const uint32_t support = caps != nullptr ? caps->npotSupport : kNPOTFull;
    return hasMips ? support == kNPOTFull : support > kNPOTNone;
}

KELVO_IMPLEMENT_ENGINE_CLASS(Texture, kClassIDTexture, "Core");
