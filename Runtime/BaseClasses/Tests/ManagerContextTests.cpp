#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/StandInFactory.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace ManagerContextTestsDetail
{
const char* const kManagerFile = "globalgamemanagers";
const char* const kAssetsFile = "globalgamemanagers.assets";

std::vector<std::string> g_Events;

// An object of an engine class whose module is not built yet: it takes the class's record
// as its own, so the registry's is-a test sees an object of that class. Tests install its
// factory on the class's record for as long as they need it (StandInFactory).
template<int32_t ClassID, class Base>
class StandIn : public Base
{
public:
    StandIn(MemLabelId label, CreationMode mode) : Base(label, mode) {}
    const RTTI& GetTypeDescriptor() const override { return GetEngineClassType(ClassID); }
    void ResetToDefaults() override { g_Events.push_back(std::string("reset ") + this->GetClassName()); }
    void OnAfterLoad(AfterLoadMode mode) override
    {
        g_Events.push_back(std::string("after load ") + std::to_string(mode) + " " + this->GetClassName());
    }
    void SetName(const char* name) override { g_Events.push_back(std::string("name ") + name); }

    static Object* Produce(MemLabelId label, CreationMode mode)
    {
        void* memory = KELVO_MALLOC_ALIGNED(label, sizeof(StandIn), 16);
        return memory != nullptr ? new (memory) StandIn(label, mode) : nullptr;
    }

protected:
    ~StandIn() override {}
};

template<int32_t ClassID>
using GlobalStandIn = StandIn<ClassID, GlobalGameManager>;
template<int32_t ClassID>
using LevelStandIn = StandIn<ClassID, LevelGameManager>;
typedef StandIn<kClassIDPreloadData, NamedObject> PreloadDataStandIn;

using KelvoTesting::StandInFactory;

const int32_t kEarlySlots[] = {0, 1, 10, 6, 11, 16};

// Persistent manager with the project's manager file: slot i at local id i + 1 (instance
// id 1000 + 2 i), of the class given per slot.
struct ManagerFile
{
    explicit ManagerFile(PersistentManagerDouble& manager) : pm(manager) {}
    void Put(int32_t slot, int32_t classID)
    {
        const int32_t id = 1000 + 2 * slot;
        pm.AddPathObject(kManagerFile, slot + 1, id);
        pm.AddFileObject(id, &GetEngineClassType(classID), 1, slot + 1);
    }
    void PutPreloadData(int32_t classID = kClassIDPreloadData)
    {
        pm.AddPathObject(kAssetsFile, 1, 3000);
        pm.AddFileObject(3000, &GetEngineClassType(classID), 2, 1);
    }
    PersistentManagerDouble& pm;
};

std::string FailedToLoad(const char* className, int slot)
{
    return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot) +
        ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
}

std::vector<std::string> g_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    g_Console.push_back(text);
    return false;
}

std::vector<std::string> g_StartupFailures;
void RecordStartupFailure(const char* error)
{
    g_StartupFailures.push_back(error);
}

// Destroys whatever the persistent manager loaded from the test files (managers leave their
// slots as they go).
void DestroyFileObjects()
{
    for (int32_t id = 1000; id < 1000 + 2 * kManagerCount; id += 2)
        Object::DestroyAndFree(Object::IDToPointer(id));
    Object::DestroyAndFree(Object::IDToPointer(3000));
    Object::DestroyAndFree(Object::IDToPointer(4000));
}

std::vector<int32_t> g_PreloadAssets;
void ListPreloadAssets(Object& preloadData, dynamic_array<int32_t>& out)
{
    g_Events.push_back(std::string("list ") + preloadData.GetClassName());
    for (int32_t id : g_PreloadAssets)
        out.push_back(id);
}

class ManagerContextTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        for (int32_t slot = 0; slot < kManagerCount; ++slot)
        {
            m_Saved[slot] = GetManagerFromContext(slot);
            StoreManagerInContext(slot, nullptr);
        }
        InitializeManagerTypes();
        g_Events.clear();
        g_Console.clear();
        g_StartupFailures.clear();
        g_PreloadAssets.clear();
    }
    void TearDown() override
    {
        // Whatever a test loaded goes; destroyed managers leave their slots themselves.
        DestroyFileObjects();
        for (int32_t slot = 0; slot < kManagerCount; ++slot)
        {
            Object* manager = GetManagerFromContext(slot);
            if (manager != nullptr)
                Object::DestroyAndFree(manager);
        }
        for (int32_t slot = 0; slot < kManagerCount; ++slot)
            StoreManagerInContext(slot, m_Saved[slot]);
    }
    Object* m_Saved[kManagerCount] = {};
};
}

using namespace ManagerContextTestsDetail;

TEST_F(ManagerContextTests, ManagerBasesAreAbstractEngineClasses)
{
    struct Case
    {
        const RTTI* type;
        int32_t classID;
        const char* name;
        const RTTI* base;
    };
    const Case cases[] = {
        {&GameManager::GetTypeStatic(), 9, "GameManager", &Object::GetTypeStatic()},
        {&GlobalGameManager::GetTypeStatic(), 6, "GlobalGameManager", &GameManager::GetTypeStatic()},
        {&LevelGameManager::GetTypeStatic(), 3, "LevelGameManager", &GameManager::GetTypeStatic()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.classID, c.type->persistentClassID);
        EXPECT_STREQ(c.name, c.type->className);
        EXPECT_EQ(c.base, c.type->base);
        EXPECT_TRUE(c.type->isAbstract);
        EXPECT_STREQ("Core", c.type->module);
        EXPECT_EQ(nullptr, Object::CreateFromType(&Object::GetTypeStatic(), c.type, 0, kMemBaseObject, kCreationModeDefault));
    }
    // Every global manager class derives from GlobalGameManager, every level one from
    // LevelGameManager.
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
    {
        const RTTI* expected = GetManagerExpectedType(slot);
        if (expected == nullptr)
            continue;
        EXPECT_TRUE(expected->IsDerivedFrom(slot < kGlobalManagerCount ? GlobalGameManager::GetTypeStatic() : LevelGameManager::GetTypeStatic()))
            << expected->className;
    }
}

TEST_F(ManagerContextTests, ExpectedTypesAreFoundByClassName)
{
    const char* const names[kManagerCount] = {"PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper",
        "MonoManager", "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings", "QualitySettings",
        "ResourceManager", "NavMeshProjectSettings", "Physics2DSettings", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
        "KelvoConnectSettings", "StreamingManager", "VFXManager", "OcclusionCullingSettings", "RenderSettings", "LightmapSettings",
        "NavMeshSettings"};
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_STREQ(names[slot], GetManagerClassName(slot));
        const RTTI* expected = GetManagerExpectedType(slot);
        if (slot == kManagerClusterInputManager)
        {
            EXPECT_EQ(nullptr, expected);
            continue;
        }
        ASSERT_NE(nullptr, expected);
        EXPECT_STREQ(names[slot], expected->className);
    }
    EXPECT_EQ(nullptr, GetManagerExpectedType(kManagerCount));
    EXPECT_EQ(nullptr, GetManagerFromContext(-1));
    EXPECT_EQ(nullptr, GetManagerFromContext(kManagerCount));
    EXPECT_FALSE(IsManagerPresent(kManagerCount));
}

