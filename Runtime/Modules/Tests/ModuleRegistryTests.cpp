// The module registry: registration once per registry and in module order, the
// transport-security module's double registration, the loaded flags, the callback limit,
// the requirement tables and the module names stamped on the classes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace ModuleRegistryTestsDetail
{
// A private registry per test: the process-wide one registers once for good.
struct RegistryHolder
{
    RegistryHolder() : registry(KELVO_NEW(ModuleRegistry, kMemTest)()) {}
    ~RegistryHolder() { KELVO_DELETE(registry, kMemTest); }
    ModuleRegistry* registry;
};

int g_AfterRegistrationCalls = 0;
ModuleRegistry* g_AfterRegistrationArgument = nullptr;
size_t g_TablesAtAfterRegistration = 0;
void AfterRegistration(ModuleRegistry& registry)
{
    ++g_AfterRegistrationCalls;
    g_AfterRegistrationArgument = &registry;
    g_TablesAtAfterRegistration = registry.requirementTables.size();
}

void Filler()
{
}

std::vector<std::string> g_HookEvents;
void HookInitialize()
{
    g_HookEvents.push_back("initialize");
}
void HookCleanup()
{
    g_HookEvents.push_back("cleanup");
}

// The expected module-registration sequence: the transport-security module, the
// scripting runtime's pseudo-module, then the 57 modules.
std::vector<const ModuleDescription*> ExpectedSequence()
{
    std::vector<const ModuleDescription*> sequence{&GetTransportSecurityModuleDescription(), &GetScriptingRuntimeModuleDescription()};
    for (size_t i = 0; i < GetModuleCount(); ++i)
        sequence.push_back(&GetModuleDescription(i));
    return sequence;
}
}

using namespace ModuleRegistryTestsDetail;

TEST(ModuleRegistry, ANewRegistryIsEmpty)
{
    RegistryHolder holder;
    ModuleRegistry& r = *holder.registry;
    EXPECT_EQ(0, r.initializeCallbacks.GetCount());
    EXPECT_EQ(0, r.placeholderCallbacks.GetCount());
    EXPECT_EQ(0, r.cleanupCallbacks.GetCount());
    EXPECT_EQ(0, r.afterRegistrationCallbacks.GetCount());
    EXPECT_TRUE(r.requirementTables.empty());
    EXPECT_EQ(kMemDynamicArray, r.requirementTables.get_memory_label());
    EXPECT_FALSE(r.registered);
    EXPECT_EQ(&GetModuleRegistry(), &GetModuleRegistry()) << "one process-wide registry";
}

TEST(ModuleRegistry, RegistersEachModuleInModuleOrderOnce)
{
    RegistryHolder holder;
    ModuleRegistry& r = *holder.registry;
    g_AfterRegistrationCalls = 0;
    ASSERT_TRUE(r.afterRegistrationCallbacks.Register(AfterRegistration));
    EnsureModulesRegistered(r);
    EXPECT_TRUE(r.registered);
    EXPECT_EQ(1, g_AfterRegistrationCalls);
    EXPECT_EQ(&r, g_AfterRegistrationArgument);
    EXPECT_EQ(59u, g_TablesAtAfterRegistration) << "list 3 runs after every module registered";

    const std::vector<const ModuleDescription*> sequence = ExpectedSequence();
    ASSERT_EQ(59u, sequence.size());
    ASSERT_EQ(59, r.initializeCallbacks.GetCount());
    ASSERT_EQ(59, r.placeholderCallbacks.GetCount());
    ASSERT_EQ(59, r.cleanupCallbacks.GetCount());
    ASSERT_EQ(59u, r.requirementTables.size());
    for (size_t i = 0; i < sequence.size(); ++i)
    {
        SCOPED_TRACE(sequence[i]->name);
        const int k = static_cast<int>(i);
        EXPECT_EQ(reinterpret_cast<CallbackArrayDetail::AnyFunction>(sequence[i]->initialize), r.initializeCallbacks.GetEntry(k).function);
        EXPECT_EQ(reinterpret_cast<CallbackArrayDetail::AnyFunction>(sequence[i]->placeholder), r.placeholderCallbacks.GetEntry(k).function);
        EXPECT_EQ(reinterpret_cast<CallbackArrayDetail::AnyFunction>(sequence[i]->cleanup), r.cleanupCallbacks.GetEntry(k).function);
        EXPECT_FALSE(r.initializeCallbacks.GetEntry(k).hasUserData) << "registered without user data";
        EXPECT_EQ(sequence[i]->requirements, r.requirementTables[i]);
    }

    // The second call returns at once.
    EnsureModulesRegistered(r);
    EXPECT_EQ(59, r.initializeCallbacks.GetCount());
    EXPECT_EQ(59u, r.requirementTables.size());
    EXPECT_EQ(1, g_AfterRegistrationCalls);
}

