#include "tools/content/ContentBuilder.h"

#include "Runtime/Graphics/Texture.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/PathNamePersistentManager.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/SerializedFile.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeTransfer.h"
#include "tools/content/SerializedFileWriter.h"

namespace ContentBuilderDetail
{
// Remembers the first reference to an object the builder did not place.
class UnplacedReferenceFinder : public GenerateIDFunctor
{
public:
    explicit UnplacedReferenceFinder(const std::unordered_map<int32_t, ContentBuilder::Placement>& placements) : m_Placements(placements) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        if (oldInstanceID != 0 && m_First == 0 && m_Placements.count(oldInstanceID) == 0)
            m_First = oldInstanceID;
        return oldInstanceID;
    }
    int32_t GetFirst() const { return m_First; }

private:
    const std::unordered_map<int32_t, ContentBuilder::Placement>& m_Placements;
    int32_t m_First = 0;
};

// The manager translates references into the file's namespace while it lives.
class WritingScope
{
public:
    WritingScope(PathNamePersistentManager& manager, const std::string& file)
        : m_Manager(manager), m_Index(manager.BeginWritingFile(core::string(file.c_str())))
    {
    }
    ~WritingScope()
    {
        if (m_Index >= 0)
            m_Manager.EndWritingFile();
    }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;
    bool Began() const { return m_Index >= 0; }

private:
    PathNamePersistentManager& m_Manager;
    int32_t m_Index;
};

// The script id hash of a script component's type entry: any stable value will do, so the
// script's full class name.
Hash128 ScriptIDOf(int32_t scriptInstanceID)
{
    const MonoScript* script = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(scriptInstanceID));
    if (script == nullptr)
        return Hash128();
    const core::string name = script->GetScriptFullName();
    return ComputeHash128(name.c_str(), name.size());
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

const std::map<int64_t, int32_t> kNoObjects;
}

ContentBuilder::ContentBuilder(PathNamePersistentManager& manager)
    : m_Manager(manager)
{
}

ContentBuilder::~ContentBuilder()
{
    // Links first, so no destructor follows a pointer to an object already gone: the
    // transform tree, then the game objects (which let go of their components), then the rest.
    for (int32_t id : m_Created)
    {
        if (Transform* transform = dynamic_kelvo_cast<Transform>(Object::IDToPointer(id)))
        {
            transform->GetChildrenInternal().clear();
            transform->SetFatherInternal(nullptr);
        }
    }
    for (int32_t id : m_Created)
    {
        if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id)))
            Object::DestroyAndFree(gameObject);
    }
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
        Object::DestroyAndFree(Object::IDToPointer(*it));
}

void ContentBuilder::Refuse(const core::string& message)
{
    if (m_Refusal.empty())
        m_Refusal.assign(message.c_str(), message.size());
}

// ---------------------------------------------------------------------------------------
// Placing objects

Object* ContentBuilder::CreateObject(const std::string& file, int64_t pathID, const char* className)
{
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    const RTTI* type = registry != nullptr && className != nullptr ? registry->FindTypeByName(className) : nullptr;
    if (type == nullptr)
    {
        Refuse(Format("The class '%s' can not be produced for the object %lld of the file '%s'.", className != nullptr ? className : "",
            static_cast<long long>(pathID), file.c_str()));
        return nullptr;
    }
    return CreateObject(file, pathID, type);
}

Object* ContentBuilder::CreateObject(const std::string& file, int64_t pathID, const RTTI* type)
{
    const char* className = type != nullptr && type->className != nullptr ? type->className : "";
    if (pathID <= 0)
    {
        Refuse(Format("The object %lld of the file '%s' needs a path id above 0.", static_cast<long long>(pathID), file.c_str()));
        return nullptr;
    }
    std::map<int64_t, int32_t>& objects = m_Files[file];
    if (objects.count(pathID) != 0)
    {
        Refuse(Format("The file '%s' has two objects with the path id %lld.", file.c_str(), static_cast<long long>(pathID)));
        return nullptr;
    }
    if (type == nullptr || type->isAbstract || type->factory == nullptr)
    {
        Refuse(Format("The class '%s' can not be produced for the object %lld of the file '%s'.", className, static_cast<long long>(pathID),
            file.c_str()));
        return nullptr;
    }
    const int32_t instanceID = m_Manager.PathAndPathIDToInstanceID(core::string(file.c_str()), pathID);
    Object* object = Object::CreateFromType(nullptr, type, instanceID, kMemBaseObject, kCreationModeDefault);
    if (object == nullptr)
    {
        Refuse(Format("The class '%s' can not be produced for the object %lld of the file '%s'.", className, static_cast<long long>(pathID),
            file.c_str()));
        return nullptr;
    }
    object->ResetToDefaults();
    objects.emplace(pathID, instanceID);
    m_Placements.emplace(instanceID, Placement{file, pathID});
    m_Created.push_back(instanceID);
    return object;
}

