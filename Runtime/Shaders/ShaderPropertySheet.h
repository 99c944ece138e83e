#pragma once
// ShaderPropertySheet: a set of shader property values keyed by FastPropertyName id, the form
// rendering reads (material properties, shader defaults, script property blocks, global
// properties, per-draw overrides).
//
// Layout, which instancing and display-list patching read directly:
//   - kind boundaries begin[0..5]: properties of kind k have the indices [begin[k],
//     begin[k+1]) of the name and descriptor arrays, kinds in the order float, vector,
//     matrix, texture, buffer; begin[5] is the property count. A name is searched linearly
//     within its kind's range; the same id may exist under two kinds.
//   - one 32-bit descriptor per property: bits 0-19 the byte offset of its value in the value
//     bytes (so at most 1 MiB of values), bits 20-29 its array size (at most 1023), bit 30
//     gamma (the value was given in gamma space and is kept linear when the project works in
//     linear colour space), bit 31 derived (a vector the sheet made for a texture).
//   - the value bytes: floats 4, vectors 16, matrices 64, textures 36 (ShaderTextureValue),
//     buffers 4 bytes per element. New values are appended; offsets never move.
//   - a full hash (names, descriptors, values) and a layout hash (names, descriptors), both
//     set by ComputeHash.
// Reference-counted (ThreadSharedObject, atomic): the last Release destroys it through its
// virtual destructor. A temporary sheet may live on the stack (label TempAlloc).
//
// Flat form (native byte order): begin[0..5] (24 bytes), names (4N), descriptors (4N), value
// bytes (V), full hash (4), layout hash (4): V + 8N + 32 bytes. ReadFlat points the arrays
// into the buffer without owning it, so such a sheet must not outlive the buffer.
//
// Not thread-safe: whoever owns a sheet changes it; only the reference count is shared.

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BuiltinShaderParamValues;
struct Matrix4x4f;

enum ShaderPropertyKind : int32_t
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropKindCount = 5,
};

// What binding a texture reads: the first six words of a texture property's value, and the
// whole of a device built-in texture entry.
struct ShaderTextureSlot
{
    TextureID textureID = 0; // 0: none
    int32_t dimension = 0; // of the bound texture: 0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 array, 6 cube array
    int32_t declaredDimension = 1; // what the property accepts; 1 any
    int32_t xrUsage = 0;
    int32_t multisampled = 0;
    int32_t fallbackNameID = -1; // the property's default texture name, used while none is set
};
static_assert(sizeof(ShaderTextureSlot) == 24);

// A texture property's value: the slot and where its derived vectors live (indices relative
// to the start of the vector range; -1 not made yet).
struct ShaderTextureValue : ShaderTextureSlot
{
    int32_t scaleOffsetIndex = -1; // "<name>_ST"
    int32_t texelSizeIndex = -1; // "<name>_TexelSize"
    int32_t decodeIndex = -1; // "<name>_HDR"
};
static_assert(sizeof(ShaderTextureValue) == 36);

// The key of texture operations: the texture property's id and the ids of its derived
// vectors; a derived id of -1 is built from the name.
struct TexturePropertyName
{
    int32_t name = -1;
    int32_t scaleOffset = -1;
    int32_t texelSize = -1;
    int32_t decode = -1;

    TexturePropertyName() = default;
    explicit TexturePropertyName(int32_t id) : name(id) {}
};

// What the sheet reads of a texture object. The texture classes implement it.
class ShaderSheetTexture
{
public:
    virtual ~ShaderSheetTexture() = default;
    virtual TextureID GetTextureID() const = 0;
    // The ID the alternate binding form uses.
    virtual TextureID GetAlternateTextureID() const = 0;
    virtual int32_t GetDimension() const = 0;
    // Padded GPU size (own form) and data size (alternate form).
    virtual int32_t GetGPUWidth() const = 0;
    virtual int32_t GetGPUHeight() const = 0;
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual float GetTexelSizeX() const = 0;
    virtual float GetTexelSizeY() const = 0;
    // The decode values of its usage mode; `linear` only in linear colour space.
    virtual Vector4f GetDecodeValues(bool linear) const = 0;
    virtual int32_t GetXRUsage() const = 0;
    // True when it must be bound as no texture at all.
    virtual bool BindsAsNone() const = 0;
    virtual bool IsMultisampled() const = 0;
};

