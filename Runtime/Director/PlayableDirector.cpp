#include "Runtime/Director/PlayableDirector.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

namespace PlayableDirectorFile
{
// Natives run before script behaviours in a manager pass.
constexpr int32_t kNativeQueueIndex = -1;
}

PlayableDirector::PlayableDirector(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode)
    , m_PlayableAsset()
    , m_InitialState(kDirectorPlaying)
    , m_WrapMode(kDirectorWrapNone)
    , m_DirectorUpdateMode(kDirectorUpdateGameTime)
    , m_SceneBindings(kMemDynamicArray)
    , m_InitialTime(0.0)
    , m_Time(0.0)
    , m_PlayState(kDirectorPlaying)
    , m_ExposedReferences(kMemDynamicArray)
    , m_AssetLinks(kMemDynamicArray)
    , m_LateNode(this)
{
    // Not attached to a game object yet, so this registers nowhere.
    SetEnabled(true);
}

// The late-manager node unlinks itself; the links, references and bindings go before the
// behaviour part.
PlayableDirector::~PlayableDirector() = default;

void PlayableDirector::InitializeClass()
{
    RegisterMessageHandler<&PlayableDirector::OnDidDeleteMotion>(kOnDidDeleteMotion);
}

void PlayableDirector::OnDidDeleteMotion()
{
    m_Graph = GraphHandle();
    m_RootPlayable = PlayableHandle();
    m_AssetLinks.clear();
}

void PlayableDirector::OnAfterLoad(AfterLoadMode mode)
{
    m_Time = m_InitialTime;
    m_PlayState = m_InitialState;
    Super::OnAfterLoad(mode);
}

void PlayableDirector::RegisterWithManager()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManagerPtr())
        manager->AddBehaviour(m_LateNode, PlayableDirectorFile::kNativeQueueIndex);
}

void PlayableDirector::UnregisterFromManager()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManagerPtr())
        manager->RemoveBehaviour(m_LateNode);
}

template<class TransferFunction>
void PlayableDirector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PlayableAsset, "m_PlayableAsset");
    transfer.Transfer(m_InitialState, "m_InitialState");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_DirectorUpdateMode, "m_DirectorUpdateMode");
    transfer.Transfer(m_InitialTime, "m_InitialTime");
    transfer.Transfer(m_SceneBindings, "m_SceneBindings");
    transfer.Align();
    transfer.Transfer(m_ExposedReferences, "m_ExposedReferences");
}

KELVO_IMPLEMENT_ENGINE_CLASS(PlayableDirector, kClassIDPlayableDirector, "Director");
