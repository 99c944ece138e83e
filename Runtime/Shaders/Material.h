#pragma once
// Material (class id 21): the asset that pairs a shader with the values of its properties,
// a set of shader keywords, a few rendering switches and per-material tag overrides.
// Renderers hold materials by reference; to draw they take the material's shared render
// state (SharedMaterialData, one counted reference per render node) and apply one pass of
// its shader with it (SetPass). Main thread.
//
// Invariants:
//   - the keyword set of the shared data always equals the set m_ShaderKeywords names;
//   - the material changes its shared data only while it holds it alone (UnshareMaterialData
//     first: render nodes may hold the old record on other threads);
//   - "built": the shared data exists, its built flag is set and it records a shader. Every
//     property access builds first (BuildProperties).
// The property values are kept twice: m_SavedProperties (serialized, survives shader changes)
// and the built sheet (exactly the current shader's properties, what drawing reads).
//
// Stored form (version 6), after the NamedObject fields:
//   | # | field                        | type                                         |
//   |---|------------------------------|----------------------------------------------|
//   | 1 | "m_Shader"                   | PPtr<Shader>                                 |
//   | 2 | "m_ShaderKeywords"           | string                                       |
//   | 3 | "m_LightmapFlags"            | unsigned int                                 |
//   | 4 | "m_EnableInstancingVariants" | bool                                         |
//   | 5 | "m_DoubleSidedGI"            | bool, aligned                                |
//   | 6 | "m_CustomRenderQueue"        | int                                          |
//   | 7 | "stringTagMap"               | map of (string, string)                      |
//   | 8 | "disabledShaderPasses"       | vector of string, aligned                    |
//   | 9 | "m_SavedProperties"          | KelvoPropertySheet (version 3)               |
// Tag overrides and disabled passes travel as text and become registry ids on the way in.
// Saved maps are written sorted by property name; version-2 sheets keyed by a
// "FastPropertyName" record read like version 3; a tolerant read of a version 3 or older
// material leaves the keywords alone.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/KelvoPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/CoreString.h"

class Shader;
class ShaderPass;
class ShaderPassContext;
class Texture;
struct Matrix4x4f;
struct ShaderPassRecord;

// Who reports what the unused-asset collector must keep.
class MaterialDependencyCollector
{
public:
    virtual ~MaterialDependencyCollector() = default;
    virtual void Add(int32_t instanceID) = 0;
};

class Material : public NamedObject
{
    KELVO_DECLARE_OBJECT(Material, NamedObject)
public:
    static constexpr int32_t kVersion = 6;
    static constexpr int32_t kPropertySheetVersion = 3;
    // Hide flags of the engine's own default materials (hidden, not saved, not unloaded).
    static constexpr uint32_t kDefaultMaterialHideFlags = 61;
    static constexpr uint32_t kDefaultLightmapFlags = 4;
    // The creation mode every code path creates materials with.
    static constexpr AfterLoadMode kCreationAfterLoadMode = kAfterLoadCreatedByCode;

    Material(MemLabelId label, CreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    // ---- Object
    void ReleaseMainThreadResources() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    void ResetToDefaults() override;
    int64_t ReportMemoryUse() const override;

    // ---- creation (every path: base-object label, after-load mode 4)
    // A new material, reset and after-loaded, with a new instance id.
    static Material* CreateObject(AfterLoadMode mode, MemLabelId label);
    // A material of the shader named like it, built.
    static Material* CreateFromShader(Shader* shader, uint32_t hideFlags);
    // The source's name, shader, saved properties (entries it lacks) and settings.
    static Material* CreateCopy(const Material& source, uint32_t hideFlags);
    // Keywords, switches, queue, lightmap flags, tag overrides and disabled passes.
    static void CopySettingsFromOther(Material& destination, const Material& source);
    // The saved maps and the built sheet as well, then the settings.
    static void CopyPropertiesFromMaterial(Material& destination, Material& source);

    // ---- default materials (cached after first use)
    // "Standard" through the script mapper (the error shader without it), hide flags 61.
    static Material* GetDefaultMaterial();
    static Material* GetStencilWriteMaterial();
    // The render pipeline's default (there is none), else GetDefaultMaterial.
    static Material* GetDefaultRendererMaterial();
    // Made when graphics are initialised; its shared data stands in for empty slots.
    static Material* GetPlaceholderMaterial();

    // ---- shader
    // The shader, or the error shader when m_Shader resolves to nothing.
    Shader* GetShader() const;
    int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void SetShader(Shader* shader);
    // Custom queue -1, the "RenderType" override removed, keywords rebuilt, properties built.
    void OnShaderChanged();
    // Shared data made when missing, sheet and saved maps emptied, shader recorded; then (when
    // there is a shader to use) switches cleared and OnShaderChanged.
    void ResetToShader(Shader* shader);

    // ---- render queue
    // The custom queue when it is 0 or more, else the shader's (error shader without one).
    int32_t GetActualRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }

    // ---- keywords
    // Nothing changes (and nothing is marked dirty) when the bit is already as asked.
    void EnableKeyword(const core::string& name);
    void DisableKeyword(const core::string& name);
    bool IsKeywordEnabled(const core::string& name) const;
    void SetShaderKeywords(const std::vector<core::string>& names);
    void SetKeywordSet(const ShaderKeywordSet& set);
    const core::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    ShaderKeywordSet GetKeywordSet() const;