TEST_F(ManagerContextTests, EarlyManagersLoadIntoTheirSlotsFromLocalIdSlotPlusOne)
{
    StandInFactory f0(kClassIDPlayerSettings, &GlobalStandIn<kClassIDPlayerSettings>::Produce);
    StandInFactory f1(kClassIDInputManager, &GlobalStandIn<kClassIDInputManager>::Produce);
    StandInFactory f6(kClassIDGraphicsSettings, &GlobalStandIn<kClassIDGraphicsSettings>::Produce);
    StandInFactory f10(kClassIDBuildSettings, &GlobalStandIn<kClassIDBuildSettings>::Produce);
    StandInFactory f11(kClassIDQualitySettings, &GlobalStandIn<kClassIDQualitySettings>::Produce);
    StandInFactory f16(kClassIDRuntimeInitializeOnLoadManager, &GlobalStandIn<kClassIDRuntimeInitializeOnLoadManager>::Produce);
    StandInFactory f7(kClassIDTimeManager, &GlobalStandIn<kClassIDTimeManager>::Produce);
    PersistentManagerDouble pm;
    ManagerFile file(pm);
    const int32_t classes[] = {kClassIDPlayerSettings, kClassIDInputManager, kClassIDBuildSettings, kClassIDGraphicsSettings,
        kClassIDQualitySettings, kClassIDRuntimeInitializeOnLoadManager};
    for (int i = 0; i < 6; ++i)
        file.Put(kEarlySlots[i], classes[i]);
    file.Put(kManagerTimeManager, kClassIDTimeManager);

    EXPECT_EQ("", std::string(LoadGlobalManagersEarly(kManagerFile).c_str()));
    // Loaded in this order, each from its own local id.
    EXPECT_EQ((std::vector<int32_t>{1000, 1002, 1020, 1012, 1022, 1032}), pm.GetLoadRequests());
    for (int32_t slot : kEarlySlots)
    {
        SCOPED_TRACE(slot);
        Object* manager = GetManagerFromContext(slot);
        ASSERT_NE(nullptr, manager);
        EXPECT_EQ(1000 + 2 * slot, manager->GetInstanceID());
        EXPECT_TRUE(manager->IsDerivedFrom(*GetManagerExpectedType(slot)));
        // Global managers are named after their class.
        EXPECT_STREQ(GetManagerClassName(slot), manager->GetName());
    }
    // The early set does not include the time manager.
    EXPECT_EQ(nullptr, GetManagerFromContext(kManagerTimeManager));
    EXPECT_TRUE(PlayerLoadGlobalManagersEarly(kManagerFile));
}

TEST_F(ManagerContextTests, EarlyManagerThatFailsToLoadNamesItsClassAndSlot)
{
    StandInFactory f0(kClassIDPlayerSettings, &GlobalStandIn<kClassIDPlayerSettings>::Produce);
    StandInFactory f1(kClassIDInputManager, &GlobalStandIn<kClassIDInputManager>::Produce);
    StandInFactory f6(kClassIDGraphicsSettings, &GlobalStandIn<kClassIDGraphicsSettings>::Produce);
    StandInFactory f10(kClassIDBuildSettings, &GlobalStandIn<kClassIDBuildSettings>::Produce);
    StandInFactory f11(kClassIDQualitySettings, &GlobalStandIn<kClassIDQualitySettings>::Produce);
    StandInFactory f16(kClassIDRuntimeInitializeOnLoadManager, &GlobalStandIn<kClassIDRuntimeInitializeOnLoadManager>::Produce);

    struct Case
    {
        const char* what;
        int32_t changedSlot;
        int32_t classThere; // -1: nothing at that local id
        int32_t secondMissingSlot; // -1: none
        std::string error;
    };
    const Case cases[] = {
        {"player settings missing", 0, -1, -1, FailedToLoad("PlayerSettings", 0)},
        {"build settings of another class", 10, kClassIDPlayerSettings, -1, FailedToLoad("BuildSettings", 10)},
        // Slot 10 is loaded before slot 6: it is the one reported.
        {"two missing", 6, -1, 10, FailedToLoad("BuildSettings", 10)},
        {"last of the six", 16, -1, -1, FailedToLoad("RuntimeInitializeOnLoadManager", 16)},
        // An object whose class cannot be produced is as good as missing.
        {"abstract class", 11, kClassIDGlobalGameManager, -1, FailedToLoad("QualitySettings", 11)},
    };
    const int32_t classes[] = {kClassIDPlayerSettings, kClassIDInputManager, kClassIDBuildSettings, kClassIDGraphicsSettings,
        kClassIDQualitySettings, kClassIDRuntimeInitializeOnLoadManager};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            PersistentManagerDouble pm;
            ManagerFile file(pm);
            for (int i = 0; i < 6; ++i)
            {
                const int32_t slot = kEarlySlots[i];
                if (slot == c.secondMissingSlot)
                    continue;
                if (slot == c.changedSlot)
                {
                    if (c.classThere >= 0)
                        file.Put(slot, c.classThere);
                    continue;
                }
                file.Put(slot, classes[i]);
            }
            TransferLogCapture log;
            EXPECT_EQ(c.error, std::string(LoadGlobalManagersEarly(kManagerFile).c_str()));
            // An object of another class never reaches the slot.
            EXPECT_EQ(nullptr, GetManagerFromContext(c.changedSlot));
            DestroyFileObjects();
        }
        TearDown();
        SetUp();
    }
}

