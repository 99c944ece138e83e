#pragma once
// BillboardAsset: camera-facing geometry (an outline polygon in billboard space, triangulated)
// plus the atlas rectangles of pre-rendered images and the material that draws them. The
// geometry lives in a BillboardData block shared, reference-counted, with the render nodes of
// the frames in flight; every change (a read, a reset) first makes the block unique, so nodes
// already made keep drawing the old geometry.
//
// Stored form (version 2), after NamedObject's "m_Name":
// | field          | type                              | notes                               |
// |----------------|-----------------------------------|-------------------------------------|
// | width          | float                             |                                     |
// | bottom         | float                             |                                     |
// | height         | float                             |                                     |
// | imageTexCoords | vector of Vector4f                | aligned; negative z, w: rotated     |
// | vertices       | vector of Vector2f                | aligned                             |
// | indices        | vector of UInt16                  | aligned, then one more alignment    |
// | material       | PPtr<Material>                    |                                     |
// Version 1 has a vector "rotated" of UInt8 after imageTexCoords; a set flag negates the
// rectangle's width and height. A read that finds an index at or past the vertex count, more
// than 65535 vertices or indices without vertices logs an error and leaves the asset empty.
//
// Main thread; the data block is immutable while shared and may be read by any thread.

#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/AssetUser.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;

// Geometry and images of a billboard; freed under its own label by the last Release.
class BillboardData : public ThreadSharedObject<BillboardData>
{
public:
    explicit BillboardData(MemLabelId label) : ThreadSharedObject<BillboardData>(label), imageTexCoords(label), vertices(label), indices(label) {}
    // A copy with reference count 1 under the same label.
    BillboardData* Clone() const;

    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f; // the lower edge above the object origin
    dynamic_array<Vector4f> imageTexCoords; // x, y, width, height per image
    dynamic_array<Vector2f> vertices; // outline, billboard space
    dynamic_array<uint16_t> indices; // triangle list over vertices
};

class BillboardAsset final : public NamedObject
{
    KELVO_DECLARE_OBJECT(BillboardAsset, NamedObject)
public:
    static constexpr int32_t kVersion = 2;
    static constexpr uint32_t kMaxVertices = 65535;

    BillboardAsset(MemLabelId label, CreationMode mode);

    // ---- Object
    // Tells every user the asset goes, empties the list, drops the data.
    void ReleaseMainThreadResources() override;
    // Tells every user the asset changed.
    void OnAfterLoad(AfterLoadMode mode) override;
    // Empty geometry: sizes 0, no images, vertices or indices.
    void ResetToDefaults() override;

    // ---- data
    // Centre (0, height / 2 + bottom, 0), extents (width / 2, height / 2, width / 2).
    AABB GetLocalBounds() const;
    // Null only after release.
    const BillboardData* GetData() const { return m_Data; }
    // The data with one more reference for the caller; null after release.
    BillboardData* AcquireData() const;
    // Makes the data unique, then hands it out for changes.
    BillboardData& GetDataForEditing();
    void MakeDataUnique();
    int32_t GetMaterialID() const { return m_Material.GetInstanceID(); }
    void SetMaterialID(int32_t id) { m_Material = PPtr<Material>(id); }
    AssetUserList& GetUsers() { return m_Users; }

protected:
    ~BillboardAsset() override;

private:
    // False, with the reason, when stored geometry would make a draw read past its vertices.
    static bool IsGeometrySound(const BillboardData& data, const char*& reason);

    BillboardData* m_Data; // one reference; label of the asset
    PPtr<Material> m_Material;
    AssetUserList m_Users;
};