// A ready binding of a texture (render surfaces and other non-object textures).
struct ShaderTextureBindingValue
{
    TextureID textureID = 0;
    int32_t dimension = 2;
    int32_t xrUsage = 0;
    uint8_t multisampled = 0;
    Vector4f texelSize{1.0f, 1.0f, 1.0f, 1.0f};
    Vector4f decodeValues{1.0f, 1.0f, 0.0f, 0.0f};
};

// The shader's serialized texture property definition, as far as the sheet reads it.
struct ShaderTexturePropertyDefinition
{
    const char* defaultName = ""; // "m_DefaultName"
    int32_t dimension = 2; // "m_TexDim"
};

// Gamma <-> linear conversions of gamma-marked values.
float ShaderGammaToLinear(float value);
float ShaderLinearToGamma(float value);

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    static constexpr uint32_t kOffsetMask = 0xFFFFF;
    static constexpr uint32_t kArraySizeShift = 20;
    static constexpr uint32_t kArraySizeMask = 0x3FF;
    static constexpr int32_t kMaxArraySize = 1023;
    static constexpr uint32_t kGammaFlag = 0x40000000u;
    static constexpr uint32_t kDerivedFlag = 0x80000000u;
    static constexpr uint32_t kHashSeed = 0x8F37154Bu;
    // Flag bits of the setters.
    static constexpr uint32_t kSetGamma = 1; // mark the property gamma
    static constexpr uint32_t kSetAlwaysAdd = 2; // add even when present

    explicit ShaderPropertySheet(MemLabelId label = kMemShader);
    // A copy under the given label (reference count 1).
    ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label);
    ~ShaderPropertySheet() override;
    ShaderPropertySheet& operator=(const ShaderPropertySheet& other);

    virtual bool HasPendingProperties() const { return false; }

    // ---- layout
    int32_t GetPropertyCount() const { return m_Begin[kShaderPropKindCount]; }
    bool IsEmpty() const { return GetPropertyCount() == 0; }
    int32_t GetSectionBegin(ShaderPropertyKind kind) const { return m_Begin[kind]; }
    int32_t GetSectionEnd(ShaderPropertyKind kind) const { return m_Begin[kind + 1]; }
    int32_t GetNameID(int32_t index) const { return m_Names[size_t(index)]; }
    uint32_t GetDescriptor(int32_t index) const { return m_Descriptors[size_t(index)]; }
    int32_t GetArraySize(int32_t index) const { return int32_t((m_Descriptors[size_t(index)] >> kArraySizeShift) & kArraySizeMask); }
    uint32_t GetValueOffset(int32_t index) const { return m_Descriptors[size_t(index)] & kOffsetMask; }
    bool IsDerived(int32_t index) const { return (m_Descriptors[size_t(index)] & kDerivedFlag) != 0; }
    bool IsGamma(int32_t index) const { return (m_Descriptors[size_t(index)] & kGammaFlag) != 0; }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    size_t GetValueSize() const { return m_Values.size(); }
    const void* GetValuePointer(int32_t index) const { return m_Values.data() + GetValueOffset(index); }
    uint32_t GetFullHash() const { return m_FullHash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    uint8_t GetFlagByte() const { return m_FlagByte; }
    void SetFlagByte(uint8_t flag) { m_FlagByte = flag; }

    // ---- lookups: the index of the property of that kind, -1 when absent
    int32_t Find(ShaderPropertyKind kind, int32_t nameID) const
    {
        const int32_t* names = m_Names.data();
        int32_t i = m_Begin[kind];
        const int32_t end = m_Begin[kind + 1];
#if defined(__SSE2__)
        // Four names per compare: ranges are short and the first match wins.
        const __m128i key = _mm_set1_epi32(nameID);
        for (; i + 4 <= end; i += 4)
        {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i));
            const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, key)));
            if (mask != 0)
                return i + __builtin_ctz(unsigned(mask));
        }
