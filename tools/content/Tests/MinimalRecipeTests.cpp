// The recipe "minimal" written and read back: through the engine's reader and persistent
// manager, and through the independent reader tools/fixtures/check_serialized_files.py.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Shaders/CompiledProgramEntry.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/SerializedFile.h"
#include "serialize/TypeTreeTransfer.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/ContentShaders.h"
#include "tools/content/Tests/ContentTestSupport.h"

namespace MinimalRecipeTestsDetail
{
using namespace ContentTestSupport;

// Collects the instance ids an object references.
class ReferenceLister : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        if (oldInstanceID != 0)
            ids.push_back(oldInstanceID);
        return oldInstanceID;
    }
    std::vector<int32_t> ids;
};

std::string RunCommand(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, got);
    status = pclose(pipe);
    return out;
}

// The lines the independent reader prints for objects and externals (type lines aside).
std::string ExpectedListing(const ContentBuilder& builder)
{
    std::ostringstream out;
    for (const std::string& file : builder.GetFileNames())
    {
        out << "file " << file << "\n";
        std::set<std::string> referenced;
        std::vector<std::string> externals;
        for (const auto& [pathID, instanceID] : builder.GetObjectsOfFile(file))
        {
            Object* object = Object::IDToPointer(instanceID);
            out << "object " << pathID << " " << object->GetType().persistentClassID;
            if (const MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(object))
            {
                ContentBuilder::Placement script;
                if (builder.GetPlacement(behaviour->GetScriptInstanceID(), script))
                    out << " script " << (script.file == file ? std::string(".") : script.file) << ":" << script.pathID;
            }
            out << "\n";
            ReferenceLister lister;
            RemapReferencesTransfer transfer(kReadWriteFromSerializedFile, false);
            transfer.SetGenerateIDFunctor(&lister);
            object->TransferRemapReferences(transfer);
            for (int32_t id : lister.ids)
            {
                ContentBuilder::Placement target;
                if (builder.GetPlacement(id, target) && target.file != file && referenced.insert(target.file).second)
                    externals.push_back(target.file);
            }
        }
        // The externals in the order of their first reference (objects in path id order).
        for (const std::string& path : externals)
            out << "external " << path << "\n";
    }
    return out.str();
}

std::string WithoutTypeLines(const std::string& listing)
{
    std::istringstream in(listing);
    std::string line, out;
    while (std::getline(in, line))
    {
        if (line.rfind("type ", 0) != 0)
            out += line + "\n";
    }
    return out;
}
}

using namespace MinimalRecipeTestsDetail;

// Written once per test; read through a manager of the test's own, the files named as the
// player names them (redirected into the temporary folder).
class MinimalRecipeTests : public ContentTests
{
protected:
    void SetUp() override
    {
        ContentTests::SetUp();
        ASSERT_EQ("", RunRecipe(*FindContentRecipe("minimal"), m_Output.Path()));
        for (const std::string& name : MinimalFileNames())
            m_Reader->SetPathRedirection(core::string(name.c_str()), core::string(DataPath(name).c_str()));
    }

    // Whatever the test loaded goes with it: the scene's roots with their subtrees first.
    void TearDown() override
    {
        using namespace MinimalRecipe;
        for (const SceneObject& o : kSceneObjects)
        {
            GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(Id(kSceneFile, o.gameObject)));
            if (o.parent == nullptr && gameObject != nullptr)
                m_World.DestroyGameObject(*gameObject);
        }
        for (const std::string& name : MinimalFileNames())
        {
            SerializedFile* file = File(name);
            if (file == nullptr)
                continue;
            for (const SerializedObjectInfo& info : file->GetObjects())
                Object::DestroyAndFree(Object::IDToPointer(Id(name.c_str(), info.pathID)));
        }
    }

    int32_t Id(const char* file, int64_t pathID) { return m_Reader->PathAndPathIDToInstanceID(core::string(file), pathID); }
    Object* Load(const char* file, int64_t pathID)
    {
        return PPtr<Object>::Deref(m_Reader->PathAndPathIDToInstanceID(core::string(file), pathID));
    }
    template<class T>
    T* Load(const char* file, int64_t pathID)
    {
        return dynamic_kelvo_cast<T>(Load(file, pathID));
    }
    SerializedFile* File(const std::string& name) { return m_Reader->GetFileByPath(core::string(name.c_str()), kPersistentNoLockHeld); }

    KelvoTesting::GameObjectWorld m_World;
    KelvoTesting::ScopedPersistentManager m_Reader;
};

