// kelvo-content: writes the player data of every content recipe.
//
//   kelvo-content DIR [RECIPE...]
//
// Each recipe (all of them when none is named) becomes the application folder
// DIR/<recipe>, its serialized files in DIR/<recipe>/Data. Exit codes: 0 written, 1 a
// recipe was refused (one line on stderr naming the file and the object; files already
// there stay as they were), 2 usage.
//
// Only the engine parts the builder needs are started: memory, the start-up records, the
// type registry and the persistent manager; none of the player's start-up stages.

#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/PathNamePersistentManager.h"
#include "tools/content/ContentRecipes.h"

namespace ContentMain
{
int Usage()
{
    std::fprintf(stderr, "usage: kelvo-content DIR [RECIPE...]\nrecipes:");
    for (const ContentRecipe& recipe : GetContentRecipes())
        std::fprintf(stderr, " %s", recipe.name);
    std::fprintf(stderr, "\n");
    return 2;
}

int Run(const std::string& output, const std::vector<const ContentRecipe*>& recipes)
{
    if (!InitializeRuntimeTypes())
    {
        std::fprintf(stderr, "kelvo-content: the type registry did not start\n");
        return 1;
    }
    PathNamePersistentManager* manager = CreatePersistentManager();
    int result = 0;
    for (const ContentRecipe* recipe : recipes)
    {
        std::string refusal;
        if (!RunContentRecipe(*recipe, *manager, output, refusal))
        {
            std::fprintf(stderr, "kelvo-content: %s: %s\n", recipe->name, refusal.c_str());
            result = 1;
            break;
        }
        std::printf("kelvo-content: wrote %s\n", GetRecipeDataFolder(output, recipe->name).c_str());
    }
    DestroyPersistentManager();
    return result;
}
}

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-')
        return ContentMain::Usage();
    std::vector<const ContentRecipe*> recipes;
    for (int i = 2; i < argc; ++i)
    {
        const ContentRecipe* recipe = FindContentRecipe(argv[i]);
        if (recipe == nullptr)
        {
            std::fprintf(stderr, "kelvo-content: no recipe is named '%s'\n", argv[i]);
            return ContentMain::Usage();
        }
        recipes.push_back(recipe);
    }
    if (recipes.empty())
    {
        for (const ContentRecipe& recipe : GetContentRecipes())
            recipes.push_back(&recipe);
    }

    InitializeMainThreadID();
    SetupArgv(argc, argv);
    AttachMainThreadMemory();
    ExecuteInitializations();
    const int result = ContentMain::Run(argv[1], recipes);
    ExecuteCleanups();
    DetachMainThreadMemory();
    return result;
}
