#include "serialize/PathNamePersistentManager.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/FileCacherRead.h"
#include "serialize/SerializedFile.h"

namespace PathNamePersistentManagerDetail
{
PathNamePersistentManager* g_Manager = nullptr;

// Reads in progress on this thread (references met during one resolve to waiting objects).
thread_local int32_t t_ReadDepth = 0;

constexpr size_t kCompleteLoadBlockSize = 1048576;

// Takes a lock unless the caller holds it; can give it up early.
class OptionalLock
{
public:
    OptionalLock(Mutex& mutex, bool take) : m_Mutex(take ? &mutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~OptionalLock() { Release(); }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;
    void Release()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
        m_Mutex = nullptr;
    }

private:
    Mutex* m_Mutex;
};

core::string Lowered(const core::string& path)
{
    core::string key(path);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = ToLower(key[i]);
    return key;
}

bool IsBuiltinResourcesPath(const char* path)
{
    return StrICmp(path, PathNamePersistentManager::kDefaultResourcesPath) == 0 || StrICmp(path, PathNamePersistentManager::kEditorResourcesPath) == 0;
}

struct PendingRead
{
    SerializedFileIdentifier identifier;
    int32_t instanceID;
};

void SortByFilePosition(dynamic_array<PendingRead>& reads)
{
    std::stable_sort(reads.begin(), reads.end(), [](const PendingRead& a, const PendingRead& b) { return a.identifier < b.identifier; });
}

Object* LiveObject(int32_t instanceID)
{
    Mutex::AutoLock lock(Object::GetObjectLock());
    return Object::IDToPointer(instanceID);
}

const char* const kRecursionMessage =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)";
}

using PathNamePersistentManagerDetail::OptionalLock;

void PersistentLoadProgress::Advance(Object* object)
{
    if (count < total)
        ++count;
    if (output != nullptr)
        *output = total == 0 ? 1.0f : static_cast<float>(count) * scale / static_cast<float>(total);
    if (objectCallback != nullptr)
        objectCallback(object, userData);
}

bool PathNamePersistentManager::CaseInsensitiveLess::operator()(const core::string& a, const core::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label)
    : m_Label(label)
    , m_LoadingFileIndex(-1)
    , m_WritingFileIndex(-1)
    , m_WritingExternals(kMemSerialization)
    , m_WritingLoadedExternalCount(0)
    , m_LoadReferencesImmediately(false)
    , m_StopLoading(false)
    , m_ScriptInstanceCallback(nullptr)
    , m_ScriptInstanceUserData(nullptr)
    , m_NamespaceFileIndex(-1)
    , m_NamespaceFromStream(false)
{
}

PathNamePersistentManager::~PathNamePersistentManager()
{
    if (GetPersistentManagerPtr() == this)
        SetPersistentManager(nullptr);
    Mutex::AutoLock fileLock(m_FileLock);
    for (FileTableEntry& entry : m_FileTable)
    {
        if (entry.file != nullptr)
            entry.file->Release();
        entry.file = nullptr;
        if (entry.destroyed != nullptr)
            KELVO_DELETE(entry.destroyed, kMemSerialization);
    }
    // Objects read but never integrated were never registered: nothing else knows them.
    Mutex::AutoLock activationLock(m_ActivationLock);
    for (std::pair<const int32_t, ActivationEntry>& e : m_Activation)
        Object::DeleteUnregistered(e.second.object);
    m_Activation.clear();
}

// ---------------------------------------------------------------------------------------
// The object model's requests

Object* PathNamePersistentManager::LoadObject(int32_t instanceID)
{
    using namespace PathNamePersistentManagerDetail;
    if (instanceID == 0)
        return nullptr;
    if (Object* live = LiveObject(instanceID))
        return live;

    // A finished read of another load: hand it out without touching any file.
    Object* taken = nullptr;
    {
        Mutex::AutoLock lock(m_ActivationLock);
        ActivationMap::iterator it = m_Activation.find(instanceID);
        if (it != m_Activation.end() && it->second.readDone)
        {
            taken = it->second.object;
            m_Activation.erase(it);
            Mutex::AutoLock objectLock(Object::GetObjectLock());
            Object::SetTypeIndexAndRegister(taken);
        }
    }
    if (taken != nullptr)
    {
        AwakeObject(*taken, kAfterLoadFromFile);
        return taken;
    }

    Mutex::AutoLock fileLock(m_FileLock);
    if (m_LoadingFileIndex != -1)
    {
        ErrorString(kRecursionMessage);
        return nullptr;
    }
    if (ReadObject(instanceID, kPersistentFileLockHeld) == nullptr)
        return nullptr;
    IntegrateAll(kPersistentFileLockHeld);
    return LiveObject(instanceID);
}

void PathNamePersistentManager::MakeObjectUnpersistent(int32_t instanceID, MakeUnpersistentMode mode)
{
    using namespace PathNamePersistentManagerDetail;
    Mutex::AutoLock fileLock(m_FileLock);
    Object* live = LiveObject(instanceID);
    if (live != nullptr && !live->GetPersistentFlag())
        return;
    SerializedFileIdentifier identifier;
    if (m_Remapper.GetIdentifier(instanceID, identifier))
    {
        const int32_t index = identifier.serializedFileIndex;
        if (mode == kMakeUnpersistentMarkDestroyed && index >= 0 && static_cast<size_t>(index) < m_FileTable.size())
        {
            FileTableEntry& entry = m_FileTable[static_cast<size_t>(index)];
            if (entry.destroyed == nullptr)
                entry.destroyed = KELVO_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
            // Kept sorted: looked up on every load from the file.
            int64_t* at = std::lower_bound(entry.destroyed->begin(), entry.destroyed->end(), identifier.localIdentifierInFile);
            if (at == entry.destroyed->end() || *at != identifier.localIdentifierInFile)
                entry.destroyed->insert(at, identifier.localIdentifierInFile);
        }
        m_Remapper.RemoveInstanceID(instanceID);
    }
    if (live != nullptr)
        live->SetPersistentFlag(false);
}

