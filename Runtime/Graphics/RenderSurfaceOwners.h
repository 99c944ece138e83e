#pragma once
// Two process-wide maps of the rendering layer, both over OpenAddressingTable (start bucket
// (hash >> 3) & mask, probing 1, 2, 3, ... buckets on; 64 buckets at first, budget 2/3):
//
// - RenderSurfaceOwners: which RenderTexture owns each colour, resolve or depth surface handle,
//   so that RenderTexture::GetActive can answer from the device's bound surfaces. A render
//   texture enters its surfaces when it creates them and erases them when it destroys them;
//   the map owns nothing. Key hash: the low 32 bits of the handle x 0x5497FDB5.
// - CameraRendererLists: per camera instance id, the list of intermediate renderers drawn for
//   that camera this frame (drawn with it, then dropped). It is the camera-list seam of
//   IntermediateRenderer.h: Install makes AddIntermediateRendererToCameraOrScene reach it.
//   Key hash: Robert Jenkins' integer hash of the id. Lists and table use label Renderer.
//
// Main thread only; no lock.

#include <cstdint>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

class RenderSurfaceOwners
{
public:
    // Records the owner (overwriting an existing entry); a null surface changes nothing.
    static void Set(RenderSurfaceHandle surface, RenderTexture* owner);
    // True when the surface was in the map.
    static bool Erase(RenderSurfaceHandle surface);
    // The owner, or null for a surface never set (and for null).
    static RenderTexture* Find(RenderSurfaceHandle surface);
    // Frees the map (device destruction); it is made again on the next Set.
    static void Clear();

    // ---- for tests
    static uint32_t GetBucketCount();
    static uint32_t GetFreeBudget();
    static size_t GetCount();
};

class CameraRendererLists final : public CameraIntermediateRendererLists
{
public:
    CameraRendererLists();
    // Removes every list (their renderers are destroyed).
    ~CameraRendererLists() override;

    // The camera's list, made empty on first use.
    IntermediateRendererList* Get(int32_t cameraID);
    IntermediateRendererList* GetListOfCamera(int32_t cameraID) override { return Get(cameraID); }
    // Destroys the camera's renderers from position count on; a camera without a list gets none.
    void Truncate(int32_t cameraID, size_t count);
    void TruncateAll();
    // Destroys the camera's list and its renderers, and forgets the camera.
    void Remove(int32_t cameraID);
    // The list when the camera has one, else null (nothing is made).
    IntermediateRendererList* Find(int32_t cameraID) const;
    size_t GetCount() const;
    uint32_t GetBucketCount() const;
    uint32_t GetFreeBudget() const;

    // Makes these lists the ones the intermediate renderers reach; answers the previous ones.
    CameraIntermediateRendererLists* Install() { return SetCameraIntermediateRendererLists(this); }

private:
    struct Table;
    Table* m_Table; // label Renderer, owned
};