// The start-up step prints the error and stops the player; tests install their own stop.
TEST_F(ManagerContextTests, PlayerStartupStopsWhenAnEarlyManagerIsMissing)
{
    PersistentManagerDouble pm;
    SetConsoleHook(&CaptureConsole);
    PlayerStartupFailureFunction previous = SetPlayerStartupFailureFunction(&RecordStartupFailure);
    EXPECT_FALSE(PlayerLoadGlobalManagersEarly(kManagerFile));
    SetPlayerStartupFailureFunction(previous);
    SetConsoleHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"PlayerInitEngineNoGraphics settings: " + FailedToLoad("PlayerSettings", 0) + "\n"}), g_Console);
    EXPECT_EQ((std::vector<std::string>{FailedToLoad("PlayerSettings", 0)}), g_StartupFailures);
}

// Without a stop of their own the process ends with code 1.
TEST_F(ManagerContextTests, PlayerStartupFailureExitsTheProcessByDefault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PersistentManagerDouble pm;
            PlayerLoadGlobalManagersEarly(kManagerFile);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            PersistentManagerDouble pm;
            PlayerLoadGlobalManagersAndPreloadData(kManagerFile, kAssetsFile);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ManagerContextTests, LaterManagersLoadByMaskThenThePreloadData)
{
    StandInFactory f3(kClassIDAudioManager, &GlobalStandIn<kClassIDAudioManager>::Produce);
    StandInFactory f7(kClassIDTimeManager, &GlobalStandIn<kClassIDTimeManager>::Produce);
    StandInFactory f9(kClassIDPhysicsManager, &GlobalStandIn<kClassIDPhysicsManager>::Produce);
    StandInFactory fp(kClassIDPreloadData, &PreloadDataStandIn::Produce);
    PreloadDataAssetListFunction previousList = SetPreloadDataAssetListFunction(&ListPreloadAssets);

    struct Case
    {
        const char* what;
        uint32_t mask;
        bool withPreloadData;
        int32_t preloadClass;
        LoadFileCompletelyResult loadFileResult;
        std::string error;
        bool audioLoaded;
    };
    const Case cases[] = {
        {"everything", kAllGlobalManagersMask, true, kClassIDPreloadData, LoadFileCompletelyResult::kLoaded, "", true},
        {"mask without the audio bit", kAllGlobalManagersMask & ~(1u << kManagerAudioManager), true, kClassIDPreloadData,
            LoadFileCompletelyResult::kLoaded, "", false},
        {"no preload data", kAllGlobalManagersMask, false, kClassIDPreloadData, LoadFileCompletelyResult::kLoaded,
            "PreloadData is missing. It should always be there.", true},
        {"preload data of another class", kAllGlobalManagersMask, true, kClassIDTimeManager, LoadFileCompletelyResult::kLoaded,
            "PreloadData is missing. It should always be there.", true},
        {"assets file fails", kAllGlobalManagersMask, true, kClassIDPreloadData, LoadFileCompletelyResult::kFileNotOpened,
            "PlayerInitEngineGraphics: Loading game manager assets failed", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            PersistentManagerDouble pm;
            pm.SetLoadFileResult(c.loadFileResult);
            ManagerFile file(pm);
            file.Put(kManagerAudioManager, kClassIDAudioManager);
            file.Put(kManagerTimeManager, kClassIDTimeManager);
            // A damaged file: the physics slot holds a time manager.
            file.Put(kManagerPhysicsManager, kClassIDTimeManager);
            // Slot 15 has an object, but no class by its name exists.
            file.Put(kManagerClusterInputManager, kClassIDTimeManager);
            if (c.withPreloadData)
                file.PutPreloadData(c.preloadClass);
            pm.AddFileObject(4000, &GetEngineClassType(kClassIDAudioManager), 2, 2);
            g_PreloadAssets = {4000};

            TransferLogCapture log;
            EXPECT_EQ(c.error, std::string(LoadGlobalManagersAndPreloadData(kManagerFile, kAssetsFile, c.mask).c_str()));
            EXPECT_EQ(c.audioLoaded, GetManagerFromContext(kManagerAudioManager) != nullptr);
            ASSERT_NE(nullptr, GetManagerFromContext(kManagerTimeManager));
            EXPECT_EQ(nullptr, GetManagerFromContext(kManagerPhysicsManager));
            EXPECT_EQ(nullptr, GetManagerFromContext(kManagerClusterInputManager));
            // Missing managers are no error.
            EXPECT_EQ(nullptr, GetManagerFromContext(kManagerTagManager));

            const bool preloaded = c.withPreloadData && c.preloadClass == kClassIDPreloadData;
            if (preloaded)
            {
                EXPECT_EQ((std::vector<std::vector<int32_t>>{{4000}}), pm.GetBatchLoads());
                EXPECT_EQ((std::vector<std::string>{kAssetsFile}), pm.GetCompleteFileLoads());
            }
            else
            {
                EXPECT_TRUE(pm.GetBatchLoads().empty());
                EXPECT_TRUE(pm.GetCompleteFileLoads().empty());
            }
            DestroyFileObjects();
        }
        TearDown();
        SetUp();
    }
    SetPreloadDataAssetListFunction(previousList);
}