FileAndPathID PathNamePersistentManager::InstanceIDToFileAndPathID(int32_t instanceID)
{
    return InstanceIDToLocal(instanceID);
}

int32_t PathNamePersistentManager::FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID)
{
    return LocalToInstanceID(-1, fileID, pathID, kPersistentNoLockHeld);
}

int32_t PathNamePersistentManager::GetInstanceIDForPathAndLocalID(const char* path, int64_t localIdentifierInFile)
{
    return path != nullptr ? PathAndPathIDToInstanceID(core::string(path), localIdentifierInFile) : 0;
}

Object* PathNamePersistentManager::FindReadButNotIntegrated(int32_t instanceID)
{
    if (PathNamePersistentManagerDetail::t_ReadDepth > 0)
        return LoadObjectNow(instanceID, kPersistentNoLockHeld);
    return FindInActivationMap(instanceID);
}

Object* PathNamePersistentManager::GetObjectForLoadingThread(int32_t instanceID, uint32_t)
{
    if (Object* live = PathNamePersistentManagerDetail::LiveObject(instanceID))
        return live;
    return FindInActivationMap(instanceID);
}

bool PathNamePersistentManager::IsInstanceIDLoadable(int32_t instanceID)
{
    return IsObjectLoadable(instanceID);
}

bool PathNamePersistentManager::GetSerializedObjectPlace(int32_t instanceID, SerializedObjectPlace& outPlace)
{
    outPlace = SerializedObjectPlace();
    Mutex::AutoLock fileLock(m_FileLock);
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
        return false;
    outPlace.serializedFileIndex = identifier.serializedFileIndex;
    outPlace.localIdentifierInFile = identifier.localIdentifierInFile;
    SerializedFile* file = GetFile(identifier.serializedFileIndex, kPersistentFileLockHeld);
    const SerializedObjectInfo* info = file != nullptr ? file->FindObject(identifier.localIdentifierInFile) : nullptr;
    outPlace.type = info != nullptr ? file->GetTypes()[info->typeIndex].m_Type : nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------
// Object loading

bool PathNamePersistentManager::IsDestroyed(int32_t fileIndex, int64_t pathID) const
{
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_FileTable.size())
        return false;
    const dynamic_array<int64_t>* destroyed = m_FileTable[static_cast<size_t>(fileIndex)].destroyed;
    return destroyed != nullptr && std::binary_search(destroyed->begin(), destroyed->end(), pathID);
}

SerializedFile* PathNamePersistentManager::GetLoadableFile(const SerializedFileIdentifier& identifier)
{
    SerializedFile* file = GetFile(identifier.serializedFileIndex, kPersistentFileLockHeld);
    if (file == nullptr || file->FindObject(identifier.localIdentifierInFile) == nullptr)
        return nullptr;
    if (IsDestroyed(identifier.serializedFileIndex, identifier.localIdentifierInFile))
        return nullptr;
    return file;
}

Object* PathNamePersistentManager::ProduceObject(SerializedFile& file, const SerializedFileIdentifier& identifier, int32_t instanceID)
{
    const RTTI* type = nullptr;
    ScriptTypeReference script;
    MemLabelId label = kMemSerialization;
    if (!file.GetProduceInfo(identifier.localIdentifierInFile, type, script, label))
        return nullptr;
    if (type == nullptr)
    {
        ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }
    // Produced with its id but unregistered: nothing can see it before integration.
    Object* object = Object::CreateFromType(nullptr, type, instanceID, label, kCreationModeFromLoadingThread);
    if (object == nullptr)
    {
        ErrorStringMsg("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
            type->persistentClassID);
        return nullptr;
    }
    ProduceScriptInstance(*object, identifier.serializedFileIndex, script, instanceID);
    return object;
}

void PathNamePersistentManager::SetScriptInstanceCallback(ScriptInstanceCallback callback, void* userData)
{
    m_ScriptInstanceCallback = callback;
    m_ScriptInstanceUserData = userData;
}

void PathNamePersistentManager::ProduceScriptInstance(Object& object, int32_t fileIndex, const ScriptTypeReference& script, int32_t instanceID)
{
    ScriptingObjectPtr offered;
    if (m_ScriptInstanceCallback != nullptr)
        offered = m_ScriptInstanceCallback(m_ScriptInstanceUserData, instanceID, object.GetType(), object);
    IManagedObjectHost* host = GetManagedObjectHost(object);
    if (script.localIdentifierInFile == 0 || host == nullptr)
    {
        if (!offered.IsNull())
            object.SetScriptingWrapper(offered);
        return;
    }
    // The script is looked up without loading it: a dereference here would be a recursive load.
    const int32_t scriptID = LocalToInstanceID(fileIndex, script.localSerializedFileIndex, script.localIdentifierInFile,
        kPersistentFileLockHeld | kPersistentActivationLockHeld);
    Object* scriptObject = PathNamePersistentManagerDetail::LiveObject(scriptID);
    if (scriptObject == nullptr)
        scriptObject = FindAnyInActivationMap(scriptID, kPersistentFileLockHeld | kPersistentActivationLockHeld);
    if (scriptObject != nullptr && !host->IsScriptObject(*scriptObject))
        scriptObject = nullptr;
    host->ProduceScriptInstance(scriptID, scriptObject, offered);
}

