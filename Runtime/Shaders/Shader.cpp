#include "Runtime/Shaders/Shader.h"

#include <cstdio>
#include <type_traits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/File/Compression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BatchCompatibility.h"
#include "Runtime/Shaders/CompiledProgramEntry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MapTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace ShaderDetail
{
// Shader-compiler platform by renderer kind; kinds past the table have none of their own.
constexpr uint32_t kPlatformByRenderer[] = {
    21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 21, 11, 12, 21, 14, 15, 4, 21, 21, 18, 19, 20};

// "compressedBlob", a vector of UInt8. The binary read takes the same bytes as typeless data
// so that the blob is not zeroed before it is read over.
template<class TransferFunction>
void TransferCompressedBlob(TransferFunction& transfer, dynamic_array<uint8_t>& blob)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        int32_t count = 0;
        transfer.TransferTypeless(&count, "compressedBlob");
        blob.resize_uninitialized(size_t(count));
        transfer.TransferTypelessData(size_t(count), blob.data());
    }
    else
        transfer.Transfer(blob, "compressedBlob");
}

struct DecompressorDeleter
{
    void operator()(IDecompressor* decompressor) const { DestroyDecompressor(decompressor, kMemTempAlloc); }
};
}

uint32_t GetShaderCompilerPlatform(GraphicsDeviceType renderer)
{
    const uint32_t kind = uint32_t(renderer);
    return kind < std::size(ShaderDetail::kPlatformByRenderer) ? ShaderDetail::kPlatformByRenderer[kind] : kShaderPlatformNone;
}

uint32_t FindPlatformIndexInBlob(const dynamic_array<uint32_t>& platforms, GraphicsDeviceType renderer)
{
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t platform = GetShaderCompilerPlatform(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == platform)
            return uint32_t(i);
    }
    ErrorStringMsg("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

uint32_t FindPlatformIndexInBlob(const dynamic_array<uint32_t>& platforms)
{
    const GfxDevice* device = GetGfxDevicePtr();
    return FindPlatformIndexInBlob(platforms, device != nullptr ? device->GetRenderer() : kGfxRendererNull);
}

DecompressPlatformResult DecompressPlatformPrograms(IDecompressor& decompressor, const dynamic_array<uint8_t>& blob,
    dynamic_array<uint8_t>& programData, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0 || uint64_t(offset) + compressedLength > blob.size())
        return kPlatformProgramsNoRow;
    // A length from the file is trusted with memory only as far as the block can decode to.
    if (decompressedLength > GetMaxDecodedSize(kCompressionLz4HC, compressedLength))
    {
        programData.clear_dealloc();
        return kPlatformProgramsFailed;
    }
    programData.resize_uninitialized(decompressedLength);
    size_t sourceSize = compressedLength;
    size_t produced = decompressedLength;
    if (!decompressor.DecompressMemory(blob.data() + offset, sourceSize, programData.data(), produced) ||
        produced != decompressedLength)
    {
        // Undefined bytes must never pass for program code.
        programData.clear_dealloc();
        return kPlatformProgramsFailed;
    }
    return kPlatformProgramsDecompressed;
}

namespace ShaderDetail
{
struct ProcessState
{
    Shader* errorShader = nullptr;
    Shader* clearShader = nullptr;
    bool clearShaderLookedUp = false;
    RuntimeShader* defaultForm = nullptr;
    bool globalLODInitialised = false;
    Shader::BuiltinShaderLoader loader = nullptr;
    dynamic_array<int32_t> pruneList{kMemShader};
    dynamic_array<int32_t> disableList{kMemShader};
};

ProcessState& State()
{
    static ProcessState state;
    return state;
}

Shader* LoadBuiltinShader(const char* name)
{
    return State().loader != nullptr ? State().loader(name) : nullptr;
}
}

Shader::Shader(MemLabelId label, CreationMode mode) : NamedObject(label, mode)
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    if (state.defaultForm == nullptr && !state.globalLODInitialised)
    {
        SetGlobalMaximumShaderLOD(0x7fffffff);
        state.globalLODInitialised = true;
    }
    m_RuntimeForm = state.defaultForm;
    GetOrCreateParsedForm();
}

Shader::~Shader()
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    if (state.errorShader == this)
        state.errorShader = nullptr;
    if (state.clearShader == this)
        state.clearShader = nullptr;
    ReleaseRuntimeForm();
}