TEST_F(MinimalRecipeTests, EveryFileOpensAndStoresItsClassesOwnTrees)
{
    for (const std::string& name : MinimalFileNames())
    {
        SCOPED_TRACE(name);
        SerializedFile* file = CreateSerializedFile();
        EXPECT_EQ(kSerializedFileOpened, file->OpenForReading(core::string(DataPath(name).c_str()), nullptr, 0, 0, -1));
        EXPECT_EQ(17, file->GetFormatVersion());
        EXPECT_FALSE(file->IsSwapEndianess());
        EXPECT_TRUE(file->HasTypeTrees());
        EXPECT_EQ(kSerializedFileTargetPlatform, file->GetTargetPlatform());
        EXPECT_STREQ(kKelvoVersionString, file->GetEngineVersion().c_str());
        EXPECT_FALSE(file->GetObjects().empty());
        file->Release();
    }
}

TEST_F(MinimalRecipeTests, EveryObjectLoadsThroughItsStoredLayoutAndWritesBackTheSameBytes)
{
    LogCapture log;
    for (const std::string& name : MinimalFileNames())
    {
        SCOPED_TRACE(name);
        SerializedFile* file = File(name);
        ASSERT_NE(file, nullptr);
        const std::vector<uint8_t> bytes = ReadFileBytes(DataPath(name));
        std::vector<bool> typeChecked(file->GetTypes().size(), false);
        for (const SerializedObjectInfo& info : file->GetObjects())
        {
            SCOPED_TRACE(info.pathID);
            Object* object = Load(name.c_str(), info.pathID);
            ASSERT_NE(object, nullptr);
            const SerializedType& type = file->GetTypes()[info.typeIndex];
            EXPECT_EQ(type.m_Type, &object->GetType());
            // The direct read path: the stored tree is the class's own.
            EXPECT_EQ(kLayoutEqual, type.m_LayoutState);
            if (!typeChecked[info.typeIndex])
            {
                typeChecked[info.typeIndex] = true;
                TypeTree generated(kMemTypeTree);
                GenerateTypeTree(*object, generated, kReadWriteFromSerializedFile);
                ASSERT_NE(type.m_OldType, nullptr);
                EXPECT_TRUE(HaveEqualTypeTreeLayouts(generated, *type.m_OldType));
                // Node for node and name for name, as generated.
                ASSERT_EQ(generated.GetNodeCount(), type.m_OldType->GetNodeCount());
                EXPECT_EQ(0, std::memcmp(generated.GetNodes().data(), type.m_OldType->GetNodes().data(), generated.GetNodeCount() * sizeof(TypeTreeNode)));
                EXPECT_TRUE(std::equal(generated.GetLocalStrings().begin(), generated.GetLocalStrings().end(), type.m_OldType->GetLocalStrings().begin(),
                    type.m_OldType->GetLocalStrings().end()));
                EXPECT_TRUE(CompareTypeTreeLayouts(type.m_OldType->Root(), generated.Root()));
            }

            // A shader's own write stores its program rows empty; its test checks the rest.
            if (dynamic_kelvo_cast<Shader>(object) != nullptr)
                continue;
            // Written again in the file's own namespace: the stored bytes.
            ASSERT_GE(m_Reader->BeginWritingFile(core::string(name.c_str())), 0);
            dynamic_array<uint8_t> written(kMemTempAlloc);
            EXPECT_TRUE(WriteObjectToBuffer(*object, written, kReadWriteFromSerializedFile));
            m_Reader->EndWritingFile();
            ASSERT_LE(static_cast<size_t>(info.byteStart) + info.byteSize, bytes.size());
            ASSERT_EQ(info.byteSize, written.size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes.begin() + info.byteStart));
        }
    }
    EXPECT_EQ(0, log.CountContaining("Mismatched serialization"));
}

