// Material: creation, shader, keywords, tags, queue, passes, per-renderer instances, the
// content hash and the shared render data's copy-on-write and state keys.

#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/PlayMode.h"

namespace MaterialDetail
{
// The engine's own materials, kept by id: a material destroyed behind the cache's back is
// simply made again.
struct DefaultMaterials
{
    int32_t defaultMaterial = 0;
    int32_t stencilWrite = 0;
    int32_t placeholder = 0;
};

DefaultMaterials& Defaults()
{
    static DefaultMaterials defaults;
    return defaults;
}

Material* Cached(int32_t& id)
{
    Material* material = id != 0 ? dynamic_kelvo_cast<Material>(Object::IDToPointer(id)) : nullptr;
    if (material == nullptr)
        id = 0;
    return material;
}

Material* CachedOrCreated(int32_t& id, const char* shaderName)
{
    if (Material* material = Cached(id))
        return material;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(core::string(shaderName));
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = Material::CreateFromShader(shader, Material::kDefaultMaterialHideFlags);
    id = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void CreatePlaceholder()
{
    Material* material = Material::CreateObject(Material::kCreationAfterLoadMode, kMemBaseObject);
    if (material != nullptr)
        material->SetHideFlags(Material::kDefaultMaterialHideFlags);
    Defaults().placeholder = material != nullptr ? material->GetInstanceID() : 0;
}

const char* const kInstantiateInEditMode =
    "Instantiating material due to calling renderer.material during edit mode. This will leak materials into the "
    "scene. You most likely want to use renderer.sharedMaterial instead.";
}

Material::Material(MemLabelId label, CreationMode mode) : NamedObject(label, mode)
{
}

Material::~Material()
{
    ReleaseSharedData();
}

ProceduralMaterial::~ProceduralMaterial() = default;

void Material::InitializeClass()
{
    CallbackArray<>& initialized = GetGlobalCallbacks().graphicsInitialized;
    if (!initialized.IsRegistered(&MaterialDetail::CreatePlaceholder))
        initialized.Register(&MaterialDetail::CreatePlaceholder);
}

void Material::CleanupClass()
{
    GetGlobalCallbacks().graphicsInitialized.Unregister(&MaterialDetail::CreatePlaceholder);
    MaterialDetail::Defaults() = MaterialDetail::DefaultMaterials();
}

// ---- Object

void Material::ReleaseSharedData()
{
    SharedMaterialData* data = m_SharedData;
    m_SharedData = nullptr;
    ReleaseSharedMaterialData(data);
}

void Material::ReleaseMainThreadResources()
{
    if (m_SharedData == nullptr)
        return;
    // Render nodes may still read a shared record on other threads: only a record held
    // alone may be written to.
    if (m_SharedData->GetRefCount() == 1)
        m_SharedData->SetFlag(SharedMaterialData::kFlagBuilt, false);
    ReleaseSharedData();
}

void Material::OnAfterLoad(AfterLoadMode)
{
    SharedMaterialData& data = GetOrCreateSharedData();
    (void)data;
    UnshareMaterialData();
    RebuildKeywordSetFromString();
    m_SharedData->properties->Clear();
    m_SharedData->SetFlag(SharedMaterialData::kFlagBuilt, false);
    m_SharedData->SetFlag(SharedMaterialData::kFlagInstancingVariants, m_EnableInstancingVariants);
    BuildProperties();
}

void Material::ResetToDefaults()
{
    ResetToShader(m_Shader.Get());
}

int64_t Material::ReportMemoryUse() const
{
    int64_t bytes = Super::ReportMemoryUse();
    if (m_SharedData != nullptr && m_SharedData->IsBuilt())
        bytes += int64_t(m_SharedData->properties->GetValueSize()) + int64_t(sizeof(SharedMaterialData));
    return bytes;
}

// ---- creation

Material* Material::CreateObject(AfterLoadMode mode, MemLabelId label)
{
    Object* object = Object::CreateFromType(&Material::GetTypeStatic(), &Material::GetTypeStatic(), 0, label,
        kCreationModeDefault);
    Material* material = dynamic_kelvo_cast<Material>(object);
    if (material == nullptr)
        return nullptr;
    material->ResetToDefaults();
    material->OnAfterLoad(mode);
    return material;
}

Material* Material::CreateFromShader(Shader* shader, uint32_t hideFlags)
{
    Material* material = CreateObject(kCreationAfterLoadMode, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    material->UnshareMaterialData();
    material->m_SharedData->shader = shader;
    material->BuildProperties();
    return material;
}

Material* Material::CreateCopy(const Material& source, uint32_t hideFlags)
{
    Material* material = CreateObject(kCreationAfterLoadMode, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    CopySettingsFromOther(*material, source);
    return material;
}

void Material::CopySettingsFromOther(Material& destination, const Material& source)
{
    if (!destination.IsBuilt())
        destination.BuildProperties();
    destination.m_ShaderKeywords = source.m_ShaderKeywords;
    destination.m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    destination.m_DoubleSidedGI = source.m_DoubleSidedGI;
    destination.m_CustomRenderQueue = source.m_CustomRenderQueue;
    destination.m_LightmapFlags = source.m_LightmapFlags;
    destination.GetOrCreateSharedData();
    destination.UnshareMaterialData();
    SharedMaterialData& data = *destination.m_SharedData;
    if (source.m_SharedData != nullptr)
    {
        data.keywords = source.m_SharedData->keywords;
        if (source.m_SharedData != &data)
        {
            data.tagOverrides = source.m_SharedData->tagOverrides;
            data.disabledPasses = source.m_SharedData->disabledPasses;
        }
    }
    else
        ShaderKeywordSet::FromString(destination.m_ShaderKeywords, data.keywords);
    data.SetFlag(SharedMaterialData::kFlagInstancingVariants, destination.m_EnableInstancingVariants);
    data.SetFlag(SharedMaterialData::kFlagPassStateDirty, true);
}

void Material::CopyPropertiesFromMaterial(Material& destination, Material& source)
{
    if (&destination != &source)
        destination.m_SavedProperties = source.m_SavedProperties;
    if (!source.IsBuilt())
        source.BuildProperties();
    destination.GetOrCreateSharedData();
    destination.UnshareMaterialData();
    if (source.m_SharedData != nullptr && source.m_SharedData != destination.m_SharedData)
    {
        *destination.m_SharedData->properties = *source.m_SharedData->properties;
        destination.m_SharedData->shader = source.m_SharedData->shader;
    }
    destination.m_SharedData->SetFlag(SharedMaterialData::kFlagBuilt, true);
    CopySettingsFromOther(destination, source);
    destination.MarkPassStateDirty();
}

// ---- default materials

Material* Material::GetDefaultMaterial()
{
    return MaterialDetail::CachedOrCreated(MaterialDetail::Defaults().defaultMaterial, "Standard");
}

Material* Material::GetStencilWriteMaterial()
{
    return MaterialDetail::CachedOrCreated(MaterialDetail::Defaults().stencilWrite, "Hidden/Internal-StencilWrite");
}

Material* Material::GetDefaultRendererMaterial()
{
    // No render pipeline exists to offer a default of its own.
    return GetDefaultMaterial();
}

Material* Material::GetPlaceholderMaterial()
{
    return MaterialDetail::Cached(MaterialDetail::Defaults().placeholder);
}

// ---- shader

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.Get();
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    m_CustomRenderQueue = -1;
    SetTagValue(kShaderTagRenderType, 0);
    RebuildKeywordSetFromString();
    BuildProperties();
}

void Material::ResetToShader(Shader* shader)
{
    GetOrCreateSharedData();
    UnshareMaterialData();
    m_SharedData->properties->Clear();
    m_SharedData->SetFlag(SharedMaterialData::kFlagBuilt, false);
    m_SavedProperties = KelvoPropertySheet();
    m_SharedData->shader = shader;
    if (shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    OnShaderChanged();
}

// ---- render queue

int32_t Material::GetActualRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return form != nullptr ? form->renderQueue : 2000;
}

// ---- keywords

void Material::RebuildKeywordSetFromString()
{
    GetOrCreateSharedData();
    UnshareMaterialData();
    ShaderKeywordSet::FromString(m_ShaderKeywords, m_SharedData->keywords);
}

void Material::RegenerateKeywordString()
{
    ShaderKeywordSet::ToString(m_SharedData->keywords, m_ShaderKeywords);
}

ShaderKeywordSet Material::GetKeywordSet() const
{
    return m_SharedData != nullptr ? m_SharedData->keywords : ShaderKeywordSet();
}

void Material::EnableKeyword(const core::string& name)
{
    const int32_t index = GetKeywordIndex(name.c_str());
    if (GetOrCreateSharedData().keywords.IsEnabled(index))
        return;
    UnshareMaterialData();
    m_SharedData->keywords.Enable(index);
    RegenerateKeywordString();
    MarkPassStateDirty();
}

void Material::DisableKeyword(const core::string& name)
{
    const int32_t index = GetKeywordIndex(name.c_str());
    if (!GetOrCreateSharedData().keywords.IsEnabled(index))
        return;
    UnshareMaterialData();
    m_SharedData->keywords.Disable(index);
    RegenerateKeywordString();
    MarkPassStateDirty();
}

bool Material::IsKeywordEnabled(const core::string& name) const
{
    const int32_t index = GetKeywordIndex(name.c_str());
    return m_SharedData != nullptr && m_SharedData->keywords.IsEnabled(index);
}

void Material::SetShaderKeywords(const std::vector<core::string>& names)
{
    core::string text;
    JoinSortedKeywordNames(names, text);
    ShaderKeywordSet set;
    ShaderKeywordSet::FromString(text, set);
    SetKeywordSet(set);
}

void Material::SetKeywordSet(const ShaderKeywordSet& set)
{
    if (GetOrCreateSharedData().keywords == set)
        return;
    UnshareMaterialData();
    m_SharedData->keywords = set;
    RegenerateKeywordString();
    MarkPassStateDirty();
}

// ---- switches and tags

void Material::SetEnableInstancingVariants(bool enable)
{
    if (enable == m_EnableInstancingVariants)
        return;
    m_EnableInstancingVariants = enable;
    GetOrCreateSharedData();
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kFlagInstancingVariants, enable);
}

void Material::SetTagValue(int32_t tag, int32_t value)
{
    GetOrCreateSharedData();
    UnshareMaterialData();
    m_SharedData->SetTagOverride(tag, value);
}

int32_t Material::GetTagValue(int32_t tag) const
{
    return m_SharedData != nullptr ? m_SharedData->GetTagOverride(tag) : 0;
}

const dynamic_array<int32_t>* Material::GetDisabledPasses() const
{
    return m_SharedData != nullptr ? &m_SharedData->disabledPasses : nullptr;
}

// ---- passes

int32_t Material::GetPassCount() const
{
    Shader* shader = GetShader();
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (form == nullptr || size_t(form->activeSubShader) >= form->subShaders.size())
        return 0;
    return form->subShaders[size_t(form->activeSubShader)]->GetPassCount();
}

int32_t Material::SetPass(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex, int32_t flag)
{
    Shader* shader = GetShader();
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (form == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= form->subShaders.size())
        return -1;
    const SubShader& subShader = *form->subShaders[size_t(subShaderIndex)];
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return -1;
    return ApplyPass(*subShader.GetPass(passIndex), context, shader, passIndex, flag, nullptr);
}

int32_t Material::ApplyPass(ShaderPass& pass, ShaderPassContext& context, Shader* shader, int32_t passIndex,
    int32_t flag, ShaderPassRecord* stateOut)
{
    (void)passIndex;
    (void)flag;
    if (!IsBuilt())
        BuildProperties();
    if (m_SharedData == nullptr)
        return -1;
    if (m_SharedData->IsPassStateDirty())
        UpdateStateKeys();
    // The context's keywords come back whatever the pass does.
    struct KeywordRestore
    {
        ShaderPassContext& context;
        ShaderKeywordSet saved;
        ~KeywordRestore() { context.keywords = saved; }
    } restore{context, context.keywords};
    for (int w = 0; w < 4; ++w)
        context.keywords.words[w] |= m_SharedData->keywords.words[w];
    return pass.Apply(int32_t(m_SharedData->stateKey), m_SharedData->properties, context, shader, nullptr, stateOut,
        nullptr);
}

// ---- per-renderer instance

Material* Material::GetInstantiatedMaterial(Material* material, const Object& renderer, bool quiet)
{
    if (material == nullptr)
        material = GetDefaultRendererMaterial();
    if (material == nullptr)
        return nullptr;
    if (material->m_OwnerRendererID == renderer.GetInstanceID())
        return material;
    if (!quiet && !IsWorldPlaying())
        ErrorStringObject(MaterialDetail::kInstantiateInEditMode, renderer.GetInstanceID());
    if (!material->IsBuilt())
        material->BuildProperties();
    Material* instance = CreateObject(kCreationAfterLoadMode, kMemBaseObject);
    if (instance == nullptr)
        return nullptr;
    core::string name(material->GetName());
    name += " (Instance)";
    instance->SetName(name.c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_OwnerRendererID = renderer.GetInstanceID();
    if (material->m_SharedData != nullptr)
    {
        instance->ReleaseSharedData();
        instance->m_SharedData = SharedMaterialData::CreateCopy(*material->m_SharedData);
        instance->m_SharedData->ownerInstanceID = instance->GetInstanceID();
    }
    CopySettingsFromOther(*instance, *material);
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

// ---- shared data

SharedMaterialData& Material::GetOrCreateSharedData()
{
    if (m_SharedData == nullptr)
    {
        m_SharedData = SharedMaterialData::Create(kMemMaterial);
        m_SharedData->ownerInstanceID = GetInstanceID();
    }
    return *m_SharedData;
}

void Material::UnshareMaterialData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = SharedMaterialData::CreateCopy(*m_SharedData);
    ReleaseSharedData();
    m_SharedData = copy;
}

SharedMaterialData* Material::AcquireSharedData()
{
    if (!IsBuilt())
        BuildProperties();
    SharedMaterialData& data = GetOrCreateSharedData();
    if (data.IsPassStateDirty())
        UpdateStateKeys();
    m_SharedData->Retain();
    return m_SharedData;
}

SharedMaterialData* Material::TryAcquireSharedData()
{
    if (!IsSharedDataReady())
        return nullptr;
    m_SharedData->Retain();
    return m_SharedData;
}

void Material::MarkPassStateDirty()
{
    if (m_SharedData == nullptr)
        return;
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kFlagPassStateDirty, true);
}

void Material::UpdateStateKeys()
{
    GetOrCreateSharedData();
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedData;
    data.SetFlag(SharedMaterialData::kFlagPassStateDirty, false);
    data.programHash = 0;
    data.stateKey = 0;
    Shader* shader = GetShader();
    RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (form == nullptr || !data.IsBuilt())
        return;
    int32_t casterIndex = 0;
    if (ShaderPass* caster = shader->GetShadowCasterPass(form->activeSubShader, casterIndex))
    {
        ShaderKeywordSet keywords = data.keywords;
        if (IsInstancingSupported())
        {
            if (m_EnableInstancingVariants && caster->usesInstancing)
                keywords.Enable(GetKeywordIndex("INSTANCING_ON"));
            else if (caster->usesProceduralInstancing)
                keywords.Enable(GetKeywordIndex("PROCEDURAL_INSTANCING_ON"));
        }
        data.programHash = caster->ComputeProgramHash(keywords, data.properties);
    }
    const ShaderPropertySheet* global = GetGlobalShaderState().properties;
    data.stateKey = ComputeStateKey(form->statePropertyIds, data.properties, global);
    form->PrepareRenderStates(int32_t(data.stateKey), data.properties, global);
}

void Material::InvalidateStateForProperty(int32_t propertyID)
{
    Shader* shader = GetShader();
    RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (form == nullptr || !IsBuilt())
        return;
    UnshareMaterialData();
    m_SharedData->shader = shader;
    bool affects = false;
    int32_t casterIndex = 0;
    if (ShaderPass* caster = shader->GetShadowCasterPass(form->activeSubShader, casterIndex))
    {
        const dynamic_array<int32_t>& ids = caster->GetOwnerIds();
        affects = std::binary_search(ids.begin(), ids.end(), propertyID);
    }
    if (!affects)
        affects = std::find(form->statePropertyIds.begin(), form->statePropertyIds.end(), propertyID) !=
            form->statePropertyIds.end();
    if (affects)
        m_SharedData->SetFlag(SharedMaterialData::kFlagPassStateDirty, true);
}

// ---- housekeeping

uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRC32Begin();
    const int32_t shaderID = m_Shader.GetInstanceID();
    crc = CRC32Update(crc, &shaderID, sizeof(shaderID));
    const ShaderKeywordSet keywords = GetKeywordSet();
    crc = CRC32Update(crc, keywords.words, sizeof(keywords.words));
    for (const auto& [id, texEnv] : m_SavedProperties.m_TexEnvs)
    {
        const int32_t textureID = texEnv.m_Texture.GetInstanceID();
        crc = CRC32Update(crc, &id, sizeof(id));
        crc = CRC32Update(crc, &texEnv.m_Scale, 8);
        crc = CRC32Update(crc, &texEnv.m_Offset, 8);
        crc = CRC32Update(crc, &textureID, sizeof(textureID));
    }
    for (const auto& [id, value] : m_SavedProperties.m_Floats)
    {
        crc = CRC32Update(crc, &id, sizeof(id));
        crc = CRC32Update(crc, &value, sizeof(value));
    }
    for (const auto& [id, color] : m_SavedProperties.m_Colors)
    {
        const float values[4] = {color.r, color.g, color.b, color.a};
        crc = CRC32Update(crc, &id, sizeof(id));
        crc = CRC32Update(crc, values, sizeof(values));
    }
    return CRC32End(crc);
}

void Material::InvalidateProperties()
{
    GetOrCreateSharedData();
    UnshareMaterialData();
    m_SharedData->properties->Clear();
    m_SharedData->SetFlag(SharedMaterialData::kFlagBuilt, false);
}

void Material::CollectDependencies(MaterialDependencyCollector& collector) const
{
    collector.Add(m_Shader.GetInstanceID());
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        collector.Add(entry.second.m_Texture.GetInstanceID());
}

void Material::OnShaderDestroyed(Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(&Material::GetTypeStatic(), materials);
    Shader* errorShader = Shader::GetErrorShaderCached();
    if (errorShader == shader)
        errorShader = nullptr;
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        if (material.m_SharedData == nullptr)
            continue;
        material.UnshareMaterialData();
        if (material.m_SharedData->shader == shader)
            material.m_SharedData->shader = errorShader;
        // A refresh of all materials: the sub-shaders the state keys were taken from may be gone.
        if (shader == nullptr)
            material.m_SharedData->SetFlag(SharedMaterialData::kFlagPassStateDirty, true);
    }
}

