#pragma once
// A shader's program data (one platform's decompressed row of the shader asset) and its
// entries: one compiled sub-program variant each, with its code and everything the engine
// must know to feed it. All words are unsigned 32-bit little-endian; a text is a word holding
// its byte length, the bytes, zero bytes up to a multiple of 4.
//
// Program data:
//   | offset | size | meaning                                  |
//   |--------|------|------------------------------------------|
//   | 0      | 4    | entry count N                            |
//   | 4 + 8i | 4    | offset of entry i from the data's start  |
//   | 8 + 8i | 4    | byte length of entry i                   |
//   | ...    |      | the entries                              |
//
// Entry, in order:
//   version (201609010 or later), program type, four unused words,
//   keyword count K and K texts, code length L and L bytes (padded to 4),
//   source map word, binding count B and B (source, target) word pairs,
//   constant-buffer count C and C sections, resource count R and R resources.
// Section: name text, size word, parameter count P and P parameters (name text, then type,
// row count, column count, matrix flag, array size, index); above version 201703279 also a
// structure count S and S structures (name text, index, array size, structure size, member
// count M and M members shaped like parameters). Section 0 is the global scope: its name and
// size are ignored and it makes no constant buffer.
// Resource: name text, kind word, words A and B, and for a texture above version 201708219
// a word X. Kinds: 0 texture, 1 constant-buffer binding, 2 buffer, 3 random-write resource,
// 4 sampler; others are skipped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Utilities/dynamic_array.h"

// Entry format versions the reader knows.
enum CompiledProgramEntryVersion : uint32_t
{
    kCompiledEntryFirstVersion = 201609010,
    kCompiledEntryStructsAfter = 201703279, // structures in sections above this
    kCompiledEntryTextureWordAfter = 201708219, // the texture word X above this
    kCompiledEntryTextureSamplerAfter = 201802149, // B is the sampler index, X packs the rest above this
};

enum CompiledProgramResourceKind : uint32_t
{
    kCompiledResourceTexture = 0,
    kCompiledResourceConstantBuffer = 1,
    kCompiledResourceBuffer = 2,
    kCompiledResourceUAV = 3,
    kCompiledResourceSampler = 4,
};

struct SerializedSubProgramDeleter
{
    void operator()(SerializedSubProgram* record) const { KelvoDeleteObject(record, kMemShader); }
};
// A record made by ReadCompiledProgramEntry (label Shader).
typedef std::unique_ptr<SerializedSubProgram, SerializedSubProgramDeleter> SerializedSubProgramPtr;

// A new record filled from the entry [begin, end): program type, keyword set, code (and
// codeOffset, the code's byte offset from begin), channels, constant buffers and resources,
// every parameter with name index -1 and its name text. Bindings to target 0xFFFFFFFF are
// skipped; of two bindings of one target the later source stays, and every bound source and
// the stored source-map word are ORed into the source map. Null for a version below
// kCompiledEntryFirstVersion and for an entry that ends before its data does (nothing past
// end is read). A binding whose source has no bit in the source map is refused and logged
// as ParserBindChannels::Bind does.
SerializedSubProgramPtr ReadCompiledProgramEntry(const uint8_t* begin, const uint8_t* end, size_t& codeOffset);
// The program type word of an entry of at least 8 bytes and a known version; otherwise 0.
uint32_t PeekCompiledProgramType(const uint8_t* begin, const uint8_t* end);

// Entry number index of the program data: false when the data is empty or too short for its
// table, index is not below its count, or the entry does not lie inside the data.
bool FindProgramDataEntry(const dynamic_array<uint8_t>& programData, uint32_t index, const uint8_t*& entry, size_t& length);
