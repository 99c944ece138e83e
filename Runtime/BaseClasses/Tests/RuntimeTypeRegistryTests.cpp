#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace RuntimeTypeRegistryTestsDetail
{
// A registry of its own, numbering private copies of the engine class table's records.
struct LocalRegistry
{
    LocalRegistry() : records(new EngineTypeRecords()), registry(new RuntimeTypeRegistry(kMemBaseObject))
    {
        RegisterEngineClasses(*registry, *records, false);
    }
    const RTTI& Class(int32_t id) const
    {
        const RTTI* r = registry->FindTypeByPersistentClassId(id);
        EXPECT_NE(nullptr, r) << id;
        return *r;
    }
    std::unique_ptr<EngineTypeRecords> records;
    std::unique_ptr<RuntimeTypeRegistry> registry;
};

// The is-a answer by walking base pointers.
bool DerivesByWalking(const RTTI* x, const RTTI* t)
{
    for (; x != nullptr; x = x->base)
    {
        if (x == t)
            return true;
    }
    return false;
}

std::vector<std::string> g_HookCalls;
void HookInit5() { g_HookCalls.push_back("init 5"); }
void HookInit9() { g_HookCalls.push_back("init 9"); }
void HookPost9() { g_HookCalls.push_back("post 9"); }
void HookCleanup5() { g_HookCalls.push_back("cleanup 5"); }
void HookCleanup9() { g_HookCalls.push_back("cleanup 9"); }

// A class of the process-wide registry with hooks and an attribute.
RTTI g_TestAttributeIdentity;
RuntimeTypeAttributeKind g_TestAttributeKind(&g_TestAttributeIdentity);
const int g_TestAttributeValue = 17;
const TypeAttribute g_TestAttributes[] = {{&g_TestAttributeIdentity, &g_TestAttributeValue}};
int g_TestClassInitializeCalls = 0;

class RegistryTestsHooked : public EditorExtension
{
    KELVO_DECLARE_OBJECT(RegistryTestsHooked, EditorExtension)
public:
    RegistryTestsHooked(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    static void InitializeClass() { ++g_TestClassInitializeCalls; }
    static const TypeAttribute* GetClassAttributes(uint64_t& count)
    {
        count = 1;
        return g_TestAttributes;
    }
};

// Inherits the hook and the attributes, but has none of its own.
class RegistryTestsHookedChild : public RegistryTestsHooked
{
    KELVO_DECLARE_OBJECT(RegistryTestsHookedChild, RegistryTestsHooked)
public:
    RegistryTestsHookedChild(MemLabelId label, CreationMode mode) : RegistryTestsHooked(label, mode) {}
};

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(RegistryTestsHooked)
KELVO_IMPLEMENT_CLASS(RegistryTestsHooked, 900120, "RegistryTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(RegistryTestsHookedChild)
KELVO_IMPLEMENT_CLASS(RegistryTestsHookedChild, 900121, "RegistryTests", false);
}

using namespace RuntimeTypeRegistryTestsDetail;

TEST(RuntimeTypeRegistry, EngineTableNumbersObjectFirstAndPseudoTypesAfter)
{
    LocalRegistry local;
    ASSERT_TRUE(local.registry->Initialize());
    const RTTI& object = local.Class(kClassIDObject);
    EXPECT_EQ(0u, object.runtimeTypeIndex);
    EXPECT_EQ(206, object.descendantCount);
    EXPECT_EQ(218u, local.registry->GetRuntimeTypeCount());
    for (int32_t i = 0; i < kPseudoTypeCount; ++i)
    {
        const RTTI& pseudo = local.Class(kClassIDPseudoInt + i);
        EXPECT_GE(pseudo.runtimeTypeIndex, 206u);
        EXPECT_LE(pseudo.runtimeTypeIndex, 217u);
        EXPECT_EQ(1, pseudo.descendantCount);
        EXPECT_EQ(nullptr, pseudo.factory);
        EXPECT_EQ(0, pseudo.size);
        EXPECT_STREQ("undefined", pseudo.module);
    }
    EXPECT_STREQ("int", local.Class(kClassIDPseudoInt).className);
    EXPECT_STREQ("void", local.Class(kClassIDPseudoVoid).className);
    // Siblings are numbered by name.
    const uint32_t box = local.Class(kClassIDBoxCollider2D).runtimeTypeIndex;
    const uint32_t capsule = local.Class(kClassIDCapsuleCollider2D).runtimeTypeIndex;
    const uint32_t circle = local.Class(kClassIDCircleCollider2D).runtimeTypeIndex;
    EXPECT_LT(box, capsule);
    EXPECT_LT(capsule, circle);
    // The table's record for each index is the class numbered there.
    for (uint32_t i = 0; i < local.registry->GetRuntimeTypeCount(); ++i)
        EXPECT_EQ(i, local.registry->GetRuntimeType(i)->runtimeTypeIndex);
    // Namespaces stay apart from the names.
    EXPECT_STREQ("Component", local.Class(kClassIDComponent).className);
    EXPECT_STREQ("Kelvo", local.Class(kClassIDComponent).classNamespace);
    EXPECT_STREQ("UI", local.Class(kClassIDRectTransform).classNamespace);
}

TEST(RuntimeTypeRegistry, IsATestMatchesTheClassTreeForEveryPair)
{
    LocalRegistry local;
    ASSERT_TRUE(local.registry->Initialize());
    std::vector<const RTTI*> all;
    local.registry->ForEachRegisteredType([&](const RTTI& r) { all.push_back(&r); });
    ASSERT_EQ(218u, all.size());
    size_t mismatches = 0;
    for (const RTTI* x : all)
    {
        for (const RTTI* t : all)
        {
            if (x->IsDerivedFrom(*t) != DerivesByWalking(x, t))
            {
                ++mismatches;
                ADD_FAILURE() << x->className << " is-a " << t->className;
            }
        }
    }
    EXPECT_EQ(0u, mismatches);
    // Every abstract base's range covers exactly itself and its subclasses.
    for (const RTTI* t : all)
    {
        if (!t->isAbstract)
            continue;
        size_t subclasses = 0;
        for (const RTTI* x : all)
            subclasses += DerivesByWalking(x, t) ? 1 : 0;
        EXPECT_EQ(subclasses, static_cast<size_t>(t->descendantCount)) << t->className;
    }
}

TEST(RuntimeTypeRegistry, FindAllDerivedClassesInIndexOrder)
{
    LocalRegistry local;
    ASSERT_TRUE(local.registry->Initialize());
    const RTTI& collider2D = local.Class(kClassIDCollider2D);
    dynamic_array<const RTTI*> all(kMemTempAlloc);
    local.registry->FindAllDerivedClasses(collider2D, all, false);
    ASSERT_EQ(static_cast<size_t>(collider2D.descendantCount), all.size());
    EXPECT_EQ(&collider2D, all[0]);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i - 1]->runtimeTypeIndex + 1, all[i]->runtimeTypeIndex);
    dynamic_array<const RTTI*> concrete(kMemTempAlloc);
    local.registry->FindAllDerivedClasses(collider2D, concrete, true);
    EXPECT_EQ(all.size() - 1, concrete.size());
    for (const RTTI* r : concrete)
        EXPECT_FALSE(r->isAbstract);
}

