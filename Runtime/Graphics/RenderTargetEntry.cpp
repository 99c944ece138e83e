#include "Runtime/Graphics/RenderTargetEntry.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace RenderTargetEntryDetail
{
constexpr uint32_t kBlitVertexSize = 20;

bool IsMemoryless(RenderSurfaceHandle surface)
{
    return surface != nullptr && (surface->flags & kSurfaceCreateMemoryless) != 0;
}

void TakePendingActions(RenderSurfaceHandle surface, uint8_t& load, uint8_t& store)
{
    load = surface->loadAction;
    store = surface->storeAction;
    // An action applies to one binding only; a memoryless surface keeps its own.
    if (!IsMemoryless(surface))
    {
        surface->loadAction = kRenderTargetLoad;
        surface->storeAction = kRenderTargetStore;
    }
}

void Correct(uint8_t& load, uint8_t& store, const char* loadMessage, const char* storeMessage)
{
    if (load == kRenderTargetLoad)
    {
        LogMessageOnce(loadMessage, kLogModeWarning, 0);
        load = kRenderTargetDontCareLoad;
    }
    if (store == kRenderTargetStore)
    {
        LogMessageOnce(storeMessage, kLogModeWarning, 0);
        store = kRenderTargetDontCareStore;
    }
}

void QuadClear(GfxDevice& device, uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context)
{
    Shader* clearShader = Shader::GetClearShader();
    RuntimeShader* form = clearShader != nullptr ? clearShader->GetParsedShader() : nullptr;
    if (form == nullptr || size_t(form->activeSubShader) >= form->subShaders.size())
        return;
    const SubShader* subShader = form->subShaders[size_t(form->activeSubShader)];
    if (subShader->GetPassCount() != 8)
        return;
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    device.SaveStereoMatrices();
    if (device.GetStereoMode() != 0)
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, 0, ortho);
            device.SetStereoMatrix(eye, 1, identity);
            device.SetStereoMatrix(eye, 2, identity);
        }
    const uint8_t savedFlag = context.drawingQuadClear;
    context.drawingQuadClear = 1;
    const int32_t channels = subShader->GetPass(int32_t(clearFlags & 7))
                                 ->Apply(0, nullptr, context, clearShader, nullptr, nullptr, nullptr);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // Two triangles: the dynamic buffer draws quads only from indices.
    ImmediateModeState& immediate = device.GetImmediateModeState();
    immediate.Begin(kPrimitiveTriangles, uint32_t(channels));
    immediate.Color(color.r, color.g, color.b, color.a);
    const float corners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
        immediate.Vertex(corner[0], corner[1], -100.0f);
    immediate.End();
    device.SetWireframe(wireframe);
    context.drawingQuadClear = savedFlag;
    device.RestoreStereoMatrices();
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
}

void ValidateMemorylessLoadStore(RenderTargetSetup& setup)
{
    using namespace RenderTargetEntryDetail;
    for (int32_t i = 0; i < std::min(setup.colorCount, int32_t(kMaxColorRenderTargets)); ++i)
        if (IsMemoryless(setup.colors[i]))
            Correct(setup.colorLoadActions[i], setup.colorStoreActions[i],
                "Ignoring color surface load action as it is memoryless",
                "Ignoring color surface store action as it is memoryless");
    if (IsMemoryless(setup.depth))
        Correct(setup.depthLoadAction, setup.depthStoreAction, "Ignoring depth surface load action as it is memoryless",
            "Ignoring depth surface store action as it is memoryless");
}

void SetRenderTargets(GfxDevice& device, int32_t colorCount, const RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t flags)
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.colorCount = std::clamp(colorCount, 0, int32_t(kMaxColorRenderTargets));
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        setup.colors[i] = colors[i];
        if (colors[i] != nullptr)
            RenderTargetEntryDetail::TakePendingActions(colors[i], setup.colorLoadActions[i], setup.colorStoreActions[i]);
    }
    setup.depth = depth;
    if (depth != nullptr)
        RenderTargetEntryDetail::TakePendingActions(depth, setup.depthLoadAction, setup.depthStoreAction);
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    ValidateMemorylessLoadStore(setup);
    device.SetRenderTargets(setup);
}

bool CoversWholeRenderTarget(GfxDevice& device)
{
    RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(0);
    if (surface == nullptr)
        return false;
    const int32_t mip = std::clamp(device.GetActiveMipLevel(), 0, 15);
    const int32_t width = std::max(int32_t(surface->width) >> mip, 1);
    const int32_t height = std::max(int32_t(surface->height) >> mip, 1);
    const RectInt viewport = device.GetViewport();
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

void ClearActiveRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, int32_t stencil, ShaderPassContext& context,
    float depth)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool full = CoversWholeRenderTarget(device);
    const bool honoursScissor = caps != nullptr && caps->clearHonoursScissor;
    const bool needsDraw = caps != nullptr && caps->clearNeedsDraw;
    if ((!full && !honoursScissor) || (device.GetStereoMode() != 0 && device.GetStereoActiveEye() != 3) || needsDraw)
    {
        RenderTargetEntryDetail::QuadClear(device, clearFlags, color, context);
        return;
    }
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    if (full)
    {
        device.Clear(clearFlags, color, depth, stencil);
        return;
    }
    device.SetScissorRect(device.GetViewport());
    device.Clear(clearFlags, color, depth, stencil);
    if (scissorWasOn)
        device.SetScissorRect(savedScissor);
    else
        device.DisableScissor();
}

bool FillFullScreenQuad(GfxDevice& device, bool flipVertically, const struct BlitRect& source)
{
    DynamicVBOChunk chunk;
    // Two indexed triangles: a quad chunk would read its indices as quad corners (four a quad).
    if (!device.GetDynamicVBO().GetChunk(RenderTargetEntryDetail::kBlitVertexSize, 4, sizeof(uint16_t), 6,
            kPrimitiveTriangles, chunk))
        return false;
    const float top = flipVertically ? source.y + source.height : source.y;
    const float bottom = flipVertically ? source.y : source.y + source.height;
    const float vertices[4][5] = {
        {0.0f, 0.0f, 0.1f, source.x, top},
        {0.0f, 1.0f, 0.1f, source.x, bottom},
        {1.0f, 1.0f, 0.1f, source.x + source.width, bottom},
        {1.0f, 0.0f, 0.1f, source.x + source.width, top},
    };
    std::memcpy(chunk.vertices, vertices, sizeof(vertices));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(chunk.indices, indices, sizeof(indices));
    device.GetDynamicVBO().ReleaseChunk(4, 6);
    return true;
}

void DrawFullScreenQuad(GfxDevice& device, uint32_t channelMask)
{
    (void)channelMask;
    VertexChannelsInfo layout;
    layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    layout.channels[VertexChannelsInfo::kChannelTexCoord0] = ChannelInfo{0, 12, 0, 2};
    device.GetDynamicVBO().DrawChunk(device.GetVertexDeclarationCached(layout, 0));
}
