#pragma once
// A persistent manager for tests: installs itself on construction (restoring the previous
// manager on destruction) and answers the object model's requests from tables the test
// fills, recording every call.
//
//     PersistentManagerDouble manager;
//     manager.AddFileObject(2, &MyClass::GetTypeStatic(), 1, 1000); // id 2 = (file 1, path 1000)
//     Object* o = PPtr<Object>::Deref(2);                            // loaded by the manager
//
// Loading produces the object with Object::CreateFromType (target Object, label
// BaseObject, mode 0), marks it persistent, resets it and calls OnAfterLoad (3). A load
// requested while another runs is refused with the engine's recursion error.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialize/PersistentManager.h"

class PersistentManagerDouble : public PersistentManager
{
public:
    struct FileObject
    {
        const RTTI* type = nullptr;
        int32_t fileID = 0;
        int64_t pathID = 0;
    };
    struct UnpersistentCall
    {
        int32_t instanceID;
        MakeUnpersistentMode mode;
    };

    PersistentManagerDouble() : m_Previous(SetPersistentManager(this)), m_NextInstanceID(2), m_Loading(false) {}
    ~PersistentManagerDouble() override { SetPersistentManager(m_Previous); }

    // Maps id <-> (file, path id); the object is loadable when type has a factory and is not
    // abstract.
    void AddFileObject(int32_t instanceID, const RTTI* type, int32_t fileID, int64_t pathID)
    {
        m_Objects[instanceID] = FileObject{type, fileID, pathID};
        if (instanceID >= m_NextInstanceID)
            m_NextInstanceID = instanceID + 2;
    }
    void AddPathObject(const char* path, int64_t localID, int32_t instanceID) { m_PathObjects[{path, localID}] = instanceID; }
    void AddReadButNotIntegrated(int32_t instanceID, Object* object) { m_ReadNotIntegrated[instanceID] = object; }
    // While set, LoadObject calls this before producing (to provoke recursive loads).
    void SetLoadHook(void (*hook)(int32_t instanceID, void* userData), void* userData)
    {
        m_LoadHook = hook;
        m_LoadHookUserData = userData;
    }

    // What LoadFileCompletelyAndAwake answers.
    void SetLoadFileResult(LoadFileCompletelyResult result) { m_LoadFileResult = result; }

    const std::vector<int32_t>& GetLoadRequests() const { return m_LoadRequests; }
    const std::vector<std::vector<int32_t>>& GetBatchLoads() const { return m_BatchLoads; }
    const std::vector<std::string>& GetCompleteFileLoads() const { return m_CompleteFileLoads; }
    const std::vector<UnpersistentCall>& GetUnpersistentCalls() const { return m_UnpersistentCalls; }
    const std::vector<int64_t>& GetDestroyedPathIDs() const { return m_DestroyedPathIDs; }
    bool Knows(int32_t instanceID) const { return m_Objects.count(instanceID) != 0; }

