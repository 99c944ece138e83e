#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Platform/ClassLibrary/Dictionary.h"
#include "Platform/ClassLibrary/List.h"
#include <thread>

using namespace BridgeTests;
namespace SR = ScriptingRuntime;

namespace ScriptingManagerTestsDetail
{
ScriptingClassPtr Corlib(const char* nameSpace, const char* name)
{
    return SR::ClassFromName(SR::GetCorlibImage(), nameSpace, name);
}

struct Counters
{
    static void Build() { ++builds; }
    static void Free() { ++frees; }
    static inline int builds = 0;
    static inline int frees = 0;
};
}
using namespace ScriptingManagerTestsDetail;

class ScriptingManagerTests : public BridgeFixture
{
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        LoadTestAssemblies();
    }
};

TEST_F(ScriptingManagerTests, ClassLibraryIsFoundWithoutTheAssemblyMap)
{
    // "mscorlib.dll" is not among the manager's assemblies, yet it is found; another spelling is not.
    EXPECT_EQ(manager->FindClassInAssembly("mscorlib.dll", "System", "String"), Corlib("System", "String"));
    EXPECT_EQ(manager->FindClassInAssembly("MSCORLIB.DLL", "System", "String"), nullptr);
    EXPECT_EQ(manager->FindClassInAssembly("Mscorlib.dll", "System", "String"), nullptr);
}

TEST_F(ScriptingManagerTests, FindClassInAssemblyFallbackAndAliases)
{
    ScriptingClassPtr thing = ScriptThing::StaticClass();
    struct Case
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
        ScriptingClassPtr expected;
    };
    const Case cases[] = {
        {kModuleImage, "KelvoEngine", "Thing", thing},
        // The name without folder and extension is an alias.
        {"KelvoEngine.BridgeTestModule", "KelvoEngine", "Thing", thing},
        // The first assembly forwards to assemblies of kind 2 and 4 ...
        {"KelvoEngine.dll", "KelvoEngine", "Thing", thing},
        {"KelvoEngine.dll", "KelvoEngine", "OnlyInKind4", OnlyInKind4::StaticClass()},
        // ... but not to kinds without bit 1 or 2.
        {"KelvoEngine.dll", "KelvoEngine", "OnlyInKind1", nullptr},
        {"KelvoEngine.dll", "KelvoEngine", "Hidden", nullptr},
        // Other assemblies do not forward.
        {kOtherImage, "KelvoEngine", "Thing", nullptr},
        {kOtherImage, "KelvoEngine", "Hidden", Hidden::StaticClass()},
        // Names are exact.
        {"kelvoengine.bridgetestmodule.dll", "KelvoEngine", "Thing", nullptr},
        {kModuleImage, "KelvoEngine", "thing", nullptr},
        {"BridgeTests.Missing.dll", "KelvoEngine", "Thing", nullptr},
        {"Nowhere.dll", "KelvoEngine", "Thing", nullptr},
        // The runtime's engine module under its full name and its alias.
        {"KelvoEngine.CoreModule.dll", "KelvoEngine", "KelvoException", KelvoEngine::KelvoException::StaticClass()},
        {"KelvoEngine.CoreModule", "KelvoEngine", "KelvoException", KelvoEngine::KelvoException::StaticClass()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager->FindClassInAssembly(c.assembly, c.nameSpace, c.name), c.expected) << c.assembly << " " << c.name;
}

TEST_F(ScriptingManagerTests, AssemblyNamesIndexesAndImages)
{
    EXPECT_EQ(manager->GetAssemblyCount(), 8);
    EXPECT_EQ(manager->GetAssemblyName(1), kModuleImage);
    // Not loaded, or out of range: empty.
    EXPECT_EQ(manager->GetAssemblyName(5), "");
    EXPECT_EQ(manager->GetAssemblyName(8), "");
    EXPECT_EQ(manager->GetAssemblyName(-1), "");
    EXPECT_EQ(manager->GetAssemblyImage(5), nullptr);
    ScriptingImagePtr module = SR::GetAssemblyImage(SR::OpenAssembly(SR::GetRootDomain(), kModuleImage));
    EXPECT_EQ(manager->GetAssemblyImage(1), module);
    // The first index of an image, also when it is listed twice.
    EXPECT_EQ(manager->GetAssemblyIndex(module), 1);
    EXPECT_EQ(manager->GetAssemblyIndex(SR::GetCorlibImage()), -1);
}

