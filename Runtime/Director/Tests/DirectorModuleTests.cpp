#include <gtest/gtest.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Testing/LogCapture.h"

// The Director module's part in the module registry: its record and three callbacks, and
// its initialised flag.
namespace DirectorModuleTestsDetail
{
void Filler()
{
}

const ModuleDescription& Director()
{
    const ModuleDescription* module = FindModuleDescription("Director");
    EXPECT_NE(nullptr, module);
    return *module;
}

// A private registry: the process-wide one registers once for good.
struct PrivateRegistry
{
    PrivateRegistry() : registry(KELVO_NEW(ModuleRegistry, kMemTest)()) {}
    ~PrivateRegistry() { KELVO_DELETE(registry, kMemTest); }
    ModuleRegistry* registry;
};

TEST(DirectorModuleTests, RegisterAppendsItsRecordAndOneCallbackToEachList)
{
    PrivateRegistry holder;
    ModuleRegistry& registry = *holder.registry;
    const ModuleDescription& director = Director();
    director.registerModule(registry);

    ASSERT_EQ(1u, registry.requirementTables.size());
    EXPECT_EQ(nullptr, registry.requirementTables[0]->pairs);
    EXPECT_EQ(0u, registry.requirementTables[0]->count);
    const struct
    {
        const char* list;
        CallbackList<>& callbacks;
        ModuleCallback expected;
    } lists[] = {
        {"initialise", registry.initializeCallbacks, director.initialize},
        {"placeholder", registry.placeholderCallbacks, director.placeholder},
        {"cleanup", registry.cleanupCallbacks, director.cleanup},
    };
    for (const auto& l : lists)
    {
        SCOPED_TRACE(l.list);
        ASSERT_EQ(1, l.callbacks.GetCount());
        EXPECT_EQ(reinterpret_cast<CallbackArrayDetail::AnyFunction>(l.expected), l.callbacks.GetEntry(0).function);
        EXPECT_FALSE(l.callbacks.GetEntry(0).hasUserData);
    }
    // The placeholder does nothing when called.
    director.placeholder();
}

TEST(DirectorModuleTests, AFullListRefusesItsCallbackAndTheNextStepStillRuns)
{
    PrivateRegistry holder;
    ModuleRegistry& registry = *holder.registry;
    for (int i = 0; i < CallbackList<>::kMaxCallback; ++i)
        ASSERT_TRUE(registry.placeholderCallbacks.Register(Filler));
    LogCapture log;
    Director().registerModule(registry);
    EXPECT_EQ(1, log.CountContaining("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(CallbackList<>::kMaxCallback, registry.placeholderCallbacks.GetCount());
    EXPECT_TRUE(registry.initializeCallbacks.IsRegistered(Director().initialize));
    EXPECT_TRUE(registry.cleanupCallbacks.IsRegistered(Director().cleanup));
    EXPECT_EQ(1u, registry.requirementTables.size());
}

TEST(DirectorModuleTests, InitialisedFlagIsSetOnceAndClearedByCleanup)
{
    const ModuleDescription& director = Director();
    const bool wasLoaded = IsModuleLoaded(director);

    director.cleanup();
    EXPECT_FALSE(IsModuleLoaded(director));
    director.cleanup(); // before initialising: stays clear
    EXPECT_FALSE(IsModuleLoaded(director));

    const uint32_t loads = GetModuleLoadCount(director);
    director.initialize();
    director.initialize(); // a second time changes nothing
    EXPECT_TRUE(IsModuleLoaded(director));
    EXPECT_EQ(loads + 1, GetModuleLoadCount(director));
    director.cleanup();
    EXPECT_FALSE(IsModuleLoaded(director));

    if (wasLoaded)
        director.initialize();
}
}
