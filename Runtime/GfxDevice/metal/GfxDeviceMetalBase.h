#pragma once
// GfxDeviceMetalBase: what every Metal device shares, below the one device that is created
// (GfxDeviceMetal). It is also the device's single-pass stereo implementation: each stereo
// call is answered by the Metal-only operation of the same purpose (SetViewportDirect for the
// eye viewport, SetStereoEyeConstants for the eye's constants, DrawBuffersStereo for a draw);
// the stereo constant-buffer calls do nothing on Metal because the device writes the stereo
// block into its own constant buffers.
//
// On its own the base records no work: buffer creation, initialisation and deletion log
// "Can't allocate buffers from graphics jobs", "Can't initialize buffers from graphics jobs"
// and "Can't delete buffers from graphics jobs", and clears, uploads, read-backs, presentation
// and compute do nothing (false, null or 0). GfxDeviceMetal overrides each of them.
//
// The device's thread only.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceMetalBase(MemLabelId label) : GfxThreadableDevice(label) {}

    // ---- buffers: refused here with their messages
    // Logs "Can't allocate buffers from graphics jobs" and returns null.
    GfxBuffer* CreateGfxBuffer(const GfxBufferDesc& desc) override;
    // Both log "Can't initialize buffers from graphics jobs".
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer*, uint64_t, uint64_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, uint64_t) override {}
    // Logs "Can't delete buffers from graphics jobs".
    void DeleteBuffer(GfxBuffer* buffer) override;

    // ---- operations that do nothing in the base
    void Clear(uint32_t, const ColorRGBAf&, float, int32_t) override {}
    void SetTextureSamplingParams(TextureID, const GfxTextureSamplingParams&) override {}
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void UploadTexture2D(TextureID, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
        int32_t) override
    {
    }
    void UploadTextureSubData2D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
        int32_t, uint32_t) override
    {
    }
    void UploadTextureCube(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override
    {
    }
    void UploadTexture3D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
        uint32_t) override
    {
    }
    void DeleteTexture(TextureID) override {}
    void PresentFrame(int32_t) override {}
    void FinishRendering() override {}
    virtual void FlushAndRestart() {}
    bool CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
    void SetComputeBufferData(GfxBuffer*, const void*, uint64_t, uint64_t) override {}
    void GetComputeBufferData(GfxBuffer*, void*, uint64_t, uint64_t) override {}
    void SetComputeBufferCounterValue(GfxBuffer*, uint32_t) override {}
    void CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t) override {}
    ComputeProgramHandle CreateComputeProgram(const uint8_t*, uint64_t, const char*) override { return {}; }
    void DestroyComputeProgram(ComputeProgramHandle&) override {}
    void CreateComputeConstantBuffers(int32_t, const int32_t*, ConstantBufferHandle*) override {}
    void DestroyComputeConstantBuffers(int32_t, ConstantBufferHandle*) override {}
    void UpdateComputeConstantBuffers(int32_t, ConstantBufferHandle*, uint32_t, uint64_t, const uint8_t*,
        const int32_t*, const int32_t*, const int32_t*) override
    {
    }
    void UpdateComputeResources(const ComputeResourceBindings&) override {}
    void DispatchComputeProgram(ComputeProgramHandle*, uint32_t, uint32_t, uint32_t) override {}
    void DispatchComputeProgramIndirect(ComputeProgramHandle*, ComputeBufferID, uint32_t) override {}

    // ---- Metal-only operations, in their fixed order
    virtual void SetViewportDirect(const RectInt&) {}
    virtual void EnableScissorDirect() {}
    virtual void SetScissorRectDirect(const RectInt&) {}
    // Makes the eye's constants current (eye 2: the mono view); applyOnly binds the per-draw
    // group without copying the stereo block.
    virtual void SetStereoEyeConstants(int32_t, bool) {}
    // The four stereo constant-buffer calls: nothing on Metal.
    virtual void CreateStereoConstantBuffer(int32_t, uint32_t, uint32_t, const void*) {}
    virtual void SetStereoConstantBuffer(int32_t, const void*) {}
    virtual void SetStereoMatrixDirect(int32_t, uint32_t, const Matrix4x4f&) {}
    virtual void SetStereoVectorDirect(int32_t, uint32_t, const Vector4f&) {}
    // One draw of the stereo support: instances are shifted left by instanceShift.
    virtual void DrawBuffersStereo(GfxBuffer*, int32_t, const VertexStream*, int32_t, const DrawBuffersRange*, int32_t,
        VertexDeclaration*, uint32_t, int32_t)
    {
    }
    virtual void DrawBuffersTessellated(GfxBuffer*, int32_t, const VertexStream*, int32_t, const DrawBuffersRange*,
        int32_t, VertexDeclaration*, uint32_t, int32_t)
    {
    }
    virtual void DrawTessellationPatches(GfxBuffer*, int32_t, const VertexStream*, int32_t, const DrawBuffersRange*,
        int32_t, VertexDeclaration*, uint32_t, int32_t)
    {
    }
    // Reserved queries: take nothing and answer 0.
    virtual intptr_t GetMetalReservedA() { return 0; }
    virtual intptr_t GetMetalReservedB() { return 0; }
    virtual intptr_t GetMetalReservedC() { return 0; }
    virtual intptr_t GetMetalReservedD() { return 0; }
    virtual void SplitCommandBufferIfEnabled() {}

    // ---- ISinglePassStereoImpl: forwarded to the Metal-only operations
    void SetEyeViewport(const RectInt& rect) final { SetViewportDirect(rect); }
    void EnableEyeScissor() final { EnableScissorDirect(); }
    void SetEyeScissor(const RectInt& rect) final { SetScissorRectDirect(rect); }
    void ApplyEye(int32_t eye, bool eyeIndexOnly) final { SetStereoEyeConstants(eye, eyeIndexOnly); }
    void CreateStereoBuffer(int32_t image, uint32_t nameId, uint32_t size, const void* data) final
    {
        CreateStereoConstantBuffer(image, nameId, size, data);
    }
    void UploadStereoBuffer(int32_t image, const void* data) final { SetStereoConstantBuffer(image, data); }
    void UploadStereoMatrix(int32_t image, uint32_t offset, const Matrix4x4f& matrix) final
    {
        SetStereoMatrixDirect(image, offset, matrix);
    }
    void UploadStereoVector(int32_t image, uint32_t offset, const Vector4f& vector) final
    {
        SetStereoVectorDirect(image, offset, vector);
    }
    // The largest vertex count of the ranges goes along; instanced draws shift by one.
    void DrawStereo(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, bool instanced) final;

    // The largest vertex count among the ranges.
    static uint32_t LargestVertexCount(const DrawBuffersRange* ranges, int32_t rangeCount);
};