GameObject* ContentBuilder::CreateGameObject(const std::string& file, int64_t pathID, int64_t transformPathID, const char* name)
{
    GameObject* gameObject = Create<GameObject>(file, pathID);
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetName(name);
    AddComponent<Transform>(*gameObject, transformPathID);
    return gameObject;
}

Kelvo::Component* ContentBuilder::AddComponent(GameObject& gameObject, int64_t pathID, const RTTI& type)
{
    Placement placement;
    if (!GetPlacement(gameObject.GetInstanceID(), placement))
    {
        Refuse(Format("The class '%s' can not be produced for the object %lld: its game object is placed in no written file.", type.className,
            static_cast<long long>(pathID)));
        return nullptr;
    }
    if (!type.IsDerivedFrom(Kelvo::Component::GetTypeStatic()))
    {
        Refuse(Format("The class '%s' can not be produced for the object %lld of the file '%s': it is not a component.", type.className,
            static_cast<long long>(pathID), placement.file.c_str()));
        return nullptr;
    }
    Kelvo::Component* component = static_cast<Kelvo::Component*>(CreateObject(placement.file, pathID, &type));
    if (component != nullptr)
        gameObject.AppendComponentUnattached(*component);
    return component;
}

void ContentBuilder::SetParent(GameObject& child, GameObject& parent)
{
    Transform* childTransform = child.QueryComponent<Transform>();
    Transform* parentTransform = parent.QueryComponent<Transform>();
    if (childTransform == nullptr || parentTransform == nullptr || childTransform->GetParent() != nullptr)
    {
        Refuse(Format("The game object '%s' can not be placed under '%s'.", child.GetName(), parent.GetName()));
        return;
    }
    childTransform->SetFatherInternal(parentTransform);
    parentTransform->GetChildrenInternal().push_back(childTransform);
}

MonoScript* ContentBuilder::CreateScript(const std::string& file, int64_t pathID, const char* className, const char* nameSpace, const char* assemblyName)
{
    MonoScript* script = Create<MonoScript>(file, pathID);
    if (script == nullptr)
        return nullptr;
    script->SetName(className);
    script->SetNames(className, nameSpace, assemblyName);
    return script;
}

MonoBehaviour* ContentBuilder::AddScriptComponent(GameObject& gameObject, int64_t pathID, MonoScript& script)
{
    MonoBehaviour* behaviour = AddComponent<MonoBehaviour>(gameObject, pathID);
    if (behaviour != nullptr)
        behaviour->SetScriptInstanceID(script.GetInstanceID());
    return behaviour;
}

// ---------------------------------------------------------------------------------------
// What was placed

std::vector<std::string> ContentBuilder::GetFileNames() const
{
    std::vector<std::string> names;
    for (const auto& file : m_Files)
        names.push_back(file.first);
    return names;
}

const std::map<int64_t, int32_t>& ContentBuilder::GetObjectsOfFile(const std::string& file) const
{
    auto found = m_Files.find(file);
    return found != m_Files.end() ? found->second : ContentBuilderDetail::kNoObjects;
}

bool ContentBuilder::GetPlacement(int32_t instanceID, Placement& out) const
{
    auto found = m_Placements.find(instanceID);
    if (found == m_Placements.end())
        return false;
    out = found->second;
    return true;
}

// ---------------------------------------------------------------------------------------
// Writing

void ContentBuilder::SetObjectWriter(int32_t instanceID, ObjectWriter writer)
{
    m_Writers[instanceID] = std::move(writer);
}

bool ContentBuilder::CheckReferences(const std::string& file, int64_t pathID, Object& object)
{
    ContentBuilderDetail::UnplacedReferenceFinder finder(m_Placements);
    RemapReferencesTransfer transfer(kReadWriteFromSerializedFile, false);
    transfer.SetGenerateIDFunctor(&finder);
    object.TransferRemapReferences(transfer);
    if (finder.GetFirst() == 0)
        return true;
    Refuse(Format("The object %lld of the file '%s' references an object that is placed in no written file (instance id %d).",
        static_cast<long long>(pathID), file.c_str(), finder.GetFirst()));
    return false;
}

