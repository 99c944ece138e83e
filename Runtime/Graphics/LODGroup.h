#pragma once
// LODGroup: a component listing up to eight levels of detail, each a set of renderers shown
// while the group's screen-relative height is above the level's height. A registered group
// owns one selection record of the global LODGroupManager (its group index, 0 while not
// registered) and claims its renderers: their renderer scene entries carry manager index 0,
// the group index and the renderer's LOD membership mask, and they point back to the group.
// A renderer listed by two groups stays with the first.
//
// A group is registered while it is enabled and its game object active (OnAfterLoad, SetEnabled)
// and unregistered by deactivation, disabling and release.
//
// Stored form (version 2), after the component's fields:
// | field                  | type                                   | notes                  |
// |------------------------|----------------------------------------|------------------------|
// | m_LocalReferencePoint  | Vector3f                               |                        |
// | m_Size                 | float                                  |                        |
// | m_FadeMode             | int                                    | LODFadeMode            |
// | m_AnimateCrossFading   | bool                                   |                        |
// | m_LastLODIsBillboard   | bool                                   | aligned after          |
// | m_LODs                 | vector of LOD                          | aligned after          |
// | m_Enabled              | bool                                   | aligned after          |
// LOD: "screenRelativeHeight" float, "fadeTransitionWidth" float, "renderers" vector of
// LODRenderer {"renderer" PPtr<Renderer>}. Version 1 stored "LODStruct50" records with a
// per-LOD "fadeMode"; the first one's mode 1 reads as band fade, 2 as cross-fade.
//
// Main thread.

#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class MinMaxAABB;
class Renderer;
class Transform;

struct LODRenderer
{
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f; // fraction of the band between this height and the previous one
    dynamic_array<LODRenderer> renderers{kMemRenderer};

    static const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LODGroup final : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(LODGroup, Kelvo::Component)
public:
    static constexpr int32_t kVersion = 2;
    static constexpr uint32_t kMaxLODs = 8;

    LODGroup(MemLabelId label, CreationMode mode);

    // ---- Object and component
    // Frees nothing claimed behind the renderers' backs: a released group unregisters first.
    void ReleaseMainThreadResources() override;
    // Re-registers as the game object's activity says, then refreshes the record.
    void OnAfterLoad(AfterLoadMode mode) override;
    // Cuts the LOD list to kMaxLODs.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // Three LODs at heights 0.6, 0.3 and 0.1 without renderers.
    void ResetFromContext() override;
    void OnDeactivated(int32_t mode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // ---- registration with the global manager
    // Nothing while disabled or without a manager; else adds the record and claims renderers.
    void Register();
    void Unregister();
    // When registered: the record is refilled and the renderers claimed again.
    void UpdateRecord();
    // Logs "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s')." for a
    // renderer another group claims (which keeps it).
    void RegisterRenderers();
    void UnregisterRenderers();
    // A released renderer leaves the claimed list.
    void RemoveRenderer(Renderer& renderer);
    // This group's index and the OR of bit i for every LOD i listing the renderer.
    void GetLODInfoForRenderer(const Renderer& renderer, int32_t& groupIndex, uint8_t& mask) const;
    // The record moved: the claimed renderers' entries get the new index.
    void SetGroupIndex(uint32_t index);
    uint32_t GetGroupIndex() const { return m_GroupIndex; }
    size_t GetClaimedRendererCount() const { return m_ClaimedRenderers.size(); }

    // ---- geometry
    // The bounds of every LOD renderer with a mesh or billboard, in the group's local space.
    // Renderers with neither are skipped.
    void CalculateLocalBounds(MinMaxAABB& out) const;
    // Largest absolute component of the lossy world scale (1 without a transform).
    float GetWorldSpaceScale() const;
    Vector3f GetWorldReferencePoint() const;
    Transform* GetGroupTransform() const;

    // ---- settings and LODs
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode) { m_FadeMode = mode; }
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading != 0; }
    void SetAnimateCrossFading(bool on) { m_AnimateCrossFading = on ? 1 : 0; }
    bool GetLastLODIsBillboard() const { return m_LastLODIsBillboard != 0; }
    void SetLastLODIsBillboard(bool on) { m_LastLODIsBillboard = on ? 1 : 0; }
    const dynamic_array<LOD>& GetLODs() const { return m_LODs; }
    // Call UpdateRecord after editing a registered group.
    dynamic_array<LOD>& GetLODsForEditing() { return m_LODs; }
    uint32_t GetLODCount() const { return uint32_t(m_LODs.size()); }
    float GetScreenRelativeHeight(uint32_t lod) const { return m_LODs[lod].screenRelativeHeight; }
    float GetFadeTransitionWidth(uint32_t lod) const { return m_LODs[lod].fadeTransitionWidth; }
    uint32_t GetRendererEntryCount(uint32_t lod) const { return uint32_t(m_LODs[lod].renderers.size()); }
    // The last LOD lists exactly one renderer, a billboard renderer or (with the flag) a mesh renderer.
    bool IsLastLODBillboard() const;

protected:
    ~LODGroup() override;

private:
    void ReRegister();
    template<class TransferFunction>
    void TransferOldLODs(TransferFunction& transfer);

    Vector3f m_LocalReferencePoint = Vector3f(0, 0, 0);
    float m_Size = 1.0f;
    int32_t m_FadeMode = 0; // LODFadeMode
    uint8_t m_AnimateCrossFading = 0;
    uint8_t m_LastLODIsBillboard = 0;
    dynamic_array<LOD> m_LODs;
    uint32_t m_GroupIndex = 0; // 0: not registered
    uint8_t m_Enabled = 1;
    dynamic_array<Renderer*> m_ClaimedRenderers; // each points back to this group
};
