#pragma once
// The persistent manager: owns the serialized files and the objects loaded from them, and
// maps every (file, path id) to a positive instance id.
//
// This header holds the operations the object model calls (object lookup and loading,
// making destroyed objects unpersistent, reference conversion). They are virtual so that a test
// double (serialize/Tests/PersistentManagerDouble.h) can stand in for the file-backed
// manager; the base versions behave like a manager with no files: nothing is loadable and
// no id is known.
//
// One manager is installed process-wide (SetPersistentManager). Without one, references to
// ids that are not live yield null. The file-backed manager of the engine is
// PathNamePersistentManager (PathNamePersistentManager.h), made by CreatePersistentManager.

#include <cstddef>
#include <cstdint>

class Object;
struct RTTI;

// (file id, path id) of a reference as stored in a serialized file.
struct FileAndPathID
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

// Where an object lies and which class its file stores for it.
struct SerializedObjectPlace
{
    const RTTI* type = nullptr; // null when the file (or its record of the object) is not there
    int32_t serializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// The outcome of loading a whole file. Deliberately not a bool: the operation used to
// answer "true" for failure, which reads the wrong way round.
enum class LoadFileCompletelyResult : int32_t
{
    kLoaded = 0,
    kFileNotOpened = 1,
};

// What making an object unpersistent does to its file.
enum MakeUnpersistentMode : int32_t
{
    // Only the (file, path id) mapping is forgotten; a new reference may load it again.
    kMakeUnpersistentForget = 0,
    // The path id is also recorded as destroyed: the file never hands it out again.
    kMakeUnpersistentMarkDestroyed = 1,
};

class PersistentManager
{
public:
    // The first manager of the process registers the safe reader's basic-type conversions
    // (before any file is read).
    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The object of a positive instance id: returned when already loaded, otherwise loaded
    // from its file; null when it cannot be loaded (or during a recursive load).
    virtual Object* LoadObject(int32_t instanceID);

    // Forgets the id's (file, path id) mapping and clears the object's persistent bit;
    // kMakeUnpersistentMarkDestroyed first records the object's path id as destroyed in its
    // file. Nothing happens when the object is in memory and not persistent. Called before
    // the object lock is taken: the manager's locks come first.
    virtual void MakeObjectUnpersistent(int32_t instanceID, MakeUnpersistentMode mode);

    // (0, 0) for id 0 or an id the manager does not know. Used to write references.
    virtual FileAndPathID InstanceIDToFileAndPathID(int32_t instanceID);
    // The instance id the manager assigns to that object (allocating one when it is not
    // loaded yet); 0 for a null reference. Used to read references.
    virtual int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID);
    // The instance id of the object with that local identifier in the named file.
    virtual int32_t GetInstanceIDForPathAndLocalID(const char* path, int64_t localIdentifierInFile);

    // An object the loading thread has read but not integrated yet; never loads.
    virtual Object* FindReadButNotIntegrated(int32_t instanceID);
    // The lookup used by references read on a loading thread.
    virtual Object* GetObjectForLoadingThread(int32_t instanceID, uint32_t flags);
    // The id is mapped to a file object whose stored class is known and not abstract.
    virtual bool IsInstanceIDLoadable(int32_t instanceID);
    // The file and local identifier an id is mapped to, and the class the file stores for it,
    // found without loading anything. False, with a zero place of no class, for an id the
    // manager cannot place (the base version places none).
    virtual bool GetSerializedObjectPlace(int32_t instanceID, SerializedObjectPlace& outPlace);

    // Loads a set of instance ids as one batch and finishes everything it pulled in (ids
    // already live are skipped). The base version loads them one by one.
    virtual void LoadObjectsAndIntegrate(const int32_t* instanceIDs, size_t count);
    // Loads every object of a file and finishes them: kFileNotOpened when the file (or a
    // null path) cannot be opened. The base version knows no files.
    [[nodiscard]] virtual LoadFileCompletelyResult LoadFileCompletelyAndAwake(const char* path);
};

// The installed manager, or null.
PersistentManager* GetPersistentManagerPtr();
// Installs a manager (null: none) and returns the previous one. Not owned.
PersistentManager* SetPersistentManager(PersistentManager* manager);
