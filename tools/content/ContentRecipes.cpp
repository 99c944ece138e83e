#include "tools/content/ContentRecipes.h"

#include <cstring>
#include <map>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/ContentShaders.h"

namespace ContentRecipesDetail
{
void BuildMinimalManagers(ContentBuilder& builder, const std::map<int64_t, MonoScript*>& scripts, Shader* shader)
{
    using namespace MinimalRecipe;
    for (ManagerSlot slot : kManagerSlots)
    {
        Object* manager = builder.CreateObject(kManagersFile, slot + 1, GetManagerClassName(slot));
        if (MonoManager* monoManager = dynamic_kelvo_cast<MonoManager>(manager))
        {
            for (const auto& script : scripts)
                monoManager->InsertScript(script.second->GetInstanceID());
        }
        ScriptMapper* mapper = dynamic_kelvo_cast<ScriptMapper>(manager);
        if (mapper != nullptr && shader != nullptr)
            mapper->AddShader(*shader);
    }
}

void BuildMinimalScene(ContentBuilder& builder, const std::map<int64_t, MonoScript*>& scripts)
{
    using namespace MinimalRecipe;
    std::map<std::string, GameObject*> made;
    for (const SceneObject& o : kSceneObjects)
    {
        GameObject* gameObject = builder.CreateGameObject(kSceneFile, o.gameObject, o.transform, o.name);
        if (gameObject == nullptr)
            return;
        made[o.name] = gameObject;
        if (o.parent != nullptr)
            builder.SetParent(*gameObject, *made.at(o.parent));
        if (o.script != 0)
            builder.AddScriptComponent(*gameObject, o.script, *scripts.at(o.scriptAsset));
    }
}

void BuildMinimal(ContentBuilder& builder)
{
    using namespace MinimalRecipe;
    std::map<int64_t, MonoScript*> scripts;
    const std::pair<int64_t, const char*> classes[] = {{kSpinnerScript, "Spinner"}, {kMoverScript, "Mover"}};
    for (const auto& [pathID, className] : classes)
    {
        MonoScript* script = builder.CreateScript(kManagerAssetsFile, pathID, className, kScriptNamespace, kScriptAssembly);
        if (script == nullptr)
            return;
        scripts[pathID] = script;
    }
    Shader* shader = CreateUnlitContentShader(builder, kManagerAssetsFile, kShader, kShaderName);
    BuildMinimalManagers(builder, scripts, shader);
    BuildMinimalScene(builder, scripts);

    const std::pair<const char*, std::pair<const char*, const char*>> texts[] = {
        {kSharedAssetsFile, {kSharedText, kSharedTextContent}},
        {kResourcesFile, {kResourcesText, kResourcesTextContent}},
    };
    for (const auto& [file, text] : texts)
    {
        if (TextAsset* asset = builder.Create<TextAsset>(file, 1))
        {
            asset->SetName(text.first);
            asset->SetScript(text.second, std::strlen(text.second));
        }
    }
}

const std::vector<ContentRecipe> kRecipes = {
    {"minimal", &BuildMinimal},
};
}

const std::vector<ContentRecipe>& GetContentRecipes()
{
    return ContentRecipesDetail::kRecipes;
}

const ContentRecipe* FindContentRecipe(const std::string& name)
{
    for (const ContentRecipe& recipe : ContentRecipesDetail::kRecipes)
    {
        if (name == recipe.name)
            return &recipe;
    }
    return nullptr;
}

std::string GetRecipeDataFolder(const std::string& outputFolder, const char* recipeName)
{
    return outputFolder + "/" + recipeName + "/Data";
}

bool RunContentRecipe(const ContentRecipe& recipe, PathNamePersistentManager& manager, const std::string& outputFolder, std::string& refusal)
{
    ContentBuilder builder(manager);
    recipe.build(builder);
    if (builder.WriteFiles(GetRecipeDataFolder(outputFolder, recipe.name)))
        return true;
    refusal = builder.GetRefusal();
    return false;
}