TEST_F(MinimalRecipeTests, TheSceneHierarchyLoadsWithItsNamesChildOrderComponentsAndParents)
{
    using namespace MinimalRecipe;
    std::map<std::string, GameObject*> loaded;
    for (const SceneObject& o : kSceneObjects)
    {
        SCOPED_TRACE(o.name);
        GameObject* gameObject = Load<GameObject>(kSceneFile, o.gameObject);
        ASSERT_NE(gameObject, nullptr);
        loaded[o.name] = gameObject;
        EXPECT_STREQ(o.name, gameObject->GetName());
        // The transform first, then the script component when there is one.
        ASSERT_EQ(o.script != 0 ? 2u : 1u, gameObject->GetComponentCount());
        Transform* transform = dynamic_kelvo_cast<Transform>(gameObject->ComponentAt(0));
        ASSERT_NE(transform, nullptr);
        EXPECT_EQ(transform, Load<Transform>(kSceneFile, o.transform));
        EXPECT_EQ(gameObject, transform->GetGameObjectPtr());
        if (o.script != 0)
        {
            MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(gameObject->ComponentAt(1));
            ASSERT_NE(behaviour, nullptr);
            EXPECT_EQ(behaviour, Load<MonoBehaviour>(kSceneFile, o.script));
            EXPECT_EQ(gameObject, behaviour->GetGameObjectPtr());
            // A reference into another file dereferences to the script asset the recipe named.
            MonoScript* script = dynamic_kelvo_cast<MonoScript>(PPtr<Object>::Deref(behaviour->GetScriptInstanceID()));
            ASSERT_NE(script, nullptr);
            EXPECT_EQ(script, Load<MonoScript>(kManagerAssetsFile, o.scriptAsset));
        }
    }
    for (const SceneObject& o : kSceneObjects)
    {
        SCOPED_TRACE(o.name);
        Transform* transform = loaded[o.name]->QueryComponent<Transform>();
        // The root's father is a null reference.
        Transform* expectedParent = o.parent != nullptr ? loaded[o.parent]->QueryComponent<Transform>() : nullptr;
        EXPECT_EQ(expectedParent, transform->GetParent());
        std::vector<std::string> children;
        for (size_t i = 0; i < transform->GetChildCount(); ++i)
            children.push_back(transform->GetChild(i)->GetGameObjectPtr()->GetName());
        std::vector<std::string> expectedChildren;
        for (const SceneObject& c : kSceneObjects)
        {
            if (c.parent != nullptr && std::strcmp(c.parent, o.name) == 0)
                expectedChildren.push_back(c.name);
        }
        EXPECT_EQ(expectedChildren, children);
    }
}

TEST_F(MinimalRecipeTests, ScriptComponentsHaveOneTypeEntryPerScriptNamingTheirScriptAsset)
{
    using namespace MinimalRecipe;
    SerializedFile* scene = File(kSceneFile);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(1u, scene->GetExternals().size());
    EXPECT_STREQ(kManagerAssetsFile, scene->GetExternals()[0].path.c_str());
    std::map<int64_t, int16_t> scriptIndexOfAsset;
    for (const SceneObject& o : kSceneObjects)
    {
        const SerializedObjectInfo* info = scene->FindObject(o.gameObject);
        ASSERT_NE(info, nullptr);
        // Every game object shares one entry, and every transform another.
        EXPECT_EQ(scene->FindObject(kSceneObjects[0].gameObject)->typeIndex, info->typeIndex);
        EXPECT_EQ(scene->FindObject(kSceneObjects[0].transform)->typeIndex, scene->FindObject(o.transform)->typeIndex);
        if (o.script == 0)
            continue;
        const SerializedType& type = scene->GetTypes()[scene->FindObject(o.script)->typeIndex];
        EXPECT_EQ(kClassIDMonoBehaviour, type.GetClassID());
        ASSERT_GE(type.m_ScriptTypeIndex, 0);
        const ScriptTypeReference& script = scene->GetScriptTypes()[static_cast<size_t>(type.m_ScriptTypeIndex)];
        EXPECT_EQ(1, script.localSerializedFileIndex);
        EXPECT_EQ(o.scriptAsset, script.localIdentifierInFile);
        auto [it, added] = scriptIndexOfAsset.emplace(o.scriptAsset, type.m_ScriptTypeIndex);
        EXPECT_EQ(it->second, type.m_ScriptTypeIndex);
    }
    // GameObject, Transform and one entry per script.
    EXPECT_EQ(2u + scriptIndexOfAsset.size(), scene->GetTypes().size());
}

