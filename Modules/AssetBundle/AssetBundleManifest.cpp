#include "Modules/AssetBundle/AssetBundleManifest.h"

#include "Runtime/BaseClasses/ObjectDefines.h"

AssetBundleManifest::AssetBundleManifest(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode)
    , m_AssetBundleInfos(label)
    , m_AssetBundleNames(label)
    , m_AssetBundlesWithVariant(label)
{
    Object::SetHideFlags(kManifestHideFlags);
}

AssetBundleManifest::~AssetBundleManifest() = default;

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The manifest holds no object references.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        transfer.TransferWithTypeString(m_AssetBundleNames, "AssetBundleNames", "map");
        transfer.TransferWithTypeString(m_AssetBundlesWithVariant, "AssetBundlesWithVariant", "set");
        transfer.TransferWithTypeString(m_AssetBundleInfos, "AssetBundleInfos", "map");
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(AssetBundleManifest, kClassIDAssetBundleManifest, "AssetBundle");