#endif
        for (; i < end; ++i)
        {
            if (names[i] == nameID)
                return i;
        }
        return -1;
    }
    int32_t FindFloat(int32_t nameID) const { return Find(kShaderPropFloat, nameID); }
    int32_t FindVector(int32_t nameID) const { return Find(kShaderPropVector, nameID); }
    int32_t FindMatrix(int32_t nameID) const { return Find(kShaderPropMatrix, nameID); }
    int32_t FindTexture(int32_t nameID) const { return Find(kShaderPropTexture, nameID); }
    int32_t FindBuffer(int32_t nameID) const { return Find(kShaderPropBuffer, nameID); }
    bool HasProperty(int32_t nameID) const;

    // ---- values at an index (of the right kind)
    // As the user gave them: gamma-marked values read back in gamma space.
    float GetFloat(int32_t index) const;
    Vector4f GetVector(int32_t index) const;
    // As stored.
    float GetRawFloat(int32_t index) const;
    Vector4f GetRawVector(int32_t index) const;
    const float* GetMatrix(int32_t index) const { return static_cast<const float*>(GetValuePointer(index)); }
    const ShaderTextureValue& GetTexture(int32_t index) const { return *static_cast<const ShaderTextureValue*>(GetValuePointer(index)); }
    uint32_t GetBuffer(int32_t index) const;

    // ---- adding
    // Inserts the property at the end of its kind's range and appends room for its value
    // (not cleared); -1 (logged, sheet unchanged) when the value would lie past the 1 MiB
    // the descriptors can address.
    int32_t AddProperty(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize);
    // The existing index of (name, kind) unless `flags` has kSetAlwaysAdd; else AddProperty.
    int32_t GetOrAddProperty(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize, uint32_t flags);

    // ---- setters (flags: kSetGamma marks the property gamma)
    void SetFloat(int32_t nameID, float value, uint32_t flags = 0);
    // x, y and z are converted when gamma-marked; w never.
    void SetVector(int32_t nameID, const Vector4f& value, uint32_t flags = 0);
    void SetVectorComponent(int32_t nameID, int32_t component, const Vector4f& defaultValue, uint32_t flags, float value);
    void SetMatrix(int32_t nameID, const Matrix4x4f& value, uint32_t flags = 0);
    void SetBufferID(int32_t nameID, uint32_t handle, uint32_t flags = 0);
    // Writes `count` elements of a float, vector or matrix array (cleared when `values` is
    // null). 1024 or more logs "Property (%s) exceeds maximum allowed array size (%d). Cap to
    // (%d)." and writes 1023; an existing smaller array logs "Property (%s) exceeds previous
    // array size (%d vs %d). Cap to previous size." and is written to its size. The index,
    // or -1 for count 0.
    int32_t SetArray(int32_t nameID, ShaderPropertyKind kind, const void* values, int32_t count);

    // ---- textures
    // The value offset of the texture property, added with its derived vectors when missing.
    int32_t GetOrAddTextureProperty(const TexturePropertyName& name);
    int32_t AddTextureProperty(const TexturePropertyName& name, const ShaderTexturePropertyDefinition* definition = nullptr);
    // Binds a texture object (or none): its own ID (or `explicitID` when non-zero), padded
    // size, decode values; a texture whose dimension the property does not accept logs
    // "Error assigning %s texture to %s texture property '%s': Dimensions must match" and is
    // bound all the same.
    void SetTexture(const TexturePropertyName& name, const ShaderSheetTexture* texture, TextureID explicitID = 0);
    // Binds with the alternate ID and the data size.
    void SetTextureAlternate(const TexturePropertyName& name, const ShaderSheetTexture* texture);
    // Fields ID, dimension, XR usage (multisample cleared); a missing property is added
    // without derived vectors.
    void SetTextureByID(int32_t nameID, TextureID texture, int32_t dimension, int32_t xrUsage = 0);
    // The script form: no "_ST" vector is made.
    void SetTextureForScript(int32_t nameID, const ShaderSheetTexture* texture);
    void SetTextureRecord(const TexturePropertyName& name, const ShaderTextureValue& record);
    // Binds a ready value; none, or one with ID 0, binds none with the default texel size and
    // decode values.
    void SetTextureValue(const TexturePropertyName& name, const ShaderTextureBindingValue* value);
    // A plain 2D texture ID with texel size (x, y, width, height); ID 0 binds none.
    void SetTextureRaw(const TexturePropertyName& name, int32_t width, int32_t height, TextureID texture, float texelX,
        float texelY);
    void SetTextureWithScaleOffset(const TexturePropertyName& name, const ShaderSheetTexture* texture, const float scale[2],
        const float offset[2]);
    // Writes "_ST"; a scale within 1e-6 of (1, 1) is written as exactly (1, 1), an offset
    // within 1e-6 of (0, 0) as exactly (0, 0).
    void SetTextureScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(const TexturePropertyName& name, int32_t component, float value);
    // Copies a texture property and its derived vectors from another sheet that holds it.
    void CopyTextureProperty(int32_t nameID, const ShaderPropertySheet& source);
    // Every texture record holding the ID gets ID 0.
    void ClearTextureID(TextureID texture);

    // ---- whole sheet
    // Empties the sheet; `keepMemory` keeps the arrays' storage.
    void Clear(bool keepMemory = false);
    void Reserve(int32_t propertyCount);
    void ReserveValueBytes(size_t bytes);
    // Recomputes both hashes (XXH32, seed kHashSeed, chained over names, descriptors, values);
    // answers the full hash. 0 for an empty sheet.
    uint32_t ComputeHash();

    // ---- flat form
    size_t GetFlatSize() const;
    // Writes GetFlatSize() bytes.
    void WriteFlat(uint8_t* destination) const;
    // Views a flat form of `size` bytes in place; false (sheet emptied) when it is
    // inconsistent.
    bool ReadFlat(const uint8_t* source, size_t size);