TEST_F(ManagerContextTests, GraphicsStartupPrintsAndStopsOnMissingPreloadData)
{
    PersistentManagerDouble pm;
    SetConsoleHook(&CaptureConsole);
    PlayerStartupFailureFunction previous = SetPlayerStartupFailureFunction(&RecordStartupFailure);
    EXPECT_FALSE(PlayerLoadGlobalManagersAndPreloadData(kManagerFile, kAssetsFile));
    SetPlayerStartupFailureFunction(previous);
    SetConsoleHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"}), g_Console);
    EXPECT_EQ((std::vector<std::string>{"PreloadData is missing. It should always be there."}), g_StartupFailures);
}

TEST_F(ManagerContextTests, DestroyingTheTimeManagerClearsItsSlot)
{
    StandInFactory f7(kClassIDTimeManager, &GlobalStandIn<kClassIDTimeManager>::Produce);
    Object* time = Object::CreateFromType(&Object::GetTypeStatic(), GetManagerExpectedType(kManagerTimeManager), 0, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, time);
    EXPECT_TRUE(time->Is<GlobalGameManager>());
    EXPECT_STREQ("TimeManager", time->GetName());
    StoreManagerInContext(kManagerTimeManager, time);
    // Stored twice (as a scene would never do): every slot that holds it is cleared.
    StoreManagerInContext(kManagerRenderSettings, time);
    Object* other = Object::CreateFromType(&Object::GetTypeStatic(), GetManagerExpectedType(kManagerTimeManager), 0, kMemBaseObject, kCreationModeDefault);
    StoreManagerInContext(kManagerDelayedCallManager, other);
    EXPECT_TRUE(IsManagerPresent(kManagerTimeManager));
    EXPECT_EQ(time, GetManagerFromContext2(kManagerTimeManager));

    Object::DestroyAndFree(time);
    EXPECT_EQ(nullptr, GetManagerFromContext(kManagerTimeManager));
    EXPECT_FALSE(IsManagerPresent(kManagerTimeManager));
    EXPECT_EQ(nullptr, GetManagerFromContext(kManagerRenderSettings));
    EXPECT_EQ(other, GetManagerFromContext(kManagerDelayedCallManager));
}

