#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

using namespace ScriptAssetTests;
namespace SR = ScriptingRuntime;

namespace MonoScriptCacheTestsDetail
{
struct Logged
{
    std::string message;
    std::string file;
    int32_t line;
    uint32_t mode;
    int32_t instanceID;
};

class DetailCapture
{
public:
    DetailCapture() { RegisterLogCallbackWithUserData(&DetailCapture::Listener, this); }
    ~DetailCapture() { UnregisterLogCallbackWithUserData(&DetailCapture::Listener, this); }
    std::vector<Logged> entries;

private:
    static void Listener(const void* self, const LogEntry& entry, LogType, bool)
    {
        static_cast<DetailCapture*>(const_cast<void*>(self))
            ->entries.push_back({entry.message, entry.file != nullptr ? entry.file : "", entry.line, entry.mode, entry.instanceID});
    }
};

int MessageEntry(const MessageIdentifier& message)
{
    return kFixedMessageMethodCount + message.messageID;
}

ScriptingMethodPtr Method(ScriptingClassPtr klass, const char* name)
{
    return SR::ClassGetMethodFromName(klass, name, -1);
}
}
using namespace MonoScriptCacheTestsDetail;

class MonoScriptCacheTests : public ScriptAssetFixture
{
protected:
    // Builds a cache (logging into `capture`) and keeps it for TearDown.
    MonoScriptCache* BuildFor(ScriptingClassPtr klass, DetailCapture& capture, int32_t instanceID = 77)
    {
        (void)capture;
        MonoScriptCache* cache = MonoScriptCache::Build(klass, instanceID, 0);
        built.push_back(cache);
        return cache;
    }
    void TearDown() override
    {
        for (MonoScriptCache* cache : built)
            cache->Release();
        built.clear();
        ScriptAssetFixture::TearDown();
    }
    std::vector<MonoScriptCache*> built;
};

TEST_F(MonoScriptCacheTests, KindsOfClasses)
{
    struct Case
    {
        ScriptingClassPtr klass;
        int32_t kind;
    };
    const Case cases[] = {
        {Mover::StaticClass(), kComponentScript},
        {Settings::StaticClass(), kAssetScript},
        {AbstractScript::StaticClass(), kScriptClassIsAbstract},
        {System::Collections::IEnumerator::StaticClass(), kScriptClassIsAbstract},
        {PlainClass::StaticClass(), kScriptNotDerived},
        {nullptr, kScriptMissing},
    };
    for (const Case& c : cases)
    {
        DetailCapture capture;
        MonoScriptCache* cache = BuildFor(c.klass, capture);
        EXPECT_EQ(cache->scriptKind, c.kind) << (c.klass != nullptr ? SR::ClassGetName(c.klass) : "none");
        EXPECT_EQ(cache->GetReferenceCount(), 1);
        EXPECT_EQ(cache->classKey, MonoManager::GetScriptCacheKey(c.klass));
        if (c.kind < 0)
        {
            // Unusable kinds keep an empty table (an abstract class's Update is not taken).
            EXPECT_TRUE(cache->methods.empty());
            EXPECT_EQ(cache->GetMethod(kScriptMethodUpdate), nullptr);
        }
        // Only Mover's OnLevelWasLoaded warns; the other kinds log nothing while built.
        EXPECT_EQ(capture.entries.size(), c.klass == Mover::StaticClass() ? 1u : 0u);
    }
    EXPECT_STREQ(GetScriptClassKindErrorFormat(kScriptClassIsAbstract), "The class named '%s' is abstract. The script class can't be abstract!");
    EXPECT_STREQ(GetScriptClassKindErrorFormat(kScriptMissing), "The referenced script (%s) on this Behaviour is missing!");
    EXPECT_EQ(GetScriptClassKindErrorFormat(kComponentScript), nullptr);
}

