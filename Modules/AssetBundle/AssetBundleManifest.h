#pragma once
// AssetBundleManifest: what the build pipeline knows about a whole set of bundles: the name
// of every bundle, which bundles have variants, and each bundle's content hash and the
// bundles it depends on. Bundles are named by their index. The engine creates, stores and
// serializes the manifest; nothing native reads its contents.
//
// The three collections are sorted vectors (maps of pairs, sets of indices) as the build
// writes them; reading fills each in stored order and sorts nothing, so duplicates and the
// file's order survive.
//
// Stream form, after the named object's "m_Name":
//
// | field                     | type                                                      |
// |---------------------------|-----------------------------------------------------------|
// | "AssetBundleNames"        | "map": count, then per entry the index (int) and the name  |
// |                           | ("string": length, bytes, alignment to 4)                  |
// | "AssetBundlesWithVariant" | "set": count, then the indices (int)                      |
// | "AssetBundleInfos"        | "map": count, then per entry the index (int) and an        |
// |                           | "AssetBundleInfo": "AssetBundleHash" (Hash128, 16 bytes)   |
// |                           | and "AssetBundleDependencies" ("set" of int)               |
//
// Main thread, like every asset.

#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

struct AssetBundleInfo
{
    explicit AssetBundleInfo(MemLabelId label = kMemDynamicArray) : dependencies(label) {}

    Hash128 hash;
    dynamic_array<int32_t> dependencies; // bundle indices

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(hash, "AssetBundleHash");
        transfer.TransferWithTypeString(dependencies, "AssetBundleDependencies", "set");
    }
};

class AssetBundleManifest : public NamedObject
{
    KELVO_DECLARE_OBJECT(AssetBundleManifest, NamedObject)
public:
    typedef dynamic_array<std::pair<int32_t, AssetBundleInfo>> InfoMap;
    typedef dynamic_array<std::pair<int32_t, RefCountedString>> NameMap;
    typedef dynamic_array<int32_t> IndexSet;

    // The hide flags every manifest starts with.
    static constexpr uint32_t kManifestHideFlags = 61;

    // Empty collections under the object's label.
    AssetBundleManifest(MemLabelId label, CreationMode mode);

    // ---- contents (the build fills them sorted by index)
    InfoMap& GetBundleInfos() { return m_AssetBundleInfos; }
    NameMap& GetBundleNames() { return m_AssetBundleNames; }
    IndexSet& GetBundlesWithVariant() { return m_AssetBundlesWithVariant; }

protected:
    ~AssetBundleManifest() override;

private:
    InfoMap m_AssetBundleInfos;
    NameMap m_AssetBundleNames;
    IndexSet m_AssetBundlesWithVariant;
};
