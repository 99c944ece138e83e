#pragma once
// ContentBuilder: what a content recipe works with. A recipe creates engine objects through
// the type registry, sets their fields through the classes' own members and names the file
// and path id of each; the builder then writes every file it was given as a serialized file
// (SerializedFileWriter) into one data folder.
//
// Each object is created with the instance id that the persistent manager's remapper gives
// its (file, path id), so references between objects are written through the manager's
// namespace of the file being written (PathNamePersistentManager::BeginWritingFile): a
// reference into the same file is (0, path id), into another written file (n, path id) with
// that file as external n, and null is (0, 0). File names are the names the player opens
// the files by ("level0", "globalgamemanagers.assets"), so they are also the external paths.
//
// Refusals: two objects with one path id in one file, a class that can not be produced,
// and a reference to an object that is placed in no written file. The first refusal is
// kept (GetRefusal, one line naming the file and the object) and nothing is written.
// Writing puts every file under a temporary name first and renames them only when all are
// complete, so an earlier complete output stays as it was when anything fails.
//
// Objects the builder made are destroyed with it. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Mesh;
class MonoBehaviour;
class MonoScript;
class Object;
class PathNamePersistentManager;
class Texture;
class Transform;
struct RTTI;
namespace Kelvo
{
class Component;
}

class ContentBuilder
{
public:
    // The manager gives instance ids and translates references; it outlives the builder.
    explicit ContentBuilder(PathNamePersistentManager& manager);
    ~ContentBuilder();
    ContentBuilder(const ContentBuilder&) = delete;
    ContentBuilder& operator=(const ContentBuilder&) = delete;

    // ---- placing objects
    // A new object of the class at path id pathID (above 0) of file, reset to its defaults.
    // Null, refused, when the path id is taken in that file ("the file '%s' has two objects
    // with the path id %lld") or the class can not be produced ("the class '%s' can not be
    // produced for the object %lld of the file '%s'").
    Object* CreateObject(const std::string& file, int64_t pathID, const RTTI* type);
    // The class by its registered name; an unknown name is refused as above.
    Object* CreateObject(const std::string& file, int64_t pathID, const char* className);
    template<class T>
    T* Create(const std::string& file, int64_t pathID)
    {
        return static_cast<T*>(CreateObject(file, pathID, &T::GetTypeStatic()));
    }

    // ---- game objects, in the file of the game object
    // A game object with its Transform as first component; null when refused.
    GameObject* CreateGameObject(const std::string& file, int64_t pathID, int64_t transformPathID, const char* name);
    // Appends a component: the game object's m_Component lists it and its m_GameObject names
    // the game object. Null when refused (or when the game object was not placed here).
    Kelvo::Component* AddComponent(GameObject& gameObject, int64_t pathID, const RTTI& type);
    template<class T>
    T* AddComponent(GameObject& gameObject, int64_t pathID)
    {
        return static_cast<T*>(AddComponent(gameObject, pathID, T::GetTypeStatic()));
    }
    // The child's transform becomes the last child of the parent's (m_Children) and names it
    // as m_Father. Both must have transforms and the child no parent yet.
    void SetParent(GameObject& child, GameObject& parent);
    // A script asset for the class.
    MonoScript* CreateScript(const std::string& file, int64_t pathID, const char* className, const char* nameSpace, const char* assemblyName);
    // A script component bound to the script asset (its m_Script).
    MonoBehaviour* AddScriptComponent(GameObject& gameObject, int64_t pathID, MonoScript& script);

    // ---- resource files (pixels a texture streams instead of storing them)
    // Appends bytes to the named resource file, written into the data folder beside the
    // serialized files; returns their offset (16-byte aligned).
    uint64_t AppendResource(const std::string& resourceFile, const uint8_t* data, size_t size);
    // Moves the texture's pixel bytes into the resource file: its "m_StreamData" names that
    // file (relative to the data folder), offset and size, and it stores no pixels itself. False,
    // refused ("the texture '%s' has no pixels to stream"), without pixels or past 32 bits.
    bool StreamTexturePixels(Texture& texture, const std::string& resourceFile);
    // Moves the mesh's vertex bytes into the resource file in the same way (its "m_StreamData";
    // the stored vertex data keeps its layout). False, refused ("the mesh '%s' has no vertices
    // to stream"), without vertex bytes or past 32 bits.
    bool StreamMeshVertices(Mesh& mesh, const std::string& resourceFile);

    // ---- writing
    // Writes the object's data with writer instead of its class's own write (which for some
    // classes leaves out what only a build produces, a shader's program rows). The writer runs
    // in the file's reference namespace, as the class's write would; false refuses the file.
    typedef std::function<bool(Object& object, dynamic_array<uint8_t>& data)> ObjectWriter;
    void SetObjectWriter(int32_t instanceID, ObjectWriter writer);
    // Writes every file into dataFolder (created when missing). False, with the refusal
    // kept, when anything was refused or a file could not be written.
    bool WriteFiles(const std::string& dataFolder);
    // The first refusal, empty when there was none.
    const std::string& GetRefusal() const { return m_Refusal; }

    // ---- what was placed
    struct Placement
    {
        std::string file;
        int64_t pathID = 0;
    };
    // The names of the files, in the order they are written.
    std::vector<std::string> GetFileNames() const;
    // The objects of a file, ascending by path id: path id -> instance id.
    const std::map<int64_t, int32_t>& GetObjectsOfFile(const std::string& file) const;
    // False when the object was not placed by this builder.
    bool GetPlacement(int32_t instanceID, Placement& out) const;

private:
    // Keeps the first refusal only.
    void Refuse(const core::string& message);
    // The image of one file; false when refused.
    bool BuildFile(const std::string& file, std::vector<uint8_t>& image);
    // Every reference of the object names a placed object (or nothing).
    bool CheckReferences(const std::string& file, int64_t pathID, Object& object);

    PathNamePersistentManager& m_Manager;
    // file -> (path id -> instance id)
    std::map<std::string, std::map<int64_t, int32_t>> m_Files;
    std::unordered_map<int32_t, Placement> m_Placements;
    std::unordered_map<int32_t, ObjectWriter> m_Writers;
    // Creation order, for destruction.
    std::vector<int32_t> m_Created;
    // resource file -> bytes
    std::map<std::string, std::vector<uint8_t>> m_Resources;
    std::string m_Refusal;
};
