#pragma once
// The script side of playables (namespace KelvoEngine.Playables): the value handles of
// playables and playable outputs, the Playable and PlayableOutput values over them, the graph
// value, the playable asset (a scriptable object that builds the playable standing for it)
// with the two static entries the engine calls, and the playable behaviour whose eight
// callbacks the engine finds by name and which do nothing unless a script overrides them.
//
// Two handles denote the same playable when both the native pointer and the version are
// equal; the engine bumps the version when it reuses a node.

#include <cstdint>
#include <cstring>
#include <limits>
#include "Platform/ClassLibrary/Cloning.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Object.h"

namespace KelvoEngine
{
class GameObject;
}

namespace KelvoEngine::Playables
{
namespace PlayablesDetail
{
// The class library's hash of a native pointer: its two halves combined.
inline int32_t PointerHash(const void* pointer)
{
    const uint64_t bits = reinterpret_cast<uintptr_t>(pointer);
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}
}

struct PlayableHandle
{
    KELVO_STRUCT(PlayableHandle)

    void* m_Handle = nullptr;
    uint32_t m_Version = 0;

    static PlayableHandle get_Null() { return PlayableHandle(); }
    static bool Matches(const PlayableHandle& lhs, const PlayableHandle& rhs) { return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version; }
    // False unless the object is a boxed PlayableHandle (exactly that class).
    bool Equals(const managed::Ref<System::Object>& other) const;
    bool Equals(const PlayableHandle& other) const { return Matches(*this, other); }
    int32_t GetHashCode() const { return PlayablesDetail::PointerHash(m_Handle) ^ static_cast<int32_t>(m_Version); }
    // The engine's validity of the node this handle names.
    bool IsValid() const;
    // The playable's script type (the engine raises for an invalid handle).
    managed::Ref<System::Type> GetPlayableType() const;

    friend bool operator==(const PlayableHandle& a, const PlayableHandle& b) { return Matches(a, b); }
    friend bool operator!=(const PlayableHandle& a, const PlayableHandle& b) { return !Matches(a, b); }
};

struct PlayableOutputHandle
{
    KELVO_STRUCT(PlayableOutputHandle)

    void* m_Handle = nullptr;
    uint32_t m_Version = 0;

    static PlayableOutputHandle get_Null() { return PlayableOutputHandle(); }
    bool Equals(const managed::Ref<System::Object>& other) const;
    bool Equals(const PlayableOutputHandle& other) const { return *this == other; }
    int32_t GetHashCode() const { return PlayablesDetail::PointerHash(m_Handle) ^ static_cast<int32_t>(m_Version); }

    friend bool operator==(const PlayableOutputHandle& a, const PlayableOutputHandle& b) { return a.m_Handle == b.m_Handle && a.m_Version == b.m_Version; }
    friend bool operator!=(const PlayableOutputHandle& a, const PlayableOutputHandle& b) { return !(a == b); }
};

// A graph of playables as the engine hands it to scripts: its native handle and version.
struct PlayableGraph
{
    KELVO_STRUCT(PlayableGraph)

    void* m_Handle = nullptr;
    uint32_t m_Version = 0;
};

struct Playable
{
    KELVO_STRUCT(Playable)

    PlayableHandle m_Handle;

    Playable() = default;
    explicit Playable(const PlayableHandle& handle) : m_Handle(handle) {}
    // The playable over the null handle.
    static Playable get_Null();
    PlayableHandle GetHandle() const { return m_Handle; }
    bool Equals(const Playable& other) const { return PlayableHandle::Matches(m_Handle, other.m_Handle); }
};

struct PlayableOutput
{
    KELVO_STRUCT(PlayableOutput)

    PlayableOutputHandle m_Handle;

    PlayableOutput() = default;
    explicit PlayableOutput(const PlayableOutputHandle& handle) : m_Handle(handle) {}
    // The output over the null output handle.
    static PlayableOutput get_Null();
    PlayableOutputHandle GetHandle() const { return m_Handle; }
    bool Equals(const PlayableOutput& other) const { return m_Handle == other.m_Handle; }
};

// Makes the output an asset describes, in a graph, under a name.
class OutputFactory : public managed::Delegate<PlayableOutput(PlayableGraph, managed::Ref<System::String>)>
{
    KELVO_CLASS(OutputFactory, managed::Delegate<PlayableOutput(PlayableGraph, managed::Ref<System::String>)>)
};

// One output of a playable asset: its stream name, the object it comes from, the type of
// object it binds to and the factory that makes it.
struct OutputBinding
{
    KELVO_STRUCT(OutputBinding)

    managed::Ref<System::String> m_StreamName;
    managed::Ref<KelvoEngine::Object> m_SourceObject;
    managed::Ref<System::Type> m_SourceBindingType;
    managed::Ref<OutputFactory> m_CreateOutputMethod;

    // An asset without outputs: an empty array (one shared instance).
    static managed::Ref<managed::Array<OutputBinding>> get_s_None();
    // An asset without a duration of its own lasts for ever.
    static constexpr double s_DefaultDuration = std::numeric_limits<double>::infinity();
};

// The callbacks the engine raises on a playable's script behaviour, found by these names.
class IPlayableBehaviour : public managed::Interface
{
    KELVO_INTERFACE(IPlayableBehaviour)
public:
    virtual void OnGraphStart(Playable playable) = 0;
    virtual void OnGraphStop(Playable playable) = 0;
    virtual void OnPlayableCreate(Playable playable) = 0;
    virtual void OnPlayableDestroy(Playable playable) = 0;
    virtual void OnBehaviourPlay(Playable playable) = 0;
    virtual void OnBehaviourPause(Playable playable) = 0;
    virtual void PrepareFrame(Playable playable) = 0;
    // `playerData` is the user object of the output being processed.
    virtual void ProcessFrame(Playable playable, managed::Ref<System::Object> playerData) = 0;
};

class PlayableBehaviour : public System::Object, public IPlayableBehaviour, public System::ICloneable
{
    KELVO_CLASS(PlayableBehaviour, System::Object)
public:
    void OnGraphStart(Playable) override {}
    void OnGraphStop(Playable) override {}
    void OnPlayableCreate(Playable) override {}
    void OnPlayableDestroy(Playable) override {}
    void OnBehaviourPlay(Playable) override {}
    void OnBehaviourPause(Playable) override {}
    void PrepareFrame(Playable) override {}
    void ProcessFrame(Playable, managed::Ref<System::Object>) override {}
    // A shallow copy: a new behaviour of the same class whose fields hold what this one's do.
    managed::Ref<System::Object> Clone() override;
};

class PlayableAsset : public ScriptableObject
{
    KELVO_CLASS(PlayableAsset, ScriptableObject)
public:
    // The playable that stands for this asset in the graph, for the owner game object.
    virtual Playable BuildPlayable(PlayableGraph graph, managed::Ref<GameObject> owner) = 0;
    // Seconds; positive infinity unless a subclass says otherwise.
    virtual double get_duration() { return OutputBinding::s_DefaultDuration; }
    virtual managed::Ref<managed::Array<OutputBinding>> get_outputs() { return OutputBinding::get_s_None(); }

    // ---- entries the engine calls by name
    // Stores the asset's playable at `result` (a Playable); a null or destroyed asset gives
    // the null playable and is not asked anything.
    static void Internal_CreatePlayable(managed::Ref<PlayableAsset> asset, PlayableGraph graph, managed::Ref<GameObject> owner, void* result);
    // Stores the asset's duration at `result` (a double); NullReferenceException for null.
    static void Internal_GetPlayableAssetDuration(managed::Ref<PlayableAsset> asset, void* result);
};
}