TEST(RuntimeTypeRegistry, ClassIdConflictIsLoggedAndTheLaterClassWins)
{
    LocalRegistry local;
    RTTI second;
    TypeRegistrationInfo info;
    info.record.className = "SecondGameObject";
    info.record.persistentClassID = kClassIDGameObject;
    info.record.base = &local.Class(kClassIDObject);
    info.destination = &second;
    TransferLogCapture log;
    local.registry->RegisterType(info);
    EXPECT_TRUE(log.Contains("ClassID 1 (SecondGameObject) conflicts with that of another class (GameObject). Please resolve the conflict."));
    EXPECT_EQ(&second, local.registry->FindTypeByPersistentClassId(kClassIDGameObject));
    // The earlier class keeps its name entry; the new one has its own.
    EXPECT_STREQ("GameObject", local.registry->FindTypeByName("GameObject")->className);
    EXPECT_EQ(&second, local.registry->FindTypeByName("SecondGameObject"));
}

TEST(RuntimeTypeRegistry, NameLookupIgnoresCaseOnlyWhenAsked)
{
    LocalRegistry local;
    struct Case
    {
        const char* name;
        bool caseInsensitive;
        int32_t expectedID; // -1: not found
    };
    const Case cases[] = {
        {"GameObject", false, kClassIDGameObject}, {"gameobject", true, kClassIDGameObject}, {"gameobject", false, -1},
        {"GAMEOBJECT", true, kClassIDGameObject}, {"Component", false, kClassIDComponent}, {"Kelvo::Component", false, -1},
        {"NoSuchClass", true, -1}, {"int", false, kClassIDPseudoInt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RTTI* found = local.registry->FindTypeByName(c.name, c.caseInsensitive);
        if (c.expectedID < 0)
            EXPECT_EQ(nullptr, found);
        else
            EXPECT_EQ(&local.Class(c.expectedID), found);
    }
    EXPECT_EQ(nullptr, local.registry->FindTypeByName(nullptr, true));
}

TEST(RuntimeTypeRegistry, StrippedClassIsFoundByIdOnly)
{
    LocalRegistry local;
    RTTI stripped;
    TypeRegistrationInfo info;
    info.record.className = "StrippedThing";
    info.record.persistentClassID = 900130;
    info.record.base = &local.Class(kClassIDNamedObject);
    info.record.isStripped = true;
    info.destination = &stripped;
    local.registry->RegisterType(info);
    ASSERT_TRUE(local.registry->Initialize());
    EXPECT_EQ(&stripped, local.registry->FindTypeByPersistentClassId(900130));
    EXPECT_EQ(nullptr, local.registry->FindTypeByName("StrippedThing"));
    EXPECT_EQ(nullptr, local.registry->FindTypeByName("strippedthing", true));
    EXPECT_FALSE(stripped.HasRuntimeTypeIndex());
    EXPECT_EQ(206, local.Class(kClassIDObject).descendantCount);
    dynamic_array<const RTTI*> all(kMemTempAlloc);
    local.registry->FindAllDerivedClasses(local.Class(kClassIDObject), all, false);
    for (const RTTI* r : all)
        EXPECT_NE(&stripped, r);
    EXPECT_FALSE(stripped.IsDerivedFrom(local.Class(kClassIDObject)));
}

TEST(RuntimeTypeRegistry, PlaceholdersAreSharedAcrossThreads)
{
    LocalRegistry local;
    EXPECT_EQ(nullptr, local.registry->FindTypeByPersistentClassId(123456));
    const RTTI* results[8] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 8)
            {
            }
            results[t] = local.registry->GetUnregisteredPlaceholder(123456);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const RTTI* r : results)
        EXPECT_EQ(results[0], r);
    const RTTI& p = *results[0];
    EXPECT_STREQ("[UNREGISTERED]", p.className);
    EXPECT_STREQ("", p.classNamespace);
    EXPECT_STREQ("undefined", p.module);
    EXPECT_EQ(123456, p.persistentClassID);
    EXPECT_EQ(-1, p.size);
    EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, p.runtimeTypeIndex);
    EXPECT_EQ(nullptr, p.base);
    EXPECT_EQ(nullptr, p.factory);
    EXPECT_NE(results[0], local.registry->GetOrCreateUnknownType(123457));
    // Placeholders are not registered classes.
    EXPECT_EQ(nullptr, local.registry->FindTypeByPersistentClassId(123456));
}

