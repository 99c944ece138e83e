#include "Runtime/Graphics/GraphicsSettings.h"

#include <type_traits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Camera/CameraFrameSteps.h"
#include "Runtime/Camera/CameraRenderTargetLinks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InstalledService.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace GraphicsSettingsDetail
{
InstalledService<GraphicsSettingsServices> g_Services;
// Made by the render loops for themselves: not saved, not shown, not unloaded.
constexpr uint32_t kRenderPathMaterialHideFlags = 61;

void PreloadRegisteredShaders()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmUpPreloadedShaders();
}

void OnGraphicsInitialized()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->InitializeForGraphics();
}
}

GraphicsSettingsServices& GetGraphicsSettingsServices()
{
    return GraphicsSettingsDetail::g_Services.Get();
}

GraphicsSettingsServices* SetGraphicsSettingsServices(GraphicsSettingsServices* services)
{
    return GraphicsSettingsDetail::g_Services.Install(services);
}

// ---- records ---------------------------------------------------------------------------

template<class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

template<class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderingPath, "renderingPath");
    transfer.Transfer(hdrMode, "hdrMode");
    transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
    transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
    transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
    transfer.Transfer(enableLPPV, "enableLPPV");
    transfer.Transfer(useHDR, "useHDR");
    transfer.Align();
}

template<class TransferFunction>
void ShaderDefineBits::Transfer(TransferFunction& transfer)
{
    // The words go through a temporary array: its reader checks the stored count against the
    // bytes left and consumes every stored word, whatever the count.
    dynamic_array<uint32_t> words(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        words.push_back(word);
    transfer.TransferSTLStyleArray(words);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        word = words.empty() ? 0 : words[0];
}

template<class TransferFunction>
void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(shaderPlatform, "shaderPlatform");
    transfer.Transfer(defines_Tier1, "defines_Tier1");
    transfer.Transfer(defines_Tier2, "defines_Tier2");
    transfer.Transfer(defines_Tier3, "defines_Tier3");
}

// ---- the manager -------------------------------------------------------------------------

