#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

using namespace ScriptAssetTests;
namespace SR = ScriptingRuntime;

namespace MonoScriptTestsDetail
{
std::string TreeNames(const TypeTree& tree)
{
    std::string names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        names += child.Name();
        names += ":";
        names += child.Type();
        names += " ";
    }
    return names;
}
}
using namespace MonoScriptTestsDetail;

class MonoScriptTests : public ScriptAssetFixture
{
protected:
    MonoScript* MakeScript(const char* className, const char* nameSpace, const char* assembly)
    {
        MonoScript* script = BridgeTests::Make<MonoScript>();
        script->SetNames(className, nameSpace, assembly);
        objects.push_back(script);
        return script;
    }
    void TearDown() override
    {
        for (Object* object : objects)
            Object::DestroyAndFree(object);
        objects.clear();
        ScriptAssetFixture::TearDown();
    }
    std::vector<Object*> objects;
};

TEST_F(MonoScriptTests, NamesOfClasses)
{
    MonoScript* nested = MakeScript("", "", "");
    nested->InitFromClass(Outer::Inner::StaticClass());
    EXPECT_EQ(std::string(nested->GetScriptClassName().c_str()), "Outer/Inner");
    EXPECT_EQ(std::string(nested->GetNameSpace().c_str()), "N");
    EXPECT_EQ(std::string(nested->GetAssemblyName().c_str()), kScriptImage);
    EXPECT_EQ(std::string(nested->GetScriptFullName().c_str()), "N.Outer/Inner");

    MonoScript* plain = MakeScript("", "", "");
    plain->InitFromClass(Mover::StaticClass());
    EXPECT_EQ(std::string(plain->GetScriptFullName().c_str()), "Game.Movement.Mover");
    MonoScript* global = MakeScript("", "", "");
    global->InitFromClass(BaseUpdater::StaticClass());
    EXPECT_EQ(std::string(global->GetScriptFullName().c_str()), "BaseUpdater");
}

TEST_F(MonoScriptTests, CreateScriptForClassBuildsItsCacheAndListsIt)
{
    MonoScript* script = monoManager->CreateScriptForClass(Outer::Inner::StaticClass());
    ASSERT_NE(script, nullptr);
    objects.push_back(script);
    EXPECT_EQ(std::string(script->GetScriptClassName().c_str()), "Outer/Inner");
    ASSERT_NE(script->GetScriptCache(), nullptr);
    EXPECT_EQ(script->GetClass(), Outer::Inner::StaticClass());
    EXPECT_EQ(script->GetScriptCache()->scriptKind, kComponentScript);
    EXPECT_FALSE(script->GetPropertiesHash().IsValid());
    EXPECT_EQ(manager->GetScripts().size(), 1u);
    EXPECT_EQ(manager->GetScripts()[0], script->GetInstanceID());
    EXPECT_EQ(monoManager->FindScriptForClass(Outer::Inner::StaticClass()), script);
    EXPECT_EQ(monoManager->FindScriptForClass(Mover::StaticClass()), nullptr);
    // The script and the manager's map share the cache.
    EXPECT_EQ(monoManager->FindScriptCache(script->GetScriptCache()->classKey), script->GetScriptCache());
    EXPECT_EQ(script->GetScriptCache()->GetReferenceCount(), 2);
}

TEST_F(MonoScriptTests, InsertScriptKeepsTheListSortedWithoutDuplicates)
{
    for (int32_t id : {40, 10, 30, 10, 20, 40})
        monoManager->InsertScript(id);
    EXPECT_FALSE(monoManager->InsertScript(30));
    EXPECT_TRUE(monoManager->InsertScript(5));
    const dynamic_array<int32_t>& list = manager->GetScripts();
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{5, 10, 20, 30, 40}));
}

