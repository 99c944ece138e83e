#pragma once
// The names of the shader parameters the engine sets itself, with their small indices, so
// that a property id can address the device's block of built-in values directly.
//
// Four tables, each sorted by name (strcmp) once filled; several names may share an index
// (aliases, and the base names of arrays, which also store the array's length at the
// index of its first element):
//   table 0  per-draw matrices      6 primary names (0 "kelvo_ObjectToWorld" ... 5 "kelvo_MatrixVP")
//   table 1  vectors              121 primary names, property id flag kBuiltinVectorFlag
//   table 2  matrices              21 primary names, property id flag kBuiltinMatrixFlag
//   table 3  textures              25 primary names, property id flag kBuiltinTextureFlag
// The primary names' indices match BuiltinShaderParamValues of the device.
//
// Created by the shader system's start-up step before any property name is resolved and
// destroyed after its name table; read-only in between, so lookups take no lock. Before
// Create and after Destroy every lookup fails; the primary names come from a constant list
// and are always there.

#include <cstdint>

constexpr uint32_t kBuiltinVectorFlag = 0x40000000u;
constexpr uint32_t kBuiltinMatrixFlag = 0x80000000u;
constexpr uint32_t kBuiltinTextureFlag = 0xC0000000u;
constexpr uint32_t kBuiltinFlagMask = 0xC0000000u;

enum PerDrawMatrix : int32_t
{
    kPerDrawMatrixObjectToWorld = 0,
    kPerDrawMatrixWorldToObject = 1,
    kPerDrawMatrixView = 2,
    kPerDrawMatrixInverseView = 3,
    kPerDrawMatrixProjection = 4,
    kPerDrawMatrixViewProjection = 5,
    kPerDrawMatrixCount = 6,
};

namespace BuiltinParamNames
{
constexpr int32_t kVectorCount = 121;
constexpr int32_t kMatrixCount = 21;
constexpr int32_t kTextureCount = 25;

// Builds the tables unless they exist.
void Create();
// Frees the tables.
void Destroy();
bool IsCreated();
}

// Look a name up (case-sensitive) in tables 0 to 3; on a hit store the index when `index`
// is not null and return true.
bool FindPerDrawMatrix(const char* name, int32_t* index);
bool FindBuiltinVector(const char* name, int32_t* index);
bool FindBuiltinMatrix(const char* name, int32_t* index);
bool FindBuiltinTexture(const char* name, int32_t* index);

// The primary name of an index; "<noninit>" when it is negative or past the table's end.
const char* GetPerDrawMatrixName(int32_t index);
const char* GetBuiltinVectorName(int32_t index);
const char* GetBuiltinMatrixName(int32_t index);
const char* GetBuiltinTextureName(int32_t index);

// The array length stored at a valid index (1 for a plain parameter). Not range-checked.
uint16_t GetBuiltinVectorArrayLength(int32_t index);
uint16_t GetBuiltinMatrixArrayLength(int32_t index);