PathNamePersistentManager::ActivationEntry* PathNamePersistentManager::FindOrCreateEntry(SerializedFile& file, const SerializedFileIdentifier& identifier,
    int32_t instanceID, bool readRequested)
{
    ActivationMap::iterator it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
    {
        if (readRequested)
            it->second.readRequested = true;
        return &it->second;
    }
    Object* object = ProduceObject(file, identifier, instanceID);
    if (object == nullptr)
        return nullptr;
    ActivationEntry entry;
    entry.instanceID = instanceID;
    entry.object = object;
    entry.readRequested = readRequested;
    return &m_Activation.emplace(instanceID, entry).first->second;
}

Object* PathNamePersistentManager::ReadIntoActivation(int32_t instanceID, const SerializedFileIdentifier& identifier, SerializedFile* file, bool makePersistent,
    uint32_t lockFlags)
{
    using namespace PathNamePersistentManagerDetail;
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    if (file == nullptr)
        file = GetLoadableFile(identifier);
    if (file == nullptr)
        return nullptr;

    Object* object = nullptr;
    {
        OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
        ActivationEntry* entry = FindOrCreateEntry(*file, identifier, instanceID, true);
        if (entry == nullptr)
            return nullptr;
        object = entry->object;
    }

    TypeTree* typeTree = nullptr;
    bool readThroughTypeTree = false;
    const int32_t previousLoadingFile = m_LoadingFileIndex;
    m_LoadingFileIndex = identifier.serializedFileIndex;
    ++t_ReadDepth;
    file->Retain();
    file->ReadObjectData(identifier.localIdentifierInFile, 1, makePersistent, &typeTree, &readThroughTypeTree, *object);
    file->Release();
    --t_ReadDepth;
    m_LoadingFileIndex = previousLoadingFile;

    OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
    object->OnAfterLoadThreaded();
    // Looked up again: the read may have added entries (or taken finished ones out).
    ActivationMap::iterator it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
    {
        it->second.typeTree = typeTree;
        it->second.readThroughTypeTree = readThroughTypeTree;
        it->second.readDone = true;
    }
    return object;
}

Object* PathNamePersistentManager::ReadObject(int32_t instanceID, uint32_t lockFlags)
{
    {
        OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
        ActivationMap::iterator it = m_Activation.find(instanceID);
        if (it != m_Activation.end() && it->second.readRequested)
            return it->second.object;
    }
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
        return nullptr;
    return ReadIntoActivation(instanceID, identifier, nullptr, true, lockFlags | kPersistentFileLockHeld);
}

Object* PathNamePersistentManager::LoadObjectNow(int32_t instanceID, uint32_t lockFlags)
{
    if (instanceID == 0)
        return nullptr;
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
    if (Object* live = PathNamePersistentManagerDetail::LiveObject(instanceID))
        return live;
    ActivationMap::iterator it = m_Activation.find(instanceID);
    if (it != m_Activation.end())
        return it->second.object;
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetLoadableFile(identifier);
    if (file == nullptr)
        return nullptr;
    ActivationEntry* entry = FindOrCreateEntry(*file, identifier, instanceID, false);
    return entry != nullptr ? entry->object : nullptr;
}

void PathNamePersistentManager::LoadObjects(const int32_t* instanceIDs, size_t count, PersistentLoadProgress* progress, bool sortByFilePosition, uint32_t lockFlags)
{
    using namespace PathNamePersistentManagerDetail;
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    dynamic_array<PendingRead> reads(kMemTempAlloc);
    {
        OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
        for (size_t i = 0; i < count; ++i)
        {
            const int32_t id = instanceIDs[i];
            if (id == 0 || m_Activation.count(id) != 0 || LiveObject(id) != nullptr)
                continue;
            PendingRead read;
            read.instanceID = id;
            if (m_Remapper.GetIdentifier(id, read.identifier))
                reads.push_back(read);
        }
    }
    if (sortByFilePosition)
        SortByFilePosition(reads);
    for (const PendingRead& read : reads)
    {
        if (m_StopLoading)
            break;
        Object* object = ReadIntoActivation(read.instanceID, read.identifier, nullptr, true, lockFlags | kPersistentFileLockHeld);
        if (progress != nullptr)
            progress->Advance(object);
    }
    LoadUnreadEntries(lockFlags | kPersistentFileLockHeld);
}

void PathNamePersistentManager::LoadObjectsAndIntegrate(const int32_t* instanceIDs, size_t count)
{
    Mutex::AutoLock fileLock(m_FileLock);
    PersistentLoadProgress progress;
    progress.scale = 0.9f;
    progress.total = static_cast<int32_t>(count);
    LoadObjects(instanceIDs, count, &progress, false, kPersistentFileLockHeld);
    IntegrateAll(kPersistentFileLockHeld);
}

