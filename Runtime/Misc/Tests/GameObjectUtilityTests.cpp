// Component requirements and the removal check: the engine's table from the modules'
// pairs (recorded for every derived class, unregistered classes skipped), and removals
// refused while another component depends on the removed one. The add paths: requirements
// first, conflicts, repeats, abstract classes, names and the script rules.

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
#include "Runtime/Misc/Tests/ComponentStandIns.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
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

// ---------------------------------------------------------------------------------------
// Adding components

namespace ComponentAddTestsDetail
{
using namespace GameObjectUtilityTestSupport;

const RTTI& Type(int32_t classID)
{
    return GetEngineClassType(classID);
}

// Script classes of a fake scripting layer: each is a record; the component's script class
// is kept beside its id.
struct FakeScriptClass
{
    const char* nameSpace;
    const char* name;
    int32_t state;
    const FakeScriptClass* base;
    const FakeScriptClass* disallowsMultiple; // the class (itself or a base) that does
    std::vector<ComponentScriptRules::RequiredScriptType> required;
    bool hasScript = true;
};

class FakeScripts : public ComponentScriptRules
{
public:
    bool GetIdentity(const Kelvo::Component& component, ScriptComponentIdentity& identity) const override
    {
        for (const auto& bound : m_Bound)
        {
            if (bound.first == component.GetInstanceID())
            {
                identity.scriptClass = bound.second;
                identity.scriptClassName = bound.second->name;
                return true;
            }
        }
        return false;
    }
    bool FindScript(const void* scriptClass, int32_t& state, core::string& scriptName) const override
    {
        const FakeScriptClass* klass = static_cast<const FakeScriptClass*>(scriptClass);
        if (klass == nullptr || !klass->hasScript)
            return false;
        state = klass->state;
        scriptName = klass->name;
        return true;
    }
    const void* FindScriptClassByName(const char* nameSpace, const char* className) const override
    {
        for (const FakeScriptClass* klass : classes)
        {
            if (std::string(klass->name) == className && (nameSpace == nullptr || std::string(klass->nameSpace) == nameSpace))
                return klass;
        }
        return nullptr;
    }
    const void* GetClassDisallowingMultipleInclusion(const void* scriptClass) const override
    {
        return static_cast<const FakeScriptClass*>(scriptClass)->disallowsMultiple;
    }
    void GetRequiredScriptTypes(const void* scriptClass, dynamic_array<RequiredScriptType>& out) const override
    {
        for (const RequiredScriptType& q : static_cast<const FakeScriptClass*>(scriptClass)->required)
            out.push_back(q);
    }
    bool IsSameOrSubclass(const void* scriptClass, const void* baseClass) const override
    {
        for (const FakeScriptClass* k = static_cast<const FakeScriptClass*>(scriptClass); k != nullptr; k = k->base)
        {
            if (k == baseClass)
                return true;
        }
        return false;
    }
    const char* GetScriptClassName(const void* scriptClass) const override { return static_cast<const FakeScriptClass*>(scriptClass)->name; }
    bool BindScript(Kelvo::Component& component, const void* scriptClass) const override
    {
        m_Bound.emplace_back(component.GetInstanceID(), static_cast<const FakeScriptClass*>(scriptClass));
        return true;
    }

    std::vector<const FakeScriptClass*> classes;

private:
    mutable std::vector<std::pair<int32_t, const FakeScriptClass*>> m_Bound;
};

class ComponentAddTests : public GameObjectUtilityTest
{
protected:
    void TearDown() override
    {
        GameObjectUtilityTest::TearDown();
        SetComponentScriptRules(nullptr);
    }

    // A game object with a Transform and a witness of its messages.
    GameObject& MakeWatched(const char* name)
    {
        GameObject& gameObject = world->CreateGameObject(name);
        world->AddComponent<Witness>(gameObject);
        Witness::Journal().clear();
        return gameObject;
    }

    std::vector<std::string> ClassNames(const GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
            names.push_back(gameObject.ComponentAt(i)->GetClassName());
        return names;
    }

