#pragma once
// Stand-in factories for the joint, body, collider, renderer, camera and audio classes that
// the game-object utility tests add by class, installed for the life of one object, and a
// witness component that records the add, remove, deactivation and destruction messages
// its game object sees.

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/StandInFactory.h"
#include <gtest/gtest.h>

namespace GameObjectUtilityTestSupport
{
// A behaviour that no update manager runs.
class InertBehaviour : public Behaviour
{
public:
    InertBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void RegisterWithManager() override {}
    void UnregisterFromManager() override {}

protected:
    ~InertBehaviour() override = default;
};

template<int32_t ClassID>
using ComponentStandIn = KelvoTesting::EngineClassStandIn<ClassID, Kelvo::Component>;
template<int32_t ClassID>
using BehaviourStandIn = KelvoTesting::EngineClassStandIn<ClassID, InertBehaviour>;

class ComponentStandIns
{
public:
    ComponentStandIns()
    {
        Install<kClassIDRigidbody>();
        Install<kClassIDHingeJoint>();
        Install<kClassIDFixedJoint>();
        Install<kClassIDBoxCollider>();
        Install<kClassIDSphereCollider>();
        Install<kClassIDCapsuleCollider>();
        Install<kClassIDMeshCollider>();
        Install<kClassIDRigidbody2D>();
        Install<kClassIDBoxCollider2D>();
        Install<kClassIDMeshFilter>();
        Install<kClassIDMeshRenderer>();
        Install<kClassIDSpriteRenderer>();
        InstallBehaviour<kClassIDAudioSource>();
        InstallBehaviour<kClassIDAudioListener>();
        InstallBehaviour<kClassIDAudioEchoFilter>();
        InstallBehaviour<kClassIDCamera>();
    }

private:
    template<int32_t ClassID>
    void Install() { m_Factories.push_back(std::make_unique<KelvoTesting::StandInFactory>(ClassID, &ComponentStandIn<ClassID>::Produce)); }
    template<int32_t ClassID>
    void InstallBehaviour() { m_Factories.push_back(std::make_unique<KelvoTesting::StandInFactory>(ClassID, &BehaviourStandIn<ClassID>::Produce)); }

    std::vector<std::unique_ptr<KelvoTesting::StandInFactory>> m_Factories;
};

// Records "<event> <class>" lines into the shared journal; hooks let a test act from inside
// the deactivation and before-destroy steps.
class Witness : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(Witness, Kelvo::Component)
public:
    Witness(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}

    void OnAfterLoad(AfterLoadMode mode) override;
    void OnDeactivated(int32_t mode) override;
    void WillDestroyComponent() override;
    bool IsDestroying() const override { return m_Destroying; }

    static std::vector<std::string>& Journal();
    // Registers the add and remove handlers (pass to the world's constructor).
    static void RegisterHandlers(MessageHandler& handler);

    std::function<void(Witness&)> onActivated;
    std::function<void(Witness&)> onDeactivated;
    // Recorded as "freed <label>" by the destructor when set (single-threaded tests only).
    std::string label;
    std::function<void(Witness&)> onDestroy;

protected:
    ~Witness() override;

private:
    bool m_Destroying = false;
};

// A world with the witness's handlers and the stand-in factories (installed after the world:
// numbering the classes gives the records their registered factories back).
class GameObjectUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = std::make_unique<KelvoTesting::GameObjectWorld>(&Witness::RegisterHandlers);
        standIns = std::make_unique<ComponentStandIns>();
        Witness::Journal().clear();
    }
    void TearDown() override
    {
        world.reset();
        standIns.reset();
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        return world->CreateGameObject(name, parent != nullptr ? &KelvoTesting::GameObjectWorld::TransformOf(*parent) : nullptr, active);
    }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    std::unique_ptr<ComponentStandIns> standIns;
};
}
