#pragma once
// KelvoEngine.SceneManagement: the scene value scripts hold (a handle with its queries), the
// static scene manager (the scene list, the active scene, lookups, loads by name) and the
// three scene events the engine raises by name. Handle 0 names no scene; the queries never
// raise for a handle the engine does not know. Main thread.

#include <cstdint>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/EventCalls.h"
#include "scriptapi/core/YieldInstruction.h"

namespace KelvoEngine::SceneManagement
{
// 1 loads beside the open scenes; every other value replaces them.
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};

// Bits of the scene's own physics worlds, passed to the engine unchanged.
enum class LocalPhysicsMode : int32_t
{
    None = 0,
    Physics2D = 1,
    Physics3D = 2,
};

struct LoadSceneParameters
{
    KELVO_STRUCT(LoadSceneParameters)

    LoadSceneParameters() = default;
    explicit LoadSceneParameters(LoadSceneMode mode) : m_LoadSceneMode(mode) {}

    LoadSceneMode get_loadSceneMode() const { return m_LoadSceneMode; }
    void set_loadSceneMode(LoadSceneMode value) { m_LoadSceneMode = value; }
    LocalPhysicsMode get_localPhysicsMode() const { return m_LocalPhysicsMode; }
    void set_localPhysicsMode(LocalPhysicsMode value) { m_LocalPhysicsMode = value; }

    LoadSceneMode m_LoadSceneMode = LoadSceneMode::Single;
    LocalPhysicsMode m_LocalPhysicsMode = LocalPhysicsMode::None;
};

struct Scene
{
    KELVO_STRUCT(Scene)

    int32_t get_handle() const { return m_Handle; }
    bool IsValid() const;
    // Null when the engine does not know the handle.
    managed::Ref<System::String> get_name() const;
    bool get_isLoaded() const;
    int32_t get_rootCount() const;
    managed::Ref<managed::Array<managed::Ref<GameObject>>> GetRootGameObjects() const;
    // Fills the list with the root game objects in root order, growing it as needed. A null
    // list raises NullReferenceException; an invalid scene clears the list, then raises
    // ArgumentException, as does a scene not loaded while the player is not playing.
    void GetRootGameObjects(const managed::Ref<System::Collections::Generic::List<managed::Ref<GameObject>>>& rootGameObjects) const;

    int32_t GetHashCode() const { return m_Handle; }
    // Only a boxed scene of the same handle.
    bool Equals(const managed::Ref<System::Object>& other) const;
    friend bool operator==(const Scene& a, const Scene& b) { return a.m_Handle == b.m_Handle; }
    friend bool operator!=(const Scene& a, const Scene& b) { return a.m_Handle != b.m_Handle; }

    static constexpr const char* kInvalidSceneMessage = "The scene is invalid.";
    static constexpr const char* kNotLoadedMessage = "The scene is not loaded.";

    int32_t m_Handle = 0;
};

class SceneManager : public System::Object
{
    KELVO_CLASS(SceneManager, System::Object)
public:
    using SceneLoadedHandler = Events::KelvoAction<Scene, LoadSceneMode>;
    using SceneUnloadedHandler = Events::KelvoAction<Scene>;
    using ActiveSceneChangedHandler = Events::KelvoAction<Scene, Scene>;

    static int32_t get_sceneCount();
    static Scene GetActiveScene();
    // ASCII case ignored; handle 0 when no scene has the name.
    static Scene GetSceneByName(const managed::Ref<System::String>& name);
    // IndexOutOfRangeException outside the list.
    static Scene GetSceneAt(int32_t index);

    // Loads at once and answers the new scene: the last of the list after the request, or
    // the invalid scene when the engine refused the request (its error is logged).
    static Scene LoadScene(const managed::Ref<System::String>& sceneName);
    static Scene LoadScene(const managed::Ref<System::String>& sceneName, LoadSceneMode mode);
    static Scene LoadScene(const managed::Ref<System::String>& sceneName, LoadSceneParameters parameters);
    // The engine's load operation, or null when it refused the request.
    static managed::Ref<AsyncOperation> LoadSceneAsync(const managed::Ref<System::String>& sceneName);
    static managed::Ref<AsyncOperation> LoadSceneAsync(const managed::Ref<System::String>& sceneName, LoadSceneMode mode);
    static managed::Ref<AsyncOperation> LoadSceneAsync(const managed::Ref<System::String>& sceneName, LoadSceneParameters parameters);
    static managed::Ref<AsyncOperation> LoadSceneAsyncNameIndexInternal(const managed::Ref<System::String>& sceneName, int32_t sceneBuildIndex,
        LoadSceneParameters parameters, bool mustCompleteNextFrame);

    // ---- the events
    static void add_sceneLoaded(const managed::Ref<SceneLoadedHandler>& value);
    static void remove_sceneLoaded(const managed::Ref<SceneLoadedHandler>& value);
    static void add_sceneUnloaded(const managed::Ref<SceneUnloadedHandler>& value);
    static void remove_sceneUnloaded(const managed::Ref<SceneUnloadedHandler>& value);
    static void add_activeSceneChanged(const managed::Ref<ActiveSceneChangedHandler>& value);
    static void remove_activeSceneChanged(const managed::Ref<ActiveSceneChangedHandler>& value);

    // ---- entries the engine calls by name; nothing without subscribers
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);
};
}

KELVO_ENUM(KelvoEngine::SceneManagement::LoadSceneMode);
KELVO_ENUM(KelvoEngine::SceneManagement::LocalPhysicsMode);