TEST(ModuleRegistry, ModulesAreDistinctAndOnlyTransportSecurityIsListedTwice)
{
    RegistryHolder holder;
    EnsureModulesRegistered(*holder.registry);
    ModuleRegistry& r = *holder.registry;
    std::set<std::string> names;
    std::set<CallbackArrayDetail::AnyFunction> callbacks;
    for (size_t i = 0; i < GetModuleCount(); ++i)
    {
        const ModuleDescription& module = GetModuleDescription(i);
        EXPECT_TRUE(names.insert(module.name).second) << module.name;
        EXPECT_EQ(&module, FindModuleDescription(module.name));
        callbacks.insert(reinterpret_cast<CallbackArrayDetail::AnyFunction>(module.initialize));
        callbacks.insert(reinterpret_cast<CallbackArrayDetail::AnyFunction>(module.placeholder));
        callbacks.insert(reinterpret_cast<CallbackArrayDetail::AnyFunction>(module.cleanup));
    }
    EXPECT_EQ(57u, names.size());
    EXPECT_EQ(57u * 3, callbacks.size()) << "each module has callbacks of its own";
    EXPECT_EQ(nullptr, FindModuleDescription("NoSuchModule"));

    int transportSecurityEntries = 0;
    for (int k = 0; k < r.initializeCallbacks.GetCount(); ++k)
    {
        transportSecurityEntries += r.initializeCallbacks.GetEntry(k).function ==
            reinterpret_cast<CallbackArrayDetail::AnyFunction>(GetTransportSecurityModuleDescription().initialize);
    }
    EXPECT_EQ(2, transportSecurityEntries);
    // 27 modules carry classes; the other 30 (the transport-security module among them)
    // have none.
    int withClasses = 0;
    for (size_t i = 0; i < GetModuleCount(); ++i)
        withClasses += GetModuleDescription(i).classCount > 0;
    EXPECT_EQ(27, withClasses);
    EXPECT_EQ(0u, GetTransportSecurityModuleDescription().classCount);
    EXPECT_STREQ("Core", GetModuleDescription(0).name);
}

