// Component requirements and the removal check: the engine's table from the modules'
// pairs (recorded for every derived class, unregistered classes skipped), and removals
// refused while another component depends on the removed one.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Utilities/CoreString.h"

namespace GameObjectUtilityTestsDetail
{
// A component that presents itself as any class of the engine table: the checks see only
// its type record.
class StandIn : public Kelvo::Component
{
public:
    explicit StandIn(const RTTI& type) : Kelvo::Component(kMemBaseObject, kCreationModeDefault), m_Type(&type) {}
    const RTTI& GetTypeDescriptor() const override { return *m_Type; }

    const RTTI* m_Type;
    // The script class a fake scripting layer reports for it (none: native).
    const char* scriptClass = nullptr;
};

// Test classes with a hierarchy of their own: Hinge derives from Joint, which requires
// Body; SubBody derives from Body.
class UtilityTestsBody : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(UtilityTestsBody, Kelvo::Component)
public:
    UtilityTestsBody(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
};
class UtilityTestsSubBody : public UtilityTestsBody
{
    KELVO_DECLARE_OBJECT(UtilityTestsSubBody, UtilityTestsBody)
public:
    UtilityTestsSubBody(MemLabelId label, CreationMode mode) : UtilityTestsBody(label, mode) {}
};
class UtilityTestsJoint : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(UtilityTestsJoint, Kelvo::Component)
public:
    UtilityTestsJoint(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
};
class UtilityTestsHinge : public UtilityTestsJoint
{
    KELVO_DECLARE_OBJECT(UtilityTestsHinge, UtilityTestsJoint)
public:
    UtilityTestsHinge(MemLabelId label, CreationMode mode) : UtilityTestsJoint(label, mode) {}
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(UtilityTestsBody)
KELVO_IMPLEMENT_CLASS(UtilityTestsBody, 901101, "GameObjectUtilityTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(UtilityTestsSubBody)
KELVO_IMPLEMENT_CLASS(UtilityTestsSubBody, 901102, "GameObjectUtilityTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(UtilityTestsJoint)
KELVO_IMPLEMENT_CLASS(UtilityTestsJoint, 901103, "GameObjectUtilityTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(UtilityTestsHinge)
KELVO_IMPLEMENT_CLASS(UtilityTestsHinge, 901104, "GameObjectUtilityTests", false);

constexpr int32_t kNotRegisteredClassID = 901199;
const ComponentRequirementPair kTestPairs[] = {
    {901103, 901101},               // Joint requires Body
    {901103, 901101},               // listed twice: recorded once
    {901104, 901101},               // Hinge again: already recorded through Joint
    {kNotRegisteredClassID, 901101}, // skipped
    {901104, kNotRegisteredClassID}, // skipped
};
const ComponentRequirementTable kTestTable = {kTestPairs, sizeof(kTestPairs) / sizeof(kTestPairs[0])};

const char kArmPhysics[] = "ArmPhysics";
const char kLegPhysics[] = "LegPhysics";

// Stand-ins that carry a script class name are script components of that class.
class StandInScripts : public ComponentScriptRules
{
public:
    bool GetIdentity(const Kelvo::Component& component, ScriptComponentIdentity& identity) const override
    {
        const StandIn* standIn = dynamic_cast<const StandIn*>(&component);
        if (standIn == nullptr || standIn->scriptClass == nullptr)
            return false;
        // The text's address is the class's identity.
        identity.scriptClass = standIn->scriptClass;
        identity.scriptClassName = standIn->scriptClass;
        return true;
    }
};

class GameObjectUtilityTests : public ::testing::Test
{
protected:
    void SetUp() override { world = std::make_unique<KelvoTesting::GameObjectWorld>(); }
    void TearDown() override { world.reset(); }

    StandIn& AddStandIn(GameObject& gameObject, int32_t classID, const char* scriptClass = nullptr)
    {
        void* memory = KELVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(StandIn), 16);
        StandIn* component = new (memory) StandIn(GetEngineClassType(classID));
        component->scriptClass = scriptClass;
        Object::AssignNewInstanceID(component);
        gameObject.AppendComponent(*component);
        return *component;
    }

    // Removal check result and error text.
    std::pair<bool, std::string> Check(const Kelvo::Component& component, const RTTI* replacement = nullptr)
    {
        core::string error("untouched");
        const bool allowed = CheckComponentRemoval(component, replacement, &error);
        return {allowed, error.c_str()};
    }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
};
}

using namespace GameObjectUtilityTestsDetail;

TEST_F(GameObjectUtilityTests, PairsApplyToDerivedClassesOnceAndSkipUnregisteredOnes)
{
    ComponentRequirements requirements(kMemTest);
    requirements.AddTable(GetRuntimeTypeRegistry(), kTestTable);
    requirements.AddTable(GetRuntimeTypeRegistry(), kTestTable);
    EXPECT_EQ(2u, requirements.GetPairCount()) << "Joint and Hinge require Body, once each";
    EXPECT_TRUE(requirements.Requires(UtilityTestsJoint::GetTypeStatic(), UtilityTestsBody::GetTypeStatic()));
    EXPECT_TRUE(requirements.Requires(UtilityTestsHinge::GetTypeStatic(), UtilityTestsBody::GetTypeStatic()));
    EXPECT_FALSE(requirements.Requires(UtilityTestsBody::GetTypeStatic(), UtilityTestsJoint::GetTypeStatic()));
    EXPECT_FALSE(requirements.Requires(UtilityTestsSubBody::GetTypeStatic(), UtilityTestsBody::GetTypeStatic()));
}

TEST_F(GameObjectUtilityTests, TheEngineTableHoldsTheModulesPairs)
{
    const ComponentRequirements* requirements = GetComponentRequirements();
    ASSERT_NE(nullptr, requirements);
    EXPECT_EQ(requirements, GetComponentRequirements()) << "built once";
    struct Case
    {
        int32_t classID;
        int32_t requiredID;
        bool isRequired;
    };
    const Case cases[] = {
        {kClassIDHingeJoint, kClassIDRigidbody, true},
        {kClassIDJoint, kClassIDRigidbody, true},
        {kClassIDConstantForce, kClassIDRigidbody, true},
        {kClassIDCamera, kClassIDTransform, true},
        {kClassIDFlareLayer, kClassIDCamera, true},
        {kClassIDCloth, kClassIDSkinnedMeshRenderer, true},
        {kClassIDAudioEchoFilter, kClassIDAudioBehaviour, true},
        {kClassIDCanvas, kClassIDRectTransform, true},
        {kClassIDTextMesh, kClassIDMeshRenderer, true},
        {kClassIDTilemapRenderer, kClassIDTilemap, true},
        {kClassIDStreamingController, kClassIDCamera, true},
        {kClassIDCompositeCollider2D, kClassIDRigidbody2D, true},
        // Through derivation: BoxCollider from Collider, MeshRenderer also from Renderer.
        {kClassIDBoxCollider, kClassIDTransform, true},
        {kClassIDMeshRenderer, kClassIDTransform, true},
        {kClassIDCircleCollider2D, kClassIDTransform, true},
        {kClassIDRigidbody, kClassIDRigidbody, false},
        {kClassIDTransform, kClassIDTransform, false},
        {kClassIDRigidbody, kClassIDHingeJoint, false},
        {kClassIDAudioSource, kClassIDAudioBehaviour, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.isRequired, requirements->Requires(GetEngineClassType(c.classID), GetEngineClassType(c.requiredID)))
            << GetEngineClassType(c.classID).className << " -> " << GetEngineClassType(c.requiredID).className;
    }
    // Duplicated pairs (Light, SpriteRenderer, the particle system) are recorded once.
    const ComponentRequirements::Entry* first;
    const ComponentRequirements::Entry* last;
    requirements->GetRequiredClasses(GetEngineClassType(kClassIDLight), first, last);
    EXPECT_EQ(1, last - first);
    requirements->GetRequiredClasses(GetEngineClassType(kClassIDCompositeCollider2D), first, last);
    ASSERT_EQ(2, last - first);
    // Recording order: the Transform pair comes through Collider2D, listed before the
    // composite collider's own pairs.
    EXPECT_EQ(&GetEngineClassType(kClassIDTransform), first[0].required);
    EXPECT_EQ(&GetEngineClassType(kClassIDRigidbody2D), first[1].required);
}

TEST_F(GameObjectUtilityTests, RemovingARequiredComponentIsRefused)
{
    GameObject& ship = world->CreateGameObject("Ship");
    StandIn& body = AddStandIn(ship, kClassIDRigidbody);
    StandIn& hinge = AddStandIn(ship, kClassIDHingeJoint);
    StandIn& box = AddStandIn(ship, kClassIDBoxCollider);
    StandIn& secondBox = AddStandIn(ship, kClassIDBoxCollider);

    EXPECT_EQ(std::make_pair(false, std::string("Can't remove Rigidbody because HingeJoint depends on it")), Check(body));
    EXPECT_EQ(std::make_pair(true, std::string()), Check(hinge)) << "nothing requires the joint";
    EXPECT_EQ(std::make_pair(true, std::string()), Check(box));
    EXPECT_EQ(std::make_pair(true, std::string()), Check(secondBox));

    // Every dependent is named; a second component of the same class satisfies them.
    AddStandIn(ship, kClassIDFixedJoint);
    EXPECT_EQ(std::make_pair(false, std::string("Can't remove Rigidbody because HingeJoint, FixedJoint depends on it")), Check(body));
    StandIn& secondBody = AddStandIn(ship, kClassIDRigidbody);
    EXPECT_EQ(std::make_pair(true, std::string()), Check(body));
    EXPECT_EQ(std::make_pair(true, std::string()), Check(secondBody));
}

TEST_F(GameObjectUtilityTests, ADependencyOnABaseClassCountsTheDerivedComponent)
{
    GameObject& speaker = world->CreateGameObject("Speaker");
    StandIn& source = AddStandIn(speaker, kClassIDAudioSource);
    AddStandIn(speaker, kClassIDAudioEchoFilter);
    EXPECT_EQ(std::make_pair(false, std::string("Can't remove AudioSource because AudioEchoFilter depends on it")), Check(source));
    // A replacement that provides the required class lifts the dependency.
    EXPECT_EQ(std::make_pair(true, std::string()), Check(source, &GetEngineClassType(kClassIDAudioListener)));
    // One that does not, keeps it.
    EXPECT_FALSE(Check(source, &GetEngineClassType(kClassIDCamera)).first);
}

TEST_F(GameObjectUtilityTests, TheTransformAndStrayComponentsCannotBeRemoved)
{
    GameObject& ship = world->CreateGameObject("Ship");
    Transform& transform = KelvoTesting::GameObjectWorld::TransformOf(ship);
    EXPECT_EQ(std::make_pair(false, std::string("Can't destroy Transform component of 'Ship'. If you want to destroy the game object, "
                                                "please call 'Destroy' on the game object instead. Destroying the transform "
                                                "component is not allowed.")),
        Check(transform));
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(transform, &error));
    EXPECT_FALSE(CanRemoveComponent(transform, nullptr)) << "the error text is optional";

    // Not on a game object: refused without a message.
    void* memory = KELVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(StandIn), 16);
    StandIn* stray = new (memory) StandIn(GetEngineClassType(kClassIDRigidbody));
    Object::AssignNewInstanceID(stray);
    EXPECT_EQ(std::make_pair(false, std::string("untouched")), Check(*stray));
    Object::DestroyAndFree(stray);

