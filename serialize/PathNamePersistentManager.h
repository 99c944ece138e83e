#pragma once
// PathNamePersistentManager: the file-backed persistent manager. It names files by path,
// opens them on first need, maps every (file, path id) to an instance id through its
// Remapper, reads objects into an activation map (created unregistered, read, not yet
// visible) and integrates them on the main thread in the engine's awake order (game
// objects, transforms, textures, shaders, materials, ..., other components, script
// behaviours last; see AfterLoadQueue.h).
//
// Files: a path is turned into a global file index with its ASCII letters lowered, so two
// spellings that differ only in case share one index; the path as first given is kept.
// Indexes are never reused. A file opens on first need (a redirection may send its path
// to another file), with its "resG" or "res" companion as resource image; "resS"
// companions are not attached. Files inside other files (the serialized files of an
// archive) are loaded as streams under a name. A file loaded from a stream may come from
// a download: its external references are followed only when they name "archive:/..."
// files or the built-in resource files; absolute paths, ".." and anything else are refused
// (references into them read as null).
//
// Locks: three recursive mutexes, taken in the order file lock, activation lock, stream
// lock, and the object lock (Object::GetObjectLock) after all of them (see the member
// declarations). Operations that take a lock-flags word (kPersistentFileLockHeld,
// kPersistentActivationLockHeld) take exactly the locks whose bits are clear.
//
// Reading happens on the caller's thread (a dereference, a synchronous load) or on a
// loading thread (bulk loads); integration runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/ManagedObjectHost.h"
#include "serialize/PersistentManager.h"
#include "serialize/Remapper.h"

class AfterLoadQueue;
class SerializedFile;
class TypeTree;
struct RTTI;
struct ExternalFileReference;
struct ScriptTypeReference;

// Lock-flags bits: the locks the caller already holds.
enum PersistentLockFlags : uint32_t
{
    kPersistentNoLockHeld = 0,
    kPersistentFileLockHeld = 1,
    kPersistentActivationLockHeld = 2,
};

// Options of a complete-file load.
enum LoadFileCompletelyOptions : uint32_t
{
    // The file's objects get a contiguous id range: first + 2 x path id, nothing stored.
    kLoadFileContiguousIDs = 1,
    // Every reference read loads (creates) its object at once.
    kLoadFileReferencesImmediately = 2,
};

// Progress of a bulk load: each object read raises count (up to total) and writes
// count x scale / total to output (1 when total is 0); the callback sees every object.
struct PersistentLoadProgress
{
    float* output = nullptr;
    float scale = 0.9f;
    int32_t total = 0;
    int32_t count = 0;
    void (*objectCallback)(Object* object, void* userData) = nullptr;
    void* userData = nullptr;

    void Advance(Object* object);
};

class PathNamePersistentManager : public PersistentManager
{
public:
    // Built-in resource files, compared ASCII case-insensitively with a file's path.
    static constexpr const char* kDefaultResourcesPath = "library/kelvo default resources";
    static constexpr const char* kEditorResourcesPath = "library/kelvo editor resources";

    explicit PathNamePersistentManager(MemLabelId label);
    // Releases every file and frees every object still waiting in the activation map.
    ~PathNamePersistentManager() override;