TEST(RuntimeTypeRegistry, HooksRunInClassIdOrderAndCleanupInReverse)
{
    RuntimeTypeRegistry registry(kMemBaseObject);
    RTTI records[3];
    const struct
    {
        int32_t id;
        TypeHookFunction init;
        TypeHookFunction post;
        TypeHookFunction cleanup;
    } classes[] = {{9, &HookInit9, &HookPost9, &HookCleanup9}, {7, nullptr, nullptr, nullptr}, {5, &HookInit5, nullptr, &HookCleanup5}};
    for (int i = 0; i < 3; ++i)
    {
        TypeRegistrationInfo info;
        info.record.className = i == 0 ? "Nine" : i == 1 ? "Seven" : "Five";
        info.record.persistentClassID = classes[i].id;
        info.destination = &records[i];
        info.initialize = classes[i].init;
        info.postInitialize = classes[i].post;
        info.cleanup = classes[i].cleanup;
        registry.RegisterType(info);
    }
    g_HookCalls.clear();
    registry.CallInitializeHooks();
    registry.CallPostInitializeHooks();
    registry.CallCleanupHooks();
    EXPECT_EQ((std::vector<std::string>{"init 5", "init 9", "post 9", "cleanup 9", "cleanup 5"}), g_HookCalls);
}

