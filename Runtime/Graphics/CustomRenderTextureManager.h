#pragma once
// CustomRenderTextureManager: keeps every live CustomRenderTexture in lists by initialisation
// and update mode and, once per frame ("PostLateUpdate/UpdateCustomRenderTextures"),
// initialises and updates those that are due, in dependency order (a texture after every
// custom render texture it reads, except within a cycle).
//
// Lists: pending initialisations (OnLoad textures and requests, each once), realtime
// initialisations, realtime updates (kept in dependency order), pending updates (one entry per
// requested pass, repeats allowed) and the newly registered textures, drained at the start of
// each update. A texture whose material uses a grab pass logs "Material %s used in Custom
// Render Texture %s uses Grab Pass which is not allowed with Custom Render Texture. Texture
// will not be rendered." (or the "Initialization Material ..." form) and is not registered; one
// whose update shader is unsupported is silently not registered.
//
// Drawing goes through the installed TextureBlitter (initialisation) and procedural draws of
// 6 x zone-count vertices per zone batch (updates). Main thread.

#include <cstddef>
#include <cstdint>
#include <vector>

class CustomRenderTexture;
class Material;
class RenderTexture;

class CustomRenderTextureManager
{
public:
    static constexpr int32_t kZoneArraySize = 16;

    CustomRenderTextureManager();
    ~CustomRenderTextureManager();
    CustomRenderTextureManager(const CustomRenderTextureManager&) = delete;
    CustomRenderTextureManager& operator=(const CustomRenderTextureManager&) = delete;

    // ---- registration
    // Refuses grab-pass and unsupported materials (see the header comment); nothing for a
    // texture already registered.
    void AddTexture(CustomRenderTexture* texture);
    void RemoveTexture(CustomRenderTexture* texture);
    // Re-files the texture by its current initialisation and update modes.
    void SortIntoLists(CustomRenderTexture* texture);
    // Unless initialised every frame anyway: once more in the next update.
    void QueueInitialize(CustomRenderTexture* texture);
    // Unless updated every frame anyway: count more update passes in the next update.
    void QueueUpdate(CustomRenderTexture* texture, int32_t count);
    bool IsRegistered(const CustomRenderTexture* texture) const;

    // ---- per frame
    // The time manager's frame count and delta time.
    void Update(bool force);
    // Work once per frame count unless forced.
    void Update(bool force, int32_t frameCount, float deltaTime);
    // The device's resources came back: every texture is initialised and updated again.
    void OnDeviceResourcesRecreated();

    size_t GetPendingUpdateCount() const { return m_PendingUpdates.size(); }
    size_t GetPendingInitializationCount() const { return m_PendingInitializations.size(); }
    const std::vector<CustomRenderTexture*>& GetRealtimeUpdates() const { return m_RealtimeUpdates; }
    Material* GetCopyMaterial() const { return m_CopyMaterial; }

    // The texture's faces or slices to update, [first, end): a cube's from its face mask is
    // handled by the caller; 3D textures with zones the slices the zones cover, clamped to the
    // volume. Public for tests.
    static void GetUpdateSliceRange(const CustomRenderTexture& texture, int32_t& first, int32_t& end);
    // Dependency order: every texture after the textures it reads (cycles in any order).
    static void SortByDependencies(std::vector<CustomRenderTexture*>& textures);

private:
    void CreateResources();
    void DrainNewTextures();
    void PrepareTextures(float deltaTime);
    void InitializeList(const std::vector<CustomRenderTexture*>& textures);
    void InitializeFace(CustomRenderTexture& texture, int32_t index);
    void UpdateList(const std::vector<CustomRenderTexture*>& textures);
    void DrawUpdatePasses(CustomRenderTexture& texture, int32_t index);
    static void SetTarget(const CustomRenderTexture& texture, RenderTexture* target, int32_t index);

    std::vector<CustomRenderTexture*> m_AllTextures;
    std::vector<CustomRenderTexture*> m_PendingInitializations;
    std::vector<CustomRenderTexture*> m_RealtimeInitializations;
    std::vector<CustomRenderTexture*> m_RealtimeUpdates;
    std::vector<CustomRenderTexture*> m_PendingUpdates;
    std::vector<CustomRenderTexture*> m_NewTextures[2];
    int32_t m_NewTexturesIndex = 0;
    Material* m_CopyMaterial = nullptr; // owned (hide flags 61); destroyed with the manager
    bool m_ResourcesCreated = false;
    bool m_RealtimeNeedsSorting = false;
    int32_t m_LastFrame = -1;
};

CustomRenderTextureManager* GetCustomRenderTextureManager();
void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
// The player-loop step: the manager's Update when graphics can render.
void UpdateCustomRenderTextureManager();
