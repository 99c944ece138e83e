#include "tools/content/ContentTool.h"

#include "serialize/PathNamePersistentManager.h"

namespace ContentToolDetail
{
ContentToolResult Usage(const std::vector<ContentRecipe>& recipes, FILE* err)
{
    std::fprintf(err, "usage: kelvo-content DIR [RECIPE...]\nrecipes:");
    for (const ContentRecipe& recipe : recipes)
        std::fprintf(err, " %s", recipe.name);
    std::fprintf(err, "\n");
    return kContentToolUsage;
}
}

ContentToolResult RunContentTool(const std::vector<std::string>& arguments, const std::vector<ContentRecipe>& recipes, FILE* out, FILE* err)
{
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] == '-')
        return ContentToolDetail::Usage(recipes, err);
    std::vector<const ContentRecipe*> chosen;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const ContentRecipe* found = nullptr;
        for (const ContentRecipe& recipe : recipes)
        {
            if (arguments[i] == recipe.name)
                found = &recipe;
        }
        if (found == nullptr)
        {
            std::fprintf(err, "kelvo-content: no recipe is named '%s'\n", arguments[i].c_str());
            return ContentToolDetail::Usage(recipes, err);
        }
        chosen.push_back(found);
    }
    if (chosen.empty())
    {
        for (const ContentRecipe& recipe : recipes)
            chosen.push_back(&recipe);
    }

    PathNamePersistentManager* manager = CreatePersistentManager();
    ContentToolResult result = kContentToolWritten;
    for (const ContentRecipe* recipe : chosen)
    {
        std::string refusal;
        if (!RunContentRecipe(*recipe, *manager, arguments[0], refusal))
        {
            std::fprintf(err, "kelvo-content: %s: %s\n", recipe->name, refusal.c_str());
            result = kContentToolRefused;
            break;
        }
        std::fprintf(out, "kelvo-content: wrote %s\n", GetRecipeDataFolder(arguments[0], recipe->name).c_str());
    }
    DestroyPersistentManager();
    return result;
}
