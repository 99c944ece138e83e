#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace RuntimeInitializeTestsDetail
{
constexpr const char* kGameImage = "SettingsTests.Game.Tests.dll";
constexpr const char* kEngineImage = "SettingsTests.Engine.Tests.dll";

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

class Loader : public System::Object
{
    KELVO_CLASS(Loader, System::Object)
public:
    static void First() { Calls().push_back("First"); }
    static void Second() { Calls().push_back("Second"); }
    static void Throws()
    {
        Calls().push_back("Throws");
        managed::Raise<System::InvalidOperationException>(managed::Str("initializer failed"));
    }
};

class Engine : public System::Object
{
    KELVO_CLASS(Engine, System::Object)
public:
    static void Warm() { Calls().push_back("Warm"); }
};

class RuntimeInitializeTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        ASSERT_TRUE(InitializeRuntimeTypes());
        m_PreviousScripting = GetManagerFromContext(kManagerScriptingManager);
        m_Scripting = static_cast<ScriptingManager*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &GetEngineClassType(kClassIDMonoManager), 0, kMemBaseObject, kCreationModeDefault));
        ASSERT_NE(nullptr, m_Scripting);
        m_Scripting->SetAssemblies({kGameImage, kEngineImage}, {0, 0});
        m_Scripting->LoadAssemblies();
    }
    void TearDown() override
    {
        StoreManagerInContext(kManagerRuntimeInitializeOnLoadManager, nullptr);
        if (m_Scripting != nullptr)
            Object::DestroyAndFree(m_Scripting);
        StoreManagerInContext(kManagerScriptingManager, m_PreviousScripting);
    }

    // The manager of the fixture file: before lists [Warm] and [First, Second], after
    // lists [] and [First].
    RuntimeInitializeOnLoadManager* LoadFixture()
    {
        RuntimeInitializeOnLoadManager* manager = m_Objects.Make<RuntimeInitializeOnLoadManager>();
        EXPECT_TRUE(ReadObjectFromBuffer(*manager, SettingsTests::ReadFixture("runtime_initialize.bin"), kNoTransferFlags));
        return manager;
    }

    static RuntimeInitializeMethodInfo Method(int32_t classIndex, const char* name)
    {
        RuntimeInitializeMethodInfo m;
        m.m_ClassIndex = classIndex;
        m.m_MethodName = name;
        return m;
    }

    SettingsTests::ObjectHolder m_Objects;
    ScriptingManager* m_Scripting = nullptr;
    Object* m_PreviousScripting = nullptr;
};

TEST_F(RuntimeInitializeTests, StoredFormsEqualTheIndependentLayout)
{
    RuntimeInitializeOnLoadManager* manager = LoadFixture();
    ASSERT_EQ(2u, manager->m_ClassInfos.size());
    EXPECT_STREQ("Loader", manager->m_ClassInfos[0].m_ClassName.c_str());
    EXPECT_TRUE(manager->m_ClassInfos[1].m_IsKelvoClass);
    ASSERT_EQ(3u, manager->m_ClassMethodInfos.size());
    EXPECT_EQ(-3, manager->m_ClassMethodInfos[1].m_OrderNumber);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*manager, written, kNoTransferFlags));
    const dynamic_array<uint8_t> expected = SettingsTests::ReadFixture("runtime_initialize.bin");
    ASSERT_EQ(expected.size(), written.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), written.data(), expected.size()));

    TypeTree tree;
    GenerateTypeTree(*manager, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("runtime_initialize_tree.txt"), SettingsTests::TreeLines(tree));
}

TEST_F(RuntimeInitializeTests, EachWaveRunsTheEngineListThenTheProjectsInStoredOrder)
{
    RuntimeInitializeOnLoadManager* manager = LoadFixture();
    ExecuteInitializeOnLoad(*manager, true);
    EXPECT_EQ((std::vector<std::string>{"Warm", "First", "Second"}), Calls());
    Calls().clear();
    ExecuteInitializeOnLoad(*manager, false);
    EXPECT_EQ((std::vector<std::string>{"First"}), Calls());
}

