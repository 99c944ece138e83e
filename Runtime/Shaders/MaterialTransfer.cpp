// The stored form of Material and its saved property sheet in the five transfer kinds.

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MapTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

template<>
struct SerializeTraits<KelvoTexEnv>
{
    typedef KelvoTexEnv value_type;
    static const char* GetTypeString(const KelvoTexEnv* = nullptr) { return "KelvoTexEnv"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = true;
    static constexpr int32_t kMinimumByteSize = 28;

    template<class TransferFunction>
    static void Transfer(KelvoTexEnv& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Texture, "m_Texture");
        transfer.Transfer(data.m_Scale, "m_Scale");
        transfer.Transfer(data.m_Offset, "m_Offset");
    }
};

namespace MaterialTransferDetail
{
// The key of a version-2 saved map: a record holding the name.
struct StoredPropertyName
{
    core::string name;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};

struct ByteOrder
{
    bool operator()(const core::string& a, const core::string& b) const { return std::strcmp(a.c_str(), b.c_str()) < 0; }
};
typedef std::map<core::string, core::string, ByteOrder> TextMap;

// One saved map: written sorted by name, read back through the names' ids (the first of
// two equal names kept).
template<class TransferFunction, class Map>
void TransferSavedMap(TransferFunction& transfer, Map& map, const char* name)
{
    typedef typename Map::mapped_type Value;
    if constexpr (TransferFunction::IsRemapping())
    {
        // Only texture entries hold references; they are remapped in place.
        if constexpr (std::is_same_v<Value, KelvoTexEnv>)
        {
            for (auto& entry : map)
                transfer.Transfer(entry.second.m_Texture, "m_Texture");
        }
        return;
    }
    else if constexpr (TransferFunction::IsReading())
    {
        bool oldKeys = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            oldKeys = transfer.IsVersionSmallerOrEqual(2);
        if (oldKeys)
        {
            dynamic_array<std::pair<StoredPropertyName, Value>> pairs(kMemTempAlloc);
            MapTransfer<std::pair<StoredPropertyName, Value>> stored{pairs};
            transfer.Transfer(stored, name);
            if (!TransferDidRead(transfer))
                return;
            map.clear();
            for (const auto& pair : pairs)
                map.emplace(ShaderPropertyID(pair.first.name.c_str()), pair.second);
            return;
        }
        dynamic_array<std::pair<core::string, Value>> pairs(kMemTempAlloc);
        MapTransfer<std::pair<core::string, Value>> stored{pairs};
        transfer.Transfer(stored, name);
        if (!TransferDidRead(transfer))
            return;
        map.clear();
        for (const auto& pair : pairs)
            map.emplace(ShaderPropertyID(pair.first.c_str()), pair.second);
    }
    else
    {
        std::vector<std::pair<int32_t, Value>> sorted;
        for (const auto& entry : map)
            sorted.emplace_back(entry.first, entry.second);
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return std::strcmp(FastPropertyName::GetName(a.first), FastPropertyName::GetName(b.first)) < 0;
        });
        dynamic_array<std::pair<core::string, Value>> pairs(kMemTempAlloc);
        for (const auto& entry : sorted)
            pairs.push_back(std::pair<core::string, Value>(core::string(FastPropertyName::GetName(entry.first)), entry.second));
        MapTransfer<std::pair<core::string, Value>> stored{pairs};
        transfer.Transfer(stored, name);
    }
}

// The saved property sheet as a stored record.
struct SavedPropertiesRecord
{
    KelvoPropertySheet& sheet;

    static const char* GetTypeString() { return "KelvoPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Material::kPropertySheetVersion);
        TransferSavedMap(transfer, sheet.m_TexEnvs, "m_TexEnvs");
        TransferSavedMap(transfer, sheet.m_Floats, "m_Floats");
        TransferSavedMap(transfer, sheet.m_Colors, "m_Colors");
    }
};
}

// What the transfer needs of the material's private parts.
struct MaterialTransferAccess
{
    static SharedMaterialData* Data(Material& material) { return material.m_SharedData; }
    static SharedMaterialData& OwnData(Material& material)
    {
        material.GetOrCreateSharedData();
        material.UnshareMaterialData();
        return *material.m_SharedData;
    }
};

template<class TransferFunction>
void Material::TransferTagsAndPasses(TransferFunction& transfer)
{
    using namespace MaterialTransferDetail;
    TextMap tags;
    std::vector<core::string> passes;
    if constexpr (TransferFunction::IsWriting())
    {
        if (m_SharedData != nullptr)
        {
            for (const SharedMaterialData::TagOverride& entry : m_SharedData->tagOverrides)
                tags.emplace(ShaderTagRegistry::GetName(entry.first), ShaderTagRegistry::GetName(entry.second));
            for (int32_t id : m_SharedData->disabledPasses)
                passes.push_back(ShaderTagRegistry::GetName(id));
        }
    }
    const bool tagsRead = TransferOrderedMap(transfer, tags, "stringTagMap");
    transfer.Transfer(passes, "disabledShaderPasses");
    if constexpr (TransferFunction::IsReading())
    {
        const bool passesRead = TransferDidRead(transfer);
        SharedMaterialData& data = MaterialTransferAccess::OwnData(*this);
        if (tagsRead)
        {
            data.tagOverrides.clear();
            // The text map is in key order, not id order: insert sorted by id.
            for (const auto& [key, value] : tags)
            {
                const int32_t tag = ShaderTagRegistry::GetID(key.c_str());
                const int32_t valueID = ShaderTagRegistry::GetID(value.c_str());
                auto at = std::lower_bound(data.tagOverrides.begin(), data.tagOverrides.end(),
                    SharedMaterialData::TagOverride(tag, INT32_MIN));
                if (at != data.tagOverrides.end() && at->first == tag)
                    continue;
                data.tagOverrides.insert(at, SharedMaterialData::TagOverride(tag, valueID));
            }
        }
        if (passesRead)
        {
            data.disabledPasses.clear();
            for (const core::string& pass : passes)
                data.disabledPasses.push_back(ShaderTagRegistry::GetID(pass.c_str()));
        }
    }
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
    {
        // The file lists every property the shader declares, built or not.
        if (!IsBuilt())
        {
            Shader* shader = m_Shader.Get();
            const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
            if (form != nullptr && form->defaultProperties != nullptr)
                m_SavedProperties.AddNewShaderProperties(*form->defaultProperties);
        }
    }
    transfer.Transfer(m_Shader, "m_Shader");
    bool readKeywords = true;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        readKeywords = !transfer.IsVersionSmallerOrEqual(3);
    if (readKeywords)
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    if constexpr (!TransferFunction::IsRemapping())
        TransferTagsAndPasses(transfer);
    MaterialTransferDetail::SavedPropertiesRecord saved{m_SavedProperties};
    transfer.Transfer(saved, "m_SavedProperties");
}

KELVO_IMPLEMENT_ENGINE_CLASS(Material, kClassIDMaterial, "Core");
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ProceduralMaterial)
KELVO_IMPLEMENT_ENGINE_CLASS(ProceduralMaterial, kClassIDProceduralMaterial, "Substance");
