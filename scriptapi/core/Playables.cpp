#include "scriptapi/core/Playables.h"

#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Component.h"

namespace KelvoEngine::Playables
{
namespace PlayablesScript
{
struct Statics
{
    Statics() { none = managed::NewArray<OutputBinding>(0); }
    managed::Ref<managed::Array<OutputBinding>> none;
};
managed::Static<Statics> s_Playables;

// The eight callbacks, which the engine finds by name on the interface and on behaviours.
template<class C>
void ListCallbacks(managed::ClassBuilder<C>& c)
{
    c.Method("OnGraphStart", &C::OnGraphStart);
    c.Method("OnGraphStop", &C::OnGraphStop);
    c.Method("OnPlayableCreate", &C::OnPlayableCreate);
    c.Method("OnPlayableDestroy", &C::OnPlayableDestroy);
    c.Method("OnBehaviourPlay", &C::OnBehaviourPlay);
    c.Method("OnBehaviourPause", &C::OnBehaviourPause);
    c.Method("PrepareFrame", &C::PrepareFrame);
    c.Method("ProcessFrame", &C::ProcessFrame);
}

template<class V>
bool ExactBoxEquals(const V& self, const managed::Ref<System::Object>& other)
{
    if (other.GetObject() == nullptr || other->GetClass() != V::StaticClass())
        return false;
    return self == managed::Unbox<V>(other);
}
}

bool PlayableHandle::Equals(const managed::Ref<System::Object>& other) const
{
    return PlayablesScript::ExactBoxEquals(*this, other);
}

bool PlayableHandle::IsValid() const
{
    PlayableHandle copy = *this;
    return KELVO_ICALL(int32_t(PlayableHandle*), "KelvoEngine.Playables.PlayableHandle::IsValid_Injected(KelvoEngine.Playables.PlayableHandle&)")(
               &copy) != 0;
}

managed::Ref<System::Type> PlayableHandle::GetPlayableType() const
{
    PlayableHandle copy = *this;
    return managed::Cast<System::Type>(KELVO_ICALL(managed::Ref<System::Object>(PlayableHandle*),
        "KelvoEngine.Playables.PlayableHandle::GetPlayableType_Injected(KelvoEngine.Playables.PlayableHandle&)")(&copy));
}

bool PlayableOutputHandle::Equals(const managed::Ref<System::Object>& other) const
{
    return PlayablesScript::ExactBoxEquals(*this, other);
}

Playable Playable::get_Null()
{
    return Playable(PlayableHandle::get_Null());
}

PlayableOutput PlayableOutput::get_Null()
{
    return PlayableOutput(PlayableOutputHandle::get_Null());
}

managed::Ref<managed::Array<OutputBinding>> OutputBinding::get_s_None()
{
    return PlayablesScript::s_Playables->none;
}

managed::Ref<System::Object> PlayableBehaviour::Clone()
{
    return System::MemberwiseClone(static_cast<System::Object*>(this));
}

void PlayableAsset::Internal_CreatePlayable(managed::Ref<PlayableAsset> asset, PlayableGraph graph, managed::Ref<GameObject> owner, void* result)
{
    Playable playable = asset == nullptr ? Playable::get_Null() : asset->BuildPlayable(graph, owner);
    std::memcpy(result, &playable, sizeof(playable));
}

void PlayableAsset::Internal_GetPlayableAssetDuration(managed::Ref<PlayableAsset> asset, void* result)
{
    const double duration = asset.operator->()->get_duration();
    std::memcpy(result, &duration, sizeof(duration));
}
}

KELVO_REFLECT(KelvoEngine::Playables::PlayableHandle)
{
    KELVO_FIELD(m_Handle).Private();
    KELVO_FIELD(m_Version).Private();
}
KELVO_REFLECT(KelvoEngine::Playables::PlayableOutputHandle)
{
    KELVO_FIELD(m_Handle).Private();
    KELVO_FIELD(m_Version).Private();
}
KELVO_REFLECT(KelvoEngine::Playables::PlayableGraph)
{
    KELVO_FIELD(m_Handle).Private();
    KELVO_FIELD(m_Version).Private();
}
KELVO_REFLECT(KelvoEngine::Playables::Playable)
{
    KELVO_FIELD(m_Handle);
}
KELVO_REFLECT(KelvoEngine::Playables::PlayableOutput)
{
    KELVO_FIELD(m_Handle);
}
KELVO_REFLECT(KelvoEngine::Playables::OutputFactory) {}
KELVO_REFLECT(KelvoEngine::Playables::OutputBinding)
{
    KELVO_FIELD(m_StreamName).Private();
    KELVO_FIELD(m_SourceObject).Private();
    KELVO_FIELD(m_SourceBindingType).Private();
    KELVO_FIELD(m_CreateOutputMethod).Private();
}
KELVO_REFLECT(KelvoEngine::Playables::IPlayableBehaviour)
{
    PlayablesScript::ListCallbacks(c);
}
KELVO_REFLECT(KelvoEngine::Playables::PlayableBehaviour)
{
    PlayablesScript::ListCallbacks(c);
    KELVO_METHOD(Clone);
    c.Interface<KelvoEngine::Playables::IPlayableBehaviour>();
    c.Interface<System::ICloneable>();
}
KELVO_REFLECT(KelvoEngine::Playables::PlayableAsset)
{
    KELVO_METHOD(Internal_CreatePlayable).Private();
    KELVO_METHOD(Internal_GetPlayableAssetDuration).Private();
    c.Abstract();
}
