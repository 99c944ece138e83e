#pragma once
// PlayableDirector: the Director module's component that plays a playable asset through a
// playable graph of its own. This part holds what a director is before it plays: its
// serialized settings, its defaults, its place in the late behaviour manager and the
// handler that drops its graph when a motion it plays is deleted. The graph itself is built
// by the playback code.
//
// A director starts enabled, playing, with wrap mode None, game-time updates and time 0.
// After a load, the current time and play state restart from "m_InitialTime" and
// "m_InitialState".
//
// Stream form after the behaviour's fields:
//
// | field                  | type                                                      |
// |------------------------|-----------------------------------------------------------|
// | "m_PlayableAsset"      | "PPtr<Object>"                                            |
// | "m_InitialState"       | "int" (DirectorPlayState)                                 |
// | "m_WrapMode"           | "int" (DirectorWrapMode)                                  |
// | "m_DirectorUpdateMode" | "int" (DirectorUpdateMode)                                |
// | "m_InitialTime"        | "double"                                                  |
// | "m_SceneBindings"      | "vector" of "DirectorGenericBinding" ("key", "value":     |
// |                        | "PPtr<Object>"), aligned after                            |
// | "m_ExposedReferences"  | "ExposedReferenceTable": "m_References", a "map" of       |
// |                        | "pair" ("first": "string" holding "int" "id"; "second":   |
// |                        | "PPtr<Object>")                                           |
//
// Main thread only.

#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class Playable;
class PlayableGraph;

enum DirectorPlayState : int32_t
{
    kDirectorPaused = 0,
    kDirectorPlaying = 1,
};

enum DirectorWrapMode : int32_t
{
    kDirectorWrapHold = 0,
    kDirectorWrapLoop = 1,
    kDirectorWrapNone = 2,
};

// How the graph's time advances.
enum DirectorUpdateMode : int32_t
{
    kDirectorUpdateDSPClock = 0,
    kDirectorUpdateGameTime = 1,
    kDirectorUpdateUnscaledGameTime = 2,
    kDirectorUpdateManual = 3,
};

// An output's key object and the scene object bound to it.
struct DirectorGenericBinding
{
    PPtr<Object> key;
    PPtr<Object> value;

    static const char* GetTypeString() { return "DirectorGenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(key, "key");
        transfer.Transfer(value, "value");
    }
};

// A property name as the exposed-reference table stores it: its 32-bit id.
struct ExposedPropertyName
{
    int32_t id = 0;

    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
    }
};

// Objects the playable asset names by property name, resolved in the scene.
struct ExposedReferenceTable
{
    explicit ExposedReferenceTable(MemLabelId label = kMemDynamicArray) : m_References(label) {}

    dynamic_array<std::pair<ExposedPropertyName, PPtr<Object>>> m_References;

    static const char* GetTypeString() { return "ExposedReferenceTable"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_References, "m_References", "map");
    }
};

class PlayableDirector : public Behaviour
{
    KELVO_DECLARE_OBJECT(PlayableDirector, Behaviour)
public:
    // The factory's constructor: enabled, the defaults above, no graph, nothing bound.
    PlayableDirector(MemLabelId label, CreationMode mode);

    // Class hook: registers the "OnDidDeleteMotion" handler.
    static void InitializeClass();

    // ---- settings
    const PPtr<Object>& GetPlayableAsset() const { return m_PlayableAsset; }
    int32_t GetInitialState() const { return m_InitialState; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetDirectorUpdateMode() const { return m_DirectorUpdateMode; }
    double GetInitialTime() const { return m_InitialTime; }
    const dynamic_array<DirectorGenericBinding>& GetSceneBindings() const { return m_SceneBindings; }
    const ExposedReferenceTable& GetExposedReferences() const { return m_ExposedReferences; }

    // ---- playback state
    double GetTime() const { return m_Time; }
    int32_t GetPlayState() const { return m_PlayState; }
    bool HasGraph() const { return m_Graph.graph != nullptr; }
    size_t GetAssetLinkCount() const { return m_AssetLinks.size(); }

    // Any mode: current time and play state restart from the initial values, then the
    // behaviour's registration follows the game object's activity.
    void OnAfterLoad(AfterLoadMode mode) override;
    // The late behaviour manager holds the director while it is enabled and active.
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

protected:
    ~PlayableDirector() override;

private:
    // A handle of a graph or a playable: valid while its version matches the target's.
    struct GraphHandle
    {
        PlayableGraph* graph = nullptr;
        uint32_t version = 0;
    };
    struct PlayableHandle
    {
        Playable* playable = nullptr;
        uint32_t version = 0;
    };
    // A motion the graph plays, linked so that the motion can message the director.
    struct AssetLink
    {
        const void* record;
        int32_t index;
    };

    // "OnDidDeleteMotion": the graph goes with everything it played.
    void OnDidDeleteMotion();

    PPtr<Object> m_PlayableAsset;
    int32_t m_InitialState; // DirectorPlayState
    int32_t m_WrapMode; // DirectorWrapMode
    int32_t m_DirectorUpdateMode; // DirectorUpdateMode
    dynamic_array<DirectorGenericBinding> m_SceneBindings;
    double m_InitialTime;
    double m_Time; // where playback resumes
    int32_t m_PlayState; // DirectorPlayState to take when enabled
    GraphHandle m_Graph;
    PlayableHandle m_RootPlayable;
    ExposedReferenceTable m_ExposedReferences;
    dynamic_array<AssetLink> m_AssetLinks;
    BehaviourListNode m_LateNode; // in the late behaviour manager
};
