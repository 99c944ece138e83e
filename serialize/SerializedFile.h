#pragma once
// SerializedFile: one opened serialized file (scenes, prefabs, assets, the project-wide
// managers, the files inside asset-bundle archives). It holds the file's reader and its
// type, object, script-type and external tables, and reads single objects out of it.
//
// Byte layout (every offset relative to the start of the serialized file, which may lie
// inside a larger file at its read offset):
//   header, 20 bytes, always big-endian: metadata size, file size, format version, data
//   offset (versions 9 on), endianness byte (versions 9 on; 0 little, 1 big), 3 reserved.
//   Versions 9 on: metadata at offset 20, object data from the data offset to the file
//   size. Before 9: the metadata is the last metadata-size bytes of the file, its first
//   byte the endianness; object positions count from the start of the file.
//   Metadata, in the file's byte order: engine version string (7 on), target platform (8
//   on), type-trees-present byte (13 on), types, a reserved int (7 to 13), objects, script
//   types (11 on), externals, user information (5 on). Objects and script types pad their
//   64-bit path ids (14 on) to 4 bytes counted from the metadata start.
// Accepted versions: 0 and 2 to 17.
//
// Everything read from a file is bounded: the metadata must fit the file, every count is
// bounded by the metadata left, every object must lie in the data region, type and script
// indexes must name existing entries and the object table must be strictly ascending by
// path id (lookups are binary searches). A file that breaks any of these is refused with
// code -1.
//
// A file is created, parsed and read under the persistent manager's file lock; only its
// reference count changes atomically.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/dynamic_block_array.h"
#include "serialize/FileCacherRead.h"
#include "serialize/TransferFlags.h"
#include "serialize/TypeTree.h"

struct RTTI;
class Object;

// Format versions.
constexpr int32_t kSerializedFileNewestVersion = 17;
// The only target platform this build loads.
constexpr int32_t kSerializedFileTargetPlatform = 9;
// Option of the built-in resource files: not version-checked, objects hidden (flags 63).
constexpr uint32_t kSerializedFileBuiltinResources = 0x1000000;
// Always among a file's options.
constexpr uint32_t kSerializedFileAlwaysOption = 0x100;
// Largest file the reader accepts, in bytes.
constexpr uint64_t kSerializedFileMaximumLength = 0xFFFFFFFEull;

// Results of SerializedFile::OpenForReading.
enum SerializedFileOpenResult : int32_t
{
    kSerializedFileOpened = 0,
    kSerializedFileInvalid = -1,
    kSerializedFileNewerVersion = 1,
    kSerializedFileTooLarge = 2,
};

// Layout comparison state of a type entry.
enum SerializedTypeLayoutState : int32_t
{
    kLayoutNotCompared = -1,
    kLayoutEqual = 0,
    kLayoutDifferent = 1,
};

struct SerializedType
{
    // Null when the entry has no class; a class id this build does not register gives the
    // registry's placeholder.
    const RTTI* m_Type = nullptr;
    Hash128 m_ScriptID;
    Hash128 m_TypeHash;
    uint8_t m_IsStrippedType = 0;
    // 1 for entries read from the file, 0 for entries made from an object's own class id.
    uint8_t m_LayoutCheckAllowed = 1;
    int16_t m_ScriptTypeIndex = -1;
    // Owned, label TypeTree; null when the file has no type trees.
    TypeTree* m_OldType = nullptr;
    int32_t m_LayoutState = kLayoutNotCompared;

    // The entry's class id, -1 without a class.
    int32_t GetClassID() const;
};

struct SerializedObjectInfo
{
    int64_t pathID;
    // Relative to the start of the serialized file; the data offset is included.
    uint32_t byteStart;
    uint32_t byteSize;
    // Index into the type table.
    uint32_t typeIndex;
};