TEST(ModuleRegistry, InitialiseListLoadsEveryModuleOnceAndCleanupUnloads)
{
    RegistryHolder holder;
    ModuleRegistry& r = *holder.registry;
    EnsureModulesRegistered(r);
    std::vector<const ModuleDescription*> modules = ExpectedSequence();
    modules.erase(modules.begin()); // the transport-security module is listed again below
    std::vector<uint32_t> before;
    for (const ModuleDescription* module : modules)
    {
        ASSERT_FALSE(IsModuleLoaded(*module)) << module->name;
        before.push_back(GetModuleLoadCount(*module));
    }

    g_HookEvents.clear();
    ASSERT_TRUE(SetModuleLifecycleHooks("TransportSecurity", HookInitialize, HookCleanup));
    r.initializeCallbacks.Invoke();
    for (size_t i = 0; i < modules.size(); ++i)
    {
        EXPECT_TRUE(IsModuleLoaded(*modules[i])) << modules[i]->name;
        EXPECT_EQ(before[i] + 1, GetModuleLoadCount(*modules[i])) << modules[i]->name << " loaded once";
    }
    EXPECT_EQ(std::vector<std::string>{"initialize"}, g_HookEvents) << "the second entry finds the flag set";

    // A second run changes nothing.
    r.initializeCallbacks.Invoke();
    for (size_t i = 0; i < modules.size(); ++i)
        EXPECT_EQ(before[i] + 1, GetModuleLoadCount(*modules[i]));
    // Placeholders do nothing.
    r.placeholderCallbacks.Invoke();

    r.cleanupCallbacks.Invoke();
    r.cleanupCallbacks.Invoke();
    for (const ModuleDescription* module : modules)
        EXPECT_FALSE(IsModuleLoaded(*module)) << module->name;
    EXPECT_EQ((std::vector<std::string>{"initialize", "cleanup"}), g_HookEvents);
    ASSERT_TRUE(SetModuleLifecycleHooks("TransportSecurity", nullptr, nullptr));

    LogCapture log;
    EXPECT_FALSE(SetModuleLifecycleHooks("NoSuchModule", HookInitialize, HookCleanup));
    EXPECT_TRUE(log.Contains("Unknown engine module 'NoSuchModule'."));
}