TEST_F(RuntimeInitializeTests, MissingEntriesAreSkippedAndAThrowingMethodIsLogged)
{
    RuntimeInitializeOnLoadManager* manager = LoadFixture();
    RuntimeInitializeClassInfo stripped;
    stripped.m_AssemblyNameIndex = 0;
    stripped.m_NamespaceIndex = 1;
    stripped.m_ClassName = "Stripped";
    manager->m_ClassInfos.push_back(stripped); // class 2
    RuntimeInitializeClassInfo badAssembly = manager->m_ClassInfos[0];
    badAssembly.m_AssemblyNameIndex = 7;
    manager->m_ClassInfos.push_back(badAssembly); // class 3
    RuntimeInitializeClassInfo badNamespace = manager->m_ClassInfos[0];
    badNamespace.m_NamespaceIndex = -1;
    manager->m_ClassInfos.push_back(badNamespace); // class 4
    manager->m_ClassMethodInfos.push_back(Method(2, "First")); // 3: class not found
    manager->m_ClassMethodInfos.push_back(Method(0, "Missing")); // 4: method not found
    manager->m_ClassMethodInfos.push_back(Method(0, "Throws")); // 5
    manager->m_ClassMethodInfos.push_back(Method(99, "First")); // 6: class index outside
    manager->m_ClassMethodInfos.push_back(Method(3, "First")); // 7: assembly index outside
    manager->m_ClassMethodInfos.push_back(Method(4, "First")); // 8: namespace index outside
    manager->m_AfterMethodExecutionOrders.clear();
    for (int32_t index : {3, 4, 5, 6, 7, 8, 100, -1, 1})
        manager->m_AfterMethodExecutionOrders.push_back(index);
    LogCapture log;
    ExecuteInitializeOnLoad(*manager, false);
    EXPECT_EQ((std::vector<std::string>{"Throws", "Second"}), Calls());
    EXPECT_EQ(1, log.CountContaining("initializer failed"));
}

TEST_F(RuntimeInitializeTests, TheBeforeLoadHookRunsOnlyForTheFirstScene)
{
    RuntimeInitializeOnLoadManager* manager = LoadFixture();
    RuntimeInitializeOnLoadBeforeSceneAwake(nullptr, 0, RuntimeInitializeOnLoadManager::kFirstSceneLoadMode);
    EXPECT_TRUE(Calls().empty()); // no manager in slot 16
    StoreManagerInContext(kManagerRuntimeInitializeOnLoadManager, manager);
    for (int32_t mode : {0, 1, 3, 4})
        RuntimeInitializeOnLoadBeforeSceneAwake(nullptr, 0, mode);
    EXPECT_TRUE(Calls().empty());
    RuntimeInitializeOnLoadBeforeSceneAwake(nullptr, 0, RuntimeInitializeOnLoadManager::kFirstSceneLoadMode);
    EXPECT_EQ((std::vector<std::string>{"Warm", "First", "Second"}), Calls());
}

TEST_F(RuntimeInitializeTests, EmptyListsRunNothing)
{
    RuntimeInitializeOnLoadManager* manager = m_Objects.Make<RuntimeInitializeOnLoadManager>();
    ExecuteInitializeOnLoad(*manager, true);
    ExecuteInitializeOnLoad(*manager, false);
    EXPECT_TRUE(Calls().empty());
}
}

KELVO_REFLECT_AS_IN(RuntimeInitializeTestsDetail::Loader, "Boot", "Loader", RuntimeInitializeTestsDetail::kGameImage)
{
    KELVO_METHOD(First);
    KELVO_METHOD(Second);
    KELVO_METHOD(Throws);
}
KELVO_REFLECT_AS_IN(RuntimeInitializeTestsDetail::Engine, "", "Engine", RuntimeInitializeTestsDetail::kEngineImage)
{
    KELVO_METHOD(Warm);
}
