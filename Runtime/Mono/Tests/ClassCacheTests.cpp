#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace BridgeTests;
namespace SR = ScriptingRuntime;

namespace ClassCacheTestsDetail
{
// A small cache over the test assemblies, built by the same machinery as the engine's.
struct TestScriptingClasses
{
    ScriptingClassPtr thing;
    ScriptingClassPtr missingRequired;
    ScriptingClassPtr missingOptional;
    ScriptingMethodPtr thing_Hit;
    ScriptingMethodPtr missingClass_Go;
    ScriptingMethodPtr thing_Missing;
    ScriptingMethodPtr missingOptional_Go;
    ScriptingClassPtr shooter_Magazine;
};
void* g_Current = nullptr;
void BuildTest();
void FreeTest();
const ScriptingClassCacheEntry kEntries[] = {
    {kScriptingCacheRequiredClass, "KelvoEngine", "Thing", nullptr},
    {kScriptingCacheRequiredClass, "KelvoEngine", "Absent", nullptr},
    {kScriptingCacheOptionalClass, "KelvoEngine", "AbsentToo", nullptr},
    {kScriptingCacheRequiredMethod, "KelvoEngine", "Thing", "Hit"},
    {kScriptingCacheRequiredMethod, "KelvoEngine", "Nobody", "Go"},
    {kScriptingCacheRequiredMethod, "KelvoEngine", "Thing", "Missing"},
    {kScriptingCacheOptionalMethod, "KelvoEngine", "Nobody", "Go"},
    {kScriptingCacheRequiredClass, "BridgeTests", "Shooter/Magazine", nullptr},
};
const ScriptingClassCacheDescription kDescription = {"KelvoEngine.dll", kEntries, 8, &g_Current, &BuildTest, &FreeTest};
void BuildTest() { Scripting::BuildClassCache(kDescription); }
void FreeTest() { Scripting::FreeClassCache(kDescription); }
TestScriptingClasses* GetTest() { return static_cast<TestScriptingClasses*>(Scripting::GetClassCache(kDescription)); }
}
using namespace ClassCacheTestsDetail;

class ClassCacheTests : public BridgeFixture
{
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        LoadTestAssemblies();
    }
};

TEST_F(ClassCacheTests, FirstAccessBuildsSecondDoesNoLookup)
{
    ASSERT_EQ(g_Current, nullptr);
    LogCapture capture;
    const size_t before = Scripting::GetClassCacheLookupCount();
    TestScriptingClasses* record = GetTest();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Scripting::GetClassCacheLookupCount() - before, 8u);
    EXPECT_EQ(GetTest(), record);
    EXPECT_EQ(Scripting::GetClassCacheLookupCount() - before, 8u);

    EXPECT_EQ(record->thing, ScriptThing::StaticClass());
    EXPECT_EQ(record->thing_Hit, SR::ClassGetMethodFromName(ScriptThing::StaticClass(), "Hit", -1));
    EXPECT_EQ(record->shooter_Magazine, nullptr); // not reachable from this assembly
    EXPECT_EQ(record->missingRequired, nullptr);
    EXPECT_EQ(record->missingOptional, nullptr);
    EXPECT_EQ(record->missingClass_Go, nullptr);
    EXPECT_EQ(record->thing_Missing, nullptr);
    EXPECT_EQ(record->missingOptional_Go, nullptr);
    // Required misses log their message once; a missing class of a method gives the method
    // message only; optional misses are silent.
    const std::vector<std::string> expected = {
        "Unable to find type [KelvoEngine.dll]KelvoEngine.Absent",
        "Unable to find method Go in [KelvoEngine.dll]KelvoEngine.Nobody",
        "Unable to find method Missing in [KelvoEngine.dll]KelvoEngine.Thing",
        "Unable to find type [KelvoEngine.dll]BridgeTests.Shooter/Magazine",
    };
    EXPECT_EQ(capture.Messages(), expected);

    // The manager rebuilds registered caches in place, logging again once per build.
    LogCapture rebuild;
    const int builders = manager->GetClassCacheBuilders().GetCount();
    BuildTest(); // a second registration of the same functions is ignored
    EXPECT_EQ(manager->GetClassCacheBuilders().GetCount(), builders);
    manager->RunClassCacheBuilders();
    EXPECT_EQ(GetTest(), record);
    EXPECT_EQ(rebuild.CountContaining("KelvoEngine.Absent"), 2);

    // The manager's destruction frees it.
    Object::DestroyAndFree(manager);
    manager = nullptr;
    EXPECT_EQ(g_Current, nullptr);
}

