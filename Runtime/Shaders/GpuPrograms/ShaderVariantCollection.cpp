#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MapTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace ShaderVariantCollectionDetail
{
// The dummy vertex: every channel a layout may ask for, 60 bytes in all.
const VertexChannelsInfo& AllChannels()
{
    static const VertexChannelsInfo layout = [] {
        VertexChannelsInfo info;
        const struct
        {
            int channel;
            uint8_t offset;
            uint8_t dimension;
        } entries[] = {{0, 0, 3}, {1, 12, 3}, {2, 24, 4}, {3, 40, 1}, {4, 44, 2}, {5, 52, 2}};
        for (const auto& e : entries)
            info.channels[e.channel] = ChannelInfo{0, e.offset, 0, e.dimension};
        return info;
    }();
    return layout;
}

// The channels of the mask a vertex program reports.
VertexChannelsInfo ChannelsOfMask(int32_t mask)
{
    VertexChannelsInfo info;
    for (int c = 0; c < 6; ++c)
        if ((mask >> c) & 1)
            info.channels[c] = AllChannels().channels[c];
    return info;
}

// Saves the device's matrices and puts them back.
class MatrixScope
{
public:
    explicit MatrixScope(GfxDevice& device)
        : m_Device(device), m_View(device.GetViewMatrix()), m_World(device.GetWorldMatrix()),
          m_Projection(device.GetProjectionMatrix())
    {
    }
    ~MatrixScope()
    {
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
        m_Device.SetProjectionMatrix(m_Projection);
    }
    MatrixScope(const MatrixScope&) = delete;
    MatrixScope& operator=(const MatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View, m_World, m_Projection;
};

// Draws the dummy chunk once per instance count 32, 64, ... up to the layout's maximum when
// the pass runs instanced; otherwise once.
void DrawDummy(GfxDevice& device, VertexDeclaration* declaration, const ShaderPassRecord& record,
    const ShaderPass& pass, const ShaderKeywordSet& keywords)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    const bool instanced = keywords.IsEnabled(GetKeywordIndex("INSTANCING_ON")) && pass.usesInstancing &&
        IsInstancingSupported();
    if (!instanced)
    {
        vbo.DrawChunk(declaration);
        return;
    }
    GpuShaderStageProgram stages[kShaderStageCount];
    for (int s = 0; s < ShaderPass::kStageCount && s < kShaderStageCount; ++s)
        if (record.programs[s] != nullptr && record.programs[s]->GetGpuProgram() != nullptr)
            stages[s] = GpuShaderStageProgram{&record.programs[s]->GetParameters(), record.programs[s]->GetGpuProgram()};
    InstancingLayout layout;
    layout.BuildForPass(stages);
    if (layout.IsInstanceable() && layout.maxInstances > 0)
    {
        const uint32_t maximum = layout.maxInstances;
        for (uint32_t count = 32;; count += 32)
        {
            const uint32_t clamped = std::min(count, maximum);
            vbo.SetInstanceCount(clamped);
            vbo.DrawChunk(declaration);
            if (clamped == maximum)
                break;
        }
    }
    vbo.SetInstanceCount(0);
}
}

// ---- stored form

template<class TransferFunction>
void ShaderVariantCollection::VariantInfo::Transfer(TransferFunction& transfer)
{
    core::string text;
    if constexpr (!TransferFunction::IsReading())
        ShaderKeywordSet::ToString(keywords, text);
    transfer.Transfer(text, "keywords");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (TransferDidRead(transfer))
            ShaderKeywordSet::FromString(text, keywords);
    }
    transfer.Transfer(passType, "passType");
}

template<class TransferFunction>
void ShaderVariantCollection::ShaderInfo::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(variants, "variants", "set");
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferOrderedMap(transfer, m_Shaders, "m_Shaders");
}

// ---- object

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label, CreationMode mode) : NamedObject(label, mode)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

void ShaderVariantCollection::AddVariant(PPtr<Shader> shader, const ShaderKeywordSet& keywords, int32_t passType)
{
    VariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    m_Shaders[shader].variants.push_back(variant);
}

// ---- warm-up

void ShaderVariantCollection::WarmUp()
{
    using namespace ShaderVariantCollectionDetail;
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    GfxDevice* device = GetGfxDevicePtr();
    if (m_Shaders.empty() || device == nullptr)
        return;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return;
    }
    bool canDraw = false;
    if (device->GetRenderer() != kGfxRendererNull)
    {
        DynamicVBOChunk chunk;
        DynamicVBO& vbo = device->GetDynamicVBO();
        if (vbo.GetChunk(kDummyVertexStride, 3, 2, 0, kPrimitiveTriangles, chunk))
        {
            std::memset(chunk.vertices, 0, 3 * kDummyVertexStride);
            vbo.ReleaseChunk(3, 0);
            canDraw = true;
        }
    }
    if (canDraw)
    {
        MatrixScope matrices(*device);
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(projection);
        Matrix4x4f view;
        view.SetIdentity();
        device->SetViewMatrix(view);
        for (const auto& [reference, info] : m_Shaders)
        {
            Shader* shader = reference.Get();
            if (shader != nullptr)
                WarmUpShader(*shader, info, canDraw);
        }
    }
    if (beganFrame)
        device->EndFrame();
}

void ShaderVariantCollection::WarmUpShader(Shader& shader, const ShaderInfo& info, bool canDraw)
{
    using namespace ShaderVariantCollectionDetail;
    shader.EnsureRuntimeFormLoaded();
    RuntimeShader* form = shader.GetParsedShader();
    if (form == nullptr || !canDraw)
        return;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext context(GetGlobalShaderState());
    const int32_t maximumLOD = GetGlobalMaximumShaderLOD();
    for (const VariantInfo& variant : info.variants)
    {
        if (variant.passType < 0 || variant.passType > kLastPassType)
            continue;
        std::vector<std::pair<int32_t, ShaderPass*>> passes;
        for (size_t s = 0; s < form->subShaders.size(); ++s)
        {
            if (form->subShaders[s]->lod > maximumLOD)
                continue;
            for (ShaderPass* pass : form->subShaders[s]->GetPasses())
                if (pass->GetPassType() == variant.passType)
                    passes.emplace_back(int32_t(s), pass);
        }
        for (const auto& [subShader, pass] : passes)
        {
            (void)subShader;
            if (pass->GetKind() != kShaderPassNormal)
                continue;
            context.keywords = variant.keywords;
            ShaderPassRecord record;
            const int32_t channels = pass->Apply(0, form->defaultProperties, context, &shader, nullptr, &record, nullptr);
            if (channels == -1)
                continue;
            VertexDeclaration* declaration = device.GetVertexDeclaration(ChannelsOfMask(channels));
            DrawDummy(device, declaration, record, *pass, context.keywords);
        }
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(ShaderVariantCollection, kClassIDShaderVariantCollection, "Core");
