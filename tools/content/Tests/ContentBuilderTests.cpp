// The content builder's refusals, its repeatability and the tool's run.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Transform/Transform.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/ContentTool.h"
#include "tools/content/Tests/ContentTestSupport.h"

namespace ContentBuilderTestsDetail
{
using namespace ContentTestSupport;

// A script asset made outside the builder, so placed in no file.
int32_t g_UnplacedScript = 0;

void TwoObjectsWithOnePathID(ContentBuilder& builder)
{
    builder.Create<TextAsset>("resources.assets", 1);
    builder.Create<TextAsset>("resources.assets", 1);
}

void UnknownClass(ContentBuilder& builder)
{
    builder.Create<TextAsset>("resources.assets", 1);
    builder.CreateObject("level0", 5, "NoSuchClass");
}

void AbstractClass(ContentBuilder& builder)
{
    builder.CreateObject("level0", 6, "Behaviour");
}

void ReferenceIntoNoFile(ContentBuilder& builder)
{
    GameObject* gameObject = builder.CreateGameObject("level0", 1, 2, "Root");
    MonoScript* placed = builder.CreateScript("globalgamemanagers.assets", 2, "Spinner", "", "Assembly-CSharp.dll");
    MonoBehaviour* behaviour = builder.AddScriptComponent(*gameObject, 3, *placed);
    behaviour->SetScriptInstanceID(g_UnplacedScript);
}

std::map<std::string, std::vector<uint8_t>> FolderContents(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        contents[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return contents;
}

// Reads what a run wrote into a FILE.
class CapturedStream
{
public:
    CapturedStream() : file(std::tmpfile()) {}
    ~CapturedStream()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::string Text()
    {
        std::string text;
        std::rewind(file);
        char buffer[1024];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, got);
        return text;
    }
    FILE* file;
};
}

using namespace ContentBuilderTestsDetail;

TEST_F(ContentTests, RefusalsStopTheRecipeWithALineNamingTheFileAndTheObjectAndKeepEarlierOutput)
{
    ASSERT_EQ("", RunRecipe(*FindContentRecipe("minimal"), m_Output.Path()));
    const std::map<std::string, std::vector<uint8_t>> before = FolderContents(DataFolder());
    ASSERT_EQ(MinimalFileNames().size(), before.size());

    Object* unplaced = Object::CreateFromType(nullptr, &MonoScript::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    g_UnplacedScript = unplaced->GetInstanceID();
    struct Case
    {
        void (*build)(ContentBuilder&);
        std::string refusal;
    };
    const Case cases[] = {
        {&TwoObjectsWithOnePathID, "The file 'resources.assets' has two objects with the path id 1."},
        {&UnknownClass, "The class 'NoSuchClass' can not be produced for the object 5 of the file 'level0'."},
        {&AbstractClass, "The class 'Behaviour' can not be produced for the object 6 of the file 'level0'."},
        {&ReferenceIntoNoFile, "The object 3 of the file 'level0' references an object that is placed in no written file (instance id " +
                                   std::to_string(g_UnplacedScript) + ")."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.refusal);
        // Named like the recipe written before, so that it would replace its files.
        const std::vector<ContentRecipe> recipes = {{"minimal", c.build}};
        CapturedStream out, err;
        EXPECT_EQ(kContentToolRefused, RunContentTool({m_Output.Path()}, recipes, out.file, err.file));
        EXPECT_EQ("kelvo-content: minimal: " + c.refusal + "\n", err.Text());
        EXPECT_EQ("", out.Text());
        // No file replaced, none left half-written.
        EXPECT_TRUE(before == FolderContents(DataFolder()));
    }
    Object::DestroyAndFree(unplaced);
}

TEST_F(ContentTests, TheToolWritesEveryRecipeAndRefusesBadUsage)
{
    CapturedStream out, err;
    EXPECT_EQ(kContentToolWritten, RunContentTool({m_Output.Path()}, GetContentRecipes(), out.file, err.file));
    EXPECT_EQ("kelvo-content: wrote " + DataFolder() + "\n", out.Text());
    EXPECT_EQ("", err.Text());
    for (const std::string& name : MinimalFileNames())
        EXPECT_TRUE(std::filesystem::is_regular_file(DataPath(name))) << name;

    const std::vector<std::vector<std::string>> usages = {{}, {"-h"}, {m_Output.Path(), "no such recipe"}};
    for (const std::vector<std::string>& arguments : usages)
    {
        SCOPED_TRACE(arguments.size());
        CapturedStream quiet, complaint;
        EXPECT_EQ(kContentToolUsage, RunContentTool(arguments, GetContentRecipes(), quiet.file, complaint.file));
        EXPECT_NE(std::string::npos, complaint.Text().find("usage: kelvo-content DIR [RECIPE...]\nrecipes: minimal\n"));
    }
}

TEST_F(ContentTests, TwoRunsGiveByteIdenticalFiles)
{
    FileTestSupport::TempDirectory second;
    ASSERT_EQ("", RunRecipe(*FindContentRecipe("minimal"), m_Output.Path()));
    ASSERT_EQ("", RunRecipe(*FindContentRecipe("minimal"), second.Path()));
    const std::map<std::string, std::vector<uint8_t>> first = FolderContents(DataFolder());
    EXPECT_EQ(MinimalFileNames().size(), first.size());
    EXPECT_TRUE(first == FolderContents(GetRecipeDataFolder(second.Path(), "minimal")));
}

TEST_F(ContentTests, HierarchyHelpersKeepComponentsAndParentsConsistent)
{
    KelvoTesting::ScopedPersistentManager manager;
    ContentBuilder builder(*manager);
    GameObject* root = builder.CreateGameObject("level0", 1, 2, "Root");
    GameObject* child = builder.CreateGameObject("level0", 3, 4, "Child");
    ASSERT_TRUE(root != nullptr && child != nullptr);
    builder.SetParent(*child, *root);
    Transform* rootTransform = root->QueryComponent<Transform>();
    Transform* childTransform = child->QueryComponent<Transform>();
    ASSERT_TRUE(rootTransform != nullptr && childTransform != nullptr);
    EXPECT_EQ(rootTransform, childTransform->GetParent());
    ASSERT_EQ(1u, rootTransform->GetChildCount());
    EXPECT_EQ(childTransform, rootTransform->GetChild(0));
    EXPECT_EQ(root, rootTransform->GetGameObjectPtr());
    EXPECT_EQ(rootTransform, root->ComponentAt(0));

    // A second parent for the same child is refused and changes nothing.
    GameObject* other = builder.CreateGameObject("level0", 5, 6, "Other");
    builder.SetParent(*child, *other);
    EXPECT_EQ(rootTransform, childTransform->GetParent());
    EXPECT_EQ("The game object 'Child' can not be placed under 'Other'.", builder.GetRefusal());
    EXPECT_EQ(nullptr, builder.AddComponent(*root, 9, TextAsset::GetTypeStatic()));
    EXPECT_FALSE(builder.WriteFiles(DataFolder()));
    EXPECT_FALSE(std::filesystem::exists(DataFolder()));
}
