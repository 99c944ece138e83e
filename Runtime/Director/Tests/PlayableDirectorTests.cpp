#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Director/PlayableDirector.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace PlayableDirectorTestsDetail
{
// Stored director data with the settings fields only; each flag leaves one field out, as
// older or partial data would.
struct StoredDirector
{
    bool withInitialState = true;
    bool withWrapMode = true;
    int32_t initialState = kDirectorPaused;
    int32_t wrapMode = kDirectorWrapLoop;
    int32_t updateMode = kDirectorUpdateManual;
    double initialTime = 2.5;
    dynamic_array<DirectorGenericBinding> bindings{kMemTempAlloc};
    ExposedReferenceTable references{kMemTempAlloc};

    static const char* GetTypeString() { return "PlayableDirector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (withInitialState)
            transfer.Transfer(initialState, "m_InitialState");
        if (withWrapMode)
            transfer.Transfer(wrapMode, "m_WrapMode");
        transfer.Transfer(updateMode, "m_DirectorUpdateMode");
        transfer.Transfer(initialTime, "m_InitialTime");
        transfer.Transfer(bindings, "m_SceneBindings");
        transfer.Align();
        transfer.Transfer(references, "m_ExposedReferences");
    }
};

class PlayableDirectorTests : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
    void TearDown() override
    {
        for (PlayableDirector* director : m_Made)
            Object::DestroyAndFree(director);
    }

    PlayableDirector& Make()
    {
        const RTTI& type = PlayableDirector::GetTypeStatic();
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &type, 0, kMemBaseObject, kCreationModeDefault);
        EXPECT_NE(nullptr, object);
        m_Made.push_back(static_cast<PlayableDirector*>(object));
        return *m_Made.back();
    }

    // Reads stored data into a fresh director through its stored tree, then finishes the
    // load.
    PlayableDirector& Load(StoredDirector& stored)
    {
        TypeTree tree;
        BuildTypeTree(stored, tree);
        const dynamic_array<uint8_t> bytes = WriteToBuffer(stored);
        PlayableDirector& director = Make();
        EXPECT_TRUE(SafeReadObjectFromBuffer(director, tree, bytes));
        director.OnAfterLoad(kAfterLoadFromFile);
        return director;
    }

private:
    std::vector<PlayableDirector*> m_Made;
};

TEST_F(PlayableDirectorTests, ClassIdAndNameFindTheDirectorRecord)
{
    const RuntimeTypeRegistry& registry = GetRuntimeTypeRegistry();
    const RTTI* byId = registry.FindTypeByPersistentClassId(320);
    const RTTI* byName = registry.FindTypeByName("PlayableDirector");
    ASSERT_EQ(&PlayableDirector::GetTypeStatic(), byId);
    EXPECT_EQ(byId, byName);
    EXPECT_STREQ("PlayableDirector", byId->className);
    EXPECT_STREQ("", byId->classNamespace);
    EXPECT_STREQ("Director", byId->module);
    EXPECT_EQ(&Behaviour::GetTypeStatic(), byId->base);
    EXPECT_NE(nullptr, byId->factory);
    EXPECT_TRUE(byId->HasRuntimeTypeIndex());

    // The module's class registration brings the class hook.
    const ClassRegistration* registration = GetClassRegistrations();
    while (registration != nullptr && registration->persistentClassID != 320)
        registration = registration->next;
    ASSERT_NE(nullptr, registration);
    EXPECT_STREQ("Director", registration->moduleName);
    EXPECT_EQ(&PlayableDirector::InitializeClass, registration->initialize);
    EXPECT_EQ(nullptr, registration->postInitialize);
}

TEST_F(PlayableDirectorTests, FactoryGivesTheConstructorDefaults)
{
    PlayableDirector& director = Make();
    EXPECT_TRUE(director.GetEnabled());
    EXPECT_FALSE(director.IsRegisteredWithManager());
    EXPECT_EQ(nullptr, director.GetGameObjectPtr());
    EXPECT_TRUE(director.GetPlayableAsset().IsNull());
    EXPECT_EQ(kDirectorPlaying, director.GetInitialState());
    EXPECT_EQ(kDirectorWrapNone, director.GetWrapMode());
    EXPECT_EQ(kDirectorUpdateGameTime, director.GetDirectorUpdateMode());
    EXPECT_EQ(0.0, director.GetInitialTime());
    EXPECT_EQ(0.0, director.GetTime());
    EXPECT_EQ(kDirectorPlaying, director.GetPlayState());
    EXPECT_TRUE(director.GetSceneBindings().empty());
    EXPECT_EQ(kMemDynamicArray, director.GetSceneBindings().get_memory_label());
    EXPECT_TRUE(director.GetExposedReferences().m_References.empty());
    EXPECT_FALSE(director.HasGraph());
    EXPECT_EQ(0u, director.GetAssetLinkCount());
}

TEST_F(PlayableDirectorTests, FieldsMissingFromStoredDataKeepTheirDefaults)
{
    const struct
    {
        bool withInitialState;
        bool withWrapMode;
        int32_t wrapMode;
        int32_t playState;
    } cases[] = {
        {true, true, kDirectorWrapLoop, kDirectorPaused},
        {true, false, kDirectorWrapNone, kDirectorPaused},
        {false, true, kDirectorWrapLoop, kDirectorPlaying},
        {false, false, kDirectorWrapNone, kDirectorPlaying},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "initial state " << c.withInitialState << ", wrap mode " << c.withWrapMode);
        StoredDirector stored;
        stored.withInitialState = c.withInitialState;
        stored.withWrapMode = c.withWrapMode;
        PlayableDirector& director = Load(stored);
        EXPECT_EQ(c.wrapMode, director.GetWrapMode());
        EXPECT_EQ(c.playState, director.GetInitialState());
        EXPECT_EQ(c.playState, director.GetPlayState());
        EXPECT_EQ(kDirectorUpdateManual, director.GetDirectorUpdateMode());
    }
}