TEST_F(ScriptingManagerTests, NestedNamesWalkTheNestedTypes)
{
    ScriptingClassPtr shooter = Shooter::StaticClass();
    ScriptingClassPtr magazine = Shooter::Magazine::StaticClass();
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Shooter"), shooter);
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Shooter/Magazine"), magazine);
    // A trailing slash finds the class before it.
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Shooter/"), shooter);
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Shooter/Clip"), nullptr);
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Shooter/Magazine/Round"), nullptr);
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Nobody/Magazine"), nullptr);
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Shooter/magazine"), nullptr);
}

TEST_F(ScriptingManagerTests, FindFormsNeverLogRequireFormsLogOnce)
{
    LogCapture capture;
    EXPECT_EQ(Scripting::FindClass(kOtherImage, "BridgeTests", "Shooter/Clip"), nullptr);
    EXPECT_EQ(Scripting::FindMethod(kOtherImage, "BridgeTests", "Shooter", "Jump"), nullptr);
    EXPECT_EQ(Scripting::FindMethodInAssembly(kOtherImage, "BridgeTests", "Nobody", "Jump"), nullptr);
    EXPECT_TRUE(capture.Messages().empty());

    EXPECT_EQ(Scripting::RequireClass(kOtherImage, "BridgeTests", "Shooter/Clip"), nullptr);
    EXPECT_EQ(Scripting::RequireMethod(kOtherImage, "BridgeTests", "Shooter", "Jump"), nullptr);
    // A missing class gives the method message only.
    EXPECT_EQ(Scripting::RequireMethod(kOtherImage, "BridgeTests", "Nobody", "Jump"), nullptr);
    EXPECT_EQ(Scripting::RequireCorlibClass("System", "Nothing"), nullptr);
    EXPECT_EQ(Scripting::RequireCorlibMethod("System", "Nothing", "Go"), nullptr);
    const std::vector<std::string> expected = {
        "Unable to find type [BridgeTests.Other.dll]BridgeTests.Shooter/Clip",
        "Unable to find method Jump in [BridgeTests.Other.dll]BridgeTests.Shooter",
        "Unable to find method Jump in [BridgeTests.Other.dll]BridgeTests.Nobody",
        "Unable to find corlib type System.Nothing",
        "Unable to find method Go in corlib System.Nothing",
    };
    EXPECT_EQ(capture.Messages(), expected);
    for (LogType type : capture.Types())
        EXPECT_EQ(type, kLogTypeError);

    // Found: nothing logged.
    LogCapture quiet;
    EXPECT_NE(Scripting::RequireClass(kOtherImage, "BridgeTests", "Shooter/Magazine"), nullptr);
    EXPECT_NE(Scripting::RequireMethod(kOtherImage, "BridgeTests", "SniperShooter", "Reload"), nullptr);
    EXPECT_NE(Scripting::RequireCorlibMethod("System.Collections", "IEnumerator", "MoveNext"), nullptr);
    EXPECT_TRUE(quiet.Messages().empty());
}