protected:
    // Appends room for a value; its offset, or -1 (logged) past the 1 MiB of offsets.
    int32_t AppendValueBytes(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize);
    int32_t AppendRawValueBytes(int32_t nameID, size_t bytes);
    // The index of the texture property, added with the default record and no derived vectors
    // when missing; -1 when full.
    int32_t FindOrAddBareTexture(int32_t nameID);
    // Writes a derived vector of the texture at `textureOffset`, made (named by `cachedID`, or
    // the texture's name and `suffix`) when the record's field is still -1.
    void WriteDerivedVector(int32_t textureOffset, int32_t ShaderTextureValue::*field, int32_t cachedID,
        const char* suffix, const Vector4f& value);
    void BindTextureObject(const TexturePropertyName& name, const ShaderSheetTexture* texture, bool alternate,
        TextureID explicitID);
    ShaderTextureValue& TextureAtOffset(int32_t offset) { return *reinterpret_cast<ShaderTextureValue*>(m_Values.data() + offset); }
    void WriteValue(int32_t index, const void* bytes, size_t count);
    void MakeWritable();

    int32_t m_Begin[kShaderPropKindCount + 1] = {0, 0, 0, 0, 0, 0};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t, 16> m_Values;
    uint32_t m_FullHash = 0;
    uint32_t m_LayoutHash = 0;
    uint8_t m_FlagByte = 0;
};

// A sheet whose float, vector and matrix values may be appended before their names join the
// kind ranges (the lighting code fills it); MergePending inserts them.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct PendingEntry
    {
        int32_t kind;
        int32_t nameID;
        uint32_t descriptor;
    };

    // Where FindOrAddProperty put a value: its byte offset (-1 when the sheet is full) and its
    // index in the kind ranges (-1 for a pending entry).
    struct PropertySlot
    {
        int32_t offset;
        int32_t tableIndex;
    };

    explicit DynamicPropertySheet(MemLabelId label = kMemShader) : ShaderPropertySheet(label), m_Pending(label) {}

    bool HasPendingProperties() const override { return !m_Pending.empty(); }
    // Without kSetAlwaysAdd: the property of that name in the kind's range (kSetGamma marks it
    // gamma), else the first pending entry of that name and kind. Otherwise, or when neither
    // exists, appends a pending entry of one element and `byteSize` value bytes. A value past
    // the 20-bit offsets is refused with "Shader property sheet is full: property (%s) is not
    // set." and offset -1.
    PropertySlot FindOrAddProperty(int32_t nameID, ShaderPropertyKind kind, uint32_t byteSize, uint32_t flags);
    // Writes the vector where FindOrAddProperty(kShaderPropVector, 16 bytes) put it; a colour
    // (kSetGamma, or a gamma-marked table property) is linearised in linear colour space,
    // alpha as given. The batcher passes kSetAlwaysAdd: each call appends. (The table's own
    // setter stays reachable as ShaderPropertySheet::SetVector.)
    void SetVector(int32_t nameID, const Vector4f& value, uint32_t flags);
    // Appends room for the value and a pending entry; the value's offset, -1 when full.
    int32_t AddPendingProperty(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize);
    // The index in the pending list of the first entry of that name and kind, or -1.
    int32_t FindPending(int32_t nameID, ShaderPropertyKind kind) const;
    // Each kind's pending entries go right after its existing ones, in list order.
    void MergePending();
    const dynamic_array<PendingEntry>& GetPending() const { return m_Pending; }