    // ---- switches and tags
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    // Does not mark the pass state dirty.
    void SetEnableInstancingVariants(bool enable);
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    void SetDoubleSidedGI(bool doubleSided) { m_DoubleSidedGI = doubleSided; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    // Tag and value are tag-registry ids; a value of 0 or less removes the override.
    void SetTagValue(int32_t tag, int32_t value);
    // The override's value id, 0 when none.
    int32_t GetTagValue(int32_t tag) const;
    // The registry ids of the disabled pass names.
    const dynamic_array<int32_t>* GetDisabledPasses() const;

    // ---- passes
    int32_t GetPassCount() const;
    // Applies pass `passIndex` of sub-shader `subShaderIndex`; the pass application's result.
    int32_t SetPass(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex, int32_t flag);
    // The material's keywords join the context's for the application only.
    int32_t ApplyPass(ShaderPass& pass, ShaderPassContext& context, Shader* shader, int32_t passIndex, int32_t flag,
        ShaderPassRecord* stateOut);

    // ---- per-renderer instance
    // renderer.material: the material itself when it is the renderer's instance already,
    // else a new "<name> (Instance)" copy owned by that renderer. Outside play mode and
    // unless quiet logs, with the renderer's id, "Instantiating material due to calling
    // renderer.material during edit mode. This will leak materials into the scene. You most
    // likely want to use renderer.sharedMaterial instead."
    static Material* GetInstantiatedMaterial(Material* material, const Object& renderer, bool quiet);
    int32_t GetOwnerRendererID() const { return m_OwnerRendererID; }

    // ---- shared data
    // A counted reference to the built, up-to-date record; the caller releases it.
    SharedMaterialData* AcquireSharedData();
    // The same without building: null unless the record is built and clean.
    SharedMaterialData* TryAcquireSharedData();
    bool IsSharedDataReady() const { return m_SharedData != nullptr && m_SharedData->IsReady(); }
    // The material's own record (null before first need); for reading only.
    const SharedMaterialData* GetSharedData() const { return m_SharedData; }
    // Makes the record the material's own (copy-on-write).
    void UnshareMaterialData();
    void MarkPassStateDirty();
    void UpdateStateKeys();
    void InvalidateStateForProperty(int32_t propertyID);

    // ---- properties (MaterialProperties.cpp)
    void BuildProperties();
    bool IsBuilt() const { return m_SharedData != nullptr && m_SharedData->IsBuilt() && m_SharedData->shader != nullptr; }
    KelvoPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const KelvoPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    // The built sheet (building first).
    const ShaderPropertySheet& GetProperties();
    void SetFloat(int32_t id, float value);
    void SetColor(int32_t id, const ColorRGBAf& color);
    void SetColorComponent(int32_t id, int32_t component, float value);
    void SetVector(int32_t id, const Vector4f& value);
    void SetMatrix(int32_t id, const Matrix4x4f& value);
    void SetFloatArray(int32_t id, const float* values, int32_t count);
    void SetVectorArray(int32_t id, const Vector4f* values, int32_t count);
    void SetMatrixArray(int32_t id, const Matrix4x4f* values, int32_t count);
    void SetBuffer(int32_t id, uint32_t handle);
    void SetTexture(int32_t id, Texture* texture);
    void SetTextureWithoutNotify(int32_t id, Texture* texture);
    // Binds a render texture's depth buffer (its depth texture id) to the texture property; the
    // saved properties keep no reference, as a depth buffer is no texture object.
    void SetTextureFromDepthSurface(int32_t id, TextureID depthTexture, int32_t dimension);
    void SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetComponent(int32_t id, int32_t component, float value);
    void SetTextureOffset(int32_t id, const Vector2f& offset);
    void SetTextureScale(int32_t id, const Vector2f& scale);
    // Getters answer the fallback and log "Material doesn't have a float or range property
    // '%s'" (colour: "... a color property ...", texture: "... a texture property ...") with
    // the material's id, unless the material has no usable shader (then silently).
    float GetFloat(int32_t id);
    ColorRGBAf GetColor(int32_t id);
    Texture* GetTexture(int32_t id);
    // (scale.x, scale.y, offset.x, offset.y); (1, 1, 0, 0) without placement.
    Vector4f GetTextureScaleAndOffset(int32_t id);
    bool HasProperty(int32_t id);

    // ---- housekeeping
    // 32-bit CRC over shader id, keywords and the saved textures, floats and colours.
    uint32_t ComputeCRC() const;
    // Sheet cleared and built flag dropped (shutdown, before the device goes).
    void InvalidateProperties();
    // The shader and every saved texture, as instance ids.
    void CollectDependencies(MaterialDependencyCollector& collector) const;
    // Every live material's record made its own; those recording `shader` (or, for null,
    // those recording none) record the error shader instead. Null is the refresh of all
    // materials after shaders were pruned or disabled: every record's pass state goes dirty.
    static void OnShaderDestroyed(Shader* shader);

protected:
    ~Material() override;

private:
    friend struct MaterialTransferAccess;
    // Creates the record when missing (the material's label).
    SharedMaterialData& GetOrCreateSharedData();
    void RebuildKeywordSetFromString();
    void RegenerateKeywordString();
    void ReleaseSharedData();
    // Whether a missing-property message is due (a usable, non-error shader).
    bool ReportsMissingProperties() const;
    // Builds when needed and unshares: the sheet to change.
    ShaderPropertySheet& WritableSheet();
    void SetTextureOnSheet(int32_t id, Texture* texture, bool requireDeviceTexture);
    template<class TransferFunction>
    void TransferTagsAndPasses(TransferFunction& transfer);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRendererID = 0; // never serialized
    KelvoPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = kDefaultLightmapFlags;
    SharedMaterialData* m_SharedData = nullptr; // one reference held; label of the material
};

// A material of a procedural texture set: the material behaviour, nothing added.
class ProceduralMaterial : public Material
{
    KELVO_DECLARE_OBJECT(ProceduralMaterial, Material)
public:
    ProceduralMaterial(MemLabelId label, CreationMode mode) : Material(label, mode) {}

protected:
    ~ProceduralMaterial() override;
};