void Shader::ReleaseRuntimeForm()
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    if (m_OwnsRuntimeForm && m_RuntimeForm != nullptr)
    {
        // The error shader's own form may be the default one: it goes with the shader.
        if (m_RuntimeForm == state.defaultForm)
            state.defaultForm = nullptr;
        KELVO_DELETE(m_RuntimeForm, kMemShader);
    }
    m_RuntimeForm = nullptr;
    m_OwnsRuntimeForm = false;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::ReleaseMainThreadResources()
{
    // Materials must not keep recording a shader whose runtime form goes.
    Material::OnShaderDestroyed(this);
    ReleaseRuntimeForm();
    m_ParsedForm.reset();
}

void Shader::OnAfterLoad(AfterLoadMode)
{
    EnsureRuntimeForm();
}

void Shader::OnAfterLoadThreaded()
{
    if (!m_OwnsRuntimeForm)
    {
        m_RuntimeForm = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsRebuild = true;
    }
}

void Shader::EnsureRuntimeFormLoaded()
{
    if (m_NeedsRebuild)
        EnsureRuntimeForm();
}

void Shader::EnsureRuntimeForm()
{
    // Built already, or nothing left to build from.
    if (!m_NeedsRebuild && (m_OwnsRuntimeForm || m_ParsedForm == nullptr))
        return;
    BuildRuntimeForm();
    UpdateRuntimeState();
}

void Shader::BuildRuntimeForm()
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    m_NeedsRebuild = false;
    ReleaseRuntimeForm();
    SerializedShader& parsed = GetOrCreateParsedForm();
    if (!parsed.m_Name.empty())
        m_ShaderName = parsed.m_Name;
    dynamic_array<int32_t> dependencies(kMemTempAlloc);
    for (const PPtr<Shader>& dependency : m_Dependencies)
        dependencies.push_back(dependency.GetInstanceID());
    RuntimeShader* form = BuildRuntimeShader(parsed, dependencies, m_ShaderIsBaked, this);
    // Shaders found by name while building are this shader's dependencies from now on.
    for (int32_t id : dependencies)
    {
        bool listed = false;
        for (const PPtr<Shader>& dependency : m_Dependencies)
            listed |= dependency.GetInstanceID() == id;
        if (!listed && id != GetInstanceID())
            m_Dependencies.push_back(PPtr<Shader>(id));
    }
    m_ParsedForm.reset();
    m_ProgramData.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (form == nullptr)
    {
        PrintfConsole("WARNING: Shader ");
        PrintfConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_RuntimeForm = state.defaultForm;
        return;
    }
    if (form->subShaders.empty())
    {
        PrintfConsole("ERROR: Shader ");
        PrintfConsole("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
        char message[256];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", GetShaderName().c_str());
        ErrorStringObject(message, GetInstanceID());
        KELVO_DELETE(form, kMemShader);
        m_RuntimeForm = state.defaultForm;
        return;
    }
    m_RuntimeForm = form;
    m_OwnsRuntimeForm = true;
    AnalyzeBatchCompatibility(*this);
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeForm == nullptr)
        return;
    for (SubShader* subShader : m_RuntimeForm->subShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            if (subShader->GetPass(i)->GetTagValue(kShaderTagLightMode) == kShaderTagShadowCaster)
            {
                m_ShadowCasterPass = subShader->GetPass(i);
                m_ShadowCasterPassIndex = i;
                return;
            }
}

void Shader::UpdateRuntimeState()
{
    if (m_RuntimeForm == nullptr)
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        return;
    }
    if (m_OwnsRuntimeForm)
        m_RuntimeForm->SelectSubShaders(this);
    FindShadowCasterPass();
}

bool Shader::IsSupported() const
{
    return m_OwnsRuntimeForm && m_RuntimeForm != nullptr && m_RuntimeForm != ShaderDetail::State().defaultForm;
}

int32_t Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeForm != nullptr ? m_RuntimeForm->activeSubShader : 0;
}