    std::pair<Kelvo::Component*, std::string> Add(GameObject& gameObject, int32_t classID, const void* scriptClass = nullptr)
    {
        core::string error("untouched");
        Kelvo::Component* component = AddComponent(gameObject, Type(classID), scriptClass, &error);
        return {component, error.c_str()};
    }

};
}

using namespace ComponentAddTestsDetail;

TEST_F(ComponentAddTests, RequiredComponentsAreAddedFirstAndEveryAddIsAnnounced)
{
    GameObject& door = MakeWatched("Door");
    auto [hinge, error] = Add(door, kClassIDHingeJoint);
    ASSERT_NE(nullptr, hinge) << error;
    EXPECT_STREQ("HingeJoint", hinge->GetClassName()) << "the answer is the requested class";
    EXPECT_EQ("", error);
    EXPECT_EQ((std::vector<std::string>{"Transform", "Witness", "Rigidbody", "HingeJoint"}), ClassNames(door));
    EXPECT_EQ((std::vector<std::string>{"added Rigidbody", "added HingeJoint"}), Witness::Journal());

    // A second joint finds its body: only the joint is added.
    Witness::Journal().clear();
    EXPECT_NE(nullptr, Add(door, kClassIDFixedJoint).first);
    EXPECT_EQ((std::vector<std::string>{"added FixedJoint"}), Witness::Journal());
}

