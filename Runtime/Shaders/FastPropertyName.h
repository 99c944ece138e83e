#pragma once
// FastPropertyName: a shader property name as a 32-bit id. Names of the built-in
// parameter tables get their flag and index (vector kBuiltinVectorFlag | index, matrix
// kBuiltinMatrixFlag | index, texture kBuiltinTextureFlag | index); every other name gets
// its position in the process-wide name table, handed out in order of first use and kept
// until shutdown. -1 is "no name".
//
// The name table is created at start-up (order -1, with the built-in name tables it relies
// on) and freed at shutdown. Any thread may resolve names: lookups take the table's spin
// lock shared, a first use takes it exclusively.

#include <cstdint>
#include "Runtime/Shaders/BuiltinParamNames.h"

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(int32_t id) : index(id) {}
    explicit FastPropertyName(const char* name) { Init(name); }

    // Resolves the name: a built-in's flagged id, else the table's id (added when new).
    void Init(const char* name);
    // The name of this id (see the static form).
    const char* GetName() const { return GetName(index); }
    // The text of an id: the built-in's primary name for flagged ids, the table's name for
    // ordinary ones, "<noninit>" for -1 and for ids no name has.
    static const char* GetName(int32_t id);

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) == kBuiltinVectorFlag; }
    bool IsBuiltinMatrix() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) == kBuiltinMatrixFlag; }
    bool IsBuiltinTexture() const { return index != -1 && (uint32_t(index) & kBuiltinFlagMask) == kBuiltinTextureFlag; }
    // The index within the built-in table (the id without its flag).
    int32_t BuiltinIndex() const { return int32_t(uint32_t(index) & ~kBuiltinFlagMask); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    // The start-up and shutdown steps of the name table (and of the built-in name tables).
    static void InitializeNameTable();
    static void CleanupNameTable();
};

// The id of a name (FastPropertyName::Init).
inline int32_t ShaderPropertyID(const char* name)
{
    return FastPropertyName(name).index;
}
