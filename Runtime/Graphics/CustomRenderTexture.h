#pragma once
// CustomRenderTexture: a render texture the engine fills itself. It is initialised (from
// m_InitColor and m_InitTexture, or by drawing m_InitMaterial) and then updated by drawing a
// pass of m_Material, once, periodically or on request, over the whole texture or over update
// zones. The object keeps the settings, turns the zones into the per-draw arrays and the list
// of draw commands CustomRenderTextureManager consumes, keeps the optional second buffer of a
// double-buffered texture, and tracks which custom render textures it reads (inputs) and which
// read it (users) so that the manager updates them in dependency order.
//
// Invariants: a texture's own id is never in its sets; X's inputs hold Y exactly when Y's users
// hold X (both edited together). A command draws at most kMaxZonesPerCommand zones; a zone
// that needs a swap always starts a command. Custom render textures never have a depth buffer.
//
// Stored form, after RenderTexture's fields (no version of its own):
// | # | field                      | type                     | notes                           |
// |---|----------------------------|--------------------------|---------------------------------|
// | 1 | "m_Material"               | PPtr<Material>           |                                 |
// | 2 | "m_InitSource"             | int                      |                                 |
// | 3 | "m_InitMaterial"           | PPtr<Material>           |                                 |
// | 4 | "m_InitColor"              | ColorRGBA                |                                 |
// | 5 | "m_InitTexture"            | PPtr<Texture>            |                                 |
// | 6 | "m_UpdateMode"             | int                      |                                 |
// | 7 | "m_InitializationMode"     | int                      |                                 |
// | 8 | "m_UpdateZoneSpace"        | int                      |                                 |
// | 9 | "m_CurrentUpdateZoneSpace" | int                      |                                 |
// | 10| "m_UpdateZones"            | vector of UpdateZoneInfo | 36 bytes each; aligned after    |
// | 11| "m_UpdatePeriod"           | float                    | aligned                         |
// | 12| "m_ShaderPass"             | unsigned int             |                                 |
// | 13| "m_CubemapFaceMask"        | unsigned int             |                                 |
// | 14| "m_DoubleBuffered"         | bool                     | aligned                         |
// | 15| "m_WrapUpdateZones"        | bool                     | aligned                         |
// UpdateZoneInfo: "updateZoneCenter" (Vector3f), "updateZoneSize" (Vector3f), "rotation"
// (float), "passIndex" (int), "needSwap" (bool, aligned).
//
// Main thread.

#include <cstdint>
#include <set>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;

class CustomRenderTexture : public RenderTexture
{
    KELVO_DECLARE_OBJECT(CustomRenderTexture, RenderTexture)
public:
    // Initialisation and update modes.
    enum Mode : int32_t
    {
        kModeOnLoad = 0,
        kModeRealtime = 1,
        kModeOnDemand = 2,
    };
    // m_InitSource values.
    enum InitSource : int32_t
    {
        kInitFromTextureAndColor = 0,
        kInitFromMaterial = 1,
    };
    // m_UpdateZoneSpace values.
    enum ZoneSpace : int32_t
    {
        kZoneSpaceNormalized = 0,
        kZoneSpacePixel = 1,
    };
    static constexpr int32_t kMaxZonesPerCommand = 16;
    static constexpr uint32_t kSecondBufferHideFlags = 61;

    // One update zone; a new one covers the whole texture with the material's pass.
    struct UpdateZoneInfo
    {
        Vector3f updateZoneCenter{0.5f, 0.5f, 0.5f};
        Vector3f updateZoneSize{1.0f, 1.0f, 1.0f};
        float rotation = 0.0f;
        int32_t passIndex = -1; // -1: m_ShaderPass
        bool needSwap = false;