    Object* LoadObject(int32_t instanceID) override
    {
        m_LoadRequests.push_back(instanceID);
        if (Object* live = Object::IDToPointer(instanceID))
            return live;
        if (m_Loading)
        {
            ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
            return nullptr;
        }
        std::map<int32_t, FileObject>::iterator it = m_Objects.find(instanceID);
        if (it == m_Objects.end() || !IsProducible(it->second.type))
            return nullptr;
        m_Loading = true;
        if (m_LoadHook != nullptr)
            m_LoadHook(instanceID, m_LoadHookUserData);
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), it->second.type, instanceID, kMemBaseObject, kCreationModeDefault);
        m_Loading = false;
        if (object == nullptr)
            return nullptr;
        object->SetPersistentFlag(true);
        object->ResetToDefaults();
        object->OnAfterLoad(kAfterLoadFromFile);
        return object;
    }

    void MakeObjectUnpersistent(int32_t instanceID, MakeUnpersistentMode mode) override
    {
        m_UnpersistentCalls.push_back(UnpersistentCall{instanceID, mode});
        Object* live = Object::IDToPointer(instanceID);
        if (live != nullptr && !live->GetPersistentFlag())
            return;
        std::map<int32_t, FileObject>::iterator it = m_Objects.find(instanceID);
        if (it != m_Objects.end())
        {
            if (mode == kMakeUnpersistentMarkDestroyed)
                m_DestroyedPathIDs.push_back(it->second.pathID);
            m_Objects.erase(it);
        }
        if (live != nullptr)
            live->SetPersistentFlag(false);
    }

    FileAndPathID InstanceIDToFileAndPathID(int32_t instanceID) override
    {
        std::map<int32_t, FileObject>::const_iterator it = m_Objects.find(instanceID);
        if (instanceID == 0 || it == m_Objects.end())
            return FileAndPathID();
        FileAndPathID r;
        r.fileID = it->second.fileID;
        r.pathID = it->second.pathID;
        return r;
    }

    int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) override
    {
        if (pathID == 0)
            return 0;
        for (const std::pair<const int32_t, FileObject>& e : m_Objects)
        {
            if (e.second.fileID == fileID && e.second.pathID == pathID)
                return e.first;
        }
        // Not loaded yet: a new positive even id, mapped but of unknown class.
        const int32_t id = m_NextInstanceID;
        m_NextInstanceID += 2;
        m_Objects[id] = FileObject{nullptr, fileID, pathID};
        return id;
    }

    int32_t GetInstanceIDForPathAndLocalID(const char* path, int64_t localID) override
    {
        std::map<std::pair<std::string, int64_t>, int32_t>::const_iterator it = m_PathObjects.find({path, localID});
        return it != m_PathObjects.end() ? it->second : 0;
    }

    Object* FindReadButNotIntegrated(int32_t instanceID) override
    {
        std::map<int32_t, Object*>::const_iterator it = m_ReadNotIntegrated.find(instanceID);
        return it != m_ReadNotIntegrated.end() ? it->second : nullptr;
    }

    Object* GetObjectForLoadingThread(int32_t instanceID, uint32_t) override
    {
        if (Object* live = Object::FindLoadedObjectThreaded(instanceID, true))
            return live;
        return nullptr;
    }

    bool IsInstanceIDLoadable(int32_t instanceID) override
    {
        std::map<int32_t, FileObject>::const_iterator it = m_Objects.find(instanceID);
        return it != m_Objects.end() && IsProducible(it->second.type);
    }

    // The file id stands for the file index.
    bool GetSerializedObjectPlace(int32_t instanceID, SerializedObjectPlace& outPlace) override
    {
        m_PlaceRequests.push_back(instanceID);
        outPlace = SerializedObjectPlace();
        std::map<int32_t, FileObject>::const_iterator it = m_Objects.find(instanceID);
        if (it == m_Objects.end())
            return false;
        outPlace.type = it->second.type;
        outPlace.serializedFileIndex = it->second.fileID;
        outPlace.localIdentifierInFile = it->second.pathID;
        return true;
    }
    const std::vector<int32_t>& GetPlaceRequests() const { return m_PlaceRequests; }

    // Records the batch, then loads each id that is not live yet.
    void LoadObjectsAndIntegrate(const int32_t* instanceIDs, size_t count) override
    {
        m_BatchLoads.emplace_back(instanceIDs, instanceIDs + count);
        for (size_t i = 0; i < count; ++i)
            LoadObject(instanceIDs[i]);
    }

    LoadFileCompletelyResult LoadFileCompletelyAndAwake(const char* path) override
    {
        m_CompleteFileLoads.push_back(path != nullptr ? path : "");
        return m_LoadFileResult;
    }

private:
    static bool IsProducible(const RTTI* type) { return type != nullptr && type->factory != nullptr && !type->isAbstract; }

    PersistentManager* m_Previous;
    std::map<int32_t, FileObject> m_Objects;
    std::map<std::pair<std::string, int64_t>, int32_t> m_PathObjects;
    std::map<int32_t, Object*> m_ReadNotIntegrated;
    std::vector<int32_t> m_LoadRequests;
    std::vector<int32_t> m_PlaceRequests;
    std::vector<UnpersistentCall> m_UnpersistentCalls;
    std::vector<int64_t> m_DestroyedPathIDs;
    std::vector<std::vector<int32_t>> m_BatchLoads;
    std::vector<std::string> m_CompleteFileLoads;
    LoadFileCompletelyResult m_LoadFileResult = LoadFileCompletelyResult::kLoaded;
    void (*m_LoadHook)(int32_t, void*) = nullptr;
    void* m_LoadHookUserData = nullptr;
    int32_t m_NextInstanceID;
    bool m_Loading;
};