TEST_F(ScriptingManagerTests, MethodSearchFlags)
{
    ScriptingClassPtr sniper = SniperShooter::StaticClass();
    ScriptingClassPtr shooter = Shooter::StaticClass();
    ScriptingMethodPtr derivedShoot = SR::ClassGetMethodFromName(sniper, "Shoot", 1);
    ScriptingMethodPtr baseShoot = SR::ClassGetMethodFromName(shooter, "Shoot", 0);
    ScriptingMethodPtr staticShoot = SR::ClassGetMethodFromName(shooter, "Shoot", 1);
    ASSERT_NE(derivedShoot, nullptr);
    ASSERT_NE(baseShoot, nullptr);
    ASSERT_NE(staticShoot, nullptr);
    ASSERT_TRUE(SR::MethodIsStatic(staticShoot));

    struct Case
    {
        ScriptingClassPtr klass;
        int32_t count;
        int32_t flags;
        ScriptingMethodPtr expected;
    };
    const Case cases[] = {
        // Any count, no flags: the most derived class that has the name.
        {sniper, -1, 0, derivedShoot},
        {sniper, 0, 0, baseShoot},
        {sniper, 1, 0, derivedShoot},
        {sniper, 2, 0, nullptr},
        // Flag 8: inherited methods are ignored.
        {sniper, 0, kScriptingMethodSkipBaseClasses, nullptr},
        {sniper, -1, kScriptingMethodSkipBaseClasses, derivedShoot},
        // Static only, instance only, without parameters.
        {sniper, -1, kScriptingMethodStaticOnly, staticShoot},
        {shooter, -1, kScriptingMethodInstanceOnly, baseShoot},
        {sniper, -1, kScriptingMethodWithoutParameters, baseShoot},
        {sniper, -1, kScriptingMethodStaticOnly | kScriptingMethodWithoutParameters, nullptr},
        {sniper, -1, kScriptingMethodStaticOnly | kScriptingMethodSkipBaseClasses, nullptr},
        {nullptr, -1, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scripting::FindMethodInClass(c.klass, "Shoot", c.count, c.flags), c.expected) << c.count << " " << c.flags;

    EXPECT_EQ(Scripting::FindMethodByName(nullptr, "Shoot"), nullptr);
    EXPECT_EQ(Scripting::FindMethodByName(sniper, "Shoot"), derivedShoot);
    EXPECT_EQ(Scripting::FindMethodWithFlags(sniper, "Shoot", kScriptingMethodStaticOnly), staticShoot);
    EXPECT_EQ(Scripting::FindMethodWithFlags(nullptr, "Shoot", 0), nullptr);
    // Below a class: the class and its parents, each without bases, stopping before the stop class.
    EXPECT_EQ(Scripting::FindMethodBelowClass("Reload", sniper, nullptr), SR::ClassGetMethodFromName(shooter, "Reload", 1));
    EXPECT_EQ(Scripting::FindMethodBelowClass("Reload", sniper, shooter), nullptr);
    EXPECT_EQ(Scripting::FindMethodBelowClass("Shoot", sniper, shooter), derivedShoot);
    EXPECT_EQ(Scripting::FindMethod(kOtherImage, "BridgeTests", "SniperShooter", "Reload"), SR::ClassGetMethodFromName(shooter, "Reload", 1));
    EXPECT_EQ(Scripting::GetFirstNonGenericClass(sniper, nullptr), sniper);
}

TEST_F(ScriptingManagerTests, ModulesAndNativeTypeTables)
{
    EXPECT_EQ(Scripting::FindClassInModules("Thing", "BridgeTest"), ScriptThing::StaticClass());
    EXPECT_EQ(Scripting::FindClassInModules("Hidden", "BridgeTest"), nullptr);
    EXPECT_EQ(Scripting::FindClassInModules("Thing", "Nowhere"), nullptr);

    manager->GetCommonClasses().system_Boolean = Corlib("System", "Boolean");
    manager->GetCommonClasses().system_Int32 = Corlib("System", "Int32");
    manager->BuildNativeTypeTables();
    ScriptingClassPtr thing = ScriptThing::StaticClass();
    EXPECT_EQ(manager->GetClassForNativeType(Thing::GetTypeStatic().runtimeTypeIndex), thing);
    // No script class of their own: the nearest base's.
    EXPECT_EQ(manager->GetClassForNativeType(SubThing::GetTypeStatic().runtimeTypeIndex), thing);
    EXPECT_EQ(manager->GetClassForNativeType(WeakThing::GetTypeStatic().runtimeTypeIndex), thing);
    EXPECT_EQ(manager->GetClassForNativeType(Object::GetTypeStatic().runtimeTypeIndex), nullptr);
    EXPECT_EQ(manager->GetClassForNativeType(100000), nullptr);
    // Only exact classes have a pair.
    EXPECT_EQ(manager->FindNativeTypeForClass(thing), &Thing::GetTypeStatic());
    EXPECT_EQ(manager->FindNativeTypeForClass(Hidden::StaticClass()), nullptr);
    EXPECT_EQ(manager->FindNativeTypeForClass(nullptr), nullptr);
    // Pseudo types pair with their class-library classes; a missing class adds nothing.
    EXPECT_EQ(manager->FindNativeTypeForClass(Corlib("System", "Boolean")), FindEngineTypeRecord(kClassIDPseudoBool));
    EXPECT_EQ(manager->FindNativeTypeForClass(Corlib("System", "Int32")), FindEngineTypeRecord(kClassIDPseudoInt));
    EXPECT_EQ(manager->FindNativeTypeForClass(Corlib("System", "Single")), nullptr);
}

TEST_F(ScriptingManagerTests, AccessorsAndClassCacheRegistration)
{
    EXPECT_EQ(GetScriptingManager(), manager);
    EXPECT_EQ(&GetCommonScriptingClasses(), &manager->GetCommonClasses());
    EXPECT_TRUE(Scripting::RegisterClassCacheBuilder(&Counters::Build, &Counters::Free));
    EXPECT_TRUE(Scripting::RegisterClassCacheBuilder(&Counters::Build, &Counters::Free));
    manager->RunClassCacheBuilders();
    manager->RunClassCacheFrees();
    EXPECT_EQ(Counters::builds, 1);
    EXPECT_EQ(Counters::frees, 1);

    // Without a manager: nothing to register with, and lookups reach the class library only.
    StoreManagerInContext(kManagerScriptingManager, nullptr);
    EXPECT_EQ(GetScriptingManagerPtr(), nullptr);
    EXPECT_FALSE(Scripting::RegisterClassCacheBuilder(&Counters::Build, &Counters::Free));
    EXPECT_EQ(GetCommonScriptingClasses().system_Int32, nullptr);
    EXPECT_EQ(Scripting::FindClass("mscorlib.dll", "System", "Int32"), Corlib("System", "Int32"));
    EXPECT_EQ(Scripting::FindClass(kModuleImage, "KelvoEngine", "Thing"), nullptr);
    StoreManagerInContext(kManagerScriptingManager, manager);
}

TEST_F(ScriptingManagerTests, ClassInspectionForFieldSerialization)
{
    ScriptingClassPtr list = System::Collections::Generic::List<int32_t>::StaticClass();
    ScriptingClassPtr dictionary = System::Collections::Generic::Dictionary<int32_t, int32_t>::StaticClass();
    EXPECT_TRUE(Scripting::IsSystemList(list));
    EXPECT_FALSE(Scripting::IsSystemList(dictionary));
    EXPECT_FALSE(Scripting::IsSystemList(nullptr));
    EXPECT_TRUE(Scripting::IsSystemDictionary(dictionary));
    EXPECT_FALSE(Scripting::IsSystemDictionary(list));
    ScriptingFieldPtr items = Scripting::GetListItemsField(list);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(SR::FieldGetOffset(items), 16);
    EXPECT_EQ(Scripting::GetListItemsField(dictionary), nullptr);

    ScriptingFieldPtr pitch = SR::ClassGetField(Pitcher::StaticClass(), 0);
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(Scripting::FormatUnsupportedEnumFieldError(pitch), "Unsupported enum type 'BridgeTests.Pitch' used for field 'pitch' in class 'Pitcher'");
}

TEST(ScriptingRuntimeLifetime, InitializeAndCleanup)
{
    const char* argv[] = {"player"};
    EXPECT_TRUE(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv));
    EXPECT_TRUE(SR::IsRuntimeStarted());
    EXPECT_TRUE(SR::IsThreadAttached());
    SetStackTraceProvider([](const core::string&, core::string&, core::string&, int, core::string&, int&, uint32_t, int) {});
    CleanupScriptingRuntime();
    EXPECT_FALSE(SR::IsRuntimeStarted());
    EXPECT_EQ(GetStackTraceProvider(), nullptr);
    // Later tests expect a running runtime.
    EXPECT_TRUE(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv));
}

TEST(ScriptingRuntimeLifetime, ThreadAttachScopeAttachesOtherThreads)
{
    bool attachedBefore = true;
    bool attachedInside = false;
    bool scopeOpen = false;
    std::thread worker([&] {
        attachedBefore = SR::IsThreadAttached();
        ScriptingThreadAttachScope scope;
        attachedInside = SR::IsThreadAttached();
        scopeOpen = ManagedTempMemScope::GetCurrent() != nullptr;
        // A managed object made here lives on after the scope.
        ScriptingObjectPtr text = SR::NewString("from a worker");
        EXPECT_EQ(SR::StringGetLength(text), 13);
    });
    worker.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(attachedInside);
    EXPECT_TRUE(scopeOpen);
    {
        ScriptingThreadAttachScope mainScope;
        EXPECT_NE(ManagedTempMemScope::GetCurrent(), nullptr);
    }
}