TEST_F(PlayableDirectorTests, AfterLoadingTimeAndPlayStateFollowTheInitialValues)
{
    StoredDirector stored;
    stored.bindings.push_back(DirectorGenericBinding{PPtr<Object>(0), PPtr<Object>(0)});
    ExposedPropertyName name;
    name.id = 77;
    stored.references.m_References.push_back(std::make_pair(name, PPtr<Object>(0)));
    PlayableDirector& loaded = Load(stored);
    EXPECT_EQ(2.5, loaded.GetInitialTime());
    EXPECT_EQ(2.5, loaded.GetTime());
    EXPECT_EQ(kDirectorPaused, loaded.GetPlayState());
    ASSERT_EQ(1u, loaded.GetSceneBindings().size());
    ASSERT_EQ(1u, loaded.GetExposedReferences().m_References.size());
    EXPECT_EQ(77, loaded.GetExposedReferences().m_References[0].first.id);

    // The binary form carries the same settings to another director.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(loaded, bytes, kNoTransferFlags));
    PlayableDirector& copy = Make();
    ASSERT_TRUE(ReadObjectFromBuffer(copy, bytes, kNoTransferFlags));
    EXPECT_EQ(0.0, copy.GetTime()) << "the current time waits for the end of the load";
    copy.OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(2.5, copy.GetTime());
    EXPECT_EQ(kDirectorPaused, copy.GetPlayState());
    EXPECT_EQ(kDirectorWrapLoop, copy.GetWrapMode());
    EXPECT_EQ(1u, copy.GetSceneBindings().size());
    ASSERT_EQ(1u, copy.GetExposedReferences().m_References.size());
    EXPECT_EQ(77, copy.GetExposedReferences().m_References[0].first.id);
}

TEST_F(PlayableDirectorTests, TypeTreeNamesTheSettingsInOrder)
{
    PlayableDirector& director = Make();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(director, tree, kNoTransferFlags);
    const char* const expected[] = {"m_GameObject", "m_Enabled", "m_PlayableAsset", "m_InitialState", "m_WrapMode",
        "m_DirectorUpdateMode", "m_InitialTime", "m_SceneBindings", "m_ExposedReferences"};
    size_t i = 0;
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next(), ++i)
    {
        ASSERT_LT(i, sizeof(expected) / sizeof(expected[0]));
        EXPECT_STREQ(expected[i], field.Name());
    }
    EXPECT_EQ(sizeof(expected) / sizeof(expected[0]), i);
    const TypeTreeIterator id = tree.Root().FindByPath("m_ExposedReferences.m_References.Array.data.first.id");
    ASSERT_TRUE(id);
    EXPECT_STREQ("int", id.Type());
    EXPECT_STREQ("string", id.Parent().Type());
    EXPECT_STREQ("map", tree.Root().FindByPath("m_ExposedReferences.m_References").Type());
    EXPECT_STREQ("DirectorGenericBinding", tree.Root().FindByPath("m_SceneBindings.Array.data").Type());
}

TEST_F(PlayableDirectorTests, InitializeClassRegistersTheDeletedMotionHandler)
{
    KelvoTesting::GameObjectWorld world([](MessageHandler&) { PlayableDirector::InitializeClass(); });
    const MessageHandler& handler = GetMessageHandler();
    EXPECT_TRUE(handler.HasMessageCallback(PlayableDirector::GetTypeStatic().runtimeTypeIndex, kOnDidDeleteMotion));
    EXPECT_FALSE(handler.HasMessageCallback(Behaviour::GetTypeStatic().runtimeTypeIndex, kOnDidDeleteMotion));

    // Delivered to a director, the message leaves it without graph or links.
    GameObject& gameObject = world.CreateGameObject("Director");
    PlayableDirector& director = world.AddComponent<PlayableDirector>(gameObject);
    MessageData none;
    handler.InvokeMessageCallback(director.GetRuntimeTypeIndex(), &director, kOnDidDeleteMotion.messageID, none);
    EXPECT_FALSE(director.HasGraph());
    EXPECT_EQ(0u, director.GetAssetLinkCount());
}

TEST_F(PlayableDirectorTests, AnEnabledDirectorOnAnActiveGameObjectJoinsTheLateManager)
{
    KelvoTesting::GameObjectWorld world;
    GameObject& gameObject = world.CreateGameObject("Director");
    LateBehaviourManager& late = GetLateBehaviourManager();
    const size_t before = late.CountPending(-1) + late.CountActive(-1);
    PlayableDirector& director = world.AddComponent<PlayableDirector>(gameObject);
    EXPECT_TRUE(director.IsRegisteredWithManager());
    EXPECT_EQ(before + 1, late.CountPending(-1) + late.CountActive(-1));
    director.SetEnabled(false);
    EXPECT_FALSE(director.IsRegisteredWithManager());
    EXPECT_EQ(before, late.CountPending(-1) + late.CountActive(-1));
    director.SetEnabled(true);
    world.DestroyGameObject(gameObject);
    EXPECT_EQ(before, late.CountPending(-1) + late.CountActive(-1));
}
}