TEST_F(ClassCacheTests, EngineCachesAreFreedWithTheManager)
{
    {
        LogCapture quiet; // every required entry of the core module may still be missing
        EXPECT_NE(GetCoreModuleScriptingClasses(), nullptr);
        EXPECT_NE(GetAudioModuleScriptingClasses(), nullptr);
    }
    size_t count = 0;
    const ScriptingClassCacheDescription* const* descriptions = Scripting::GetModuleClassCacheDescriptions(count);
    ASSERT_EQ(count, 20u);
    Object::DestroyAndFree(manager);
    manager = nullptr;
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(*descriptions[i]->current, nullptr) << descriptions[i]->assembly;
}

// The caches list the script classes and methods the engine reaches by name: this is the
// checklist the script API must register. It prints what is present and what is still
// missing; a missing entry leaves a null slot and, for required entries, one message.
TEST_F(ClassCacheTests, ChecklistOfTheScriptApi)
{
    size_t count = 0;
    const ScriptingClassCacheDescription* const* descriptions = Scripting::GetModuleClassCacheDescriptions(count);
    std::vector<core::string> names;
    std::vector<int32_t> kinds;
    names.emplace_back("KelvoEngine.dll");
    kinds.push_back(0);
    for (size_t i = 0; i < count; ++i)
    {
        names.emplace_back(descriptions[i]->assembly);
        kinds.push_back(2);
    }
    manager->SetAssemblies(names, kinds);
    manager->LoadAssemblies();

    std::vector<ScriptingClassCacheEntryStatus> statuses;
    Scripting::CheckModuleClassCaches(statuses);
    ASSERT_EQ(statuses.size(), 587u);
    std::map<std::string, std::pair<int, int>> perAssembly;
    int requiredMissing = 0;
    std::string missingList;
    for (const ScriptingClassCacheEntryStatus& status : statuses)
    {
        auto& counts = perAssembly[status.assembly];
        (status.found ? counts.first : counts.second) += 1;
        const bool required = status.entry->kind == kScriptingCacheRequiredClass || status.entry->kind == kScriptingCacheRequiredMethod;
        if (!status.found && required)
        {
            ++requiredMissing;
            missingList += std::string("  [") + status.assembly + "]" + status.entry->nameSpace + "." + status.entry->typeName +
                (status.entry->methodName != nullptr ? std::string("::") + status.entry->methodName : std::string()) + "\n";
        }
    }
    std::printf("Script API checklist: %zu entries, %d required entries missing\n", statuses.size(), requiredMissing);
    for (const auto& [assembly, counts] : perAssembly)
        std::printf("  %-42s present %3d  missing %3d\n", assembly.c_str(), counts.first, counts.second);
    std::printf("Missing required entries:\n%s", missingList.c_str());

    // Building every cache agrees with the checklist: found entries fill their slots, and
    // each missing required entry logs exactly one message.
    LogCapture capture;
    for (size_t i = 0; i < count; ++i)
        descriptions[i]->builder();
    EXPECT_EQ(static_cast<int>(capture.Messages().size()), requiredMissing);
    size_t index = 0;
    for (size_t i = 0; i < count; ++i)
    {
        void** record = static_cast<void**>(*descriptions[i]->current);
        ASSERT_NE(record, nullptr);
        for (size_t e = 0; e < descriptions[i]->count; ++e, ++index)
            EXPECT_EQ(record[e] != nullptr, statuses[index].found) << descriptions[i]->assembly << " " << descriptions[i]->entries[e].typeName;
    }
    // The runtime's own engine exception is already in place.
    EXPECT_EQ(GetCoreModuleScriptingClasses()->kelvoException, KelvoEngine::KelvoException::StaticClass());
}

TEST_F(ClassCacheTests, StartUpFillsCommonClassesAndTables)
{
    {
        LogCapture quiet;
        GetMonoManagerPtr()->StartUp();
    }
    EXPECT_TRUE(GetMonoManagerPtr()->HasStartedUp());
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingImagePtr corlib = SR::GetCorlibImage();
    EXPECT_EQ(common.system_Int32, SR::ClassFromName(corlib, "System", "Int32"));
    EXPECT_EQ(common.system_String, SR::ClassFromName(corlib, "System", "String"));
    EXPECT_EQ(common.system_SingleArray, SR::ClassGetArrayClass(common.system_Single));
    EXPECT_NE(common.IEnumerator_MoveNext, nullptr);
    EXPECT_NE(common.IEnumerator_get_Current, nullptr);
    // The start-up built the core module's cache and the native-type tables.
    size_t count = 0;
    const ScriptingClassCacheDescription* const* descriptions = Scripting::GetModuleClassCacheDescriptions(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(descriptions[i]->assembly, "KelvoEngine.CoreModule.dll") == 0)
            EXPECT_NE(*descriptions[i]->current, nullptr);
    }
    EXPECT_EQ(manager->GetClassForNativeType(Thing::GetTypeStatic().runtimeTypeIndex), ScriptThing::StaticClass());
    EXPECT_EQ(manager->FindNativeTypeForClass(common.system_Int32), FindEngineTypeRecord(kClassIDPseudoInt));
}
