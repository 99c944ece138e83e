#include "Runtime/Camera/LightManager.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace LightManagerDetail
{
LightManager* g_LightManager = nullptr;

Transform* TransformOf(const Light& light)
{
    if (light.GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<Transform*>(light.GetGameObject().GetTransformComponent());
}

Light* LightOf(const BehaviourListNode* node)
{
    return static_cast<Light*>(node->owner);
}
}

using LightManagerDetail::LightOf;
using LightManagerDetail::TransformOf;

LightManager::LightManager(TransformChangeDispatch* dispatch)
    : m_Head()
    , m_Listeners(kMemDynamicArray)
    , m_Dispatch(dispatch)
{
    m_Head.prev = m_Head.next = &m_Head;
    if (m_Dispatch != nullptr)
        m_TRSSystem = m_Dispatch->RegisterSystem(kTRSSystemName, kTRSChangeKinds);
}

LightManager::~LightManager()
{
    while (m_Head.next != &m_Head)
        m_Head.next->Unlink();
    m_Head.prev = m_Head.next = nullptr;
    if (m_Dispatch != nullptr)
        m_Dispatch->UnregisterSystem(m_TRSSystem);
}

void LightManager::SetInterest(Light& light, bool on)
{
    Transform* transform = TransformOf(light);
    if (m_TRSSystem < 0 || transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    m_Dispatch->SetSystemInterested(*access.hierarchy, static_cast<int32_t>(access.index), m_TRSSystem, on);
}

void LightManager::AddLight(Light& light)
{
    BehaviourListNode& node = light.GetManagerNode();
    if (&node == &m_Head)
        return;
    node.Unlink();
    node.LinkBefore(m_Head);
    SetInterest(light, true);
    for (Listener* listener : m_Listeners)
        listener->OnLightAdded(light);
}

void LightManager::RemoveLight(Light& light)
{
    light.GetManagerNode().Unlink();
    SetInterest(light, false);
    for (Listener* listener : m_Listeners)
        listener->OnLightRemoved(light);
}

void LightManager::NotifyLightChanged(Light& light)
{
    for (Listener* listener : m_Listeners)
        listener->OnLightChanged(light);
}

dynamic_array<Light*> LightManager::GetLights(int32_t type, int32_t layer) const
{
    dynamic_array<Light*> lights(kMemDynamicArray);
    const uint32_t bit = 1u << (static_cast<uint32_t>(layer) & 31u);
    for (const BehaviourListNode* node = m_Head.next; node != &m_Head; node = node->next)
    {
        const SharedLightData& data = LightOf(node)->GetLightData();
        if (data.m_Type == type && (data.m_CullingMask.m_Bits & bit) != 0)
            lights.push_back(LightOf(node));
    }
    return lights;
}

Light* LightManager::GetFirstLight() const
{
    return m_Head.next != &m_Head ? LightOf(m_Head.next) : nullptr;
}

Light* LightManager::GetNextLight(Light& light) const
{
    const BehaviourListNode* next = light.GetManagerNode().next;
    return next != nullptr && next != &m_Head ? LightOf(next) : nullptr;
}

size_t LightManager::GetLightCount() const
{
    size_t count = 0;
    for (const BehaviourListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

void LightManager::AddListener(Listener& listener)
{
    m_Listeners.push_back(&listener);
}

void LightManager::RemoveListener(Listener& listener)
{
    auto found = std::find(m_Listeners.begin(), m_Listeners.end(), &listener);
    if (found != m_Listeners.end())
        m_Listeners.erase(found);
}

bool LightManager::IsTransformUnchanged(const Light& light) const
{
    if (!light.GetManagerNode().IsLinked() || m_TRSSystem < 0)
        return false;
    Transform* transform = TransformOf(light);
    if (transform == nullptr)
        return false;
    const TransformAccess access = transform->GetTransformAccess();
    return (access.hierarchy->changedMasks[access.index] & (uint64_t(1) << m_TRSSystem)) == 0;
}

size_t LightManager::UpdateChangedLights()
{
    if (m_TRSSystem < 0)
        return 0;
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    m_Dispatch->GetChangedTransforms(uint64_t(1) << m_TRSSystem, accesses);
    size_t updated = 0;
    for (const TransformAccess& access : accesses)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Light* light = gameObject != nullptr ? gameObject->QueryComponent<Light>() : nullptr;
        if (light == nullptr || !light->GetManagerNode().IsLinked())
            continue;
        light->UpdateTransform();
        ++updated;
    }
    return updated;
}

LightManager* GetLightManagerPtr()
{
    return LightManagerDetail::g_LightManager;
}

LightManager& GetLightManager()
{
    return *LightManagerDetail::g_LightManager;
}

void InitializeLightManager()
{
    if (LightManagerDetail::g_LightManager == nullptr)
        LightManagerDetail::g_LightManager = KELVO_NEW(LightManager, kMemRenderer)(GetTransformChangeDispatchPtr());
}

void CleanupLightManager()
{
    if (LightManagerDetail::g_LightManager != nullptr)
        KELVO_DELETE(LightManagerDetail::g_LightManager, kMemRenderer);
}

void UpdateAllLightHalosAndFlares()
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    for (Light* light = manager->GetFirstLight(); light != nullptr; light = manager->GetNextLight(*light))
    {
        light->UpdateHalo();
        light->UpdateFlare();
    }
}