struct ScriptTypeReference
{
    // 0: this file; n >= 1: external n.
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

struct ExternalFileReference
{
    core::string path;
    int32_t type = 0;
    GUID guid;
};

class SerializedFile
{
public:
    // Block size of the file's reader.
    static constexpr size_t kReaderBlockSize = FileCacherRead::kSerializedFileBlockSize;
    static constexpr int32_t kInitialSceneValue = 52;

    // An empty file object with reference count 1; allocate it with label (Release frees it
    // with the same label).
    explicit SerializedFile(MemLabelId label);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens path and parses it. resourceImages pass into the file's ownership (may be null).
    // readEnd -1: the end of the underlying file. Logs its own failures (the message of the
    // result code after any detail) and returns the code; the caller releases the file.
    int32_t OpenForReading(const core::string& path, const ResourceImageGroup* resourceImages, uint32_t options, uint32_t readOffset, int64_t readEnd);

    // The object entry of a path id (binary search) or null.
    const SerializedObjectInfo* FindObject(int64_t pathID) const;
    // The object's class, its script reference (file index -1, path id 0 without one) and
    // the file's label; false when the path id is not in the table.
    bool GetProduceInfo(int64_t pathID, const RTTI*& type, ScriptTypeReference& script, MemLabelId& label) const;

    // Reads one object's data into object (already created for that path id): directly
    // when the stored layout equals the class's own, otherwise through the stored type
    // tree; reports layout mismatches. An unknown path id reads nothing.
    void ReadObjectData(int64_t pathID, int32_t mode, bool makePersistent, TypeTree** outTypeTree, bool* outReadThroughTypeTree, Object& object);

    // Decrements the reference count; at 0 destroys and frees the file.
    void Release();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // The reader's path (used in messages); empty before opening.
    core::string GetPathName() const;

    // Tables.
    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    dynamic_array<SerializedType>& GetTypes() { return m_Types; }
    const dynamic_array<SerializedObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    const dynamic_block_array<ExternalFileReference, 64>& GetExternals() const { return m_Externals; }