TEST_F(ComponentAddTests, RefusalsNameTheirReason)
{
    GameObject& crate = MakeWatched("Crate");
    ASSERT_NE(nullptr, Add(crate, kClassIDBoxCollider).first);
    ASSERT_NE(nullptr, Add(crate, kClassIDRigidbody).first);
    GameObject& box = MakeWatched("Box");
    ASSERT_NE(nullptr, Add(box, kClassIDBoxCollider).first);
    GameObject& speaker = MakeWatched("Speaker");
    GameObject& sprite = MakeWatched("Sprite");
    ASSERT_NE(nullptr, Add(sprite, kClassIDSpriteRenderer).first);
    struct Case
    {
        GameObject* gameObject;
        int32_t classID;
        const char* error;
    };
    const Case cases[] = {
        {&box, kClassIDRigidbody2D, "Can't add component 'Rigidbody2D' to Box because it conflicts with the existing 'BoxCollider' derived component!"},
        {&crate, kClassIDRigidbody, "Can't add component 'Rigidbody' to Crate because such a component is already added to the game object!"},
        {&speaker, kClassIDAudioEchoFilter,
            "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'Speaker' first."},
        {&speaker, kClassIDCollider, "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from "
                                     "'Collider' instead."},
        {&speaker, kClassIDMaterial, "Can't add component because 'Material' is not derived from Component."},
        {&sprite, kClassIDMeshRenderer, "Can't add component 'MeshRenderer' to Sprite because it conflicts with the existing 'SpriteRenderer' derived component!"},
        {&crate, kClassIDTransform, "Can't add component 'Transform' to Crate because such a component is already added to the game object!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Type(c.classID).className);
        const size_t before = c.gameObject->GetComponentCount();
        Witness::Journal().clear();
        const auto [component, error] = Add(*c.gameObject, c.classID);
        EXPECT_EQ(nullptr, component);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(before, c.gameObject->GetComponentCount()) << "nothing is created for a refused request";
        EXPECT_TRUE(Witness::Journal().empty());
    }
    // Without an error text the refusal is silent.
    EXPECT_EQ(nullptr, AddComponent(crate, Type(kClassIDRigidbody), nullptr, nullptr));
}

TEST_F(ComponentAddTests, SomeClassesMayOccurTwice)
{
    GameObject& crate = MakeWatched("Crate");
    EXPECT_NE(nullptr, Add(crate, kClassIDBoxCollider).first);
    EXPECT_NE(nullptr, Add(crate, kClassIDBoxCollider).first);
    EXPECT_NE(nullptr, Add(crate, kClassIDAudioSource).first);
    EXPECT_NE(nullptr, Add(crate, kClassIDAudioSource).first);
    EXPECT_EQ(nullptr, Add(crate, kClassIDAudioListener).first == nullptr ? nullptr : Add(crate, kClassIDAudioListener).first)
        << "a listener once, not twice";
    EXPECT_EQ(2, CountComponentsOfType(crate, Type(kClassIDBoxCollider)));
    EXPECT_EQ(2, CountComponentsOfType(crate, Type(kClassIDAudioSource)));
    EXPECT_EQ(1, CountComponentsOfType(crate, Type(kClassIDAudioListener)));
}

TEST_F(ComponentAddTests, AGameObjectBeingDestroyedTakesNoComponents)
{
    GameObject& doomed = MakeWatched("Doomed");
    doomed.SetBeingDestroyed(true);
    EXPECT_EQ("Can't add component to object that is being destroyed.", Add(doomed, kClassIDRigidbody).second);
    doomed.SetBeingDestroyed(false);
}

TEST_F(ComponentAddTests, ComponentsAreAddedByName)
{
    GameObject& crate = MakeWatched("Crate");
    core::string error;
    Kelvo::Component* prefixed = AddComponentByName(crate, "KelvoEngine.BoxCollider", &error);
    Kelvo::Component* plain = AddComponentByName(crate, "BoxCollider", &error);
    ASSERT_NE(nullptr, prefixed);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(&prefixed->GetType(), &plain->GetType());
    EXPECT_STREQ("BoxCollider", plain->GetClassName());

    EXPECT_EQ(nullptr, AddComponentByName(crate, "Bat", &error));
    EXPECT_STREQ("Can't add component because class 'Bat' doesn't exist!", error.c_str());
    EXPECT_EQ(nullptr, AddComponentByName(crate, "KelvoEngine.Material", &error));
    EXPECT_STREQ("Can't add component because 'Material' is not derived from Component.", error.c_str());

    // Each failure is logged and the next name is still added.
    LogCapture log;
    const char* const names[] = {"Rigidbody", "Bat", "Rigidbody", "SphereCollider", nullptr};
    AddComponentsByName(crate, names);
    EXPECT_EQ((std::vector<std::string>{"Can't add component because class 'Bat' doesn't exist!",
                  "Can't add component 'Rigidbody' to Crate because such a component is already added to the game object!"}),
        log.Messages());
    EXPECT_EQ(1, CountComponentsOfType(crate, Type(kClassIDRigidbody)));
    EXPECT_EQ(1, CountComponentsOfType(crate, Type(kClassIDSphereCollider)));
}

TEST_F(ComponentAddTests, AGameObjectIsCreatedWithItsComponentsInOrder)
{
    const char* const names[] = {"Transform", "MeshFilter", "BoxCollider", "MeshRenderer", nullptr};
    GameObject& cube = CreateGameObjectWithComponents("Cube", names);
    EXPECT_STREQ("Cube", cube.GetName());
    EXPECT_TRUE(cube.IsActive());
    EXPECT_EQ((std::vector<std::string>{"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}), ClassNames(cube));

    GameObject& hidden = CreateGameObjectWithComponents("Hidden", 1, false, names);
    EXPECT_FALSE(hidden.IsSelfActive());
    EXPECT_EQ(1u, hidden.GetHideFlags());
    EXPECT_EQ(1u, hidden.ComponentAt(1)->GetHideFlags()) << "components take the game object's hide flags";
    DestroyObjectUnchecked(&cube);
    DestroyObjectUnchecked(&hidden);
}

TEST_F(ComponentAddTests, TheUncheckedAddSendsNoMessage)
{
    GameObject& crate = MakeWatched("Crate");
    ASSERT_NE(nullptr, Add(crate, kClassIDRigidbody).first);
    Witness::Journal().clear();
    Kelvo::Component* second = AddComponentUnchecked(crate, Type(kClassIDRigidbody));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, CountComponentsOfType(crate, Type(kClassIDRigidbody))) << "no checks";
    EXPECT_TRUE(Witness::Journal().empty());
}

TEST_F(ComponentAddTests, ScriptComponentsFollowTheirScriptsRules)
{
    FakeScripts scripts;
    FakeScriptClass brokenScript{"", "Broken", -3, nullptr, nullptr, {}};
    FakeScriptClass compiling{"", "Compiling", -1, nullptr, nullptr, {}};
    FakeScriptClass manager{"Game", "Manager", 0, nullptr, nullptr, {}};
    manager.disallowsMultiple = &manager;
    FakeScriptClass pitchManager{"Game", "PitchManager", 0, &manager, &manager, {}};
    FakeScriptClass rules{"Game", "Rules", 0, nullptr, nullptr, {}};
    FakeScriptClass umpire{"Game", "Umpire", 0, nullptr, nullptr, {}};
    FakeScriptClass unlisted{"Game", "Unlisted", 0, nullptr, nullptr, {}};
    unlisted.hasScript = false;
    umpire.required = {{&rules, "Game", "Rules"}, {nullptr, "KelvoEngine", "Rigidbody"}, {&unlisted, "Game", "Unlisted"}};
    scripts.classes = {&brokenScript, &compiling, &manager, &pitchManager, &rules, &umpire};
    SetComponentScriptRules(&scripts);

    GameObject& field = MakeWatched("Field");
    EXPECT_EQ("Can't add script behaviour Broken. The scripts file name does not match the name of the class defined in the script!",
        Add(field, kClassIDMonoBehaviour, &brokenScript).second);
    EXPECT_EQ("Script Compiling has not finished compilation yet. Please wait until compilation of the script has finished and try again.",
        Add(field, kClassIDMonoBehaviour, &compiling).second);

    ASSERT_NE(nullptr, Add(field, kClassIDMonoBehaviour, &manager).first);
    EXPECT_EQ("Can't add 'Manager' to Field because a 'Manager' is already added to the game object!",
        Add(field, kClassIDMonoBehaviour, &manager).second);
    EXPECT_EQ("Can't add 'PitchManager' to Field because a 'Manager' is already added to the game object!",
        Add(field, kClassIDMonoBehaviour, &pitchManager).second);
    GameObject& mound = MakeWatched("Mound");
    ASSERT_NE(nullptr, Add(mound, kClassIDMonoBehaviour, &pitchManager).first);
    EXPECT_EQ("Can't add 'Manager' to Mound because a 'PitchManager' is already added to the game object!\nA GameObject can only "
              "contain one 'Manager' component.",
        Add(mound, kClassIDMonoBehaviour, &manager).second);

    // Required script types first, in order: a script, then a native class; one without a
    // script is left out.
    Witness::Journal().clear();
    auto [added, error] = Add(field, kClassIDMonoBehaviour, &umpire);
    ASSERT_NE(nullptr, added);
    ScriptComponentIdentity identity{nullptr, nullptr};
    ASSERT_TRUE(scripts.GetIdentity(*added, identity));
    EXPECT_EQ(&umpire, identity.scriptClass);
    EXPECT_EQ((std::vector<std::string>{"added MonoBehaviour", "added Rigidbody", "added MonoBehaviour"}), Witness::Journal());
    EXPECT_NE(nullptr, GetComponentByClassAndScript(field, Type(kClassIDMonoBehaviour), &rules));
    EXPECT_EQ(added, GetComponentByClassAndScript(field, Type(kClassIDMonoBehaviour), &umpire));
    EXPECT_EQ(nullptr, GetComponentByClassAndScript(field, Type(kClassIDMonoBehaviour), &pitchManager));

    // By name: "Namespace.Class" and the class alone.
    GameObject& bench = MakeWatched("Bench");
    core::string nameError;
    EXPECT_NE(nullptr, AddComponentByName(bench, "Game.Rules", &nameError));
    EXPECT_NE(nullptr, AddComponentByName(bench, "Manager", &nameError));
    EXPECT_EQ(nullptr, AddComponentByName(bench, "Other.Rules", &nameError));
    EXPECT_STREQ("Can't add component because class 'Other.Rules' doesn't exist!", nameError.c_str());
}
