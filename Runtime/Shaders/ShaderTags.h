#pragma once
// ShaderTagRegistry: shader tag texts (tag names such as "LIGHTMODE" and their values) as
// 32-bit ids, compared case-insensitively (ASCII letters only): "LightMode" and "LIGHTMODE"
// share one id, whose text is the one first registered. Ids run 0, 1, 2 ... in order of
// first registration; the engine's own tags and light modes are registered first, at fixed
// ids (kShaderTag... below, and the pass-type table). Id 0 is the empty text.
//
// The registry lives from Initialize (the shader module's start-up) to Cleanup. Any thread
// may look up or register: lookups take the spin lock shared, a registration exclusively,
// looking the text up again under it.

#include <cstdint>
#include <map>
#include "Runtime/Utilities/CoreString.h"

enum BuiltinShaderTag : int32_t
{
    kShaderTagInvalid = 0,
    kShaderTagLightMode = 1,
    kShaderTagShadowCaster = 2,
    kShaderTagShadowCollector = 3,
    kShaderTagVertex = 4,
    kShaderTagVertexLM = 5,
    kShaderTagVertexLMRGBM = 6,
    kShaderTagTrue = 7,
    kShaderTagQueue = 8,
    kShaderTagRequireOptions = 9,
    kShaderTagForceNoShadowCasting = 10,
    kShaderTagIgnoreProjector = 11,
    kShaderTagShadowSupport = 12,
    kShaderTagPassFlags = 13,
    kShaderTagRenderType = 14,
    kShaderTagDisableBatching = 15,
    kShaderTagLodFading = 16,
    kShaderTagRenderPipeline = 17,
    kShaderTagBuiltinCount = 18,
};

namespace ShaderTagRegistry
{
constexpr int32_t kPassTypeTableSize = 32;

// The id of a text, registering it when new; 0 for the empty text (nothing registered).
int32_t GetID(const char* text);
// The registered text of an id; "" for 0; "<unknown tag>" for an id never handed out.
core::string GetName(int32_t id);
// Creates the registry with the built-in entries and the pass-type table (once).
void Initialize();
// Frees the registry; the pass-type table reads 0 again.
void Cleanup();
bool IsInitialized();
// The light-mode tag id of a pass type (0 for types past the table's 15 entries).
int32_t GetPassTypeTagID(int32_t passType);
}

// A pass's or sub-shader's tags: tag-name id -> tag-value id. Stored as "tags", a "map" of
// (name text, value text) pairs ordered by name text; reading registers unknown texts and
// overwrites the entries of the names it reads, keeping the others.
struct SerializedTagMap : std::map<int32_t, int32_t>
{
    using std::map<int32_t, int32_t>::map;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer); // SerializedShaderTransfer.h
};
