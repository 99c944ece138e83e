#pragma once
// Instance ids of file objects, and the namespaces of loaded files.
//
// Inside a serialized file an object is named by its path id, a reference by (local file
// index, path id): 0 is the file itself, n its external n. In memory every object is named
// by its instance id. The Remapper keeps the bijection between global identifiers (index
// of a loaded file in the persistent manager's file table, path id) and positive even
// instance ids, handing out new ids on first use (ids of objects made at run time are
// negative, so the two never meet). A completely loaded file may get a range instead: its
// ids are computed (range first + 2 x path id) and nothing is stored per object.
//
// FileNamespaces keeps, per loaded file index F, the map of its local file indexes to
// global ones (0 -> F) and back (F -> 0).
//
// Everything runs under the persistent manager's file lock; neither class locks.

#include <cstddef>
#include <cstdint>
#include <map>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

class SerializedFile;

struct SerializedFileIdentifier
{
    // Index into the persistent manager's file table; -1 = none.
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    SerializedFileIdentifier() = default;
    SerializedFileIdentifier(int32_t fileIndex, int64_t pathID) : serializedFileIndex(fileIndex), localIdentifierInFile(pathID) {}

    bool operator<(const SerializedFileIdentifier& o) const
    {
        if (serializedFileIndex != o.serializedFileIndex)
            return serializedFileIndex < o.serializedFileIndex;
        return localIdentifierInFile < o.localIdentifierInFile;
    }
    bool operator==(const SerializedFileIdentifier& o) const
    {
        return serializedFileIndex == o.serializedFileIndex && localIdentifierInFile == o.localIdentifierInFile;
    }
};

class Remapper
{
public:
    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // (found, identifier): with an active range, ids from range first to range last give
    // (range file, (id - first) / 2); otherwise the map, a miss giving (-1, 0) and false.
    bool GetIdentifier(int32_t instanceID, SerializedFileIdentifier& out) const;
    // File index -1 gives 0. With a range for the file: first + 2 x path id, nothing stored.
    // Otherwise the stored id, or a new one (highest + 2) entered in both maps.
    int32_t GetOrCreateInstanceID(const SerializedFileIdentifier& identifier);
    // Raises the highest id by count. Passing 2,147,483,647 logs "The highest instance ID
    // in the Remapper has overflown. The application will now exit." and ends the process.
    void AllocateInstanceIDs(int32_t count);
    // Removes every identifier of the file from both maps and appends their ids (in path-id
    // order) to removed.
    void RemoveFile(int32_t serializedFileIndex, dynamic_array<int32_t>& removed);
    void RemoveInstanceID(int32_t instanceID);

    // Range control of complete-file loading: ids for path ids 0 to highestPathID of file.
    void BeginRange(int32_t serializedFileIndex, int64_t highestPathID);
    void EndRange();
    bool HasActiveRange() const { return m_ActiveRangeFile != -1; }

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    size_t GetStoredCount() const { return m_IdentifierToInstanceID.size(); }
    // Visits every stored (identifier, id) of a file in path-id order: fn(pathID, instanceID).
    template<class Fn>
    void ForEachOfFile(int32_t serializedFileIndex, Fn&& fn) const
    {
        for (IdentifierMap::const_iterator i = m_IdentifierToInstanceID.lower_bound(SerializedFileIdentifier(serializedFileIndex, INT64_MIN));
             i != m_IdentifierToInstanceID.end() && i->first.serializedFileIndex == serializedFileIndex; ++i)
            fn(i->first.localIdentifierInFile, i->second);
    }

private:
    typedef std::map<SerializedFileIdentifier, int32_t, std::less<SerializedFileIdentifier>,
        LabelledStlAllocator<std::pair<const SerializedFileIdentifier, int32_t>, kMemSerializationId>> IdentifierMap;
    typedef std::map<int32_t, SerializedFileIdentifier, std::less<int32_t>,
        LabelledStlAllocator<std::pair<const int32_t, SerializedFileIdentifier>, kMemSerializationId>> InstanceIDMap;

    IdentifierMap m_IdentifierToInstanceID;
    InstanceIDMap m_InstanceIDToIdentifier;
    int32_t m_HighestInstanceID;
    int32_t m_ActiveRangeFirst;
    int32_t m_ActiveRangeLast;
    int32_t m_ActiveRangeFile;
};

// The local <-> global file-index maps of every loaded file, indexed by global file index.
class FileNamespaces
{
public:
    FileNamespaces();
    ~FileNamespaces();
    FileNamespaces(const FileNamespaces&) = delete;
    FileNamespaces& operator=(const FileNamespaces&) = delete;

    // Resolves a path to a global file index (creating it when needed).
    typedef int32_t (*PathToIndexFunction)(const char* path, void* userData);

    // After file F opened: each external n (1-based) maps to the index of its path and
    // back, then F to 0 and 0 to F. Records the file's highest path id (the last object's,
    // 0 for none), keeping the larger of the old and new value.
    void BuildFileNamespace(int32_t fileIndex, const SerializedFile& file, PathToIndexFunction pathToIndex, void* userData);
    // Forgets both maps and the highest path id of a file.
    void Clear(int32_t fileIndex);

    // -1 when the file or the local index is unknown.
    int32_t LocalToGlobal(int32_t fileIndex, int32_t localFileIndex) const;
    int32_t GlobalToLocal(int32_t fileIndex, int32_t globalFileIndex) const;
    // Enters local <-> global for a file (the writing side's new externals).
    void Add(int32_t fileIndex, int32_t localFileIndex, int32_t globalFileIndex);
    int64_t GetHighestPathID(int32_t fileIndex) const;

    // A reference read from file F (local file index, path id) as an instance id: path id
    // 0 and local indexes F does not have give 0; otherwise the remapper's id.
    int32_t LocalToInstanceID(int32_t fileIndex, int32_t localFileIndex, int64_t pathID, Remapper& remapper) const;

private:
    struct Namespace
    {
        dynamic_array<std::pair<int32_t, int32_t>> localToGlobal; // sorted by local
        dynamic_array<std::pair<int32_t, int32_t>> globalToLocal; // sorted by global
        int64_t highestPathID = 0;
        bool used = false;
    };
    Namespace* Find(int32_t fileIndex) const;
    Namespace& Get(int32_t fileIndex);

    dynamic_array<Namespace*> m_Namespaces;
};