    // ---- The object model's requests (PersistentManager) ----
    // The dereference path: a read-done waiting object is taken out, registered and
    // finished alone; otherwise the object is read and everything pending integrated.
    Object* LoadObject(int32_t instanceID) override;
    // Under the file lock; see PersistentManager. The destroyed list of a file is kept
    // sorted by path id.
    void MakeObjectUnpersistent(int32_t instanceID, MakeUnpersistentMode mode) override;
    // A reference being written: InstanceIDToLocal.
    FileAndPathID InstanceIDToFileAndPathID(int32_t instanceID) override;
    // A reference read from the file now being loaded.
    int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) override;
    int32_t GetInstanceIDForPathAndLocalID(const char* path, int64_t localIdentifierInFile) override;
    // Outside a read: a waiting object whose read is done. During a read on this thread
    // (references of the object being read): any waiting object, created unread when the
    // id names a loadable file object; it is read before integration.
    Object* FindReadButNotIntegrated(int32_t instanceID) override;
    Object* GetObjectForLoadingThread(int32_t instanceID, uint32_t flags) override;
    bool IsInstanceIDLoadable(int32_t instanceID) override;
    // Under the file lock; the file may be opened to learn the stored class.
    bool GetSerializedObjectPlace(int32_t instanceID, SerializedObjectPlace& outPlace) override;
    // Under the file lock: LoadObjects in list order with a progress scale of 0.9, then
    // IntegrateAll.
    void LoadObjectsAndIntegrate(const int32_t* instanceIDs, size_t count) override;
    // Under the file lock: LoadFileCompletely of every object (no options), then
    // IntegrateAll when the file opened.
    [[nodiscard]] LoadFileCompletelyResult LoadFileCompletelyAndAwake(const char* path) override;

    // ---- Object loading ----
    Object* LoadObjectNow(int32_t instanceID, uint32_t lockFlags);
    Object* ReadObject(int32_t instanceID, uint32_t lockFlags);
    // Reads every id that is neither live nor waiting (sorted by file position when asked),
    // then the unread entries those reads created; nothing is finished. Used by bulk loads
    // on the loading thread.
    void LoadObjects(const int32_t* instanceIDs, size_t count, PersistentLoadProgress* progress, bool sortByFilePosition, uint32_t lockFlags);
    // Reads objects of one file without finishing them. count -1: every producible, not
    // destroyed object of the file (pathIDs and instanceIDs are filled); otherwise the
    // first count entries of pathIDs. kFileNotOpened when the file does not open.
    [[nodiscard]] LoadFileCompletelyResult LoadFileCompletely(const core::string& path, dynamic_array<int64_t>& pathIDs,
        dynamic_array<int32_t>& instanceIDs, int32_t count, uint32_t options, PersistentLoadProgress* progress, uint32_t lockFlags);
    bool IsObjectLoadable(int32_t instanceID);
    const RTTI* GetSerializedType(int32_t instanceID);
    // The list form: out[i] is the type of instanceIDs[i], all under one hold of the file lock.
    void GetSerializedType(const int32_t* instanceIDs, size_t count, dynamic_array<const RTTI*>& out);
    const RTTI* GetSerializedTypeInFile(const core::string& path, int64_t pathID);
    int32_t PathAndPathIDToInstanceID(const core::string& path, int64_t pathID);
    core::string GetPathOfInstanceID(int32_t instanceID);
    // Orders ids for reading: scripts (MonoScript objects) first, then by serialized file,
    // then by position in the file; ids of no file keep their order at the end. With
    // scriptsOnly only the scripts stay.
    void SortPreloadAssetIDs(dynamic_array<int32_t>& ids, bool scriptsOnly);
    void GetProducibleObjectsInFile(const core::string& path, dynamic_array<int64_t>& pathIDs);
    void GetObjectsAndTypesInFile(const core::string& path, dynamic_array<int64_t>& pathIDs, dynamic_array<const RTTI*>& types);
    // Only read-done entries; under the activation lock.
    Object* FindInActivationMap(int32_t instanceID);
    // Any entry's object.
    Object* FindAnyInActivationMap(int32_t instanceID, uint32_t lockFlags);
    bool IsInActivationMap(int32_t instanceID);
    size_t GetActivationCount();

    // ---- Namespaces and the remapper ----
    void BuildFileNamespace(int32_t fileIndex);
    // fileIndex -1: the file now being loaded.
    int32_t LocalToInstanceID(int32_t fileIndex, int32_t localFileIndex, int64_t pathID, uint32_t lockFlags);
    // A reference in the namespace of the file being written: (0, 0) for id 0, for an id the
    // remapper does not know, and while no file is being written. A file referenced for the
    // first time becomes the written file's next external.
    FileAndPathID InstanceIDToLocal(int32_t instanceID);
    bool ForgetFile(const core::string& path);
    void CollectLiveObjectsOfFile(const core::string& path, std::set<int32_t>& out);
    Remapper& GetRemapper() { return m_Remapper; }

    // ---- Writing a file ----
    // Makes path the file being written (tool code writes files; the player never does):
    // InstanceIDToLocal translates into its namespace from here on. A file that is not
    // loaded starts without externals; a loaded one keeps its namespace and its externals
    // come first. Returns the file's index; -1, logging "A serialized file is already being
    // written.", while another file is being written.
    int32_t BeginWritingFile(const core::string& path);
    // The global file indexes of the written file's externals: external n at n - 1, in the
    // order of their first reference. For the writing thread, between Begin and End.
    const dynamic_array<int32_t>& GetWritingExternals() const { return m_WritingExternals; }
    // Forgets the written file's namespace and externals; a loaded file gets back the
    // namespace its reader built.
    void EndWritingFile();

    // ---- Integration ----
    void IntegrateAll(uint32_t lockFlags);
    void LoadUnreadEntries(uint32_t lockFlags);
    void AwakeAllPending();
    void TakeObjectsIntoQueues(const int32_t* instanceIDs, size_t count, AfterLoadQueue& queues, uint32_t lockFlags);
    // The receiver gets every waiting id with its object (read, not yet registered), bucket 0
    // first; the entries stay.
    void QueueAllPendingIds(void (*receiver)(int32_t instanceID, Object* object, void* userData), void* userData, uint32_t lockFlags);
    bool TryLockActivation();
    void IntegrateOneAndUnlock(int32_t instanceID);

    // ---- Files and paths ----
    int32_t PathToIndex(const core::string& path, bool create);
    core::string IndexToPath(int32_t fileIndex);
    int32_t ResolveExternal(const ExternalFileReference& reference, uint32_t options);
    ExternalFileReference IndexToExternalReference(int32_t fileIndex);
    SerializedFile* GetFile(int32_t fileIndex, uint32_t lockFlags);
    SerializedFile* GetFileByPath(const core::string& path, uint32_t lockFlags);
    bool IsFileLoaded(const core::string& path);
    // The open result of the last attempt for the path (0 when it opened or was never tried).
    int32_t GetOpenResult(const core::string& path);
    void SetPathRedirection(const core::string& path, const core::string& target);
    bool LoadStream(const core::string& name, const core::string& sourcePath, uint32_t options, uint32_t readOffset, int64_t readEnd);
    void UnloadStream(const core::string& name, bool dropDestroyedList);
    bool IsStreamLoaded(const core::string& name);
    void UnloadUnusedFiles();
    bool ReloadFromDisk(Object& object);

    // External paths a file loaded from a stream may name.
    static bool IsExternalAllowedFromStream(const char* path);

    void SetStopLoading(bool stop) { m_StopLoading = stop; }
    bool GetStopLoading() const { return m_StopLoading; }
    void SetLoadReferencesImmediately(bool on) { m_LoadReferencesImmediately = on; }

    // The scripting layer's offer of a managed object for every object produced from a file
    // (null: none). Installed before loading starts; produced objects without a script
    // reference take the offer as their scripting wrapper, script-backed ones reuse it only
    // when its class is their script's class.
    void SetScriptInstanceCallback(ScriptInstanceCallback callback, void* userData);