TEST(RuntimeTypeRegistry, ProcessWideRegistryCountsEveryClassUnderObject)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    RuntimeTypeRegistry& registry = GetRuntimeTypeRegistry();
    const RTTI& object = Object::GetTypeStatic();
    EXPECT_EQ(0u, object.runtimeTypeIndex);
    size_t underObject = 0;
    size_t total = 0;
    registry.ForEachRegisteredType([&](const RTTI& r) {
        ++total;
        if (!r.isStripped && DerivesByWalking(&r, &object))
            ++underObject;
    });
    EXPECT_EQ(underObject, static_cast<size_t>(object.descendantCount));
    EXPECT_GE(underObject, 206u);
    EXPECT_EQ(total, static_cast<size_t>(registry.GetRuntimeTypeCount()));

    // The engine table's classes are the process-wide records the classes return.
    EXPECT_EQ(&GetEngineClassType(kClassIDEditorExtension), &EditorExtension::GetTypeStatic());
    EXPECT_STREQ("Core", EditorExtension::GetTypeStatic().module);
    EXPECT_TRUE(EditorExtension::GetTypeStatic().isAbstract);
    EXPECT_NE(nullptr, EditorExtension::GetTypeStatic().factory);
    EXPECT_EQ(static_cast<int32_t>(sizeof(EditorExtension)), EditorExtension::GetTypeStatic().size);
    // Every table class is registered and numbered, built by a module or not.
    const RTTI& camera = GetEngineClassType(kClassIDCamera);
    EXPECT_TRUE(camera.HasRuntimeTypeIndex());
    EXPECT_TRUE(camera.IsDerivedFrom(GetEngineClassType(kClassIDBehaviour)));
    EXPECT_EQ(&camera, RTTI::GetRuntimeTypeFromIndex(camera.runtimeTypeIndex));
    EXPECT_EQ(nullptr, registry.FindTypeByPersistentClassId(-5));
}

TEST(RuntimeTypeRegistry, ModuleRegistrationsBringHooksAttributesAndBases)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    const RTTI& hooked = RegistryTestsHooked::GetTypeStatic();
    const RTTI& child = RegistryTestsHookedChild::GetTypeStatic();
    EXPECT_EQ(&EditorExtension::GetTypeStatic(), hooked.base);
    EXPECT_EQ(&hooked, child.base);
    EXPECT_STREQ("RegistryTestsHooked", hooked.className);
    EXPECT_STREQ("RegistryTests", hooked.module);
    EXPECT_TRUE(child.IsDerivedFrom(hooked));
    EXPECT_EQ(&hooked, GetRuntimeTypeRegistry().FindTypeByName("RegistryTestsHooked"));

    // Only the class that declares the hook runs it.
    g_TestClassInitializeCalls = 0;
    GetRuntimeTypeRegistry().CallInitializeHooks();
    EXPECT_EQ(1, g_TestClassInitializeCalls);
    // Every engine class ran its hook too: undo what they set up for the tests that follow.
    GetRuntimeTypeRegistry().CallCleanupHooks();

    // The attribute kind's set holds the class that declares the attribute.
    EXPECT_EQ(&g_TestAttributeValue, hooked.FindAttribute(g_TestAttributeIdentity));
    EXPECT_TRUE(g_TestAttributeKind.Has(hooked.runtimeTypeIndex));
    EXPECT_FALSE(g_TestAttributeKind.Has(child.runtimeTypeIndex));
    EXPECT_FALSE(g_TestAttributeKind.Has(Object::GetTypeStatic().runtimeTypeIndex));
}