LoadFileCompletelyResult PathNamePersistentManager::LoadFileCompletely(const core::string& path, dynamic_array<int64_t>& pathIDs,
    dynamic_array<int32_t>& instanceIDs, int32_t count, uint32_t options, PersistentLoadProgress* progress, uint32_t lockFlags)
{
    using namespace PathNamePersistentManagerDetail;
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    lockFlags |= kPersistentFileLockHeld;
    const bool savedImmediately = m_LoadReferencesImmediately;
    if (options & kLoadFileReferencesImmediately)
        m_LoadReferencesImmediately = true;

    const int32_t index = PathToIndex(path, true);
    SerializedFile* file = GetFile(index, lockFlags);
    if (file == nullptr)
    {
        m_LoadReferencesImmediately = savedImmediately;
        return LoadFileCompletelyResult::kFileNotOpened;
    }
    file->Retain();
    // The whole file is read front to back: large blocks for the duration.
    FileCacherRead* largeReader = KELVO_NEW(FileCacherRead, kMemTempAlloc)(kMemTempAlloc, file->GetPathName(), kCompleteLoadBlockSize, 1);
    FileCacherRead* ownReader = nullptr;
    if (largeReader->IsOpen())
        ownReader = file->SwapReader(largeReader);
    else
        KELVO_DELETE(largeReader, kMemTempAlloc);

    if (count < 0)
    {
        pathIDs.clear();
        GetProducibleObjectsInFile(path, pathIDs);
        count = static_cast<int32_t>(pathIDs.size());
        if (progress != nullptr)
            progress->total += count;
    }
    else if (static_cast<size_t>(count) > pathIDs.size())
        count = static_cast<int32_t>(pathIDs.size());
    instanceIDs.resize_initialized(static_cast<size_t>(count), 0);

    const bool contiguous = (options & kLoadFileContiguousIDs) != 0;
    if (contiguous)
    {
        int64_t highest = 0;
        for (int32_t i = 0; i < count; ++i)
            highest = std::max(highest, pathIDs[static_cast<size_t>(i)]);
        m_Remapper.BeginRange(index, highest);
    }
    for (int32_t i = 0; i < count; ++i)
        instanceIDs[static_cast<size_t>(i)] = m_Remapper.GetOrCreateInstanceID(SerializedFileIdentifier(index, pathIDs[static_cast<size_t>(i)]));
    // The caller's list keeps every id; objects already loaded or waiting are not read again.
    dynamic_array<int32_t> toRead(instanceIDs, kMemTempAlloc);
    if (!contiguous)
    {
        OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
        for (int32_t& id : toRead)
        {
            if (m_Activation.count(id) != 0)
                id = 0;
        }
    }
    if (!toRead.empty())
        Object::ZeroLoadedInstanceIDs(toRead.data(), toRead.size());

    for (int32_t i = 0; i < count; ++i)
    {
        if (m_StopLoading)
            break;
        const int32_t id = toRead[static_cast<size_t>(i)];
        if (id == 0)
            continue;
        Object* object = ReadIntoActivation(id, SerializedFileIdentifier(index, pathIDs[static_cast<size_t>(i)]), file, !contiguous, lockFlags);
        if (progress != nullptr)
            progress->Advance(object);
    }
    LoadUnreadEntries(lockFlags);
    if (contiguous)
        m_Remapper.EndRange();

    if (ownReader != nullptr)
    {
        FileCacherRead* large = file->SwapReader(ownReader);
        KELVO_DELETE(large, kMemTempAlloc);
    }
    file->Release();
    m_LoadReferencesImmediately = savedImmediately;
    return LoadFileCompletelyResult::kLoaded;
}

LoadFileCompletelyResult PathNamePersistentManager::LoadFileCompletelyAndAwake(const char* path)
{
    if (path == nullptr)
        return LoadFileCompletelyResult::kFileNotOpened;
    Mutex::AutoLock fileLock(m_FileLock);
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    const LoadFileCompletelyResult result = LoadFileCompletely(core::string(path), pathIDs, instanceIDs, -1, 0, nullptr, kPersistentFileLockHeld);
    if (result == LoadFileCompletelyResult::kLoaded)
        IntegrateAll(kPersistentFileLockHeld);
    return result;
}

bool PathNamePersistentManager::IsObjectLoadable(int32_t instanceID)
{
    Mutex::AutoLock fileLock(m_FileLock);
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
        return false;
    SerializedFile* file = GetLoadableFile(identifier);
    if (file == nullptr)
        return false;
    const SerializedObjectInfo* info = file->FindObject(identifier.localIdentifierInFile);
    const RTTI* type = file->GetTypes()[info->typeIndex].m_Type;
    // The placeholder of an unregistered class id counts as not abstract.
    return type != nullptr && !type->isAbstract;
}

const RTTI* PathNamePersistentManager::GetSerializedType(int32_t instanceID)
{
    Mutex::AutoLock fileLock(m_FileLock);
    return GetSerializedTypeLocked(instanceID);
}

void PathNamePersistentManager::GetSerializedType(const int32_t* instanceIDs, size_t count, dynamic_array<const RTTI*>& out)
{
    out.resize(count);
    Mutex::AutoLock fileLock(m_FileLock);
    for (size_t i = 0; i < count; ++i)
        out[i] = GetSerializedTypeLocked(instanceIDs[i]);
}

const RTTI* PathNamePersistentManager::GetSerializedTypeLocked(int32_t instanceID)
{
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetFile(identifier.serializedFileIndex, kPersistentFileLockHeld);
    const SerializedObjectInfo* info = file != nullptr ? file->FindObject(identifier.localIdentifierInFile) : nullptr;
    return info != nullptr ? file->GetTypes()[info->typeIndex].m_Type : nullptr;
}

const RTTI* PathNamePersistentManager::GetSerializedTypeInFile(const core::string& path, int64_t pathID)
{
    Mutex::AutoLock fileLock(m_FileLock);
    SerializedFile* file = GetFileByPath(path, kPersistentFileLockHeld);
    const SerializedObjectInfo* info = file != nullptr ? file->FindObject(pathID) : nullptr;
    return info != nullptr ? file->GetTypes()[info->typeIndex].m_Type : nullptr;
}

void PathNamePersistentManager::SortPreloadAssetIDs(dynamic_array<int32_t>& ids, bool scriptsOnly)
{
    struct Key
    {
        int32_t instanceID;
        bool script;
        bool inFile;
        int32_t fileIndex;
        uint32_t byteStart;
    };
    const RTTI& scriptType = GetEngineClassType(kClassIDMonoScript);
    dynamic_array<Key> keys(kMemTempAlloc);
    keys.reserve(ids.size());
    {
        Mutex::AutoLock fileLock(m_FileLock);
        for (int32_t id : ids)
        {
            Key key{id, false, false, 0, 0};
            const RTTI* type = nullptr;
            SerializedFileIdentifier identifier;
            if (m_Remapper.GetIdentifier(id, identifier))
            {
                SerializedFile* file = GetFile(identifier.serializedFileIndex, kPersistentFileLockHeld);
                const SerializedObjectInfo* info = file != nullptr ? file->FindObject(identifier.localIdentifierInFile) : nullptr;
                if (info != nullptr)
                {
                    type = file->GetTypes()[info->typeIndex].m_Type;
                    key.inFile = true;
                    key.fileIndex = identifier.serializedFileIndex;
                    key.byteStart = info->byteStart;
                }
            }
            if (Object* live = PathNamePersistentManagerDetail::LiveObject(id))
                type = &live->GetType();
            key.script = type != nullptr && type->IsDerivedFrom(scriptType);
            if (!scriptsOnly || key.script)
                keys.push_back(key);
        }
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.script != b.script)
            return a.script;
        if (a.inFile != b.inFile)
            return a.inFile;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.byteStart < b.byteStart;
    });
    ids.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        ids[i] = keys[i].instanceID;
}

