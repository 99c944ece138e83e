// Texture: the shared part of every texture kind and the process-wide texture policies.
#include "Runtime/Graphics/Texture.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdPool.h"
#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2DPixels.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Threading/CappedSemaphore.h"
#include "Runtime/Streaming/TextureStreamingManager.h"

namespace TextureDetail
{
int32_t g_AnisoMode = Texture::kAnisoPerTexture;
int32_t g_MasterTextureLimit = 0;

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Wakes WaitForAsyncLoad when a read of stream data ends; shared by every texture.
CappedSemaphore g_ReadDoneSemaphore(1);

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
    InstallTextureUploadQuery();
}

// Every live texture; sorted by instance id when asked.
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
    CreateTextureStreamingManager();
}

void Texture::CleanupClass()
{
    DestroyTextureStreamingManager();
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
    FinishAsyncLoadBeforeRelease();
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
    if (!m_UploadHandle.IsEmpty())
    {
        AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
        if (manager == nullptr || manager->IsUploadDone(m_UploadHandle))
            return true;
        if (GfxDevice* device = GetGfxDevicePtr())
            WaitForAsyncResourceUpload(*device, m_UploadHandle, GetQualityUploadSettings());
        // The read ends before its upload; the flag is only waited for when it was asked for.
        while (m_AsyncLoadCommand != nullptr && !IsAsyncReadDone() && !manager->IsUploadDone(m_UploadHandle))
            TextureDetail::g_ReadDoneSemaphore.WaitForSignal();
        return true;
    }
    // A load that was refused at its start has logged why.
    if (m_AsyncLoadStarted)
        return true;
    // The load of stream data is started by the loading thread's after-load step; a texture
    // made by code with a stream path has nothing on its way.
    ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.",
        GetInstanceID());
    return false;
}

bool Texture::StartAsyncLoad(int32_t mipsToSkip, bool notify)
{
    if (m_StreamData.path.empty())
        return false;
    m_AsyncLoadStarted = true;
    m_AsyncReadDone.store(0, std::memory_order_release);
    m_AsyncLoadCommand = nullptr;
    m_UploadHandle = StartAsyncTextureLoad(*this, mipsToSkip, notify);
    if (m_UploadHandle.IsEmpty())
        m_AsyncLoadCommand = nullptr;
    return true;
}

void Texture::OnAsyncLoadDone()
{
    m_AsyncReadDone.store(1, std::memory_order_release);
    TextureDetail::g_ReadDoneSemaphore.Signal(1);
}

void Texture::FillAsyncLoadCommandBase(AsyncTextureUploadCommand& command, int32_t mipsToSkip, bool notify)
{
    using C = AsyncTextureUploadCommand;
    command.textureID = m_TexID;
    command.scaledImage = AsyncTextureImageDesc();
    command.unscaledImage = AsyncTextureImageDesc();
    command.textureName.assign(GetName());
    command.readBuffer = command.convertedBuffer = nullptr;
    command.fallbackFormat = m_ForcedFallbackFormat;
    command.flags = m_DownscaleFallback ? C::kDownscaleFallback : 0;
    command.cubeFaceSize = command.sliceSize = 0;
    command.dataMultiplier = 1;
    command.cubemapCount = 0;
    command.depth = 0;
    command.dataWidth = GetDataWidth();
    command.dataHeight = GetDataHeight();
    command.mipBias = m_TextureSettings.m_MipBias;
    command.packedSettings = PackAsyncTextureSettings(m_TextureSettings, m_MipCount, GetDimension(), m_LightmapFormat);
    command.requestedMips = mipsToSkip;
    command.flags |= uint8_t(GetSamplingColorSpace() & C::kColorSpaceMask);
    command.jobKind = C::kJobNone;
    command.texture = notify ? this : nullptr;
    if (notify)
        m_AsyncLoadCommand = &command;
    FillAsyncLoadCommand(command, mipsToSkip);
}

void Texture::FillAsyncLoadCommand(AsyncTextureUploadCommand&, int32_t)
{
}

bool Texture::ResolveStreamPath(core::string& out) const
{
    if (ResolveTextureStreamPath(m_StreamData.path.c_str(), out))
        return true;
    ErrorStringObjectMsg(GetInstanceID(), "async texture load: refused resource path '%s' of '%s'",
        m_StreamData.path.c_str(), GetName());
    return false;
}

void Texture::FinishAsyncLoadBeforeRelease()
{
    if (m_UploadHandle.IsEmpty())
        return;
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    if (manager != nullptr && !manager->IsUploadDone(m_UploadHandle))
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            WaitForAsyncResourceUpload(*device, m_UploadHandle, GetQualityUploadSettings());
    }
    if (GetAsyncUploadRequestPool() != nullptr)
        DetachAsyncTextureLoad(m_AsyncLoadCommand, *this);
    m_AsyncLoadCommand = nullptr;
    m_UploadHandle = AsyncUploadHandle();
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
