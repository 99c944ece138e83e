#pragma once
// ShaderPropertySheet: a set of shader property values keyed by FastPropertyName id, the form
// rendering reads (material properties, global properties, per-draw overrides).
//
// Layout, which instancing and display-list patching read directly:
//   - names (int32 ids) in sections by kind, in the order float, vector, matrix, texture,
//     buffer; the sections end at GetSectionEnd(kind) and the last one at the property count.
//     A name is searched linearly within its kind's section.
//   - one 32-bit descriptor per property: bits 0-19 the byte offset of its value in the value
//     buffer, bits 20-29 its array size (1 for a plain value, at most 1023), bit 31 set for
//     vectors the sheet made for a texture (its scale-and-offset vector).
//   - the value buffer: floats (scalars 4 bytes, vectors 16, matrices 64 per element), a
//     texture as the 24-byte ShaderTextureValue, a buffer as one 32-bit word.
// Reference-counted (ThreadSharedObject, atomic): the last Release destroys it through its
// virtual destructor. A temporary sheet may live on the stack (label TempAlloc).
//
// Flat copy (the form a threaded device records and the worker rebuilds):
//   | offset        | size | meaning                                                      |
//   | 0             | 8    | section ends: floats, vectors, matrices, textures (16 bits each) |
//   | 8             | 8    | property count (low 32 bits), descriptor count (high 32 bits) |
//   | 16            | 8    | value byte count v                                          |
//   | 24            | 4n   | name ids                                                    |
//   | 24 + 4n       | 4n   | descriptors                                                 |
//   | 24 + 8n       | v    | value bytes                                                 |
//   | 24 + 8n + v   | 4    | key                                                         |
//   | 28 + 8n + v   | 4    | zero                                                        |
// so its size is v + 4 x (property count + descriptor count) + 32. Count 0 is an empty sheet.
//
// Not thread-safe: whoever owns a sheet guards it; shared sheets are only read.

#include <cstddef>
#include <cstdint>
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