    MemLabelId GetMemoryLabel() const { return m_Label; }
    uint32_t GetOptions() const { return m_Options; }
    bool IsSwapEndianess() const { return m_SwapEndianess; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    int32_t GetFormatVersion() const { return m_FormatVersion; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    uint64_t GetReadEnd() const { return m_ReadEnd; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    FileCacherRead* GetReader() const { return m_Reader; }
    // Puts another reader in place of the file's own and hands back the previous one (the
    // caller owns it until it is swapped back). Complete-file loads read through a reader
    // with larger blocks for their duration.
    FileCacherRead* SwapReader(FileCacherRead* reader)
    {
        FileCacherRead* previous = m_Reader;
        m_Reader = reader;
        return previous;
    }
    const ResourceImageGroup& GetResourceImages() const { return m_ResourceImages; }

    int32_t GetSceneValue() const { return m_SceneValue; }
    void SetSceneValue(int32_t value) { m_SceneValue = value; }
    bool IsKeptLoaded() const { return m_KeepLoaded; }
    void SetKeepLoaded(bool keep) { m_KeepLoaded = keep; }
    bool IsLoadedAsStream() const { return m_LoadedAsStream; }
    void SetLoadedAsStream(bool stream) { m_LoadedAsStream = stream; }

    // The parsing steps, public for the reader's tests.
    // 0 success, -1 damaged or refused, 1 newer version.
    int32_t ParseHeader();
    bool ParseMetadata(int32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t size, uint64_t dataEnd);
    bool ParseMetadataSwapped(int32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t size, uint64_t dataEnd);
    // Reads one type entry at cursor (not past end). rawClassID receives the stored class
    // id for versions up to 15.
    static bool ParseTypeEntry(SerializedType& entry, int32_t version, bool typeTreesPresent, const uint8_t*& cursor, const uint8_t* end, int32_t& rawClassID);
    static bool ParseTypeEntrySwapped(SerializedType& entry, int32_t version, bool typeTreesPresent, const uint8_t*& cursor, const uint8_t* end, int32_t& rawClassID);
    // Objects whose class id was superseded, and script objects of the old default
    // resources' terrain script, get entries of their current class.
    void RetypeObjectsAfterLoad();
    // The first entry of (class, stripped, script index) that suits baseIndex, or a new
    // one (copying the base entry's tree and type hash when that hash is not zero).
    uint32_t FindOrAddType(const RTTI* type, uint8_t stripped, int16_t scriptTypeIndex, int32_t baseIndex);

private:
    ~SerializedFile();

    template<bool kSwap>
    bool ParseMetadataImpl(int32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t size, uint64_t dataEnd);
    template<bool kSwap>
    static bool ParseTypeEntryImpl(SerializedType& entry, int32_t version, bool typeTreesPresent, const uint8_t*& cursor, const uint8_t* end, int32_t& rawClassID);
    // Versions up to 10: the script reference in a script object's stored "m_Script" field.
    bool ExtractScriptReference(const SerializedType& type, const SerializedObjectInfo& object, ScriptTypeReference& out);
    void ClearTables();
    // Logs that the file is refused and why (the code's own message follows).
    void LogDamaged(const char* reason);

    dynamic_array<SerializedType> m_Types;
    MemLabelId m_Label;
    int32_t m_SceneValue;
    uint32_t m_ReadOffset;
    uint64_t m_ReadEnd;
    dynamic_array<SerializedObjectInfo> m_Objects;
    bool m_SwapEndianess;
    bool m_KeepLoaded;
    bool m_LoadedAsStream;
    bool m_HasTypeTrees;
    // Reported once per file: objects of a big-endian file without type trees stay unread.
    bool m_ReportedUnreadable;
    uint32_t m_Options;
    int32_t m_TargetPlatform;
    int32_t m_FormatVersion;
    core::string m_EngineVersion;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    dynamic_block_array<ExternalFileReference, 64> m_Externals;
    FileCacherRead* m_Reader;
    ResourceImageGroup m_ResourceImages;
    std::atomic<int32_t> m_RefCount;
};

// A new file object (label Serialization) with reference count 1.
SerializedFile* CreateSerializedFile(MemLabelId label = kMemSerialization);

// The registered class of a persistent class id, the registry's placeholder when no class
// has it, null for -1.
const RTTI* FindRuntimeTypeByClassId(int32_t classID);

// Former class ids. Classes list the ids they replaced as class attributes: the list kind
// (value: an int32_t count followed by that many ids) or the single kind (value: one
// int32_t id). BuildFormerClassIdTable (at start-up, after class registration) maps every
// listed id to its class's id; ClearFormerClassIdTable frees the table at shutdown.
const RTTI& GetFormerClassIDsAttributeIdentity();
const RTTI& GetFormerClassIDAttributeIdentity();
void BuildFormerClassIdTable();
void ClearFormerClassIdTable();
// -1 for a negative id, the replacing id of a former one, otherwise the id itself.
int32_t GetCurrentClassId(int32_t classID);
// False for null; true when the type's class id is a former one.
bool IsClassIdReplaced(const RTTI* type);

// Two type trees have the same layout: walking both depth-first in lockstep, every pair of
// nodes has the same version, level, array flag, byte size, field and type name and
// align-after flag, and the same children in the same order (other meta flags and node
// indices are not compared).
bool CompareTypeTreeLayouts(TypeTreeIterator stored, TypeTreeIterator generated);

// Logs that an object read a different number of bytes than were stored, naming the
// likely cause by the kind of class.
void ReportLayoutMismatch(const RTTI* type, int32_t expectedBytes, int32_t readBytes, Object* object);

// The full class name ("Namespace.Class" or "Class") of the script that an object's managed
// reference names, "" when it names none that exists. The scripting layer installs it;
// without one a mismatch of a script object names its script "script unknown or not yet
// loaded". Returns the previous function.
typedef core::string (*LayoutMismatchScriptNameFunction)(Object& object);
LayoutMismatchScriptNameFunction SetLayoutMismatchScriptNameFunction(LayoutMismatchScriptNameFunction function);