TEST_F(MinimalRecipeTests, TheManagersSitAtTheirSlotPlusOneAndListTheScriptAssets)
{
    using namespace MinimalRecipe;
    SerializedFile* managers = File(kManagersFile);
    ASSERT_NE(managers, nullptr);
    ASSERT_EQ(std::size(kManagerSlots), managers->GetObjects().size());
    for (ManagerSlot slot : kManagerSlots)
    {
        SCOPED_TRACE(slot);
        const RTTI* type = nullptr;
        ScriptTypeReference script;
        MemLabelId label = kMemSerialization;
        ASSERT_TRUE(managers->GetProduceInfo(slot + 1, type, script, label));
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(GetManagerClassName(slot), type->className);
    }
    MonoManager* monoManager = Load<MonoManager>(kManagersFile, kManagerScriptingManager + 1);
    ASSERT_NE(monoManager, nullptr);
    std::set<Object*> listed;
    for (int64_t pathID : {kSpinnerScript, kMoverScript})
    {
        MonoScript* script = Load<MonoScript>(kManagerAssetsFile, pathID);
        ASSERT_NE(script, nullptr);
        EXPECT_STREQ(kScriptNamespace, script->GetNameSpace().c_str());
        EXPECT_STREQ(kScriptAssembly, script->GetAssemblyName().c_str());
        EXPECT_FALSE(monoManager->InsertScript(script->GetInstanceID())) << "listed already";
    }
    EXPECT_STREQ("Spinner", Load<MonoScript>(kManagerAssetsFile, kSpinnerScript)->GetScriptClassName().c_str());
}