int32_t PathNamePersistentManager::PathAndPathIDToInstanceID(const core::string& path, int64_t pathID)
{
    if (pathID == 0)
        return 0;
    Mutex::AutoLock fileLock(m_FileLock);
    return m_Remapper.GetOrCreateInstanceID(SerializedFileIdentifier(PathToIndex(path, true), pathID));
}

core::string PathNamePersistentManager::GetPathOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock fileLock(m_FileLock);
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
        return core::string();
    return IndexToPath(identifier.serializedFileIndex);
}

void PathNamePersistentManager::GetProducibleObjectsInFile(const core::string& path, dynamic_array<int64_t>& pathIDs)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(path, true);
    SerializedFile* file = GetFile(index, kPersistentFileLockHeld);
    if (file == nullptr)
        return;
    for (const SerializedObjectInfo& info : file->GetObjects())
    {
        const RTTI* type = file->GetTypes()[info.typeIndex].m_Type;
        if (type != nullptr && type->factory != nullptr && !IsDestroyed(index, info.pathID))
            pathIDs.push_back(info.pathID);
    }
}

void PathNamePersistentManager::GetObjectsAndTypesInFile(const core::string& path, dynamic_array<int64_t>& pathIDs, dynamic_array<const RTTI*>& types)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(path, true);
    SerializedFile* file = GetFile(index, kPersistentFileLockHeld);
    if (file == nullptr)
        return;
    for (const SerializedObjectInfo& info : file->GetObjects())
    {
        if (IsDestroyed(index, info.pathID))
            continue;
        pathIDs.push_back(info.pathID);
        types.push_back(file->GetTypes()[info.typeIndex].m_Type);
    }
}

Object* PathNamePersistentManager::FindInActivationMap(int32_t instanceID)
{
    Mutex::AutoLock lock(m_ActivationLock);
    ActivationMap::iterator it = m_Activation.find(instanceID);
    return it != m_Activation.end() && it->second.readDone ? it->second.object : nullptr;
}

Object* PathNamePersistentManager::FindAnyInActivationMap(int32_t instanceID, uint32_t lockFlags)
{
    OptionalLock lock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
    ActivationMap::iterator it = m_Activation.find(instanceID);
    return it != m_Activation.end() ? it->second.object : nullptr;
}

bool PathNamePersistentManager::IsInActivationMap(int32_t instanceID)
{
    Mutex::AutoLock lock(m_ActivationLock);
    return m_Activation.count(instanceID) != 0;
}

size_t PathNamePersistentManager::GetActivationCount()
{
    Mutex::AutoLock lock(m_ActivationLock);
    return m_Activation.size();
}

// ---------------------------------------------------------------------------------------
// Namespaces

int32_t PathNamePersistentManager::NamespacePathToIndex(const char* path, void* userData)
{
    PathNamePersistentManager* self = static_cast<PathNamePersistentManager*>(userData);
    if (self->m_NamespaceFromStream && !IsExternalAllowedFromStream(path))
    {
        ErrorStringMsg("The serialized file '%s' was loaded from a stream and names the external file '%s', which is neither an archive file nor a built-in resource file; references into it are read as null.",
            self->IndexToPath(self->m_NamespaceFileIndex).c_str(), path);
        return -1;
    }
    return self->PathToIndex(core::string(path), true);
}

bool PathNamePersistentManager::IsExternalAllowedFromStream(const char* path)
{
    using namespace PathNamePersistentManagerDetail;
    if (path == nullptr)
        return false;
    if (IsBuiltinResourcesPath(path))
        return true;
    static const char kArchivePrefix[] = "archive:/";
    if (std::strncmp(path, kArchivePrefix, sizeof(kArchivePrefix) - 1) != 0)
        return false;
    const char* rest = path + sizeof(kArchivePrefix) - 1;
    // '\' becomes '/' when a path is opened, so it could smuggle in "..".
    if (*rest == '\0' || *rest == '/' || std::strchr(rest, '\\') != nullptr)
        return false;
    for (const char* component = rest; *component != '\0';)
    {
        const char* end = std::strchr(component, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - component) : std::strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return false;
        if (end == nullptr)
            break;
        component = end + 1;
    }
    return true;
}

void PathNamePersistentManager::BuildFileNamespace(int32_t fileIndex)
{
    Mutex::AutoLock fileLock(m_FileLock);
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_FileTable.size())
        return;
    SerializedFile* file = m_FileTable[static_cast<size_t>(fileIndex)].file;
    if (file == nullptr)
        return;
    const int32_t previousIndex = m_NamespaceFileIndex;
    const bool previousStream = m_NamespaceFromStream;
    m_NamespaceFileIndex = fileIndex;
    m_NamespaceFromStream = file->IsLoadedAsStream();
    m_Namespaces.BuildFileNamespace(fileIndex, *file, &NamespacePathToIndex, this);
    m_NamespaceFileIndex = previousIndex;
    m_NamespaceFromStream = previousStream;
    // The table may have grown while externals were entered.
    FileTableEntry& entry = m_FileTable[static_cast<size_t>(fileIndex)];
    entry.highestPathID = std::max(entry.highestPathID, m_Namespaces.GetHighestPathID(fileIndex));
}