TEST(ModuleRegistry, AFullListRefusesThe129thCallbackAndRegistrationGoesOn)
{
    RegistryHolder holder;
    ModuleRegistry& r = *holder.registry;
    // 70 entries already there: the modules' 59 make it 129.
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(r.initializeCallbacks.Register(Filler));
    LogCapture log;
    EnsureModulesRegistered(r);
    EXPECT_EQ(1, log.CountContaining("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(CallbackList<>::kMaxCallback, r.initializeCallbacks.GetCount());
    EXPECT_EQ(59, r.cleanupCallbacks.GetCount()) << "the other lists are complete";
    EXPECT_TRUE(r.registered);
    // The last module's initialise callback is the one left out.
    EXPECT_FALSE(r.initializeCallbacks.IsRegistered(GetModuleDescription(GetModuleCount() - 1).initialize));
    EXPECT_TRUE(r.initializeCallbacks.IsRegistered(GetModuleDescription(GetModuleCount() - 2).initialize));
}

TEST(ModuleRegistry, RequirementTablesHoldThePairsOfTheirModules)
{
    struct Case
    {
        const char* module;
        uint64_t pairs;
    };
    const Case cases[] = {
        {"Core", 18},
        {"ParticleSystem", 6},
        {"Physics", 14},
        {"Vehicles", 1},
        {"Cloth", 2},
        {"Animation", 6},
        {"UI", 1},
        {"TerrainPhysics", 1},
        {"Audio", 9},
        {"Grid", 3},
        {"Physics2D", 32},
        {"SpriteMask", 1},
        {"SpriteShape", 1},
        {"Streaming", 1},
        {"TextRendering", 3},
        {"Tilemap", 6},
        {"VFX", 2},
        {"Video", 1},
        {"AI", 0},
        {"TransportSecurity", 0},
        {"Umbra", 0},
    };
    uint64_t total = 0;
    for (const Case& c : cases)
    {
        const ModuleDescription* module = FindModuleDescription(c.module);
        ASSERT_NE(nullptr, module) << c.module;
        EXPECT_EQ(c.pairs, module->requirements->count) << c.module;
        total += module->requirements->count;
    }
    uint64_t all = 0;
    for (size_t i = 0; i < GetModuleCount(); ++i)
        all += GetModuleDescription(i).requirements->count;
    EXPECT_EQ(total, all) << "modules not in the table have no pairs";
    EXPECT_EQ(FindModuleDescription("Core")->requirements, &GetCoreComponentRequirements());

    // Every class named in a table is an engine class.
    for (size_t i = 0; i < GetModuleCount(); ++i)
    {
        const ComponentRequirementTable& table = *GetModuleDescription(i).requirements;
        for (uint64_t p = 0; p < table.count; ++p)
        {
            EXPECT_NE(nullptr, FindEngineTypeRecord(table.pairs[p].classID));
            EXPECT_NE(nullptr, FindEngineTypeRecord(table.pairs[p].requiredClassID));
        }
    }
}

TEST(ModuleRegistry, ClassesCarryTheNameOfTheirModule)
{
    KelvoTesting::GameObjectWorld world; // the object core with numbered classes
    ASSERT_TRUE(RegisterAllClasses());
    ASSERT_TRUE(RegisterAllClasses()) << "a second run does no harm";

    struct Case
    {
        int32_t classID;
        const char* module;
    };
    const Case cases[] = {
        {kClassIDTransform, "Core"},
        {kClassIDGameObject, "Core"},
        {kClassIDComponent, "Core"},
        {kClassIDBehaviour, "Core"},
        {kClassIDMonoBehaviour, "Core"},
        {kClassIDCamera, "Core"},
        {kClassIDRigidbody, "Physics"},
        {kClassIDHingeJoint, "Physics"},
        {kClassIDPhysicsManager, "Physics"},
        {kClassIDWheelCollider, "Vehicles"},
        {kClassIDCanvas, "UI"},
        {kClassIDAudioManager, "Audio"},
        {kClassIDWebCamTexture, "Audio"},
        {kClassIDAnimatorController, "Animation"},
        {kClassIDTilemapCollider2D, "Tilemap"},
        {kClassIDOcclusionCullingSettings, "Umbra"},
        {kClassIDKelvoConnectSettings, "KelvoConnect"},
        {kClassIDNavMeshProjectSettings, "AI"},
        {kClassIDPhysics2DSettings, "Physics2D"},
        {kClassIDVFXManager, "VFX"},
        {kClassIDWindZone, "Wind"},
    };
    for (const Case& c : cases)
    {
        const RTTI* record = FindEngineTypeRecord(c.classID);
        ASSERT_NE(nullptr, record);
        EXPECT_STREQ(c.module, record->module) << record->className;
    }

    // No class belongs to two modules, and a class whose code registered it names the
    // same module as the module's list.
    std::set<int32_t> seen;
    for (size_t i = 0; i < GetModuleCount(); ++i)
    {
        const ModuleDescription& module = GetModuleDescription(i);
        for (size_t k = 0; k < module.classCount; ++k)
        {
            EXPECT_TRUE(seen.insert(module.classIDs[k]).second) << module.name << " " << module.classIDs[k];
            const RTTI* record = FindEngineTypeRecord(module.classIDs[k]);
            ASSERT_NE(nullptr, record);
            EXPECT_STREQ(module.name, record->module) << record->className;
        }
    }
    EXPECT_EQ(58u, FindModuleDescription("Core")->classCount);
}

TEST(ModuleRegistry, EngineStartAndShutdownRunTheProcessWideLists)
{
    const ModuleDescription& physics = *FindModuleDescription("Physics");
    const ModuleDescription& runtime = GetScriptingRuntimeModuleDescription();
    const uint32_t loads = GetModuleLoadCount(physics);
    InitializeEngineModules();
    EXPECT_TRUE(GetModuleRegistry().registered);
    EXPECT_TRUE(IsModuleLoaded(physics));
    EXPECT_TRUE(IsModuleLoaded(runtime));
    EXPECT_TRUE(IsModuleLoaded(GetTransportSecurityModuleDescription()));
    EXPECT_EQ(loads + 1, GetModuleLoadCount(physics));
    CleanupEngineModules();
    EXPECT_FALSE(IsModuleLoaded(physics));
    EXPECT_FALSE(IsModuleLoaded(runtime));
    EXPECT_EQ(59, GetModuleRegistry().initializeCallbacks.GetCount()) << "registered once";
}
