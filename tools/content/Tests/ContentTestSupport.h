#pragma once
// Shared by the content builder's tests: a recipe written into a temporary folder with a
// persistent manager of its own, and file helpers.

#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Testing/ScopedPersistentManager.h"
#include "tools/content/ContentRecipes.h"

namespace ContentTestSupport
{
inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}

// The files of a recipe's data folder, as the recipe "minimal" names them.
inline std::vector<std::string> MinimalFileNames()
{
    using namespace MinimalRecipe;
    return {kManagersFile, kManagerAssetsFile, kSceneFile, kSharedAssetsFile, kResourcesFile, kDefaultResourcesFile};
}

// Runs a recipe with a manager that is gone afterwards, as the tool does; "" on success,
// otherwise the refusal.
inline std::string RunRecipe(const ContentRecipe& recipe, const std::string& output)
{
    KelvoTesting::ScopedPersistentManager manager;
    std::string refusal;
    if (RunContentRecipe(recipe, *manager, output, refusal))
        return std::string();
    return refusal.empty() ? std::string("refused without a reason") : refusal;
}
}

class ContentTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        ASSERT_TRUE(m_Output.IsValid());
    }
    std::string DataFolder(const char* recipe = "minimal") const { return GetRecipeDataFolder(m_Output.Path(), recipe); }
    std::string DataPath(const std::string& file) const { return DataFolder() + "/" + file; }

    FileTestSupport::FileSystemScope m_FileSystem;
    FileTestSupport::TempDirectory m_Output;
};