GraphicsSettings::GraphicsSettings(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_AlwaysIncludedShaders(kMemRenderer)
    , m_PreloadedShaders(kMemRenderer)
    , m_ShaderDefinesPerShaderCompiler(kMemDynamicArray)
    , m_TransparencySortAxis{0.0f, 0.0f, 1.0f}
{
}

void GraphicsSettings::ResetFromContext()
{
    Super::ResetFromContext();
    for (BuiltinShaderSettings* entry : {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred,
             &m_MotionVectors, &m_DepthNormals, &m_LightHalo, &m_LensFlare})
        entry->m_Mode = BuiltinShaderSettings::kModeBuiltin;
    m_PreloadedShaders.clear();
    m_TierSettings_Tier1 = TierGraphicsSettings();
    m_TierSettings_Tier2 = TierGraphicsSettings();
    m_TierSettings_Tier3 = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f{0.0f, 0.0f, 1.0f};
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
    m_LogWhenShaderIsCompiled = false;
}

void GraphicsSettings::InitializeClass()
{
    CreateRenderManager();
    InstallCameraRenderTargetLinks();
    InstallCameraFrameSteps();
    // A process may start the engine more than once (tests do); the hook stays single.
    CallbackArray<>& initialized = GetGlobalCallbacks().graphicsInitialized;
    if (!initialized.IsRegistered(&GraphicsSettingsDetail::OnGraphicsInitialized))
        initialized.Register(&GraphicsSettingsDetail::OnGraphicsInitialized);
}

void GraphicsSettings::CleanupClass()
{
    GetGlobalCallbacks().graphicsInitialized.Unregister(&GraphicsSettingsDetail::OnGraphicsInitialized);
    GetGlobalCallbacks().managerAssetsLoaded.Unregister(&GraphicsSettingsDetail::PreloadRegisteredShaders);
    UninstallCameraFrameSteps();
    UninstallCameraRenderTargetLinks();
    DestroyRenderManager();
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind) const
{
    switch (kind)
    {
        case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
        case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
        case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kBuiltinShaderDepthNormals: return m_DepthNormals;
        case kBuiltinShaderMotionVectors: return m_MotionVectors;
        case kBuiltinShaderLightHalo: return m_LightHalo;
        case kBuiltinShaderLensFlare: return m_LensFlare;
        default: return m_Deferred;
    }
}

void GraphicsSettings::InitializeForGraphics()
{
    CallbackArray<>& loaded = GetGlobalCallbacks().managerAssetsLoaded;
    if (!loaded.IsRegistered(&GraphicsSettingsDetail::PreloadRegisteredShaders))
        loaded.Register(&GraphicsSettingsDetail::PreloadRegisteredShaders);
    const GfxDevice* device = GetGfxDevicePtr();
    SelectPlatformShaderDefines(GetShaderCompilerPlatform(device != nullptr ? device->GetRenderer() : kGfxRendererNull));
}

void GraphicsSettings::SelectPlatformShaderDefines(uint32_t shaderCompilerPlatform)
{
    for (const PlatformShaderDefines& entry : m_ShaderDefinesPerShaderCompiler)
    {
        if (static_cast<uint32_t>(entry.shaderPlatform) == shaderCompilerPlatform)
        {
            m_ActiveDefines = entry;
            return;
        }
    }
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    const RTTI& collectionType = GetEngineClassType(kClassIDShaderVariantCollection);
    for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
    {
        Object* collection = PPtr<Object>::Deref(reference.GetInstanceID());
        if (collection != nullptr && collection->IsDerivedFrom(collectionType))
            GetGraphicsSettingsServices().WarmUpShaderVariants(*collection);
    }
}

void GraphicsSettings::ApplyLightsUseLinearIntensity(bool linearIntensity)
{
    GetGraphicsSettingsServices().RecomputeLightColors(linearIntensity);
}

void GraphicsSettings::CheckCustomRenderPathShader(const BuiltinShaderSettings& entry, PPtr<Material>& materialSlot,
    int32_t requiredPasses)
{
    Shader* shader = entry.m_Shader.Get();
    if (shader == nullptr)
        return;
    const RuntimeShader* runtime = shader->GetParsedShader();
    const size_t active = static_cast<size_t>(shader->GetActiveSubShaderIndex());
    const bool hasSubShader = runtime != nullptr && active < runtime->subShaders.size();
    if (!hasSubShader || runtime->subShaders[active]->GetPassCount() < requiredPasses)
    {
        ErrorStringObjectMsg(shader->GetInstanceID(), "This custom render path shader needs to have at least %i passes.",
            requiredPasses);
        return;
    }
    Material* material = materialSlot.Get();
    if (material == nullptr)
    {
        material = Material::CreateFromShader(shader, GraphicsSettingsDetail::kRenderPathMaterialHideFlags);
        materialSlot = material;
    }
    else if (material->GetShader() != shader)
        material->SetShader(shader);
}

int32_t GraphicsSettings::GetDefaultSpriteMaterialID(bool ignoreSettings) const
{
    if (ignoreSettings)
        return 0;
    return m_SpritesDefaultMaterial.GetInstanceID();
}

// ---- stored form -----------------------------------------------------------------------

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis", kTransferAsCompactValue);
    transfer.Transfer(m_TierSettings_Tier1, "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings_Tier2, "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings_Tier3, "m_TierSettings_Tier3");
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    TransferLightFlags(transfer);
    transfer.Transfer(m_LogWhenShaderIsCompiled, "m_LogWhenShaderIsCompiled");
}

template<class TransferFunction>
void GraphicsSettings::TransferLightFlags(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::IsReading())
    {
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    }
    else
    {
        // Lights keep colours computed with the flags: only a change recomputes them.
        bool linear = m_LightsUseLinearIntensity;
        transfer.Transfer(linear, "m_LightsUseLinearIntensity");
        if (TransferDidRead(transfer) && linear != m_LightsUseLinearIntensity)
        {
            m_LightsUseLinearIntensity = linear;
            ApplyLightsUseLinearIntensity(m_LightsUseLinearIntensity);
        }
        bool temperature = m_LightsUseColorTemperature;
        transfer.Transfer(temperature, "m_LightsUseColorTemperature");
        if (TransferDidRead(transfer) && temperature != m_LightsUseColorTemperature)
        {
            m_LightsUseColorTemperature = temperature;
            ApplyLightsUseLinearIntensity(m_LightsUseLinearIntensity);
        }
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsVersionSmallerOrEqual(kLastVersionWithoutLightFlags))
            {
                m_LightsUseLinearIntensity = false;
                m_LightsUseColorTemperature = false;
            }
        }
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(GraphicsSettings, kClassIDGraphicsSettings, "Core");

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return dynamic_kelvo_cast<GraphicsSettings>(GetManagerFromContext(kManagerGraphicsSettings));
}

GraphicsSettings& GetGraphicsSettings()
{
    return *static_cast<GraphicsSettings*>(GetManagerFromContext(kManagerGraphicsSettings));
}