    // A component whose game object no longer lists it.
    StandIn& body = AddStandIn(ship, kClassIDRigidbody);
    ship.EraseComponentAt(static_cast<size_t>(ship.FindComponentSlot(body)));
    body.SetGameObjectInternal(&ship);
    EXPECT_EQ(std::make_pair(false, std::string("untouched")), Check(body));
    body.SetGameObjectInternal(nullptr);
    Object::DestroyAndFree(&body);
}

TEST_F(GameObjectUtilityTests, AReplacementThatProvidesTheRequiredClassLiftsTheDependency)
{
    ComponentRequirements requirements(kMemTest);
    requirements.AddTable(GetRuntimeTypeRegistry(), kTestTable);
    GameObject& ship = world->CreateGameObject("Ship");
    UtilityTestsBody& body = world->AddComponent<UtilityTestsBody>(ship);
    world->AddComponent<UtilityTestsHinge>(ship);

    struct Case
    {
        const RTTI* replacement;
        bool allowed;
        const char* error;
    };
    const Case cases[] = {
        {nullptr, false, "Can't remove UtilityTestsBody because UtilityTestsHinge depends on it"},
        {&UtilityTestsSubBody::GetTypeStatic(), true, ""},
        {&UtilityTestsBody::GetTypeStatic(), true, ""},
        {&UtilityTestsJoint::GetTypeStatic(), false, "Can't remove UtilityTestsBody because UtilityTestsHinge depends on it"},
    };
    for (const Case& c : cases)
    {
        core::string error("untouched");
        EXPECT_EQ(c.allowed, CheckComponentRemoval(body, c.replacement, &error, requirements));
        EXPECT_STREQ(c.error, error.c_str());
    }
    // A derived component satisfies the requirement as well: removing the base one is
    // still refused while it is the only one of its exact class.
    world->AddComponent<UtilityTestsSubBody>(ship);
    EXPECT_FALSE(CheckComponentRemoval(body, nullptr, nullptr, requirements));
    // Not a transform: the engine's check takes no replacement (and knows no test pairs).
    core::string error;
    EXPECT_TRUE(CanRemoveComponent(body, &error));
}

TEST_F(GameObjectUtilityTests, ScriptComponentsCountByScriptClass)
{
    const StandInScripts scripts;
    const ComponentScriptRules* previous = SetComponentScriptRules(&scripts);
    GameObject& pitcher = world->CreateGameObject("Pitcher");
    // Two script components of different script classes that both present the class the
    // hinge requires.
    StandIn& first = AddStandIn(pitcher, kClassIDRigidbody, kArmPhysics);
    StandIn& second = AddStandIn(pitcher, kClassIDRigidbody, kLegPhysics);
    AddStandIn(pitcher, kClassIDHingeJoint);
    EXPECT_EQ(std::make_pair(false, std::string("Can't remove ArmPhysics (Script) because HingeJoint depends on it")), Check(first))
        << "a component of another script class is not of the same kind";
    EXPECT_FALSE(Check(second).first);
    StandIn& third = AddStandIn(pitcher, kClassIDRigidbody, kArmPhysics);
    EXPECT_TRUE(Check(first).first);
    EXPECT_TRUE(Check(third).first);
    EXPECT_FALSE(Check(second).first);
    SetComponentScriptRules(previous);
}