TEST_F(MonoScriptCacheTests, CoroutineStartFillsOnlyTheCoroutineSlot)
{
    ASSERT_NE(GetMessageIdentifiersPtr(), nullptr);
    DetailCapture capture;
    MonoScriptCache* cache = BuildFor(Mover::StaticClass(), capture);
    ASSERT_EQ(cache->methods.size(), kFixedMessageMethodCount + GetMessageIdentifiersPtr()->size());
    EXPECT_EQ(cache->GetMethod(kScriptMethodStart), nullptr);
    EXPECT_EQ(cache->GetMethod(kScriptMethodCoroutineStart), Method(Mover::StaticClass(), "Start"));
    EXPECT_EQ(cache->GetMethod(kScriptMethodUpdate), Method(Mover::StaticClass(), "Update"));
    // Accepted message parameters: System.Object, the Collision record's class, int for
    // OnLevelWasLoaded, a parameter-less message.
    EXPECT_EQ(cache->GetMethod(MessageEntry(kOnCollisionEnter)), Method(Mover::StaticClass(), "OnCollisionEnter"));
    EXPECT_EQ(cache->GetMethod(MessageEntry(kOnCollisionExit)), Method(Mover::StaticClass(), "OnCollisionExit"));
    EXPECT_EQ(cache->GetMethod(MessageEntry(kOnLevelWasLoaded)), Method(Mover::StaticClass(), "OnLevelWasLoaded"));
    EXPECT_EQ(cache->GetMethod(MessageEntry(kOnApplicationQuit)), Method(Mover::StaticClass(), "OnApplicationQuit"));
    // The only message: the deprecation warning, kept method and all.
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].message,
        "OnLevelWasLoaded was found on Mover\nThis message has been deprecated and will be removed in a later version of Kelvo.\n"
        "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
    EXPECT_EQ(capture.entries[0].mode, static_cast<uint32_t>(kLogModeScriptingWarning));
    EXPECT_EQ(capture.entries[0].instanceID, 77);
}

TEST_F(MonoScriptCacheTests, RuleBreakersAreLoggedAndLeftOut)
{
    DetailCapture capture;
    MonoScriptCache* cache = BuildFor(Offender::StaticClass(), capture, 91);
    struct Expected
    {
        const char* message;
        int32_t line;
    };
    const Expected expected[] = {
        {"Script error (Offender): Update() can not be a coroutine.", 453},
        {"Script error (Offender): LateUpdate() can not take parameters.", 443},
        {"Script error (Offender): Awake() can not be a coroutine.", 453},
    };
    for (const Expected& e : expected)
    {
        bool found = false;
        for (const Logged& entry : capture.entries)
        {
            if (entry.message == e.message)
            {
                found = true;
                EXPECT_EQ(entry.line, e.line) << e.message;
                EXPECT_EQ(entry.file, "./Runtime/Mono/MonoScriptCache");
                EXPECT_EQ(entry.mode, static_cast<uint32_t>(kLogModeScriptingError));
                EXPECT_EQ(entry.instanceID, 91);
            }
        }
        EXPECT_TRUE(found) << e.message;
    }
    const Expected messageErrors[] = {
        {"Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be ignored.", 252},
        {"Script error: OnTriggerEnter\nref keyword is not allowed in Collider parameter.\nThe message will be ignored.", 216},
        {"Script error: OnJointBreak\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", 176},
        {"Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.", 185},
    };
    for (const Expected& e : messageErrors)
    {
        int count = 0;
        for (const Logged& entry : capture.entries)
        {
            if (entry.message == e.message)
            {
                ++count;
                EXPECT_EQ(entry.line, e.line) << e.message;
            }
        }
        EXPECT_EQ(count, 1) << e.message;
    }
    EXPECT_EQ(capture.entries.size(), 7u);
    for (int32_t index : {kScriptMethodUpdate, kScriptMethodLateUpdate, kScriptMethodAwake})
        EXPECT_EQ(cache->GetMethod(index), nullptr) << index;
    for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnTriggerEnter, &kOnJointBreak, &kOnApplicationQuit})
        EXPECT_EQ(cache->GetMethod(MessageEntry(*message)), nullptr) << message->messageName;
}