// A texture property's value; the device's built-in texture entries have the same words.
struct ShaderTextureValue
{
    TextureID textureID = 0;
    int32_t secondWord = 0; // the texture's second word (as its owner gives it)
    int32_t dimension = 1; // 1 any, 2 2D, 3 3D, 4 cube, ...
    int32_t reserved[2] = {0, 0};
    int32_t scaleOffsetName = -1; // id of the texture's scale-and-offset vector, -1 none
};
static_assert(sizeof(ShaderTextureValue) == 24);

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    static constexpr uint32_t kOffsetMask = 0xFFFFF;
    static constexpr uint32_t kArraySizeShift = 20;
    static constexpr uint32_t kArraySizeMask = 0x3FF;
    static constexpr int32_t kMaxArraySize = 1023;
    static constexpr uint32_t kTextureOwnedFlag = 0x80000000u;
    static constexpr size_t kFlatHeaderSize = 24;
    static constexpr size_t kFlatTrailerSize = 8;

    explicit ShaderPropertySheet(MemLabelId label = kMemShader);
    // A copy under the given label (reference count 1).
    ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label);
    ~ShaderPropertySheet() override;

    // ---- layout
    int32_t GetPropertyCount() const { return static_cast<int32_t>(m_Names.size()); }
    bool IsEmpty() const { return m_Names.empty(); }
    int32_t GetSectionBegin(ShaderPropertyKind kind) const { return kind == kShaderPropFloat ? 0 : m_SectionEnds[kind - 1]; }
    int32_t GetSectionEnd(ShaderPropertyKind kind) const;
    int32_t GetNameID(int32_t index) const { return m_Names[size_t(index)]; }
    uint32_t GetDescriptor(int32_t index) const { return m_Descriptors[size_t(index)]; }
    int32_t GetArraySize(int32_t index) const { return int32_t((m_Descriptors[size_t(index)] >> kArraySizeShift) & kArraySizeMask); }
    bool IsTextureOwned(int32_t index) const { return (m_Descriptors[size_t(index)] & kTextureOwnedFlag) != 0; }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    size_t GetValueSize() const { return m_Values.size(); }
    const void* GetValuePointer(int32_t index) const { return m_Values.data() + (m_Descriptors[size_t(index)] & kOffsetMask); }
    uint32_t GetKey() const { return m_Key; }
    void SetKey(uint32_t key) { m_Key = key; }

    // ---- lookups: the index of the property of that kind, -1 when absent
    int32_t Find(ShaderPropertyKind kind, int32_t nameID) const;
    int32_t FindFloat(int32_t nameID) const { return Find(kShaderPropFloat, nameID); }
    int32_t FindVector(int32_t nameID) const { return Find(kShaderPropVector, nameID); }
    int32_t FindMatrix(int32_t nameID) const { return Find(kShaderPropMatrix, nameID); }
    int32_t FindTexture(int32_t nameID) const { return Find(kShaderPropTexture, nameID); }
    int32_t FindBuffer(int32_t nameID) const { return Find(kShaderPropBuffer, nameID); }

    // ---- values of a property at an index (of the right kind)
    float GetFloat(int32_t index) const { return *static_cast<const float*>(GetValuePointer(index)); }
    Vector4f GetVector(int32_t index) const;
    const float* GetMatrix(int32_t index) const { return static_cast<const float*>(GetValuePointer(index)); }
    const ShaderTextureValue& GetTexture(int32_t index) const { return *static_cast<const ShaderTextureValue*>(GetValuePointer(index)); }
    uint32_t GetBuffer(int32_t index) const { return *static_cast<const uint32_t*>(GetValuePointer(index)); }

    // ---- setters: add the property or replace its value. Values past the descriptors' 1 MiB
    // of offsets are refused with "Shader property sheet is full: property (%s) is not set."
    void SetFloat(int32_t nameID, float value);
    void SetVector(int32_t nameID, const Vector4f& value);
    void SetMatrix(int32_t nameID, const Matrix4x4f& value);
    // kind float, vector or matrix with `count` elements. A count of 1024 or more logs
    // "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d)." and keeps 1023.
    void SetArray(int32_t nameID, ShaderPropertyKind kind, const float* values, int32_t count);
    void SetBuffer(int32_t nameID, uint32_t value, uint32_t flags);
    void SetTextureByID(int32_t nameID, TextureID texture, int32_t secondWord, int32_t dimension);
    // The texture and its scale-and-offset vector "<name>_ST" = (scale.x, scale.y, offset.x,
    // offset.y), the vector marked as made for the texture.
    void SetTextureWithScaleOffset(int32_t nameID, TextureID texture, int32_t dimension, const float scale[2],
        const float offset[2]);
    // Removes every property.
    void Clear();
    // Replaces this sheet's properties by a copy of the other's.
    void CopyFrom(const ShaderPropertySheet& other);

    // ---- flat copy
    size_t GetFlatSize() const;
    // Writes GetFlatSize() bytes.
    void WriteFlat(uint8_t* destination) const;
    // Rebuilds the sheet from a flat copy of `size` bytes; false (sheet emptied) when the
    // copy is inconsistent.
    bool ReadFlat(const uint8_t* source, size_t size);

private:
    // Adds the property (array size `count`, `bytes` of value) or, when present, gives it
    // room for the new size; returns its value pointer, or null (logged) when the value
    // buffer is full.
    void* Prepare(ShaderPropertyKind kind, int32_t nameID, int32_t count, size_t bytes, uint32_t flags = 0);

    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t, 16> m_Values;
    int32_t m_SectionEnds[kShaderPropKindCount - 1] = {0, 0, 0, 0}; // floats, vectors, matrices, textures
    uint32_t m_Key = 0;
};

// ---- property lookups over a local and a global sheet and the device's built-ins

enum ShaderPropertySource : int32_t
{
    kShaderPropertySourceLocal = 0,
    kShaderPropertySourceGlobal = 1,
    kShaderPropertySourceBuiltin = 2,
    kShaderPropertySourceMissing = 4, // one default (zero) element
};

struct ShaderPropertyLookup
{
    const void* value = nullptr;
    int32_t sourceIndex = -1; // the property's index in its sheet, or the built-in index
    int32_t count = 1; // elements available
    ShaderPropertySource source = kShaderPropertySourceMissing;
};

// Flagged (built-in) ids are read from `builtins` (when given) with the built-in's array
// length; other ids from the local sheet, then the global one (either may be null).
ShaderPropertyLookup FindFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, const BuiltinShaderParamValues* builtins = nullptr);
ShaderPropertyLookup FindVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, const BuiltinShaderParamValues* builtins = nullptr);
ShaderPropertyLookup FindMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, const BuiltinShaderParamValues* builtins = nullptr);
// A texture property counts only when `dimension` is 1 (any) or equals the property's.
ShaderPropertyLookup FindTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, int32_t dimension, const BuiltinShaderParamValues* builtins = nullptr);
ShaderPropertyLookup FindBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID);
