#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/Tests/PersistentManagerDouble.h"

namespace BuiltinResourceTestsDetail
{
// Stand-in assets of classes that are not built: an object whose class is the engine
// table's record of the class id.
template<int32_t ClassID>
class StandInAsset : public NamedObject
{
public:
    StandInAsset(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
    const RTTI& GetTypeDescriptor() const override { return GetEngineClassType(ClassID); }
    static Object* Produce(MemLabelId label, CreationMode mode)
    {
        void* memory = KELVO_MALLOC_ALIGNED(label, sizeof(StandInAsset), 16);
        return memory != nullptr ? new (memory) StandInAsset(label, mode) : nullptr;
    }

protected:
    ~StandInAsset() override = default;
};

// Puts the stand-in factories on the class records while it lives.
class StandInFactories
{
public:
    StandInFactories()
    {
        Install(kClassIDFont, &StandInAsset<kClassIDFont>::Produce);
        Install(kClassIDMaterial, &StandInAsset<kClassIDMaterial>::Produce);
        Install(kClassIDTexture2D, &StandInAsset<kClassIDTexture2D>::Produce);
    }
    ~StandInFactories()
    {
        for (const auto& saved : m_Saved)
            FindEngineTypeRecord(saved.first)->factory = saved.second;
    }

private:
    void Install(int32_t classID, ObjectFactoryFunction factory)
    {
        RTTI* record = FindEngineTypeRecord(classID);
        m_Saved.push_back({classID, record->factory});
        record->factory = factory;
    }
    std::vector<std::pair<int32_t, ObjectFactoryFunction>> m_Saved;
};

class BuiltinResourceTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        // Each identifier of the resource file gets the id 100000 + 2 x identifier.
        for (int64_t localID : {10001, 10100, 10102, 10103, 10202})
        {
            const int32_t id = static_cast<int32_t>(100000 + 2 * localID);
            m_Manager.AddPathObject(BuiltinResourceManager::kResourceFilePath, localID, id);
        }
        m_Manager.AddFileObject(100000 + 2 * 10001, &GetEngineClassType(kClassIDTexture2D), 5, 10001);
        m_Manager.AddFileObject(100000 + 2 * 10100, &GetEngineClassType(kClassIDMaterial), 5, 10100);
        m_Manager.AddFileObject(100000 + 2 * 10102, &GetEngineClassType(kClassIDFont), 5, 10102);
        m_Manager.AddFileObject(100000 + 2 * 10103, &GetEngineClassType(kClassIDTexture2D), 5, 10103);
    }
    void TearDown() override { m_Resources.DestroyAll(); }

    PersistentManagerDouble m_Manager;
    StandInFactories m_Factories;
    BuiltinResourceManager m_Resources;
};

TEST_F(BuiltinResourceTests, RegistrationSortsTheSixtyTwoRows)
{
    m_Resources.RegisterBuiltinResources();
    EXPECT_TRUE(m_Resources.IsRegistered());
    EXPECT_STREQ("Library/kelvo default resources", m_Resources.GetResourceFilePath().c_str());
    const dynamic_array<BuiltinResourceManager::Resource>& rows = m_Resources.GetResources();
    ASSERT_EQ(62u, rows.size());
    for (size_t i = 1; i < rows.size(); ++i)
    {
        const int c = std::strcmp(rows[i - 1].name, rows[i].name);
        EXPECT_TRUE(c < 0 || (c == 0 && rows[i - 1].type->persistentClassID < rows[i].type->persistentClassID)) << rows[i].name;
    }
    // "Arial.ttf": Material (21), Texture2D (28), Font (128).
    const int32_t arial = m_Resources.Find(GetEngineClassType(kClassIDMaterial), "Arial.ttf");
    EXPECT_EQ(100000 + 2 * 10100, arial);
    EXPECT_EQ(100000 + 2 * 10202, m_Resources.Find(GetEngineClassType(kClassIDMesh), "Cube.fbx"));
    EXPECT_EQ(0, m_Resources.Find(GetEngineClassType(kClassIDMesh), "Unknown.fbx"));
}

