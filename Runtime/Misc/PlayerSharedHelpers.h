#pragma once
// Small services of the player code used by other modules: asset-reference handles, the
// script-string form of shader property ids, and the short sleep of waiting loops.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

// One counted reference in the asset-reference storage (0: none).
struct AssetReferenceHandle
{
    int32_t instanceID = 0;
};

// For a non-zero id: one reference fewer in the asset-reference storage (the entry goes at
// zero). The handle keeps its id; ResetAssetReference clears it.
void ReleaseAssetReference(const AssetReferenceHandle& handle);
void ResetAssetReference(AssetReferenceHandle& handle);

// -1 for a null string; otherwise the shader property id of the text.
int32_t ScriptStringToPropertyID(const ScriptingStringPtr& string);

// Sleeps the calling thread for 0.01 seconds.
void SleepShort();