private:
    dynamic_array<PendingEntry> m_Pending;
};

// Script material property blocks.
namespace MaterialPropertyBlockScripting
{
ShaderPropertySheet* Create();
void Destroy(ShaderPropertySheet* sheet);
}
// Drops a reference (none: nothing); the last one destroys the sheet.
void Release(ShaderPropertySheet* sheet);

// ---- property lookups over a local and a global sheet and the device's built-ins

enum ShaderPropertySource : int32_t
{
    kShaderPropertySourceLocal = 0,
    kShaderPropertySourceGlobal = 1,
    kShaderPropertySourceBuiltin = 2,
    kShaderPropertySourceDefault = 4,
};

struct ShaderPropertyLookup
{
    const void* value = nullptr; // float, vector, matrix, ShaderTextureSlot or buffer handle
    int32_t index = -1; // in the sheet, or the built-in index; -1 for a default
    int32_t count = 1;
    ShaderPropertySource source = kShaderPropertySourceDefault;
};

// The default textures lookups and bindings fall back to, by dimension (0-6), and one
// special default; the texture code installs them. 0 until then.
enum ShaderDefaultTextureKind : int32_t
{
    kShaderDefaultTextureOfDimension = 0,
    kShaderDefaultTextureSpecial = 1,
};
void SetShaderDefaultTexture(int32_t dimension, TextureID texture);
void SetShaderSpecialDefaultTexture(TextureID texture);
const ShaderTextureSlot& GetShaderDefaultTexture(int32_t dimension);

// Ids with top bits 00 come from the local sheet, then the global one (either may be null);
// built-in ids from `builtins` with the built-in's array length; else the kind's default
// (0, zero vector, identity, handle 0).
ShaderPropertyLookup LookupFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    const BuiltinShaderParamValues* builtins = nullptr);
ShaderPropertyLookup LookupVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    const BuiltinShaderParamValues* builtins = nullptr);
ShaderPropertyLookup LookupMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    const BuiltinShaderParamValues* builtins = nullptr);
// A texture suits when its ID is non-zero and `dimension` is 1 or its own; an unsuitable
// sheet texture whose fallback names a suitable built-in slot gives that slot.
ShaderPropertyLookup LookupTexture(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    int32_t dimension, ShaderDefaultTextureKind defaultKind = kShaderDefaultTextureOfDimension,
    const BuiltinShaderParamValues* builtins = nullptr);
// One sheet, with the fallback but without the global sheet; null when absent.
const ShaderTextureSlot* LookupTextureInSheet(const ShaderPropertySheet& sheet, int32_t nameID, int32_t dimension,
    const BuiltinShaderParamValues* builtins = nullptr);
// A handle of 0 counts as not found.
ShaderPropertyLookup LookupBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID);

// A texture value with the shader property's declared dimension and default name.
void InitTextureValueFromProperty(ShaderTextureValue& value, const ShaderTexturePropertyDefinition& property);

struct TextureBinding
{
    int32_t unit;
    int32_t sampler;
    int32_t multisampled;
    TextureID texture;
};
// A multisample mismatch between texture and sampler logs an error (every time) and binds
// the default texture of the bound dimension.
TextureBinding MakeTextureBinding(const ShaderTextureSlot& value, int32_t unit, int32_t sampler, bool samplerMultisampled);