private:
    const RTTI* GetSerializedTypeLocked(int32_t instanceID);
    struct FileTableEntry
    {
        SerializedFile* file = nullptr;
        int64_t highestPathID = 0;
        dynamic_array<int64_t>* destroyed = nullptr;
        int32_t openResult = 0;
    };
    struct ActivationEntry
    {
        int32_t instanceID = 0;
        TypeTree* typeTree = nullptr;
        Object* object = nullptr;
        bool readThroughTypeTree = false;
        bool readDone = false;
        bool readRequested = false;
    };
    struct CaseInsensitiveLess
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    typedef std::unordered_map<int32_t, ActivationEntry, std::hash<int32_t>, std::equal_to<int32_t>,
        LabelledStlAllocator<std::pair<const int32_t, ActivationEntry>, kMemSerializationId>> ActivationMap;
    typedef std::map<core::string, int32_t, std::less<core::string>, LabelledStlAllocator<std::pair<const core::string, int32_t>, kMemSerializationId>> PathIndexMap;
    typedef std::map<core::string, core::string, CaseInsensitiveLess,
        LabelledStlAllocator<std::pair<const core::string, core::string>, kMemSerializationId>> RedirectionMap;
    typedef std::set<core::string, std::less<core::string>, LabelledStlAllocator<core::string, kMemSerializationId>> StreamSet;

    // The file of an identifier opened on demand, when it holds the path id and the path id
    // is not destroyed; else null. File lock held.
    SerializedFile* GetLoadableFile(const SerializedFileIdentifier& identifier);
    bool IsDestroyed(int32_t fileIndex, int64_t pathID) const;
    Object* ReadIntoActivation(int32_t instanceID, const SerializedFileIdentifier& identifier, SerializedFile* file, bool makePersistent, uint32_t lockFlags);
    ActivationEntry* FindOrCreateEntry(SerializedFile& file, const SerializedFileIdentifier& identifier, int32_t instanceID, bool readRequested);
    Object* ProduceObject(SerializedFile& file, const SerializedFileIdentifier& identifier, int32_t instanceID);
    // The produced object's managed instance: the callback's offer, and for a script-backed
    // object the instance of the script the stored type names.
    void ProduceScriptInstance(Object& object, int32_t fileIndex, const ScriptTypeReference& script, int32_t instanceID);
    void ReleaseFileOfEntry(int32_t fileIndex, bool dropDestroyedList);
    void AddEntriesToQueue(AfterLoadQueue& queue);
    static int32_t NamespacePathToIndex(const char* path, void* userData);

    MemLabelId m_Label;
    std::vector<FileTableEntry, LabelledStlAllocator<FileTableEntry, kMemSerializationId>> m_FileTable;
    FileNamespaces m_Namespaces;
    Remapper m_Remapper;
    RedirectionMap m_Redirections;
    int32_t m_LoadingFileIndex;
    // The file being written, -1 when none, and its externals' global file indexes.
    int32_t m_WritingFileIndex;
    dynamic_array<int32_t> m_WritingExternals;
    // How many of them the written file had when it was loaded.
    size_t m_WritingLoadedExternalCount;
    StreamSet m_StreamPaths;
    ActivationMap m_Activation;
    // Lock order: file lock before activation lock before stream lock, and the file lock
    // (and the others) before the object lock. Live-object lookups and registration take
    // the object lock inside these; code that holds the object lock never calls into the
    // manager, which is why object destruction makes an object unpersistent before it
    // takes the object lock and runs ReleaseMainThreadResources after releasing it.
    // Files, the remapper, the namespaces, the redirections and every object read.
    Mutex m_FileLock;
    // The activation map only, so that a finished object can be taken out without waiting
    // for another thread's file read.
    Mutex m_ActivationLock;
    // m_StreamPaths only.
    Mutex m_StreamLock;
    bool m_LoadReferencesImmediately;
    bool m_StopLoading;
    ScriptInstanceCallback m_ScriptInstanceCallback;
    void* m_ScriptInstanceUserData;
    // The file whose namespace is being built, and whether it was loaded from a stream
    // (its externals are checked); -1 when none.
    int32_t m_NamespaceFileIndex;
    bool m_NamespaceFromStream;

    PathIndexMap m_PathToIndex;
    std::vector<core::string, LabelledStlAllocator<core::string, kMemSerializationId>> m_Paths;
};

// Start-up: the process-wide manager (label Serialization), installed for the object model.
PathNamePersistentManager* CreatePersistentManager();
// Null before creation and after destruction.
PathNamePersistentManager* GetPersistentManager();
void DestroyPersistentManager();