TEST_F(MonoScriptCacheTests, OnRenderImageParameterChecks)
{
    struct Case
    {
        ScriptingClassPtr klass;
        bool kept;
        const char* error;
    };
    const Case cases[] = {
        {OneParameterImage::StaticClass(), false,
            "Script error (OneParameterImage): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."},
        {TextureImage::StaticClass(), true, nullptr},
        {IntImage::StaticClass(), false,
            "Script error(IntImage): OnRenderImage.\nThe function parameters have to be of type: RenderTexture and RenderTexture.\n"
            "The function will be ignored."},
    };
    for (const Case& c : cases)
    {
        DetailCapture capture;
        MonoScriptCache* cache = BuildFor(c.klass, capture);
        const char* name = SR::ClassGetName(c.klass);
        EXPECT_EQ(cache->GetMethod(kScriptMethodOnRenderImage), c.kept ? Method(c.klass, "OnRenderImage") : nullptr) << name;
        if (c.error == nullptr)
        {
            EXPECT_TRUE(capture.entries.empty()) << name;
            continue;
        }
        ASSERT_EQ(capture.entries.size(), 1u) << name;
        EXPECT_EQ(capture.entries[0].message, c.error);
        EXPECT_EQ(capture.entries[0].line, c.kept ? 0 : (c.klass == OneParameterImage::StaticClass() ? 88 : 117));
    }
}

TEST_F(MonoScriptCacheTests, DerivedMethodReplacesTheBase)
{
    DetailCapture capture;
    MonoScriptCache* cache = BuildFor(DerivedUpdater::StaticClass(), capture);
    EXPECT_EQ(cache->GetMethod(kScriptMethodUpdate), Method(DerivedUpdater::StaticClass(), "Update"));
    EXPECT_NE(cache->GetMethod(kScriptMethodUpdate), Method(BaseUpdater::StaticClass(), "Update"));
    EXPECT_EQ(cache->GetMethod(kScriptMethodFixedUpdate), Method(BaseUpdater::StaticClass(), "FixedUpdate"));
}

TEST_F(MonoScriptCacheTests, ReferencesAndTheManagersMap)
{
    MonoScriptCache* cache = MonoScriptCache::GetOrBuild(Mover::StaticClass(), 0, 0);
    EXPECT_EQ(cache->GetReferenceCount(), 1);
    // The first reference enters it into the map, which owns the build reference.
    cache->AddReference();
    EXPECT_EQ(monoManager->FindScriptCache(cache->classKey), cache);
    EXPECT_EQ(MonoScriptCache::GetOrBuild(Mover::StaticClass(), 0, 12), cache);
    EXPECT_EQ(cache->executionOrder, 12); // a non-zero order overwrites
    cache->AddReference();
    EXPECT_EQ(cache->GetReferenceCount(), 3);
    cache->Release();
    EXPECT_EQ(monoManager->FindScriptCache(cache->classKey), cache);
    // The last outside reference goes: the map lets go and the cache is freed.
    const uint64_t key = cache->classKey;
    cache->Release();
    EXPECT_EQ(monoManager->FindScriptCache(key), nullptr);
}

TEST_F(MonoScriptCacheTests, CreatedCallbacksSeeEveryNewCache)
{
    static std::vector<MonoScriptCache*> seen;
    seen.clear();
    auto callback = +[](MonoScriptCache* cache) { seen.push_back(cache); };
    ASSERT_TRUE(GetScriptCacheCreatedCallbacks().Register(callback));
    DetailCapture capture;
    MonoScriptCache* first = BuildFor(Settings::StaticClass(), capture);
    MonoScriptCache* second = BuildFor(DerivedUpdater::StaticClass(), capture);
    GetScriptCacheCreatedCallbacks().Unregister(callback);
    BuildFor(BaseUpdater::StaticClass(), capture);
    EXPECT_EQ(seen, (std::vector<MonoScriptCache*>{first, second}));
}

