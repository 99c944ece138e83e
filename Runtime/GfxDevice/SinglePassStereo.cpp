#include "Runtime/GfxDevice/SinglePassStereo.h"

#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "plugininterface/PluginRenderEvents.h"

namespace SinglePassStereoFile
{
constexpr int32_t kMonoImage = 0;
constexpr int32_t kEyeImage = 1;
constexpr uint32_t kEyeIndexBufferSize = 16;
// The plug-in query that lets a plug-in draw both eyes of side-by-side stereo itself.
constexpr int32_t kPluginQuerySinglePassSideBySide = 8;

int32_t EyeBit(int32_t eye)
{
    return eye == 1 ? 2 : 1;
}
}

DefaultGfxDeviceImpl& DefaultGfxDeviceImpl::Instance()
{
    static DefaultGfxDeviceImpl s_Instance;
    return s_Instance;
}

SinglePassStereoSupport::SinglePassStereoSupport()
    : m_Impl(&DefaultGfxDeviceImpl::Instance())
{
    std::memset(static_cast<void*>(m_Images), 0, sizeof(m_Images));
    std::memset(static_cast<void*>(&m_SavedImage), 0, sizeof(m_SavedImage));
    std::memset(static_cast<void*>(m_Eyes), 0, sizeof(m_Eyes));
}

uint32_t SinglePassStereoSupport::Offset(const StereoGlobals& image, const void* field)
{
    return static_cast<uint32_t>(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&image));
}

void SinglePassStereoSupport::UploadMatrix(int32_t image, const Matrix4x4f& field)
{
    m_Impl->UploadStereoMatrix(image, Offset(m_Images[image], &field), field);
}

// ---- binding

void SinglePassStereoSupport::Initialize(ISinglePassStereoImpl* implementation, GfxDevice& device,
    const StereoConstantBufferIds& ids)
{
    using namespace SinglePassStereoFile;
    if (implementation != nullptr)
        m_Impl = implementation;
    m_Device = &device;
    for (Vector4f& scaleOffset : m_Images[kMonoImage].scaleOffset)
        scaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_Images[kEyeImage].scaleOffset[0] = Vector4f(0.5f, 1.0f, 0.0f, 0.0f);
    m_Images[kEyeImage].scaleOffset[1] = Vector4f(0.5f, 1.0f, 0.5f, 0.0f);
    m_Impl->CreateStereoBuffer(kMonoImage, ids.globals, kImageSize, &m_Images[kMonoImage]);
    m_Impl->CreateStereoBuffer(kEyeImage, ids.globalsLeftRight, kImageSize, &m_Images[kEyeImage]);
    // Both eyes of the shader-visible globals resolve to the per-eye buffer.
    device.LinkConstantBuffers(ids.globalsLeftRight, ids.globalsLeftRight, ids.globals, kImageSize);
    int32_t eyeIndex[4] = {};
    device.UpdateConstantBuffer(ids.eyeIndex, eyeIndex, kEyeIndexBufferSize);
    device.UpdateConstantBuffer(ids.eyeIndexLeft, eyeIndex, kEyeIndexBufferSize);
    eyeIndex[0] = 1;
    device.UpdateConstantBuffer(ids.eyeIndexRight, eyeIndex, kEyeIndexBufferSize);
    device.LinkConstantBuffers(ids.eyeIndexLeft, ids.eyeIndexRight, ids.eyeIndex, kEyeIndexBufferSize);
    device.SetSinglePassStereo(kStereoModeOff);
    m_CurrentEye = kMonoEye;
    device.SetStereoActiveEye(kBothEyes);
    m_Saved = false;
}

// ---- matrices

void SinglePassStereoSupport::AdjustProjection(Matrix4x4f& m)
{
    // The same adjustment the device gives its own projection.
    const GraphicsCaps* caps = GetGraphicsCaps();
    m_Device->CalculateDeviceProjectionMatrix(m, caps != nullptr && caps->usesOpenGLClipDepth,
        m_Device->GetInvertProjectionMatrix());
}

bool SinglePassStereoSupport::SetMatrixState(int32_t slot, int32_t kind, const Matrix4x4f& matrix)
{
    EyeMatrices& eye = m_Eyes[slot];
    switch (kind)
    {
    case kStereoMatrixProjection:
        eye.projection = matrix;
        eye.deviceProjection = matrix;
        AdjustProjection(eye.deviceProjection);
        return true;
    case kStereoMatrixView:
        eye.view = matrix;
        UpdateViewProjection(slot, true);
        return true;
    case kStereoMatrixKind4: eye.kind4 = matrix; return true;
    case kStereoMatrixKind5: eye.kind5 = matrix; return true;
    case kStereoMatrixKind16: eye.kind16 = matrix; return true;
    case kStereoMatrixKind17: eye.kind17 = matrix; return true;
    default:
        ErrorString("Trying to set an unsupported stereo matrix.");
        return false;
    }
}

