#pragma once
// Single-pass stereo: both eyes drawn in one pass. SinglePassStereoSupport keeps, per eye, the
// camera matrices, the eye viewports and scissor rectangles, and two CPU images of the stereo
// constant buffer that shaders read; it decides how a draw is issued in the current stereo
// mode. What touches the GPU goes through ISinglePassStereoImpl, which the concrete devices
// implement; DefaultGfxDeviceImpl (do nothing) is in force until a device installs its own.
//
// Eyes: 0 left, 1 right, 2 the mono view (stored in eye slot 0 of image 0). Active-eye mask:
// bit 1 eye 0, bit 2 eye 1. Modes: kStereoModeOff, kStereoModeSideBySide (a draw per active
// eye), kStereoModeInstanced (one draw, instance count doubled), kStereoModeMultiview.
//
// StereoGlobals image (1088 bytes; each entry a pair, eye 0 then eye 1; matrices 64 bytes):
//
// | offset | size | meaning                                                       |
// |--------|------|---------------------------------------------------------------|
// | 0      | 128  | device projections (kind 0 after the device's adjustment)     |
// | 128    | 128  | views (kind 1)                                                |
// | 256    | 128  | inverse views                                                 |
// | 384    | 128  | view-projections: projection x view                           |
// | 512    | 128  | kind 16                                                       |
// | 640    | 128  | kind 17                                                       |
// | 768    | 128  | kind 4                                                        |
// | 896    | 128  | kind 5                                                        |
// | 1024   | 32   | camera positions (translation of kind 5, w 1)                 |
// | 1056   | 32   | scale-offsets (x scale, y scale, x offset, y offset)          |
//
// The device's thread only.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

enum StereoMatrixKind : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3, // computed; get only
    kStereoMatrixKind4 = 4,
    kStereoMatrixKind5 = 5, // its translation is the camera position
    kStereoMatrixKind16 = 16,
    kStereoMatrixKind17 = 17,
};

enum StereoMode : int32_t
{
    kStereoModeOff = 0,
    kStereoModeSideBySide = 1,
    kStereoModeInstanced = 2,
    kStereoModeMultiview = 3,
};

struct StereoGlobals
{
    Matrix4x4f deviceProjection[2];
    Matrix4x4f view[2];
    Matrix4x4f inverseView[2];
    Matrix4x4f viewProjection[2];
    Matrix4x4f kind16[2];
    Matrix4x4f kind17[2];
    Matrix4x4f kind4[2];
    Matrix4x4f kind5[2];
    Vector4f cameraPosition[2];
    Vector4f scaleOffset[2];
};
static_assert(sizeof(StereoGlobals) == 1088);

// The name ids of the built-in stereo constant buffers, from the shader system's built-in
// name table. Zero ids mean "no such buffer yet": nothing binds them.
struct StereoConstantBufferIds
{
    uint32_t globals = 0; // "KelvoStereoGlobals"
    uint32_t globalsLeftRight = 0; // "KelvoStereoGlobals_LeftRight"
    uint32_t eyeIndex = 0; // "KelvoStereoEyeIndex"
    uint32_t eyeIndexLeft = 0; // "KelvoEyeIndex_Left"
    uint32_t eyeIndexRight = 0; // "KelvoEyeIndex_Right"
};

class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() = default;
    virtual void SetEyeViewport(const RectInt& rect) = 0;
    virtual void EnableEyeScissor() = 0;
    virtual void SetEyeScissor(const RectInt& rect) = 0;
    // Makes the eye's constants current; eyeIndexOnly skips re-uploading the image.
    virtual void ApplyEye(int32_t eye, bool eyeIndexOnly) = 0;
    virtual void CreateStereoBuffer(int32_t image, uint32_t nameId, uint32_t size, const void* data) = 0;
    virtual void UploadStereoBuffer(int32_t image, const void* data) = 0;
    virtual void UploadStereoMatrix(int32_t image, uint32_t offset, const Matrix4x4f& matrix) = 0;
    virtual void UploadStereoVector(int32_t image, uint32_t offset, const Vector4f& vector) = 0;
    // The device's DrawBuffers; instanced doubles every range's instance count (0 counts as 1).
    virtual void DrawStereo(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
        int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
        bool instanced) = 0;

    uint8_t featureFlag = 0; // never set here
};