TEST_F(MinimalRecipeTests, TheSharedAndResourceFilesHoldATextAssetEach)
{
    using namespace MinimalRecipe;
    struct Case
    {
        const char* file;
        int64_t pathID;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {kSharedAssetsFile, kSharedTextPathID, kSharedText, kSharedTextContent},
        {kResourcesFile, kResourcesTextPathID, kResourcesText, kResourcesTextContent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        TextAsset* asset = Load<TextAsset>(c.file, c.pathID);
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(c.name, asset->GetName());
        EXPECT_STREQ(c.text, asset->GetScript().c_str());
    }
}

TEST_F(MinimalRecipeTests, StartUpFindsItsSettingsThePreloadDataAndTheResourceItNames)
{
    using namespace MinimalRecipe;
    PlayerSettings* player = Load<PlayerSettings>(kManagersFile, kManagerPlayerSettings + 1);
    ASSERT_NE(nullptr, player);
    EXPECT_FALSE(player->GetSplashScreen().GetShowSplashScreen());
    BuildSettings* build = Load<BuildSettings>(kManagersFile, kManagerBuildSettings + 1);
    ASSERT_NE(nullptr, build);
    ASSERT_EQ(1, build->GetSceneCount());
    EXPECT_STREQ(kScenePath, build->GetScenePath(0).c_str());
    EXPECT_STREQ(kKelvoVersionString, build->m_Version.c_str());
    MonoManager* monoManager = Load<MonoManager>(kManagersFile, kManagerScriptingManager + 1);
    ASSERT_NE(nullptr, monoManager);
    ASSERT_EQ(static_cast<int32_t>(std::size(kAssemblies)), monoManager->GetAssemblyCount());
    EXPECT_EQ(std::vector<int32_t>(std::begin(kAssemblyKinds), std::end(kAssemblyKinds)),
        std::vector<int32_t>(monoManager->GetAssemblyTypes().begin(), monoManager->GetAssemblyTypes().end()));

    ResourceManager* resources = Load<ResourceManager>(kManagersFile, kManagerResourceManager + 1);
    ASSERT_NE(nullptr, resources);
    std::vector<std::pair<std::string, int32_t>> entries;
    const ResourceManager::Range all = resources->GetAll();
    for (ResourceManager::iterator entry = all.first; entry != all.second; ++entry)
        entries.emplace_back(entry->first.c_str(), entry->second.GetInstanceID());
    const std::vector<std::pair<std::string, int32_t>> expected = {{kResourcePath, Id(kResourcesFile, kResourcesTextPathID)}};
    EXPECT_EQ(expected, entries);

    struct Case
    {
        const char* file;
        std::vector<int32_t> assets;
    };
    const Case cases[] = {
        {kManagerAssetsFile, {Id(kManagerAssetsFile, kSpinnerScript), Id(kManagerAssetsFile, kMoverScript)}},
        {kSharedAssetsFile, {Id(kSharedAssetsFile, kSharedTextPathID)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        PreloadData* preload = Load<PreloadData>(c.file, kPreloadDataPathID);
        ASSERT_NE(nullptr, preload);
        std::vector<int32_t> listed;
        for (const PPtr<Object>& asset : preload->m_Assets)
            listed.push_back(asset.GetInstanceID());
        EXPECT_EQ(c.assets, listed);
    }
}

// The shader's rows as the tool wrote them: the running renderer's row is its program data,
// whose entries hold the GLSL sources.
TEST_F(MinimalRecipeTests, TheShaderLoadsWithItsParsedFormAndTheRenderersPrograms)
{
    using namespace MinimalRecipe;
    const struct
    {
        GraphicsDeviceType renderer;
        uint32_t programType;
        const char* code;
    } cases[] = {
        {kGfxRendererOpenGLES3x, 4, kUnlitShaderGLSL300},
        {kGfxRendererOpenGLES20, 5, kUnlitShaderGLSL100},
        {kGfxRendererNull, 4, kUnlitShaderGLSL300}, // the first row
    };
    SerializedFile* file = File(kManagerAssetsFile);
    ASSERT_NE(nullptr, file);
    const std::vector<uint8_t> bytes = ReadFileBytes(DataPath(kManagerAssetsFile));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int32_t(c.renderer));
        KelvoTesting::JournalGfxDevice device;
        device.SetRenderer(c.renderer);
        // Through the persistent manager the shader finishes loading: its runtime form is built
        // and the parsed form and program data are let go. The stored bytes show them.
        if (c.renderer == cases[0].renderer)
        {
            Shader* loaded = Load<Shader>(kManagerAssetsFile, kShader);
            ASSERT_NE(nullptr, loaded);
            EXPECT_STREQ(kShaderName, loaded->GetShaderName().c_str());
            EXPECT_EQ(nullptr, loaded->GetParsedForm());
            EXPECT_TRUE(loaded->GetProgramData().empty());
        }
        Shader* shader = nullptr;
        Shader* fresh = nullptr;
        {
            fresh = static_cast<Shader*>(Object::CreateFromType(&Object::GetTypeStatic(), &Shader::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
            for (const SerializedObjectInfo& info : file->GetObjects())
            {
                if (info.pathID != kShader)
                    continue;
                dynamic_array<uint8_t> stored(kMemTempAlloc);
                stored.assign(bytes.data() + info.byteStart, bytes.data() + info.byteStart + info.byteSize);
                EXPECT_TRUE(ReadObjectFromBuffer(*fresh, stored, kNoTransferFlags));
            }
            shader = fresh;
        }
        ASSERT_NE(nullptr, shader);
        EXPECT_STREQ(kShaderName, shader->GetShaderName().c_str());
        ASSERT_NE(nullptr, shader->GetParsedForm());
        const SerializedPass& pass = shader->GetParsedForm()->m_SubShaders.at(0).m_Passes.at(0);
        EXPECT_EQ(2u, pass.progFragment.m_SubPrograms.size());
        EXPECT_EQ(1u, pass.progFragment.m_SubPrograms[0].m_BlobIndex);
        const uint8_t* entry = nullptr;
        size_t length = 0;
        ASSERT_TRUE(FindProgramDataEntry(shader->GetProgramData(), 1, entry, length));
        size_t codeOffset = 0;
        SerializedSubProgramPtr sub = ReadCompiledProgramEntry(entry, entry + length, codeOffset);
        ASSERT_NE(nullptr, sub);
        EXPECT_EQ(int32_t(c.programType), sub->m_GpuProgramType);
        EXPECT_EQ(std::string(c.code), std::string(sub->m_Code.begin(), sub->m_Code.end()));
        ASSERT_EQ(1u, sub->m_VectorParams.size());
        EXPECT_STREQ("_Color", sub->m_VectorParams[0].m_Name.c_str());
        EXPECT_FALSE(FindProgramDataEntry(shader->GetProgramData(), 2, entry, length));
        if (fresh != nullptr)
            Object::DestroyAndFree(fresh);
    }
}

// The engine writes the loaded shader as stored except for the rows, which it leaves empty.
TEST_F(MinimalRecipeTests, TheEnginesWriteOfTheShaderDiffersOnlyInItsEmptyRows)
{
    using namespace MinimalRecipe;
    // Read from the stored bytes without finishing the load, so that the parsed form is there.
    SerializedFile* file = File(kManagerAssetsFile);
    ASSERT_NE(nullptr, file);
    const std::vector<uint8_t> stored = ReadFileBytes(DataPath(kManagerAssetsFile));
    Shader* shader = static_cast<Shader*>(Object::CreateFromType(&Object::GetTypeStatic(), &Shader::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    for (const SerializedObjectInfo& info : file->GetObjects())
        if (info.pathID == kShader)
        {
            dynamic_array<uint8_t> object(kMemTempAlloc);
            object.assign(stored.data() + info.byteStart, stored.data() + info.byteStart + info.byteSize);
            EXPECT_TRUE(ReadObjectFromBuffer(*shader, object, kNoTransferFlags));
        }
    ASSERT_GE(m_Reader->BeginWritingFile(core::string(kManagerAssetsFile)), 0);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(*shader, written, kReadWriteFromSerializedFile));
    m_Reader->EndWritingFile();
    const std::vector<uint8_t> bytes = ReadFileBytes(DataPath(kManagerAssetsFile));
    for (const SerializedObjectInfo& info : File(kManagerAssetsFile)->GetObjects())
    {
        if (info.pathID != kShader)
            continue;
        // Everything after the five row arrays: dependencies, textures, the baked flag.
        const size_t tail = 4 + 4 + 4;
        ASSERT_GT(info.byteSize, written.size());
        EXPECT_TRUE(std::equal(written.end() - tail, written.end(), bytes.begin() + info.byteStart + info.byteSize - tail));
        const size_t rows = written.size() - tail - 20;
        EXPECT_TRUE(std::equal(written.begin(), written.begin() + rows, bytes.begin() + info.byteStart)) << "name and parsed form";
        for (size_t i = rows; i < rows + 20; ++i)
            EXPECT_EQ(0, written[i]) << i;
    }
    Object::DestroyAndFree(shader);
}

TEST_F(MinimalRecipeTests, TheScriptMapperFindsTheShaderByName)
{
    using namespace MinimalRecipe;
    ScriptMapper* mapper = Load<ScriptMapper>(kManagersFile, kManagerScriptMapper + 1);
    ASSERT_NE(nullptr, mapper);
    Object* previous = GetManagerFromContext(kManagerScriptMapper);
    StoreManagerInContext(kManagerScriptMapper, mapper);
    Shader* found = GetScriptMapper()->FindShader(core::string(kShaderName));
    StoreManagerInContext(kManagerScriptMapper, previous);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(Id(kManagerAssetsFile, kShader), found->GetInstanceID());
    EXPECT_STREQ(kShaderName, found->GetShaderName().c_str());
    EXPECT_TRUE(found->GetProgramData().empty()) << "let go once the runtime form was built";
}

TEST_F(ContentTests, TheIndependentReaderAgreesWithWhatTheRecipeAskedFor)
{
    KelvoTesting::ScopedPersistentManager manager;
    ContentBuilder builder(*manager);
    FindContentRecipe("minimal")->build(builder);
    ASSERT_EQ("", builder.GetRefusal());
    const std::string expected = ExpectedListing(builder);
    ASSERT_TRUE(builder.WriteFiles(DataFolder())) << builder.GetRefusal();

    std::string command = "python3 '" + KelvoTesting::SourceTreePath("tools/fixtures/check_serialized_files.py") + "' '" + kKelvoVersionString + "'";
    for (const std::string& file : builder.GetFileNames())
        command += " '" + DataPath(file) + "'";
    command += " 2>&1";
    int status = 0;
    const std::string listing = RunCommand(command, status);
    ASSERT_EQ(0, status) << listing;
    EXPECT_EQ(expected, WithoutTypeLines(listing));
    // The reader's type lines: one entry per class in level0 except the script components,
    // which have one per script.
    EXPECT_NE(std::string::npos, listing.find("type 0 1 -1 GameObject 4\ntype 1 4 -1 Transform 4\ntype 2 114 0 MonoBehaviour 2\ntype 3 114 1 MonoBehaviour 1\n"))
        << listing;
}

// The independent reader has teeth: a written file with one header field changed is refused.
TEST_F(ContentTests, TheIndependentReaderRefusesAFileWhoseHeaderDisagreesWithItsLayout)
{
    ASSERT_EQ("", RunRecipe(*FindContentRecipe("minimal"), m_Output.Path()));
    const std::vector<uint8_t> good = ReadFileBytes(DataPath(MinimalRecipe::kSceneFile));
    ASSERT_GT(good.size(), 20u);
    struct Case
    {
        size_t byte; // the low byte of a big-endian header field
        int delta;
        const char* complaint;
    };
    const Case cases[] = {
        {3, 1, "metadata"}, // metadata size one above the metadata written
        {11, -1, "format version 16, not 17"},
        {15, 16, "data offset"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.complaint);
        std::vector<uint8_t> damaged = good;
        damaged[c.byte] = static_cast<uint8_t>(damaged[c.byte] + c.delta);
        const std::string path = m_Output / "damaged";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(damaged.size(), std::fwrite(damaged.data(), 1, damaged.size(), f));
        std::fclose(f);
        int status = 0;
        const std::string output = RunCommand("python3 '" + KelvoTesting::SourceTreePath("tools/fixtures/check_serialized_files.py") + "' '" +
                                                  kKelvoVersionString + "' '" + path + "' 2>&1",
            status);
        EXPECT_NE(0, status);
        EXPECT_EQ(0u, output.rfind(path + ": ", 0)) << output;
        EXPECT_NE(std::string::npos, output.find(c.complaint)) << output;
    }
}

namespace MinimalRecipeTestsDetail
{
// The device as the current and the real one while it lives.
class InstalledGLESDevice
{
public:
    explicit InstalledGLESDevice(GfxDevice* device) : m_Previous(SetGfxDevice(device)), m_PreviousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(device);
    }
    ~InstalledGLESDevice()
    {
        SetRealGfxDevice(m_PreviousReal);
        SetGfxDevice(m_Previous);
    }
    InstalledGLESDevice(const InstalledGLESDevice&) = delete;
    InstalledGLESDevice& operator=(const InstalledGLESDevice&) = delete;

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
};

// Clears to blue, applies the material's first pass and draws a triangle over the middle;
// the pixel at the centre as 0xRRGGBBAA.
uint32_t DrawWithMaterial(KelvoTesting::GLESDeviceFixture& fixture, Material& material)
{
    GfxDeviceGLES& device = *fixture.device;
    const float vertices[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};
    GfxBufferDesc desc;
    desc.size = sizeof(vertices);
    desc.target = kGfxBufferTargetVertex;
    desc.stride = 12;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, vertices, 0);
    device.SetViewport(RectInt{0, 0, 64, 64});
    device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    ShaderPassContext context;
    EXPECT_NE(-1, material.SetPass(0, context, 0, 1));
    VertexChannelsInfo layout;
    layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    const VertexStream stream{buffer, 12, 0};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(layout));
    const KelvoTesting::Frame frame = fixture.host.ReadColor();
    device.DeleteBuffer(buffer);
    const uint8_t* p = &frame.rgba[size_t(28 * frame.width + 32) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
}

// The recipe's material draws its saved colour through its pass on Mesa; a colour set later
// reaches the next acquired record, while a record taken before keeps the colour it had.
TEST_F(MinimalRecipeTests, TheGreenMaterialDrawsItsSavedColourAndAnOlderRecordKeepsIt)
{
    KELVO_REQUIRE_GL();
    using namespace MinimalRecipe;
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    InstalledGLESDevice installed(fixture.device.get());
    Material* material = Load<Material>(kManagerAssetsFile, kGreenMaterial);
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ(kUnlitColorShaderName, material->GetShader()->GetShaderName().c_str());
    EXPECT_EQ(0x00FF00FFu, DrawWithMaterial(fixture, *material));

    const int32_t color = ShaderPropertyID("_Color");
    SharedMaterialData* before = material->AcquireSharedData();
    material->SetColor(color, ColorRGBAf(1, 0, 0, 1));
    SharedMaterialData* after = material->AcquireSharedData();
    EXPECT_NE(before, after);
    EXPECT_EQ(Vector4f(0, 1, 0, 1), before->properties->GetVector(before->properties->FindVector(color)));
    EXPECT_EQ(Vector4f(1, 0, 0, 1), after->properties->GetVector(after->properties->FindVector(color)));
    EXPECT_EQ(0xFF0000FFu, DrawWithMaterial(fixture, *material));
    before->Release();
    after->Release();
    // Their GL programs go while the device is there.
    Object::DestroyAndFree(material);
    Object::DestroyAndFree(Load(kManagerAssetsFile, kUnlitColorShader));
}

// A collection naming the material's variant links its GL program while warming up, so the
// material's first real draw links nothing.
TEST_F(MinimalRecipeTests, WarmingUpLinksTheProgramsBeforeTheFirstRealDraw)
{
    KELVO_REQUIRE_GL();
    using namespace MinimalRecipe;
    KelvoTesting::GLESDeviceFixture fixture(64, 64);
    ASSERT_NE(nullptr, fixture.device);
    InstalledGLESDevice installed(fixture.device.get());
    Material* material = Load<Material>(kManagerAssetsFile, kGreenMaterial);
    ASSERT_NE(nullptr, material);
    Shader* shader = material->GetShader();
    ASSERT_NE(nullptr, shader);
    ShaderPass* pass = shader->GetParsedShader()->subShaders[0]->GetPass(0);
    Object* made = Object::CreateFromType(&Object::GetTypeStatic(), &ShaderVariantCollection::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault);
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(made);
    collection->AddVariant(PPtr<Shader>(shader), material->GetKeywordSet(), pass->GetPassType());

    KelvoTesting::GLCallRecorder recorder(fixture.device->GetApiLayer().GetFunctions());
    collection->WarmUp();
    EXPECT_LE(1, recorder.Count("glLinkProgram"));
    recorder.Clear();
    EXPECT_EQ(0x00FF00FFu, DrawWithMaterial(fixture, *material));
    EXPECT_EQ(0, recorder.Count("glLinkProgram"));
    EXPECT_EQ(1, recorder.Count("glDrawArrays") + recorder.Count("glDrawElements")) << recorder.Names();
    Object::DestroyAndFree(collection);
    Object::DestroyAndFree(material);
    Object::DestroyAndFree(Load(kManagerAssetsFile, kUnlitColorShader));
}

// The engine's default materials find the recipe's mapped shaders by name.
TEST_F(MinimalRecipeTests, TheDefaultMaterialsUseTheMappedShaders)
{
    using namespace MinimalRecipe;
    KelvoTesting::JournalGfxDevice device(kGfxRendererOpenGLES3x);
    ScriptMapper* mapper = Load<ScriptMapper>(kManagersFile, kManagerScriptMapper + 1);
    ASSERT_NE(nullptr, mapper);
    Object* previous = GetManagerFromContext(kManagerScriptMapper);
    StoreManagerInContext(kManagerScriptMapper, mapper);
    Material* standard = Material::GetDefaultMaterial();
    Material* stencil = Material::GetStencilWriteMaterial();
    StoreManagerInContext(kManagerScriptMapper, previous);
    ASSERT_NE(nullptr, standard);
    EXPECT_STREQ(kStandardShaderName, standard->GetShader()->GetShaderName().c_str());
    EXPECT_EQ(Material::kDefaultMaterialHideFlags, standard->GetHideFlags());
    EXPECT_EQ(standard, Material::GetDefaultMaterial());
    ASSERT_NE(nullptr, stencil);
    EXPECT_STREQ(kStencilWriteShaderName, stencil->GetShader()->GetShaderName().c_str());
    Object::DestroyAndFree(standard);
    Object::DestroyAndFree(stencil);
}
