#pragma once
// SerializedFileWriter: lays out one serialized file as the engine's reader reads it
// (serialize/SerializedFile.h), in the one form the content builder writes: format version
// 17, little-endian, type trees present, target platform 9, the engine's own version
// string. It only arranges bytes; which objects go in, and their data, are the caller's.
//
// Layout written:
//   | offset          | size | meaning                                                     |
//   |-----------------|------|-------------------------------------------------------------|
//   | 0               | 20   | header, big-endian: metadata size, file size, version 17,   |
//   |                 |      | data offset, endianness 0, 3 zero bytes                     |
//   | 20              | M    | metadata, little-endian (below); ends exactly at 20 + M     |
//   | 20 + M          | pad  | zero bytes up to the data offset, a multiple of 16          |
//   | data offset     | ...  | object data, each object starting at a multiple of 8        |
//                             (counted from the data offset), zero bytes between objects
// Metadata: engine version (NUL-terminated), platform (int32), type trees present (1 byte),
// type count and entries (class id, stripped 0, script type index, the script id hash for
// class 114 or a script type, the type hash, the flat stored tree), object count and
// entries (padded to 4 from the metadata start; path id int64, byte start, byte size, type
// index), script type count and entries (local file index, padding, path id int64),
// external count and entries (empty string, zero GUID, type 0, path), empty user
// information.
//
// Type entries: one per distinct (class id, script type index, stored tree), so objects of
// one class and layout share an entry. The type hash is a hash of the stored tree, the
// script id hash the caller's; the reader keeps both only for files without trees.
//
// Objects must be added in strictly ascending path-id order (the reader's lookups are
// binary searches).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Utilities/Hash128.h"

class TypeTree;

class SerializedFileWriter
{
public:
    static constexpr int32_t kVersion = 17;
    static constexpr uint32_t kDataOffsetAlignment = 16;
    static constexpr uint32_t kObjectAlignment = 8;

    SerializedFileWriter() = default;

    // ---- tables
    // The index of the type entry of (class id, script type index, stored form of tree),
    // added when there is none yet. scriptID is kept from the first object of the entry.
    uint32_t FindOrAddType(int32_t classID, int16_t scriptTypeIndex, const Hash128& scriptID, const TypeTree& tree);
    // The index of the script type entry naming (local file index, path id), added when
    // there is none yet.
    int16_t FindOrAddScriptType(int32_t localFileIndex, int64_t pathID);
    // Appends external n (n = the count so far + 1).
    void AddExternal(const std::string& path);
    // Appends an object. False when its path id is not above the last one's or its type
    // index names no entry.
    [[nodiscard]] bool AddObject(int64_t pathID, uint32_t typeIndex, const uint8_t* data, size_t size);

    // ---- output
    // The whole file.
    std::vector<uint8_t> Write() const;

    // The flat stored form of a tree: node count, string size, the 24-byte node records
    // and the local strings, little-endian.
    static std::vector<uint8_t> StoreFlat(const TypeTree& tree);

    size_t GetTypeCount() const { return m_Types.size(); }
    size_t GetObjectCount() const { return m_Objects.size(); }

private:
    struct Type
    {
        int32_t classID;
        int16_t scriptTypeIndex;
        Hash128 scriptID;
        Hash128 typeHash;
        std::vector<uint8_t> storedTree;
    };
    struct ObjectEntry
    {
        int64_t pathID;
        uint32_t typeIndex;
        std::vector<uint8_t> data;
    };
    struct ScriptType
    {
        int32_t localFileIndex;
        int64_t pathID;
    };

    std::vector<uint8_t> WriteMetadata(const std::vector<uint32_t>& objectStarts) const;

    std::vector<Type> m_Types;
    std::vector<ObjectEntry> m_Objects;
    std::vector<ScriptType> m_ScriptTypes;
    std::vector<std::string> m_Externals;
};