void SinglePassStereoSupport::SetMatrixImage(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    const int32_t image = eye == kMonoEye ? 0 : 1;
    const int32_t slot = eye == kMonoEye ? 0 : Slot(eye);
    StereoGlobals& globals = m_Images[image];
    Matrix4x4f* target = nullptr;
    switch (kind)
    {
    case kStereoMatrixProjection:
        globals.deviceProjection[slot] = matrix;
        AdjustProjection(globals.deviceProjection[slot]);
        UploadMatrix(image, globals.deviceProjection[slot]);
        return;
    case kStereoMatrixView:
        globals.view[slot] = matrix;
        InvertAffineMatrix(matrix, globals.inverseView[slot]);
        UploadMatrix(image, globals.view[slot]);
        UploadMatrix(image, globals.inverseView[slot]);
        UploadMatrix(image, globals.viewProjection[slot]);
        UpdateViewProjection(eye);
        return;
    case kStereoMatrixKind16: target = &globals.kind16[slot]; break;
    case kStereoMatrixKind17: target = &globals.kind17[slot]; break;
    case kStereoMatrixKind4: target = &globals.kind4[slot]; break;
    case kStereoMatrixKind5:
        globals.kind5[slot] = matrix;
        globals.cameraPosition[slot] = Vector4f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3), 1.0f);
        UploadMatrix(image, globals.kind5[slot]);
        m_Impl->UploadStereoVector(image, Offset(globals, &globals.cameraPosition[slot]), globals.cameraPosition[slot]);
        return;
    default:
        ErrorString("Invalid param to SetStereoMatrix()");
        return;
    }
    *target = matrix;
    UploadMatrix(image, *target);
}

void SinglePassStereoSupport::SetMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    SetMatrixState(Slot(eye), kind, matrix);
    if (eye == kMonoEye && m_StereoEnabled)
    {
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            m_Eyes[slot].view = matrix;
            UpdateViewProjection(slot, true);
        }
    }
    SetMatrixImage(eye, kind, matrix);
}

void SinglePassStereoSupport::GetMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const
{
    const EyeMatrices& matrices = m_Eyes[Slot(eye)];
    switch (kind)
    {
    case kStereoMatrixProjection: out = matrices.projection; return;
    case kStereoMatrixView: out = matrices.view; return;
    case kStereoMatrixViewProjection: out = matrices.viewProjection; return;
    case kStereoMatrixKind4: out = matrices.kind4; return;
    case kStereoMatrixKind5: out = matrices.kind5; return;
    case kStereoMatrixKind16: out = matrices.kind16; return;
    case kStereoMatrixKind17: out = matrices.kind17; return;
    default: ErrorString("Trying to get an unsupported stereo matrix."); return;
    }
}

void SinglePassStereoSupport::UpdateViewProjection(int32_t eye, bool stateOnly)
{
    const int32_t slot = Slot(eye);
    EyeMatrices& matrices = m_Eyes[slot];
    MultiplyMatrices4x4(matrices.deviceProjection, matrices.view, matrices.viewProjection);
    if (stateOnly)
        return;
    const int32_t image = eye == kMonoEye ? 0 : 1;
    StereoGlobals& globals = m_Images[image];
    MultiplyMatrices4x4(globals.deviceProjection[slot], globals.view[slot], globals.viewProjection[slot]);
    UploadMatrix(image, globals.viewProjection[slot]);
}

// ---- viewports, scissor and mode

void SinglePassStereoSupport::StoreEyeViewport(int32_t eye, const RectInt& rect, bool defer)
{
    if (eye != 0 && eye != 1)
        return;
    m_EyeViewports[eye] = rect;
    if (!defer && m_Device->GetStereoMode() == kStereoModeSideBySide && m_CurrentEye == eye)
        m_Impl->SetEyeViewport(rect);
}

void SinglePassStereoSupport::SetEyeRects(const RectInt rects[2])
{
    m_Impl->EnableEyeScissor();
    m_EyeScissors[0] = rects[0];
    m_EyeScissors[1] = rects[1];
    // With stereo off the mono eye uses eye 0's rectangle.
    m_Impl->SetEyeScissor(m_EyeScissors[Slot(m_CurrentEye)]);
}

void SinglePassStereoSupport::SetMode(int32_t mode)
{
    switch (mode)
    {
    case kStereoModeOff:
        if (m_Device->GetStereoMode() == kStereoModeSideBySide)
            m_Impl->SetEyeViewport(m_Device->GetViewport());
        m_CurrentEye = kMonoEye;
        break;
    case kStereoModeSideBySide:
        m_Impl->SetEyeViewport(m_EyeViewports[0]);
        m_CurrentEye = 0;
        break;
    case kStereoModeInstanced:
    case kStereoModeMultiview:
        m_CurrentEye = 0;
        break;
    default:
        break;
    }
    // The base device's setter: it stores the mode and marks the state dirty, and does not
    // come back here as a concrete device's override would.
    m_Device->GfxDevice::SetSinglePassStereo(mode);
}

// ---- saving and the mono image

void SinglePassStereoSupport::Save()
{
    m_SavedImage = m_Images[1];
    m_Saved = true;
}

void SinglePassStereoSupport::Restore()
{
    m_Images[1] = m_SavedImage;
    m_Impl->UploadStereoBuffer(1, &m_Images[1]);
    m_Saved = false;
}