TEST_F(ManagerContextTests, LevelManagersAreChosenOrCreated)
{
    StandInFactory f21(kClassIDRenderSettings, &LevelStandIn<kClassIDRenderSettings>::Produce);
    Object* first = Object::CreateFromType(&Object::GetTypeStatic(), GetManagerExpectedType(kManagerRenderSettings), 0, kMemBaseObject, kCreationModeDefault);
    Object* second = Object::CreateFromType(&Object::GetTypeStatic(), GetManagerExpectedType(kManagerRenderSettings), 0, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, first);

    {
        Object* scene[] = {nullptr, first, second};
        TransferLogCapture log;
        EXPECT_EQ(first, SelectOrCreateLevelManager(kManagerRenderSettings, scene, 3));
        EXPECT_EQ((std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"}), log.Messages());
    }
    {
        // None of the slot's class in the scene: created, reset, finished and named.
        g_Events.clear();
        Object* scene[] = {nullptr};
        Object* created = SelectOrCreateLevelManager(kManagerRenderSettings, scene, 1);
        ASSERT_NE(nullptr, created);
        EXPECT_NE(first, created);
        EXPECT_EQ(kMemBaseObject.identifier, created->GetMemoryLabel().identifier);
        EXPECT_LT(created->GetInstanceID(), 0);
        EXPECT_EQ((std::vector<std::string>{"reset RenderSettings", "after load 0 RenderSettings", "name RenderSettings"}), g_Events);
        Object::DestroyAndFree(created);
    }
    {
        // A class that cannot be produced yet gives null.
        TransferLogCapture log;
        EXPECT_EQ(nullptr, SelectOrCreateLevelManager(kManagerNavMeshSettings, nullptr, 0));
        EXPECT_EQ(nullptr, SelectOrCreateLevelManager(kManagerTimeManager, nullptr, 0));
    }
    for (Object* o : {first, second})
        Object::DestroyAndFree(o);
}

// ---------------------------------------------------------------------------------------
// Module interfaces

TEST(ModuleInterfaces, SlotsAreNullUntilAModuleInstallsItself)
{
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, GetIPhysics2D());
    EXPECT_EQ(nullptr, GetIVRDevice());
    alignas(16) static char implementation[16];
    IAudio* audio = reinterpret_cast<IAudio*>(implementation);
    SetIAudio(audio);
    EXPECT_EQ(audio, GetIAudio());
    EXPECT_EQ(nullptr, GetIRaycast());
    SetIAudio(nullptr);
    EXPECT_EQ(nullptr, GetIAudio());
}

TEST(ModuleInterfaces, AnyBoxOverlapsTestsEveryAxis)
{
    // Four unit boxes around x = 0, 10, 20, 30.
    FourAxisAlignedBoxes four = {};
    for (int k = 0; k < 4; ++k)
    {
        four.centerX[k] = 10.0f * k;
        four.extentX[k] = four.extentY[k] = four.extentZ[k] = 1.0f;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        AxisAlignedBoxCenterExtent box;
        bool overlaps;
    };
    const Case cases[] = {
        {"inside the first", {0, 0, 0, 0.5f, 0.5f, 0.5f}, true},
        {"touching the last on x", {32, 0, 0, 1, 1, 1}, true},
        {"just apart on x", {32.01f, 0, 0, 1, 1, 1}, false},
        {"between two", {5, 0, 0, 1, 1, 1}, false},
        {"apart on y only", {10, 2.5f, 0, 1, 1, 1}, false},
        {"apart on z only", {20, 0, -2.5f, 1, 1, 1}, false},
        {"large box", {15, 0, 0, 20, 1, 1}, true},
        {"NaN centre", {nan, 0, 0, 1, 1, 1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.overlaps, AnyBoxOverlaps(four, &c.box, 1));
    }
    const AxisAlignedBoxCenterExtent list[] = {{5, 0, 0, 1, 1, 1}, {20, 0, 0, 1, 1, 1}};
    EXPECT_TRUE(AnyBoxOverlaps(four, list, 2));
    EXPECT_FALSE(AnyBoxOverlaps(four, list, 1));
    EXPECT_FALSE(AnyBoxOverlaps(four, nullptr, 0));
}