ShaderPass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const
{
    passIndex = 0;
    if (m_RuntimeForm == nullptr || size_t(subShaderIndex) >= m_RuntimeForm->subShaders.size())
        return nullptr;
    const SubShader* subShader = m_RuntimeForm->subShaders[size_t(subShaderIndex)];
    if (!subShader->castsShadows)
        return nullptr;
    if (subShader->shadowCasterPass >= 0)
    {
        passIndex = subShader->shadowCasterPass;
        return subShader->GetPass(passIndex);
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int32_t Shader::FindSubShaderWithTag(int32_t tag, int32_t value) const
{
    if (m_RuntimeForm == nullptr)
        return -1;
    for (size_t i = 0; i < m_RuntimeForm->subShaders.size(); ++i)
        if (m_RuntimeForm->subShaders[i]->GetTagValue(tag) == value)
            return int32_t(i);
    return -1;
}

bool Shader::GetProgramData(uint32_t index, const uint8_t*& data, size_t& length) const
{
    return FindProgramDataEntry(m_ProgramData, index, data, length);
}

void Shader::SetMaximumLOD(int32_t lod)
{
    if (m_OwnsRuntimeForm && m_RuntimeForm != nullptr)
        m_RuntimeForm->SetMaximumLOD(lod, this);
}

ShaderPropertySheet* Shader::CreatePropertySheet(MemLabelId label) const
{
    if (m_RuntimeForm == nullptr || m_RuntimeForm->defaultProperties == nullptr)
        return KELVO_NEW(ShaderPropertySheet, label)(label);
    return KELVO_NEW(ShaderPropertySheet, label)(*m_RuntimeForm->defaultProperties, label);
}

Shader* Shader::GetDependency(const core::string& name)
{
    if (m_RuntimeForm == nullptr)
        return nullptr;
    const core::string* shaderName = m_RuntimeForm->FindDependency(name);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    dynamic_array<int32_t> dependencies(kMemTempAlloc);
    for (const PPtr<Shader>& dependency : m_Dependencies)
        dependencies.push_back(dependency.GetInstanceID());
    return FindShaderDependency(*shaderName, dependencies, m_ShaderIsBaked);
}

Shader* Shader::GetErrorShader()
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    if (state.errorShader == nullptr)
    {
        state.errorShader = ShaderDetail::LoadBuiltinShader("Internal-ErrorShader.shader");
        if (state.errorShader != nullptr)
        {
            state.errorShader->EnsureRuntimeForm();
            if (state.errorShader->m_OwnsRuntimeForm)
                state.defaultForm = state.errorShader->m_RuntimeForm;
        }
    }
    return state.errorShader;
}

void Shader::SetBuiltinShaderLoader(BuiltinShaderLoader loader)
{
    ShaderDetail::State().loader = loader;
}

Shader* Shader::GetErrorShaderCached()
{
    return ShaderDetail::State().errorShader;
}

Shader* Shader::GetClearShader()
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    // Looked up once: a build without it would be told on every clear.
    if (state.clearShader == nullptr && !state.clearShaderLookedUp)
    {
        state.clearShader = ShaderDetail::LoadBuiltinShader("Internal-Clear.shader");
        state.clearShaderLookedUp = state.loader != nullptr;
    }
    return state.clearShader;
}

RuntimeShader* Shader::GetDefaultRuntimeForm()
{
    return ShaderDetail::State().defaultForm;
}

int32_t Shader::GetGlobalMaximumLOD()
{
    return GetGlobalMaximumShaderLOD();
}

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    SetGlobalMaximumShaderLOD(lod);
}