TEST_F(BuiltinResourceTests, OneNameWithThreeClassesGivesThreeObjects)
{
    m_Resources.RegisterBuiltinResources();
    Object* font = m_Resources.GetResource(GetEngineClassType(kClassIDFont), "Arial.ttf");
    Object* material = m_Resources.GetResource(GetEngineClassType(kClassIDMaterial), "Arial.ttf");
    Object* texture = m_Resources.GetResource(GetEngineClassType(kClassIDTexture2D), "Arial.ttf");
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(3u, (std::set<Object*>{font, material, texture}).size());
    EXPECT_EQ(kClassIDFont, font->GetType().persistentClassID);
    EXPECT_EQ(font, m_Resources.GetResource(GetEngineClassType(kClassIDFont), "Arial.ttf"));
}

TEST_F(BuiltinResourceTests, BeforeRegistrationOnlyTwoNamesReachTheLookup)
{
    LogCapture log;
    EXPECT_EQ(nullptr, m_Resources.GetResource(GetEngineClassType(kClassIDFont), "Arial.ttf"));
    EXPECT_EQ(nullptr, m_Resources.GetResource(GetEngineClassType(kClassIDMaterial), "Default-Material.mat"));
    EXPECT_EQ(nullptr, m_Resources.GetResource(GetEngineClassType(kClassIDTexture2D), "Soft.psd"));
    EXPECT_EQ(1, log.CountContaining("The resource Default-Material.mat could not be loaded from the resource file!"));
    EXPECT_EQ(1, log.CountContaining("The resource Soft.psd could not be loaded from the resource file!"));
    EXPECT_EQ(0, log.CountContaining("Arial.ttf"));
}

TEST_F(BuiltinResourceTests, ABaseClassFindsNoEntry)
{
    m_Resources.RegisterBuiltinResources();
    LogCapture log;
    EXPECT_EQ(nullptr, m_Resources.GetResource(GetEngineClassType(kClassIDTexture), "Soft.psd"));
    EXPECT_EQ(1, log.CountContaining("The resource Soft.psd could not be loaded from the resource file!"));
    EXPECT_NE(nullptr, m_Resources.GetResource(GetEngineClassType(kClassIDTexture2D), "Soft.psd"));
}

TEST_F(BuiltinResourceTests, UnloadKeepsTheEntryAndDestroyAllEmptiesTheTable)
{
    m_Resources.RegisterBuiltinResources();
    Object* soft = m_Resources.GetResource(GetEngineClassType(kClassIDTexture2D), "Soft.psd");
    ASSERT_NE(nullptr, soft);
    const int32_t id = soft->GetInstanceID();
    m_Resources.UnloadResource(GetEngineClassType(kClassIDTexture2D), "Soft.psd");
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_TRUE(m_Manager.GetUnpersistentCalls().empty());
    EXPECT_EQ(id, m_Resources.Find(GetEngineClassType(kClassIDTexture2D), "Soft.psd"));
    // Loaded again on the next request.
    Object* again = m_Resources.GetResource(GetEngineClassType(kClassIDTexture2D), "Soft.psd");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(id, again->GetInstanceID());

    m_Resources.DestroyAll();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_TRUE(m_Resources.GetResources().empty());
}

TEST(BuiltinResourceGlobalTests, TheScriptLookupRefusesAnEmptyPath)
{
    bool raised = false;
    try
    {
        GetScriptingBuiltinResource(ScriptingObjectPtr(), core::string());
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        raised = true;
        EXPECT_EQ(e->get_Message()->ToUtf8(), "Invalid path");
    }
    EXPECT_TRUE(raised);
}

TEST(BuiltinResourceGlobalTests, ThePlayerDataFolderIsTheContentsFolderData)
{
    const core::string& folder = GetPlayerDataFolder();
    EXPECT_TRUE(EndsWith(folder, "Data")) << folder.c_str();
    EXPECT_EQ(&folder, &GetPlayerDataFolder());
}

TEST(BuiltinResourceGlobalTests, TheProcessManagerExistsAndStartsUnregistered)
{
    EXPECT_FALSE(AreBuiltinResourcesInitialized());
    EXPECT_FALSE(GetBuiltinResourceManager().IsRegistered());
}
}