class DefaultGfxDeviceImpl final : public ISinglePassStereoImpl
{
public:
    void SetEyeViewport(const RectInt&) override {}
    void EnableEyeScissor() override {}
    void SetEyeScissor(const RectInt&) override {}
    void ApplyEye(int32_t, bool) override {}
    void CreateStereoBuffer(int32_t, uint32_t, uint32_t, const void*) override {}
    void UploadStereoBuffer(int32_t, const void*) override {}
    void UploadStereoMatrix(int32_t, uint32_t, const Matrix4x4f&) override {}
    void UploadStereoVector(int32_t, uint32_t, const Vector4f&) override {}
    void DrawStereo(GfxBuffer*, int32_t, const VertexStream*, int32_t, const DrawBuffersRange*, int32_t,
        VertexDeclaration*, bool) override
    {
    }

    static DefaultGfxDeviceImpl& Instance();
};

class SinglePassStereoSupport
{
public:
    static constexpr int32_t kMonoEye = 2;
    static constexpr int32_t kBothEyes = 3;
    static constexpr uint32_t kImageSize = sizeof(StereoGlobals);

    SinglePassStereoSupport();

    // ---- binding
    // Installs the implementation (null keeps the one in force), binds the device, fills the
    // scale-offsets, creates and links the stereo buffers named by `ids`, and leaves the device
    // in mode off with both eyes active and the mono eye current.
    void Initialize(ISinglePassStereoImpl* implementation, GfxDevice& device, const StereoConstantBufferIds& ids);
    void SetStereoEnabled(bool enabled) { m_StereoEnabled = enabled; }
    bool IsStereoEnabled() const { return m_StereoEnabled; }

    // ---- matrices
    // Kinds 0, 1, 4, 5, 16, 17. Another kind logs "Trying to set an unsupported stereo matrix."
    // and then "Invalid param to SetStereoMatrix()" and stores nothing under it. For the mono
    // eye with stereo enabled the matrix also becomes both eyes' view.
    void SetMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    // Kinds 0 (unadjusted), 1, 3, 4, 5, 16, 17; another logs "Trying to get an unsupported
    // stereo matrix." and leaves `out` as it was.
    void GetMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const;
    // View-projection := device projection x view of the eye (mono is eye 0), in the state and,
    // unless stateOnly, in the eye's image (uploaded).
    void UpdateViewProjection(int32_t eye, bool stateOnly = false);

    // ---- viewports, scissor and mode
    // Eyes 0 and 1; applied at once only in side-by-side mode with that eye current.
    void StoreEyeViewport(int32_t eye, const RectInt& rect, bool defer);
    void SetEyeRects(const RectInt rects[2]);
    int32_t GetCurrentEye() const { return m_CurrentEye; }
    RectInt GetEyeViewport(int32_t eye) const { return m_EyeViewports[eye == 1 ? 1 : 0]; }
    void SetMode(int32_t mode);

    // ---- saving and the mono image
    void Save();
    void Restore();
    void SyncMonoProjection();
    void SyncMonoView();
    void SyncMonoViewProjection();
    void SyncMonoProjectionAndViewProjection();

    // ---- drawing
    void BeginSingleEyeDraw();
    void EndSingleEyeDraw();
    void SwitchEye();
    void Draw(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);

    StereoGlobals& GetGlobalsImage(int32_t index) { return m_Images[index == 1 ? 1 : 0]; }
    bool IsSaved() const { return m_Saved; }
    bool IsInstancedDraw() const { return m_InstancedDraw; }

private:
    struct EyeMatrices
    {
        Matrix4x4f deviceProjection, view, viewProjection, kind16, kind17, kind4, kind5, projection;
    };
    static int32_t Slot(int32_t eye) { return eye == 1 ? 1 : 0; }
    static uint32_t Offset(const StereoGlobals& image, const void* field);
    void AdjustProjection(Matrix4x4f& m);
    bool SetMatrixState(int32_t slot, int32_t kind, const Matrix4x4f& matrix);
    void SetMatrixImage(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    void UploadMatrix(int32_t image, const Matrix4x4f& field);
    void UploadInactiveEye(int32_t inactive);
    void ApplyEyeRects(int32_t eye);
    void DrawOnce(bool instanced, GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
        int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration);

    StereoGlobals m_Images[2];
    StereoGlobals m_SavedImage;
    RectInt m_EyeViewports[2];
    RectInt m_EyeScissors[2];
    EyeMatrices m_Eyes[2];
    int32_t m_CurrentEye = 0;
    ISinglePassStereoImpl* m_Impl; // not owned
    GfxDevice* m_Device = nullptr; // the owning device
    bool m_StereoEnabled = false;
    bool m_Saved = false;
    bool m_InstancedDraw = true;
};