void Shader::ScheduleDisable(Shader* shader)
{
    ShaderDetail::State().disableList.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::SchedulePrune(Shader* shader)
{
    ShaderDetail::State().pruneList.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ProcessScheduled()
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    if (state.pruneList.empty() && state.disableList.empty())
        return;
    for (int32_t id : state.pruneList)
    {
        Shader* shader = PPtr<Shader>(id).Get();
        if (shader == nullptr || !shader->IsSupported())
            continue;
        const bool hadShadowCaster = shader->m_ShadowCasterPass != nullptr;
        shader->m_RuntimeForm->PruneSubShaders();
        if (hadShadowCaster)
            shader->FindShadowCasterPass();
        if (shader->m_RuntimeForm->subShaders.empty())
            state.disableList.push_back(id);
        else
            shader->m_RuntimeForm->SelectSubShaders(shader);
    }
    state.pruneList.clear();
    for (int32_t id : state.disableList)
    {
        Shader* shader = PPtr<Shader>(id).Get();
        if (shader == nullptr || !shader->IsSupported())
            continue;
        shader->ReleaseRuntimeForm();
        shader->m_RuntimeForm = state.defaultForm;
    }
    state.disableList.clear();
    // Pruned or disabled runtime forms change what materials' records were built against.
    Material::OnShaderDestroyed(nullptr);
}

void Shader::ReleaseDefaults()
{
    ShaderDetail::ProcessState& state = ShaderDetail::State();
    if (state.errorShader != nullptr && state.errorShader->m_RuntimeForm == state.defaultForm)
        state.errorShader->ReleaseRuntimeForm();
    state.defaultForm = nullptr;
    state.errorShader = nullptr;
    state.clearShader = nullptr;
    state.clearShaderLookedUp = false;
    state.globalLODInitialised = false;
    state.pruneList.clear_dealloc();
    state.disableList.clear_dealloc();
}

SerializedShader& Shader::GetOrCreateParsedForm()
{
    if (m_ParsedForm == nullptr)
        m_ParsedForm.reset(KELVO_NEW(SerializedShader, kMemShader)());
    return *m_ParsedForm;
}

core::string Shader::GetShaderName() const
{
    return m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty() ? m_ParsedForm->m_Name : m_ShaderName;
}

void Shader::LoadProgramData(const ShaderProgramRows& rows)
{
    if (rows.platforms.empty())
        return;
    std::unique_ptr<IDecompressor, ShaderDetail::DecompressorDeleter> decompressor(
        CreateDecompressor(kCompressionLz4HC, kMemTempAlloc));
    const uint32_t index = FindPlatformIndexInBlob(rows.platforms);
    if (decompressor == nullptr || index >= rows.offsets.size() || index >= rows.compressedLengths.size() ||
        index >= rows.decompressedLengths.size())
        return;
    const DecompressPlatformResult result = DecompressPlatformPrograms(*decompressor, rows.compressedBlob, m_ProgramData,
        rows.decompressedLengths[index], rows.compressedLengths[index], rows.offsets[index]);
    if (result == kPlatformProgramsFailed)
        ErrorStringObjectMsg(GetInstanceID(), "Shader '%s': the programs of shader compiler platform %u could not be decompressed.",
            GetShaderName().c_str(), rows.platforms[index]);
}

template<class TransferFunction>
void Shader::TransferFields(TransferFunction& transfer, ShaderProgramRows& rows)
{
    Super::Transfer(transfer);
    // The parsed form and the rows hold no references.
    if constexpr (!TransferFunction::IsRemapping())
    {
        if constexpr (TransferFunction::IsWriting())
        {
            if (m_ParsedForm == nullptr)
            {
                // The source was dropped after loading: a copy would be an empty shader.
                ErrorStringObjectMsg(GetInstanceID(), "Trying to clone shader (%s) at runtime.\nAs we unload shader "
                    "source data after loading it, we cannot create a copy, so error shader will be used instead.",
                    GetShaderName().c_str());
                GetOrCreateParsedForm();
            }
        }
        SerializedShader empty;
        SerializedShader& form = TransferFunction::IsReading() ? GetOrCreateParsedForm() : m_ParsedForm != nullptr ? *m_ParsedForm : empty;
        transfer.Transfer(form, "m_ParsedForm");
        transfer.Transfer(rows.platforms, "platforms");
        transfer.Transfer(rows.offsets, "offsets");
        transfer.Transfer(rows.compressedLengths, "compressedLengths");
        transfer.Transfer(rows.decompressedLengths, "decompressedLengths");
        ShaderDetail::TransferCompressedBlob(transfer, rows.compressedBlob);
        if constexpr (TransferFunction::IsReading())
            LoadProgramData(rows);
    }
    transfer.Transfer(m_Dependencies, "m_Dependencies");

    TransferOrderedMap(transfer, m_NonModifiableTextures, "m_NonModifiableTextures");
    if constexpr (TransferFunction::IsWriting())
    {
        // Every written shader is baked: its lookups by name search its dependencies only.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    // The rows live only while the shader is transferred; a write stores them empty.
    ShaderProgramRows rows;
    TransferFields(transfer, rows);
}

void Shader::WriteWithProgramRows(BinaryWriteTransfer& transfer, ShaderProgramRows& rows)
{
    TransferFields(transfer, rows);
}

KELVO_IMPLEMENT_ENGINE_CLASS(Shader, kClassIDShader, "Core");