void SinglePassStereoSupport::SyncMonoProjection()
{
    StereoGlobals& mono = m_Images[0];
    mono.deviceProjection[0] = m_Device->GetDeviceProjectionMatrix();
    UploadMatrix(0, mono.deviceProjection[0]);
}

void SinglePassStereoSupport::SyncMonoView()
{
    using B = BuiltinShaderParamValues;
    StereoGlobals& mono = m_Images[0];
    const BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    mono.view[0] = builtins.matrices[B::kMatrixView];
    mono.inverseView[0] = builtins.matrices[B::kMatrixInverseView];
    mono.viewProjection[0] = builtins.matrices[B::kMatrixViewProjection];
    UploadMatrix(0, mono.view[0]);
    UploadMatrix(0, mono.inverseView[0]);
    UploadMatrix(0, mono.viewProjection[0]);
}

void SinglePassStereoSupport::SyncMonoViewProjection()
{
    StereoGlobals& mono = m_Images[0];
    mono.viewProjection[0] =
        m_Device->GetBuiltinParamValues().matrices[BuiltinShaderParamValues::kMatrixViewProjection];
    UploadMatrix(0, mono.viewProjection[0]);
}

void SinglePassStereoSupport::SyncMonoProjectionAndViewProjection()
{
    SyncMonoProjection();
    SyncMonoViewProjection();
}

// ---- drawing

void SinglePassStereoSupport::UploadInactiveEye(int32_t inactive)
{
    StereoGlobals& eyes = m_Images[1];
    UploadMatrix(1, eyes.deviceProjection[inactive]);
    UploadMatrix(1, eyes.viewProjection[inactive]);
}

void SinglePassStereoSupport::ApplyEyeRects(int32_t eye)
{
    m_Impl->SetEyeViewport(m_EyeViewports[eye]);
    if (m_Device->IsScissorEnabled())
        m_Impl->SetEyeScissor(m_EyeScissors[eye]);
}

void SinglePassStereoSupport::BeginSingleEyeDraw()
{
    const int32_t mask = m_Device->GetStereoActiveEye();
    const int32_t mode = m_Device->GetStereoMode();
    if (mask != kBothEyes && (mode == kStereoModeInstanced || mode == kStereoModeMultiview))
    {
        m_InstancedDraw = mask != 1;
        // The inactive eye's instances get a zero projection: they produce no visible geometry.
        const int32_t inactive = mask == 1 ? 1 : 0;
        static const Matrix4x4f kZero = [] {
            Matrix4x4f zero;
            std::memset(zero.m_Data, 0, sizeof(zero.m_Data));
            return zero;
        }();
        StereoGlobals& eyes = m_Images[1];
        m_Impl->UploadStereoMatrix(1, Offset(eyes, &eyes.deviceProjection[inactive]), kZero);
        m_Impl->UploadStereoMatrix(1, Offset(eyes, &eyes.viewProjection[inactive]), kZero);
        if (mask == 2)
            ApplyEyeRects(1);
    }
    m_Impl->ApplyEye(m_CurrentEye, false);
}

void SinglePassStereoSupport::EndSingleEyeDraw()
{
    const int32_t mask = m_Device->GetStereoActiveEye();
    const int32_t mode = m_Device->GetStereoMode();
    if (mask == kBothEyes || (mode != kStereoModeInstanced && mode != kStereoModeMultiview))
        return;
    m_InstancedDraw = true;
    UploadInactiveEye(mask == 1 ? 1 : 0);
    if (mask == 2)
        ApplyEyeRects(0);
}

void SinglePassStereoSupport::SwitchEye()
{
    m_CurrentEye = m_CurrentEye == 0 ? 1 : 0;
    ApplyEyeRects(m_CurrentEye);
    m_Impl->ApplyEye(m_CurrentEye, true);
}

void SinglePassStereoSupport::DrawOnce(bool instanced, GfxBuffer* indexBuffer, int32_t indexStride,
    const VertexStream* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount,
    VertexDeclaration* declaration)
{
    m_Impl->DrawStereo(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, instanced);
}

void SinglePassStereoSupport::Draw(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    using namespace SinglePassStereoFile;
    switch (m_Device->GetStereoMode())
    {
    case kStereoModeSideBySide:
    {
        const int32_t mask = m_Device->GetStereoActiveEye();
        if (mask == kBothEyes && QueryPluginRenderFlags(kPluginQuerySinglePassSideBySide, kPluginQueryAny))
        {
            DrawOnce(false, indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
            return;
        }
        if ((mask & EyeBit(m_CurrentEye)) != 0)
            DrawOnce(false, indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
        if ((mask & EyeBit(m_CurrentEye == 0 ? 1 : 0)) == 0)
            return;
        SwitchEye();
        DrawOnce(false, indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
        return;
    }
    case kStereoModeInstanced:
        DrawOnce(m_InstancedDraw, indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
        return;
    case kStereoModeOff:
    case kStereoModeMultiview:
        DrawOnce(false, indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
        return;
    default:
        return;
    }
}