TEST_F(MonoScriptTests, FindScriptByName)
{
    MonoScript* inAB = MakeScript("C", "A.B", kScriptImage);
    MonoScript* global = MakeScript("C", "", kScriptImage);
    MonoScript* other = MakeScript("D", "A.B", kScriptImage);
    monoManager->InsertScript(1234567); // resolves to nothing: skipped
    for (MonoScript* s : {inAB, global, other})
        monoManager->InsertScript(s->GetInstanceID());
    struct Case
    {
        const char* name;
        MonoScript* expected;
    };
    // The list is in ascending id order: the first C is whichever of the two has the lower id.
    MonoScript* firstC = inAB->GetInstanceID() < global->GetInstanceID() ? inAB : global;
    const Case cases[] = {
        {"A.B.C", inAB},
        {"C", firstC}, // whatever its namespace
        {"A.B.D", other},
        {"B.C", nullptr},
        {"A.C", nullptr},
        {"E", nullptr},
        {"A.B.", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monoManager->FindScriptByName(c.name), c.expected) << c.name;
    Object::DestroyAndFree(inAB);
    objects.erase(objects.begin());
    EXPECT_EQ(monoManager->FindScriptByName("C"), global);
    EXPECT_EQ(monoManager->FindScriptByName("A.B.C"), nullptr);
}

TEST_F(MonoScriptTests, MissingAssemblyGivesAMissingScriptCache)
{
    MonoScript* script = MakeScript("Mover", "Game.Movement", "Gone.dll");
    script->OnAfterLoad(kAfterLoadCreatedByCode);
    ASSERT_NE(script->GetScriptCache(), nullptr);
    EXPECT_EQ(script->GetScriptCache()->scriptKind, kScriptMissing);
    EXPECT_EQ(script->GetClass(), nullptr);

    MonoScript* found = MakeScript("Mover", "Game.Movement", kScriptImage);
    // Loaded from a file (mode 3, flag 2 set): the threaded hook builds the cache, the main
    // thread's keeps it.
    found->OnAfterLoadThreaded();
    EXPECT_EQ(found->GetClass(), Mover::StaticClass());
    MonoScriptCache* before = found->GetScriptCache();
    found->SetNames("Settings", "Game", kScriptImage);
    found->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(found->GetScriptCache(), before);
    found->RebuildCache();
    EXPECT_EQ(found->GetClass(), Settings::StaticClass());
    found->ReleaseMainThreadResources();
    EXPECT_EQ(found->GetScriptCache(), nullptr);
}

TEST_F(MonoScriptTests, NoLoadedAssemblyLeavesTheCacheAlone)
{
    manager->SetAssemblies({}, {});
    monoManager->LoadAssemblies();
    MonoScript* script = MakeScript("Mover", "Game.Movement", kScriptImage);
    script->RebuildCache();
    EXPECT_EQ(script->GetScriptCache(), nullptr);
}

TEST_F(MonoScriptTests, BinaryRoundTripKeepsEveryField)
{
    MonoScript* script = MakeScript("Outer/Inner", "N", kScriptImage);
    script->SetName("Inner");
    script->SetExecutionOrder(-50);
    script->SetPropertiesHash(Hash128(0x0102030405060708ull, 0x1112131415161718ull));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*script, bytes, kNoTransferFlags));

    // Name, empty m_Script, order, hash, then the three names with their padding.
    const size_t expectedSize = (4 + 8) + 4 + 4 + 16 + (4 + 12) + (4 + 4) + (4 + 20);
    EXPECT_EQ(bytes.size(), expectedSize);

    MonoScript* copy = MakeScript("", "", "");
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_STREQ(copy->GetName(), "Inner");
    EXPECT_EQ(copy->GetExecutionOrder(), -50);
    EXPECT_EQ(copy->GetPropertiesHash(), script->GetPropertiesHash());
    EXPECT_EQ(std::string(copy->GetScriptClassName().c_str()), "Outer/Inner");
    EXPECT_EQ(std::string(copy->GetNameSpace().c_str()), "N");
    EXPECT_EQ(std::string(copy->GetAssemblyName().c_str()), kScriptImage);
    EXPECT_TRUE(copy->GetScript().empty());
}

TEST_F(MonoScriptTests, TypeTreeDescribesWhatIsWrittenAndReadsBack)
{
    MonoScript* script = MakeScript("Mover", "Game.Movement", kScriptImage);
    script->SetExecutionOrder(3);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*script, tree, kNoTransferFlags);
    EXPECT_EQ(TreeNames(tree),
        "m_Name:string m_Script:string m_ExecutionOrder:int m_PropertiesHash:Hash128 m_ClassName:string m_Namespace:string "
        "m_AssemblyName:string ");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*script, bytes, kNoTransferFlags));
    MonoScript* copy = MakeScript("", "", "");
    ASSERT_TRUE(SafeReadObjectFromBuffer(*copy, tree, bytes));
    EXPECT_EQ(copy->GetExecutionOrder(), 3);
    EXPECT_EQ(std::string(copy->GetScriptFullName().c_str()), "Game.Movement.Mover");
    EXPECT_EQ(std::string(copy->GetAssemblyName().c_str()), kScriptImage);
}

