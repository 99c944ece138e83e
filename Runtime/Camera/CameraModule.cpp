#include "Runtime/Camera/CameraModule.h"

#include <algorithm>
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/InstalledService.h"

namespace CameraModuleDetail
{
InstalledService<CameraRenderTextures> g_RenderTextures;
RuntimeStatic<dynamic_array<Camera*>> g_AllCameras(kMemRenderer, "Managers", "AllCameras");

CameraPropertyNames MakePropertyNames()
{
    CameraPropertyNames names;
    names.cameraDepthTexture.Init("_CameraDepthTexture");
    names.cameraDepthNormalsTexture.Init("_CameraDepthNormalsTexture");
    names.cameraODSWorldTexture.Init("_CameraODSWorldTexture");
    names.lastCameraDepthTexture.Init("_LastCameraDepthTexture");
    names.lastCameraDepthNormalsTexture.Init("_LastCameraDepthNormalsTexture");
    names.reflection.Init("_Reflection");
    names.mainTex.Init("_MainTex");
    names.texel.Init("_Texel");
    names.level.Init("_Level");
    names.scale.Init("_Scale");
    names.radius.Init("_Radius");
    names.texA.Init("_TexA");
    names.texB.Init("_TexB");
    names.value.Init("_value");
    return names;
}

Vector4f Splat(float v)
{
    return Vector4f(v, v, v, v);
}

CameraModuleConstants MakeConstants()
{
    CameraModuleConstants c{};
    c.colorA = ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    c.colorB = ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    c.smallEpsilon = Splat(0.001f);
    c.tinyEpsilon = Splat(1e-35f);
    c.invalidID64 = -1;
    c.invalidID32[0] = -1;
    c.invalidID32[1] = 0;
    c.packing[0] = Vector4f(-1.0f / 127.0f, -1.0f / 127.0f, -1.0f / 127.0f, 0.0f);
    c.packing[1] = Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
    c.packing[2] = Splat(1.0f / 31.0f);
    c.packing[3] = Splat(32.0f);
    const Vector4f units[9] = {{0, 1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0},
        {0, 0, 2, 0}, {0, 0, -1, 1}, {0, 0, 0, 0}};
    std::copy(units, units + 9, c.unitVectors);
    const uint32_t masks[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
    for (int channel = 0; channel < 4; ++channel)
        std::fill(c.channelMasks[channel], c.channelMasks[channel] + 4, masks[channel]);
    c.channelMasks[3][3] = 0;
    for (uint32_t i = 0; i < 4; ++i)
        c.bitFlags[i] = 1u << i;
    c.ranges[0] = Splat(1.0f / 14.0f);
    c.ranges[1] = Splat(15.0f / 14.0f);
    c.ranges[2] = Splat(16.0f);
    // No global-illumination runtime is built into this player.
    c.globalIlluminationAvailable = false;
    c.luminanceWeights = Vector4f(0.2126f, 0.7152f, 0.0722f, 0.0f);
    return c;
}
}

CameraRenderTextures& GetCameraRenderTextures()
{
    return CameraModuleDetail::g_RenderTextures.Get();
}

CameraRenderTextures* SetCameraRenderTextures(CameraRenderTextures* textures)
{
    return CameraModuleDetail::g_RenderTextures.Install(textures);
}

const CameraPropertyNames& GetCameraPropertyNames()
{
    static const CameraPropertyNames names = CameraModuleDetail::MakePropertyNames();
    return names;
}

const CameraModuleConstants& GetCameraModuleConstants()
{
    static const CameraModuleConstants constants = CameraModuleDetail::MakeConstants();
    return constants;
}

dynamic_array<Camera*>* GetAllCameras()
{
    return CameraModuleDetail::g_AllCameras.Get();
}

void AddToAllCameras(Camera& camera)
{
    if (dynamic_array<Camera*>* cameras = GetAllCameras())
        cameras->push_back(&camera);
}

void RemoveFromAllCameras(Camera& camera)
{
    dynamic_array<Camera*>* cameras = GetAllCameras();
    if (cameras == nullptr)
        return;
    for (size_t i = 0; i < cameras->size(); ++i)
    {
        if ((*cameras)[i] == &camera)
        {
            (*cameras)[i] = cameras->back();
            cameras->pop_back();
            return;
        }
    }
}

// ---- shadow cache ------------------------------------------------------------------------

CameraShadowCache::CameraShadowCache()
    : m_Entries(kMemShadow)
{
}

CameraShadowCache::~CameraShadowCache()
{
    Clear();
}

const CameraShadowEntry* CameraShadowCache::Find(int32_t lightInstanceID) const
{
    const CameraShadowEntry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), lightInstanceID,
        [](const CameraShadowEntry& e, int32_t id) { return e.lightInstanceID < id; });
    return it != m_Entries.end() && it->lightInstanceID == lightInstanceID ? it : nullptr;
}

void CameraShadowCache::Insert(const CameraShadowEntry& entry)
{
    CameraShadowEntry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), entry.lightInstanceID,
        [](const CameraShadowEntry& e, int32_t id) { return e.lightInstanceID < id; });
    if (it != m_Entries.end() && it->lightInstanceID == entry.lightInstanceID)
    {
        if (it->shadowMap != nullptr && it->shadowMap != entry.shadowMap)
            GetCameraRenderTextures().ReleaseTempBuffer(it->shadowMap);
        *it = entry;
        return;
    }
    m_Entries.insert(it, entry);
}

void CameraShadowCache::Clear()
{
    for (CameraShadowEntry& entry : m_Entries)
    {
        if (entry.shadowMap != nullptr)
            GetCameraRenderTextures().ReleaseTempBuffer(entry.shadowMap);
    }
    m_Entries.clear();
}