bool ContentBuilder::BuildFile(const std::string& file, std::vector<uint8_t>& image)
{
    ContentBuilderDetail::WritingScope writing(m_Manager, file);
    if (!writing.Began())
    {
        Refuse(Format("The file '%s' can not be written while another file is being written.", file.c_str()));
        return false;
    }
    SerializedFileWriter writer;
    for (const auto& [pathID, instanceID] : GetObjectsOfFile(file))
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
        {
            Refuse(Format("The object %lld of the file '%s' was destroyed before it was written.", static_cast<long long>(pathID), file.c_str()));
            return false;
        }
        if (!CheckReferences(file, pathID, *object))
            return false;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        auto ownWriter = m_Writers.find(instanceID);
        const bool written = ownWriter != m_Writers.end() ? ownWriter->second(*object, data)
                                                          : WriteObjectToBuffer(*object, data, kReadWriteFromSerializedFile);
        if (!written)
        {
            Refuse(Format("The object %lld of the file '%s' could not be serialized.", static_cast<long long>(pathID), file.c_str()));
            return false;
        }
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*object, tree, kReadWriteFromSerializedFile);
        int16_t scriptTypeIndex = -1;
        Hash128 scriptID;
        const MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(object);
        if (behaviour != nullptr && behaviour->GetScriptInstanceID() != 0)
        {
            const FileAndPathID script = m_Manager.InstanceIDToLocal(behaviour->GetScriptInstanceID());
            scriptTypeIndex = writer.FindOrAddScriptType(script.fileID, script.pathID);
            scriptID = ContentBuilderDetail::ScriptIDOf(behaviour->GetScriptInstanceID());
        }
        const uint32_t typeIndex = writer.FindOrAddType(object->GetType().persistentClassID, scriptTypeIndex, scriptID, tree);
        if (!writer.AddObject(pathID, typeIndex, data.data(), data.size()))
        {
            Refuse(Format("The object %lld of the file '%s' could not be entered in its table.", static_cast<long long>(pathID), file.c_str()));
            return false;
        }
    }
    for (int32_t global : m_Manager.GetWritingExternals())
        writer.AddExternal(m_Manager.IndexToPath(global).c_str());
    image = writer.Write();
    if (image.size() > kSerializedFileMaximumLength)
    {
        Refuse(Format("The file '%s' would be larger than a serialized file may be.", file.c_str()));
        return false;
    }
    return true;
}

uint64_t ContentBuilder::AppendResource(const std::string& resourceFile, const uint8_t* data, size_t size)
{
    std::vector<uint8_t>& bytes = m_Resources[resourceFile];
    bytes.resize((bytes.size() + 15) & ~size_t(15), 0);
    const uint64_t offset = bytes.size();
    if (data != nullptr)
        bytes.insert(bytes.end(), data, data + size);
    return offset;
}

bool ContentBuilder::StreamTexturePixels(Texture& texture, const std::string& resourceFile)
{
    uint64_t size = 0;
    const uint8_t* pixels = texture.GetStoredPixels(size);
    const uint64_t offset = m_Resources[resourceFile].size() + 15;
    if (pixels == nullptr || size == 0 || size > 0xFFFFFFFFull || offset + size > 0xFFFFFFFFull)
    {
        Refuse(Format("the texture '%s' has no pixels to stream", texture.GetName()));
        return false;
    }
    StreamingInfo info{0, uint32_t(size), core::string(resourceFile.c_str(), kMemString)};
    info.offset = uint32_t(AppendResource(resourceFile, pixels, size_t(size)));
    texture.MoveDataToStream(info);
    return true;
}

bool ContentBuilder::StreamMeshVertices(Mesh& mesh, const std::string& resourceFile)
{
    const VertexData& vertices = mesh.GetVertexData();
    const uint64_t size = vertices.GetDataPtr() != nullptr ? vertices.GetDataSize() : 0;
    const uint64_t offset = m_Resources[resourceFile].size() + 15;
    if (size == 0 || size > 0xFFFFFFFFull || offset + size > 0xFFFFFFFFull)
    {
        Refuse(Format("the mesh '%s' has no vertices to stream", mesh.GetName()));
        return false;
    }
    StreamingInfo info{0, uint32_t(size), core::string(resourceFile.c_str(), kMemString)};
    info.offset = uint32_t(AppendResource(resourceFile, vertices.GetDataPtr(), size_t(size)));
    mesh.MoveVertexDataToStream(info);
    return true;
}

bool ContentBuilder::WriteFiles(const std::string& dataFolder)
{
    if (!m_Refusal.empty())
        return false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
    for (const auto& file : m_Files)
    {
        images.emplace_back(file.first, std::vector<uint8_t>());
        if (!BuildFile(file.first, images.back().second))
            return false;
    }

    for (const auto& [name, bytes] : m_Resources)
        images.emplace_back(name, bytes);

    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    // Every file complete under its temporary name before any replaces an earlier one.
    std::vector<std::string> temporaries;
    for (const auto& [name, bytes] : images)
    {
        const std::string path = dataFolder + "/" + name;
        temporaries.push_back(path + ".partial");
        if (!ContentBuilderDetail::WriteWholeFile(temporaries.back(), bytes))
        {
            for (const std::string& temporary : temporaries)
                std::filesystem::remove(temporary, error);
            Refuse(Format("The file '%s' could not be written to '%s'.", name.c_str(), path.c_str()));
            return false;
        }
    }
    for (size_t i = 0; i < images.size(); ++i)
    {
        const std::string path = dataFolder + "/" + images[i].first;
        std::filesystem::rename(temporaries[i], path, error);
        if (error)
        {
            Refuse(Format("The file '%s' could not be renamed to '%s'.", images[i].first.c_str(), path.c_str()));
            return false;
        }
    }
    return true;
}