TEST_F(MonoScriptTests, TextAssetKeepsZeroBytes)
{
    TextAsset* text = BridgeTests::Make<TextAsset>();
    objects.push_back(text);
    const char raw[] = {'a', '\0', 'b', '\0', 'c'};
    text->SetScript(raw, sizeof(raw));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*text, bytes, kNoTransferFlags));
    EXPECT_EQ(bytes.size(), 4u + 0u + 4u + 8u); // empty name, count 5, bytes padded to 8
    TextAsset* copy = BridgeTests::Make<TextAsset>();
    objects.push_back(copy);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    ASSERT_EQ(copy->GetScript().size(), sizeof(raw));
    EXPECT_EQ(std::memcmp(copy->GetScript().c_str(), raw, sizeof(raw)), 0);

    ScriptingArrayPtr array = copy->GetScriptBytesForScripts();
    ASSERT_FALSE(array.IsNull());
    ASSERT_EQ(SR::ArrayGetLength(array), 5);
    EXPECT_EQ(std::memcmp(SR::ArrayGetElements(array), raw, sizeof(raw)), 0);
    text->SetScript("", 0);
    EXPECT_EQ(SR::ArrayGetLength(text->GetScriptBytesForScripts()), 0);

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*text, tree, kNoTransferFlags);
    EXPECT_EQ(TreeNames(tree), "m_Name:string m_Script:string ");
}

TEST_F(MonoScriptTests, ScriptListRoundTrip)
{
    monoManager->InsertScript(0); // not a script: written as null, read back as 0
    MonoScript* a = MakeScript("A", "", kScriptImage);
    MonoScript* b = MakeScript("B", "", kScriptImage);
    monoManager->InsertScript(b->GetInstanceID());
    monoManager->InsertScript(a->GetInstanceID());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*manager, bytes, kNoTransferFlags));
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*manager, tree, kNoTransferFlags);
    const std::string names = TreeNames(tree);
    EXPECT_NE(names.find("m_Scripts:set m_AssemblyNames:vector m_AssemblyTypes:vector"), std::string::npos) << names;

    const std::vector<int32_t> scripts(manager->GetScripts().begin(), manager->GetScripts().end());
    const int32_t assemblies = manager->GetAssemblyCount();
    manager->GetScripts().clear();
    manager->SetAssemblies({}, {});
    ASSERT_TRUE(ReadObjectFromBuffer(*manager, bytes, kNoTransferFlags));
    EXPECT_EQ(std::vector<int32_t>(manager->GetScripts().begin(), manager->GetScripts().end()), scripts);
    EXPECT_EQ(manager->GetAssemblyCount(), assemblies);
    EXPECT_EQ(manager->GetAssemblyTypes().size(), static_cast<size_t>(assemblies));
    EXPECT_EQ(manager->GetAssemblyTypes()[4], 4);
    monoManager->LoadAssemblies();
    EXPECT_EQ(std::string(manager->GetAssemblyName(9).c_str()), kScriptImage);
}

namespace MonoScriptTestsDetail
{
// Maps every id to id + 1000 and records what it saw.
class ShiftIDs : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        seen.push_back(oldInstanceID);
        return oldInstanceID + 1000;
    }
    std::vector<int32_t> seen;
};
}

TEST_F(MonoScriptTests, RemappingVisitsEveryScriptIdAndStoresWhenAsked)
{
    for (int32_t id : {30, 10, 20})
        monoManager->InsertScript(id);
    ShiftIDs shift;
    RemapReferencesTransfer look(kNoTransferFlags, false);
    look.SetGenerateIDFunctor(&shift);
    manager->TransferRemapReferences(look);
    EXPECT_EQ(shift.seen, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(manager->GetScripts()[0], 10);

    RemapReferencesTransfer write(kNoTransferFlags, true);
    write.SetGenerateIDFunctor(&shift);
    manager->TransferRemapReferences(write);
    const dynamic_array<int32_t>& list = manager->GetScripts();
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{1010, 1020, 1030}));
}

TEST_F(MonoScriptTests, TruncatedDataIsReportedNotReadPast)
{
    MonoScript* script = MakeScript("Mover", "Game.Movement", kScriptImage);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*script, bytes, kNoTransferFlags));
    for (size_t cut : {size_t(2), size_t(12), size_t(30), bytes.size() - 3})
    {
        dynamic_array<uint8_t> truncated(bytes.begin(), bytes.begin() + cut, kMemTempAlloc);
        MonoScript* copy = MakeScript("", "", "");
        LogCapture capture;
        EXPECT_FALSE(ReadObjectFromBuffer(*copy, truncated, kNoTransferFlags)) << cut;
        EXPECT_TRUE(capture.Contains("Error while reading serialized data.")) << cut;
    }
}