int32_t PathNamePersistentManager::LocalToInstanceID(int32_t fileIndex, int32_t localFileIndex, int64_t pathID, uint32_t lockFlags)
{
    if (pathID == 0)
        return 0;
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    const int32_t file = fileIndex == -1 ? m_LoadingFileIndex : fileIndex;
    const int32_t instanceID = file < 0 ? 0 : m_Namespaces.LocalToInstanceID(file, localFileIndex, pathID, m_Remapper);
    if (m_LoadReferencesImmediately && instanceID != 0)
    {
        fileLock.Release();
        LoadObjectNow(instanceID, lockFlags);
    }
    return instanceID;
}

FileAndPathID PathNamePersistentManager::InstanceIDToLocal(int32_t instanceID)
{
    FileAndPathID local;
    if (instanceID == 0)
        return local;
    Mutex::AutoLock fileLock(m_FileLock);
    // Without a file being written there is no namespace to translate into; never index
    // one with -1.
    if (m_WritingFileIndex < 0)
        return local;
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
        return local;
    int32_t localIndex = m_Namespaces.GlobalToLocal(m_WritingFileIndex, identifier.serializedFileIndex);
    if (localIndex < 0)
    {
        m_WritingExternals.push_back(identifier.serializedFileIndex);
        localIndex = static_cast<int32_t>(m_WritingExternals.size());
        m_Namespaces.Add(m_WritingFileIndex, localIndex, identifier.serializedFileIndex);
    }
    local.fileID = localIndex;
    local.pathID = identifier.localIdentifierInFile;
    return local;
}

int32_t PathNamePersistentManager::BeginWritingFile(const core::string& path)
{
    Mutex::AutoLock fileLock(m_FileLock);
    if (m_WritingFileIndex >= 0)
    {
        ErrorString("A serialized file is already being written.");
        return -1;
    }
    const int32_t index = PathToIndex(path, true);
    m_WritingExternals.clear();
    m_WritingLoadedExternalCount = 0;
    // A loaded file is written in its own namespace, after the externals it already has.
    if (const SerializedFile* loaded = m_FileTable[static_cast<size_t>(index)].file)
    {
        m_WritingLoadedExternalCount = loaded->GetExternals().size();
        for (size_t n = 1; n <= m_WritingLoadedExternalCount; ++n)
            m_WritingExternals.push_back(m_Namespaces.LocalToGlobal(index, static_cast<int32_t>(n)));
    }
    else
    {
        m_Namespaces.Clear(index);
        m_Namespaces.Add(index, 0, index);
    }
    m_WritingFileIndex = index;
    return index;
}

void PathNamePersistentManager::EndWritingFile()
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = m_WritingFileIndex;
    if (index >= 0)
    {
        m_Namespaces.Clear(index);
        // A loaded file gets back the namespace its reader built, without the externals the
        // writing added (its table does not have them).
        if (m_FileTable[static_cast<size_t>(index)].file != nullptr)
        {
            for (size_t n = 0; n < m_WritingLoadedExternalCount; ++n)
                m_Namespaces.Add(index, static_cast<int32_t>(n + 1), m_WritingExternals[n]);
            m_Namespaces.Add(index, 0, index);
        }
    }
    m_WritingExternals.clear();
    m_WritingLoadedExternalCount = 0;
    m_WritingFileIndex = -1;
}

bool PathNamePersistentManager::ForgetFile(const core::string& path)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(path, false);
    if (index < 0)
        return false;
    dynamic_array<int32_t> removed(kMemTempAlloc);
    m_Remapper.RemoveFile(index, removed);
    return true;
}

void PathNamePersistentManager::CollectLiveObjectsOfFile(const core::string& path, std::set<int32_t>& out)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(path, false);
    if (index < 0)
        return;
    m_Remapper.ForEachOfFile(index, [&out](int64_t, int32_t instanceID) {
        if (PathNamePersistentManagerDetail::LiveObject(instanceID) != nullptr)
            out.insert(instanceID);
    });
}

// ---------------------------------------------------------------------------------------
// Integration

void PathNamePersistentManager::LoadUnreadEntries(uint32_t lockFlags)
{
    using namespace PathNamePersistentManagerDetail;
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    lockFlags |= kPersistentFileLockHeld;
    while (!m_StopLoading)
    {
        dynamic_array<PendingRead> reads(kMemTempAlloc);
        {
            OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
            for (std::pair<const int32_t, ActivationEntry>& e : m_Activation)
            {
                if (e.second.readRequested)
                    continue;
                PendingRead read;
                read.instanceID = e.first;
                if (m_Remapper.GetIdentifier(e.first, read.identifier))
                    reads.push_back(read);
                else
                {
                    // Nothing to read it from any more: it keeps its defaults.
                    e.second.readRequested = true;
                    e.second.readDone = true;
                }
            }
        }
        if (reads.empty())
            break;
        SortByFilePosition(reads);
        for (const PendingRead& read : reads)
        {
            ReadIntoActivation(read.instanceID, read.identifier, nullptr, true, lockFlags);
            // A file that no longer opens must not keep the loop going.
            OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
            ActivationMap::iterator it = m_Activation.find(read.instanceID);
            if (it != m_Activation.end() && !it->second.readRequested)
            {
                it->second.readRequested = true;
                it->second.readDone = true;
            }
        }
    }
}

void PathNamePersistentManager::AddEntriesToQueue(AfterLoadQueue& queue)
{
    for (std::pair<const int32_t, ActivationEntry>& e : m_Activation)
    {
        if (e.second.object != nullptr)
            queue.Add(*e.second.object);
    }
}