TEST_F(MonoScriptCacheTests, NamesAndCheckersOfTheFixedTable)
{
    EXPECT_STREQ(GetMessageMethodName(kScriptMethodStart), "Start");
    EXPECT_STREQ(GetMessageMethodName(kScriptMethodCoroutineStart), "Start");
    EXPECT_STREQ(GetMessageMethodName(kScriptMethodInternalAwake), "__internalAwake");
    EXPECT_STREQ(GetMessageMethodName(kScriptMethodOnDidApplyAnimationProperties), "OnDidApplyAnimationProperties");
    EXPECT_EQ(GetMessageMethodName(kFixedMessageMethodCount), nullptr);
    // A module's entry: found through its checker, which may look further itself.
    const char* previous = GetMessageMethodName(kScriptMethodFirstAnimationEntry);
    SetMessageNameAndChecker(kScriptMethodFirstAnimationEntry,
        [](ScriptingMethodPtr found, ScriptingClassPtr klass, const char* name, int32_t) -> ScriptingMethodPtr {
            return found != nullptr ? found : Scripting::FindMethodBelowClass("FixedUpdate", klass, nullptr);
        },
        "OnStateEnter");
    DetailCapture capture;
    MonoScriptCache* cache = BuildFor(BaseUpdater::StaticClass(), capture);
    SetMessageNameAndChecker(kScriptMethodFirstAnimationEntry, nullptr, previous);
    EXPECT_EQ(cache->GetMethod(kScriptMethodFirstAnimationEntry), Method(BaseUpdater::StaticClass(), "FixedUpdate"));
}

TEST_F(MonoScriptCacheTests, CoroutineTest)
{
    EXPECT_TRUE(IsCoroutineMethod(Method(Mover::StaticClass(), "Start")));
    EXPECT_FALSE(IsCoroutineMethod(Method(Mover::StaticClass(), "Update")));
    EXPECT_FALSE(IsCoroutineMethod(nullptr));
}

TEST_F(MonoScriptCacheTests, AcquireSharesOneCachePerClass)
{
    MonoScriptCache* first = MonoScriptCache::Acquire(DerivedUpdater::StaticClass(), 0, 0);
    MonoScriptCache* second = MonoScriptCache::Acquire(DerivedUpdater::StaticClass(), 0, 5);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetReferenceCount(), 3); // the map's and two holders'
    EXPECT_EQ(first->executionOrder, 5);

    // A cache built while another got registered for the class gives way to the registered one.
    DetailCapture capture;
    MonoScriptCache* late = MonoScriptCache::Build(DerivedUpdater::StaticClass(), 0, 0);
    MonoScriptCache* winner = monoManager->RegisterAndAcquireScriptCache(late->classKey, late);
    EXPECT_EQ(winner, first);
    EXPECT_EQ(first->GetReferenceCount(), 4);
    late->Release();

    const uint64_t key = first->classKey;
    for (int i = 0; i < 3; ++i)
        first->Release();
    EXPECT_EQ(monoManager->FindScriptCache(key), nullptr);
}

TEST_F(MonoScriptCacheTests, RegistryEntersReplacesNullAndRemoves)
{
    ScriptingClassPtr klass = BridgeTests::ScriptThing::StaticClass();
    const uint64_t key = MonoManager::GetScriptCacheKey(klass);
    EXPECT_EQ(key, ~reinterpret_cast<uint64_t>(klass));
    MonoScriptCache* first = reinterpret_cast<MonoScriptCache*>(0x1000);
    MonoScriptCache* second = reinterpret_cast<MonoScriptCache*>(0x2000);
    EXPECT_EQ(monoManager->FindScriptCache(key), nullptr);
    EXPECT_TRUE(monoManager->RegisterScriptCache(key, nullptr));
    EXPECT_TRUE(monoManager->RegisterScriptCache(key, first)); // a null entry is replaced
    EXPECT_FALSE(monoManager->RegisterScriptCache(key, second));
    EXPECT_EQ(monoManager->FindScriptCache(key), first);
    monoManager->RemoveScriptCache(key);
    EXPECT_EQ(monoManager->FindScriptCache(key), nullptr);
}
