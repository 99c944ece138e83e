#pragma once
// BillboardRenderer: places one BillboardAsset at its game object's position, scaled by the
// object's world scale (x for width, y for height) and turned by its yaw. The geometry is not a
// mesh: each draw writes the asset's outline into dynamic vertex memory, every vertex carrying
// the billboard's world position and parameters, and the shader expands and orients it with
// the three camera vectors of SetBillboardCameraParams. Billboards sharing an asset are drawn
// in batches of up to 65535 vertices whose geometry is written by parallel jobs.
//
// Billboard vertex (36 bytes): position (3 floats, the billboard's world position), texture
// coordinate 0 (2 floats, the outline vertex), texture coordinate 1 (4 floats: width scale,
// height scale, rotation, 0).
//
// A new renderer casts and receives no shadows and uses no probes. Its world matrix is
// translation x scale(width, height, width) with no rotation, so its bounds are a scaled and
// moved copy of the asset's local bounds.
//
// Stored form: the Renderer fields, then "m_Billboard" (PPtr<BillboardAsset>).
// Main thread, except the transform job and the geometry jobs (which read only shared,
// immutable data blocks and their own records).

#include <cstdint>
#include "Runtime/Graphics/AssetUser.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class BillboardAsset;
class BillboardData;
class GfxDevice;
class RenderNodeQueue;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;
struct RenderBatchItem;
struct ShaderKeywordSet;
struct VertexDeclaration;

struct BillboardParameters
{
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f; // radians in [0, 2π)
    float unused = 0.0f;
};

// One billboard to write: the data (one reference when held by a record array), its world
// position and its parameters.
struct BillboardRecord
{
    BillboardData* data;
    Vector3f position;
    BillboardParameters parameters;
};

// What a billboard node keeps in its queue's pages: the asset's data (one reference) and the
// parameters.
struct BillboardNodeData
{
    BillboardData* data;
    BillboardParameters parameters;
};

// One geometry job's share of a batch.
struct BillboardJobRange
{
    uint32_t first;
    uint32_t end;
};

constexpr uint32_t kBillboardVertexStride = 36;
// Geometry jobs take at least this many billboards each once a batch is large enough.
constexpr uint32_t kBillboardsPerJob = 512;

// Writes the indices (each record's indices plus its base vertex, the base growing by the
// vertex count per record) and the vertices of records [first, end).
void WriteBillboardGeometry(uint8_t* vertexMemory, uint16_t* indexMemory, const BillboardData& data,
    const BillboardRecord* records, uint32_t first, uint32_t end, uint32_t baseVertex);
// The billboards of one batch split into jobs: one below kBillboardsPerJob, else count /
// kBillboardsPerJob equal ranges with the remainder in the last.
void SplitBillboardJobs(uint32_t count, dynamic_array<BillboardJobRange>& out);
// The most billboards of `verticesPerBillboard` vertices one batch holds (0 without vertices).
uint32_t GetBillboardBatchLimit(uint32_t verticesPerBillboard);
// Writes the batch's geometry with SplitBillboardJobs' jobs on the job queue and waits for them.
// Every record names `data`.
void WriteBillboardBatch(uint8_t* vertexMemory, uint16_t* indexMemory, const BillboardData& data,
    const BillboardRecord* records, uint32_t count);
// "kelvo_BillboardInfo" (image count, image count / 2π, 0, 0), "kelvo_BillboardSize" (width,
// height, bottom, 0) and the "kelvo_BillboardImageTexCoords" array.
void SetBillboardProperties(ShaderPropertySheet& sheet, const BillboardData& data);
// The device's declaration of the billboard vertex.
VertexDeclaration* GetBillboardVertexDeclaration(GfxDevice& device);

// ---- camera vectors
struct BillboardCameraVectors
{
    Vector3f tangent;
    Vector3f normal;
    float angle; // of the tangent around y, in [0, 2π)
};
// From the view matrix: F its third row, T = normalize(F x up) (the first row when F is almost
// parallel to up), N = normalize(up x T).
BillboardCameraVectors CalculateBillboardCameraVectors(const Matrix4x4f& viewMatrix);
// Sets or clears "BILLBOARD_FACE_CAMERA_POS" and writes "kelvo_BillboardTangent",
// "kelvo_BillboardNormal" and "kelvo_BillboardCameraParams" (camera position, angle); marks the
// built-in block changed.
void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
    const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition);
// Indices of the three vectors in the built-in block.
int32_t GetBillboardTangentIndex();
int32_t GetBillboardNormalIndex();
int32_t GetBillboardCameraParamsIndex();

// Records the keyword and the three vectors; after Set, its end writes them back.
class ScopedBillboardCameraParams
{
public:
    ScopedBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
    ~ScopedBillboardCameraParams();
    ScopedBillboardCameraParams(const ScopedBillboardCameraParams&) = delete;
    ScopedBillboardCameraParams& operator=(const ScopedBillboardCameraParams&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Builtins;
    bool m_WasSet = false;
    bool m_KeywordWasOn;
    Vector4f m_Saved[3]; // tangent, normal, camera parameters
};

// ---- node callbacks
// One node: DrawSingle; a run: DrawBatched.
void DrawBillboardNodes(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count);
void ReleaseBillboardNodeData(const RenderNodeQueue& queue, uint32_t nodeIndex);

class BillboardRenderer final : public Renderer, public AssetUser
{
    KELVO_DECLARE_OBJECT(BillboardRenderer, Renderer)
public:
    BillboardRenderer(MemLabelId label, CreationMode mode);

    // ---- class
    static void InitializeClass();
    static void CleanupClass();
    // The transform pass of renderer type 8; false (logged by the table) when it cannot be registered.
    static bool RegisterTypeCallbacks(RendererTypeCallbacks& table);

    // ---- Object and renderer
    void ReleaseMainThreadResources() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    // 1 with a resolved asset whose material reference is set, else 0.
    int32_t GetMaterialCount() const override;
    // The asset's material reference; 0 without an asset.
    int32_t GetMaterialID(int32_t index) const override;
    // -1 (no node) without a loaded material; else the base node plus the billboard's data.
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeSource& source) override;

    // ---- asset
    void SetBillboard(int32_t assetID);
    int32_t GetBillboardID() const { return m_Billboard.GetInstanceID(); }
    BillboardAsset* GetBillboardAsset() const { return m_Asset; }
    // Resolves m_Billboard; on a change the bounds follow and the user lists are swapped.
    void ResolveBillboard();
    void UpdateLocalBounds();
    virtual void OnBillboardAssetReleased();
    virtual void OnBillboardAssetChanged();
    void OnAssetReleased() override { OnBillboardAssetReleased(); }
    void OnAssetChanged() override { OnBillboardAssetChanged(); }

    // ---- transform (the type's transform pass writes these)
    const BillboardParameters& GetParameters() const { return m_Parameters; }
    // Parameters, matrices and bounds from the transform's world position, rotation and scale.
    void UpdateFromTransform(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
        uint32_t transformType, int32_t frame);

protected:
    ~BillboardRenderer() override;

private:
    PPtr<BillboardAsset> m_Billboard;
    BillboardAsset* m_Asset = nullptr; // not owned; this renderer is among its users
    BillboardParameters m_Parameters;
};

// The BillboardRenderer of a transform's game object, or null.
BillboardRenderer* FindBillboardRenderer(const Transform& transform);