void PathNamePersistentManager::AwakeAllPending()
{
    AfterLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock activationLock(m_ActivationLock);
        AddEntriesToQueue(queue);
        m_Activation.clear();
    }
    queue.RegisterAll();
    queue.AwakeAll(kAfterLoadFromFile);
}

void PathNamePersistentManager::IntegrateAll(uint32_t lockFlags)
{
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    while (!m_StopLoading && GetActivationCount() != 0)
    {
        LoadUnreadEntries(lockFlags | kPersistentFileLockHeld);
        AwakeAllPending();
    }
}

void PathNamePersistentManager::TakeObjectsIntoQueues(const int32_t* instanceIDs, size_t count, AfterLoadQueue& queues, uint32_t lockFlags)
{
    OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
    queues.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        ActivationMap::iterator it = m_Activation.find(instanceIDs[i]);
        if (it == m_Activation.end())
            continue;
        if (it->second.object != nullptr)
            queues.Add(*it->second.object);
        m_Activation.erase(it);
    }
}

void PathNamePersistentManager::QueueAllPendingIds(void (*receiver)(int32_t instanceID, Object* object, void* userData), void* userData, uint32_t lockFlags)
{
    AfterLoadQueue queue(kMemTempAlloc);
    {
        OptionalLock activationLock(m_ActivationLock, (lockFlags & kPersistentActivationLockHeld) == 0);
        AddEntriesToQueue(queue);
    }
    if (receiver == nullptr)
        return;
    for (int32_t b = 0; b < AfterLoadQueue::kBucketCount; ++b)
    {
        for (const AfterLoadQueue::Entry& entry : queue.GetBucket(b))
            receiver(entry.instanceID, entry.object, userData);
    }
}

bool PathNamePersistentManager::TryLockActivation()
{
    return m_ActivationLock.TryLock();
}

void PathNamePersistentManager::IntegrateOneAndUnlock(int32_t instanceID)
{
    Object* taken = nullptr;
    ActivationMap::iterator it = m_Activation.find(instanceID);
    if (it != m_Activation.end() && it->second.readDone)
    {
        taken = it->second.object;
        m_Activation.erase(it);
        if (taken != nullptr)
        {
            Mutex::AutoLock objectLock(Object::GetObjectLock());
            Object::SetTypeIndexAndRegister(taken);
        }
    }
    m_ActivationLock.Unlock();
    if (taken != nullptr)
        AwakeObject(*taken, kAfterLoadFromFile);
}

// ---------------------------------------------------------------------------------------
// Files and paths

int32_t PathNamePersistentManager::PathToIndex(const core::string& path, bool create)
{
    const core::string key = PathNamePersistentManagerDetail::Lowered(path);
    Mutex::AutoLock fileLock(m_FileLock);
    PathIndexMap::const_iterator found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int32_t index = static_cast<int32_t>(m_Paths.size());
    m_PathToIndex.emplace(key, index);
    m_Paths.push_back(path);
    m_FileTable.emplace_back();
    return index;
}

core::string PathNamePersistentManager::IndexToPath(int32_t fileIndex)
{
    Mutex::AutoLock fileLock(m_FileLock);
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Paths.size())
        return core::string();
    return m_Paths[static_cast<size_t>(fileIndex)];
}

int32_t PathNamePersistentManager::ResolveExternal(const ExternalFileReference& reference, uint32_t options)
{
    return PathToIndex(reference.path, (options & 1) != 0);
}

ExternalFileReference PathNamePersistentManager::IndexToExternalReference(int32_t fileIndex)
{
    ExternalFileReference reference;
    reference.path = IndexToPath(fileIndex);
    reference.type = 0;
    return reference;
}

SerializedFile* PathNamePersistentManager::GetFile(int32_t fileIndex, uint32_t lockFlags)
{
    using namespace PathNamePersistentManagerDetail;
    if (fileIndex < 0)
        return nullptr;
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    if (static_cast<size_t>(fileIndex) >= m_FileTable.size())
        return nullptr;
    if (SerializedFile* open = m_FileTable[static_cast<size_t>(fileIndex)].file)
        return open;
    const core::string path = m_Paths[static_cast<size_t>(fileIndex)];
    if (path.empty())
        return nullptr;

    RedirectionMap::const_iterator redirected = m_Redirections.find(path);
    const core::string absolute = ResolvePath(redirected != m_Redirections.end() ? redirected->second.c_str() : path.c_str());
    if (absolute.empty() || !IsFileCreated(absolute))
        return nullptr;

    const uint32_t options = IsBuiltinResourcesPath(path.c_str()) ? kSerializedFileBuiltinResources : 0;
    SerializedFile* file = CreateSerializedFile(kMemSerialization);
    // Companion images: "resG" and "res" when they exist as files; "resS" data is streamed
    // by its users, never attached.
    ResourceImageGroup images;
    static const char* const kSuffixes[] = {".resG", ".res"};
    static const ResourceImageKind kKinds[] = {kResourceImageGPU, kResourceImageDefault};
    for (size_t i = 0; i < 2; ++i)
    {
        core::string companion(absolute);
        companion.append(kSuffixes[i]);
        if (IsFileCreated(companion))
            images.images[kKinds[i]] = KELVO_NEW(ResourceImage, kMemSerialization)(companion);
    }
    const int32_t result = file->OpenForReading(absolute, &images, options, 0, -1);
    m_FileTable[static_cast<size_t>(fileIndex)].openResult = result;
    if (result != kSerializedFileOpened)
    {
        file->Release();
        return nullptr;
    }
    m_FileTable[static_cast<size_t>(fileIndex)].file = file;
    BuildFileNamespace(fileIndex);
    return file;
}

SerializedFile* PathNamePersistentManager::GetFileByPath(const core::string& path, uint32_t lockFlags)
{
    OptionalLock fileLock(m_FileLock, (lockFlags & kPersistentFileLockHeld) == 0);
    return GetFile(PathToIndex(path, true), lockFlags | kPersistentFileLockHeld);
}

