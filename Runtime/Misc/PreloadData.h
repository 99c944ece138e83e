#pragma once
// PreloadData: the list of assets that must be in memory before the objects that use them.
// Every scene's shared-assets file holds one at local identifier 1, and so does the assets
// file of the project-wide managers; their loaders read its list first.
//
// Stored form, after the NamedObject part: "m_Assets" (vector of PPtr<Object>, aligned),
// "m_Dependencies" (vector of string: the asset bundles the assets need; a count of 0 when
// none), "m_ExplicitDataLayout" (bool, with no alignment after it). Remapping visits
// m_Assets only.
//
// Beside it, the load-order sort that the asset-bundle loader applies to instance ids.

#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadData final : public NamedObject
{
    KELVO_DECLARE_OBJECT(PreloadData, NamedObject)
public:
    PreloadData(MemLabelId label, CreationMode mode);

    bool HasClassFlag12() const override { return true; }

    // Installs GetPreloadDataAssets as the manager table's preload hook.
    static void InitializeClass();

    dynamic_array<PPtr<Object>> m_Assets; // in load order
    dynamic_array<core::string> m_Dependencies;
    bool m_ExplicitDataLayout;

protected:
    ~PreloadData() override;
};

// Replaces outInstanceIDs by the ids of a PreloadData's m_Assets (empties it for any other
// object). The manager table's preload hook.
void GetPreloadDataAssets(Object& preloadData, dynamic_array<int32_t>& outInstanceIDs);

// Reorders ids for loading: MonoScript assets first, then file by file (the persistent
// manager's file index), each file in the order of its local identifiers; the order among
// equal keys is not kept. With onlyScripts only the MonoScript ids remain. Ids the manager
// cannot place count as of no class in file 0 at identifier 0. An empty list asks the
// manager nothing.
void SortInstanceIDsByLoadOrder(dynamic_array<int32_t>& instanceIDs, bool onlyScripts);