        static const char* GetTypeString() { return "UpdateZoneInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    // Draws of zones [first, first + zoneCount) of the zone arrays, first being the sum of the
    // counts before.
    struct UpdateCommand
    {
        int32_t passIndex = -1; // -1: m_ShaderPass
        int32_t zoneCount = 0;
        bool needSwap = false;
    };

    CustomRenderTexture(MemLabelId label, CreationMode mode);

    // Makes the custom render texture manager and the readback queue of the texture module.
    static void InitializeClass();
    static void CleanupClass();

    // ---- Object
    void ReleaseMainThreadResources() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // ---- what the manager calls
    // Time, surfaces, zone arrays, second buffer, then a refresh and one update request when a
    // material's state changed.
    void PrepareForUpdate(float deltaTime);
    // Stores the materials' state hashes and rebuilds the input set.
    void RefreshMaterialsAndDependencies();
    // The second buffer when double-buffered (null before it exists), else this texture.
    RenderTexture* GetUpdateTarget();
    // Double-buffered: Graphics.CopyTexture of the second buffer into this texture (false
    // without a second buffer). Otherwise nothing (true).
    bool CopySecondBufferToTexture();
    bool UsesInitializationMaterial() const;
    void RequestUpdate(int32_t count);
    void RequestInitialization();
    // Every custom render texture reachable through inputs, without this one, each once.
    std::set<int32_t> CollectAllInputs() const;
    void ClearInputs();
    void ClearUsers();
    // Whether the update or the initialisation material's state differs from the stored hash.
    bool HaveMaterialsChanged() const;
    // The hashes as they are now, without touching the sets (after the manager's own edits).
    void StoreMaterialHashes();

    // ---- settings
    Material* GetMaterial() const;
    void SetMaterial(Material* material) { m_Material = material; }
    Material* GetInitializationMaterial() const;
    void SetInitializationMaterial(Material* material) { m_InitMaterial = material; }
    Texture* GetInitializationTexture() const;
    void SetInitializationTexture(Texture* texture) { m_InitTexture = texture; }
    uint32_t GetShaderPass() const { return m_ShaderPass; }
    void SetShaderPass(uint32_t pass) { m_ShaderPass = pass; }
    int32_t GetInitSource() const { return m_InitSource; }
    void SetInitSource(int32_t source) { m_InitSource = source; }
    const ColorRGBAf& GetInitColor() const { return m_InitColor; }
    void SetInitColor(const ColorRGBAf& color) { m_InitColor = color; }
    int32_t GetInitializationMode() const { return m_InitializationMode; }
    void SetInitializationMode(int32_t mode) { m_InitializationMode = mode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    void SetUpdatePeriod(float period) { m_UpdatePeriod = period; }
    int32_t GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    void SetUpdateZoneSpace(int32_t space) { m_UpdateZoneSpace = space; }
    int32_t GetCurrentUpdateZoneSpace() const { return m_CurrentUpdateZoneSpace; }
    const dynamic_array<UpdateZoneInfo>& GetUpdateZones() const { return m_UpdateZones; }
    // Replaces the zones; the arrays are rebuilt at the next PrepareForUpdate.
    void SetUpdateZones(const UpdateZoneInfo* zones, size_t count);
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    void SetCubemapFaceMask(uint32_t mask) { m_CubemapFaceMask = mask; }
    bool IsDoubleBuffered() const { return m_DoubleBuffered; }
    void SetDoubleBuffered(bool on) { m_DoubleBuffered = on; }
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones; }
    void SetWrapUpdateZones(bool on) { m_WrapUpdateZones = on; }

    // ---- run-time state
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<uint32_t>& GetZonePrimitiveIDs() const { return m_ZonePrimitiveIDs; }
    const dynamic_array<UpdateCommand>& GetUpdateCommands() const { return m_UpdateCommands; }
    // Rebuilds the zone arrays and commands when the zones changed.
    void RebuildZonesIfDirty();
    float GetElapsedTime() const { return m_ElapsedTime; }
    void ResetElapsedTime() { m_ElapsedTime = 0.0f; }
    RenderTexture* GetSecondBuffer() const { return m_SecondBuffer; }
    const std::set<int32_t>& GetInputs() const { return m_Inputs; }
    const std::set<int32_t>& GetUsers() const { return m_Users; }
    int32_t GetUpdateCount() const { return m_UpdateCounter; }
    void IncrementUpdateCounter() { ++m_UpdateCounter; }

protected:
    ~CustomRenderTexture() override;

private:
    void SetDefaults();
    void AddZone(const UpdateZoneInfo& zone, int32_t index);
    void AddWrappedCopies(const UpdateZoneInfo& zone, int32_t index);
    void ConvertZoneSpace();
    void KeepSecondBufferInLine();
    void DestroySecondBuffer();
    bool SecondBufferMatches() const;
    void AddInput(CustomRenderTexture* source);
    void AddMaterialInputs(Material* material);

    PPtr<Material> m_Material;
    uint32_t m_ShaderPass = 0;
    int32_t m_InitSource = kInitFromTextureAndColor;
    PPtr<Material> m_InitMaterial;
    ColorRGBAf m_InitColor{1.0f, 1.0f, 1.0f, 1.0f};
    PPtr<Texture> m_InitTexture;
    int32_t m_InitializationMode = kModeOnDemand;
    int32_t m_UpdateMode = kModeOnLoad;
    float m_UpdatePeriod = 0.0f;
    int32_t m_UpdateZoneSpace = kZoneSpaceNormalized;
    int32_t m_CurrentUpdateZoneSpace = kZoneSpaceNormalized;
    dynamic_array<UpdateZoneInfo> m_UpdateZones;
    uint32_t m_CubemapFaceMask = 0xFFFFFFFFu;
    bool m_DoubleBuffered = false;
    bool m_WrapUpdateZones = false;

    uint32_t m_MaterialHash = 0;
    uint32_t m_InitMaterialHash = 0;
    float m_ElapsedTime = 0.0f;
    int32_t m_UpdateCounter = 0;
    dynamic_array<Vector4f> m_ZoneCenters;
    dynamic_array<Vector4f> m_ZoneSizesAndRotations;
    dynamic_array<uint32_t> m_ZonePrimitiveIDs;
    dynamic_array<UpdateCommand> m_UpdateCommands;
    bool m_ZonesDirty = true;
    RenderTexture* m_SecondBuffer = nullptr; // owned; destroyed with DestroyAndFree
    std::set<int32_t> m_Inputs; // instance ids of the custom render textures this one reads
    std::set<int32_t> m_Users; // instance ids of those reading this one
};