bool PathNamePersistentManager::IsFileLoaded(const core::string& path)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(path, false);
    return index >= 0 && m_FileTable[static_cast<size_t>(index)].file != nullptr;
}

int32_t PathNamePersistentManager::GetOpenResult(const core::string& path)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(path, false);
    return index >= 0 ? m_FileTable[static_cast<size_t>(index)].openResult : 0;
}

void PathNamePersistentManager::SetPathRedirection(const core::string& path, const core::string& target)
{
    Mutex::AutoLock fileLock(m_FileLock);
    if (target.empty())
    {
        m_Redirections.erase(path);
        return;
    }
    RedirectionMap::iterator it = m_Redirections.find(path);
    if (it != m_Redirections.end())
        it->second = target;
    else
        m_Redirections.emplace(path, target);
}

bool PathNamePersistentManager::LoadStream(const core::string& name, const core::string& sourcePath, uint32_t options, uint32_t readOffset, int64_t readEnd)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(name, true);
    if (m_FileTable[static_cast<size_t>(index)].file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(sourcePath))
        return false;
    SerializedFile* file = CreateSerializedFile(kMemSerialization);
    const int32_t result = file->OpenForReading(ResolvePath(sourcePath.c_str()), nullptr, options, readOffset, readEnd);
    m_FileTable[static_cast<size_t>(index)].openResult = result;
    if (result != kSerializedFileOpened)
    {
        file->Release();
        return false;
    }
    // Marked before its namespace is built: a stream's externals are checked.
    file->SetLoadedAsStream(true);
    m_FileTable[static_cast<size_t>(index)].file = file;
    BuildFileNamespace(index);
    Mutex::AutoLock streamLock(m_StreamLock);
    m_StreamPaths.insert(name);
    return true;
}

void PathNamePersistentManager::ReleaseFileOfEntry(int32_t fileIndex, bool dropDestroyedList)
{
    FileTableEntry& entry = m_FileTable[static_cast<size_t>(fileIndex)];
    if (entry.file != nullptr)
        entry.file->Release();
    entry.file = nullptr;
    if (dropDestroyedList && entry.destroyed != nullptr)
        KELVO_DELETE(entry.destroyed, kMemSerialization);
    m_Namespaces.Clear(fileIndex);
}

void PathNamePersistentManager::UnloadStream(const core::string& name, bool dropDestroyedList)
{
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t index = PathToIndex(name, false);
    if (index < 0 || m_FileTable[static_cast<size_t>(index)].file == nullptr)
        return;
    // The index and the remapper's identifiers stay: references keep their ids.
    ReleaseFileOfEntry(index, dropDestroyedList);
    Mutex::AutoLock streamLock(m_StreamLock);
    m_StreamPaths.erase(name);
}

bool PathNamePersistentManager::IsStreamLoaded(const core::string& name)
{
    Mutex::AutoLock streamLock(m_StreamLock);
    return m_StreamPaths.count(name) != 0;
}

void PathNamePersistentManager::UnloadUnusedFiles()
{
    Mutex::AutoLock fileLock(m_FileLock);
    int32_t released = 0;
    int32_t stayed = 0;
    for (size_t i = 0; i < m_FileTable.size(); ++i)
    {
        FileTableEntry& entry = m_FileTable[i];
        if (entry.file == nullptr)
            continue;
        // Pinned, a stream, holding destroyed objects (reopening would bring them back), or
        // still held by a load in progress.
        const bool keep = entry.file->IsKeptLoaded() || entry.file->IsLoadedAsStream() || (entry.destroyed != nullptr && !entry.destroyed->empty()) ||
            entry.file->GetRefCount() > 1;
        if (keep)
        {
            ++stayed;
            continue;
        }
        ReleaseFileOfEntry(static_cast<int32_t>(i), true);
        ++released;
    }
    PrintfConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", released, stayed);
}

bool PathNamePersistentManager::ReloadFromDisk(Object& object)
{
    using namespace PathNamePersistentManagerDetail;
    Mutex::AutoLock fileLock(m_FileLock);
    const int32_t instanceID = object.GetInstanceID();
    SerializedFileIdentifier identifier;
    if (!m_Remapper.GetIdentifier(instanceID, identifier))
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, instanceID, "Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = GetLoadableFile(identifier);
    if (file == nullptr)
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, instanceID, "Trying to reload asset but can't find object on disk");
        return false;
    }
    const int32_t previousLoadingFile = m_LoadingFileIndex;
    m_LoadingFileIndex = identifier.serializedFileIndex;
    ++t_ReadDepth;
    file->ReadObjectData(identifier.localIdentifierInFile, 1, true, nullptr, nullptr, object);
    object.OnAfterLoadThreaded();
    --t_ReadDepth;
    m_LoadingFileIndex = previousLoadingFile;
    AwakeObject(object, kAfterLoadFromFile);
    IntegrateAll(kPersistentFileLockHeld);
    return true;
}

// ---------------------------------------------------------------------------------------

PathNamePersistentManager* CreatePersistentManager()
{
    using namespace PathNamePersistentManagerDetail;
    if (g_Manager == nullptr)
    {
        g_Manager = KELVO_NEW(PathNamePersistentManager, kMemSerialization)(kMemSerialization);
        SetPersistentManager(g_Manager);
    }
    return g_Manager;
}

PathNamePersistentManager* GetPersistentManager()
{
    return PathNamePersistentManagerDetail::g_Manager;
}

void DestroyPersistentManager()
{
    using namespace PathNamePersistentManagerDetail;
    if (g_Manager == nullptr)
        return;
    KELVO_DELETE(g_Manager, kMemSerialization);
    g_Manager = nullptr;
}
