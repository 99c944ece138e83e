#include "tools/content/ContentRecipes.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/ContentShaders.h"

namespace ContentRecipesDetail
{
struct MinimalAssets
{
    std::map<int64_t, MonoScript*> scripts;
    TextAsset* sharedText = nullptr;
    TextAsset* resourcesText = nullptr;
    Shader* shader = nullptr;
    std::vector<Shader*> mappedShaders; // registered by name besides `shader`
};

// What start-up reads from the managers: no splash, the build's one scene and version, the
// scripts and their assemblies, the resource by its path, the shader by its name; the stored
// quality level and the shader among the always-included ones.
void FillMinimalManager(Object& manager, const MinimalAssets& assets)
{
    using namespace MinimalRecipe;
    if (PlayerSettings* settings = dynamic_kelvo_cast<PlayerSettings>(&manager))
        settings->GetSplashScreen().m_ShowKelvoSplashScreen = false;
    else if (BuildSettings* build = dynamic_kelvo_cast<BuildSettings>(&manager))
    {
        build->scenes.push_back(core::string(kScenePath));
        build->m_Version = kKelvoVersionString;
    }
    else if (MonoManager* monoManager = dynamic_kelvo_cast<MonoManager>(&manager))
    {
        for (const auto& script : assets.scripts)
            monoManager->InsertScript(script.second->GetInstanceID());
        monoManager->SetAssemblies(std::vector<core::string>(std::begin(kAssemblies), std::end(kAssemblies)),
            std::vector<int32_t>(std::begin(kAssemblyKinds), std::end(kAssemblyKinds)));
    }
    else if (ResourceManager* resources = dynamic_kelvo_cast<ResourceManager>(&manager))
        resources->AddResource(core::string(kResourcePath), PPtr<Object>(assets.resourcesText));
    else if (ScriptMapper* mapper = dynamic_kelvo_cast<ScriptMapper>(&manager); mapper != nullptr && assets.shader != nullptr)
    {
        mapper->AddShader(*assets.shader);
        for (Shader* shader : assets.mappedShaders)
            mapper->AddShader(*shader);
    }
    else if (QualitySettings* quality = dynamic_kelvo_cast<QualitySettings>(&manager))
        quality->SetCurrentIndex(kQualityLevel);
    else if (GraphicsSettings* graphics = dynamic_kelvo_cast<GraphicsSettings>(&manager); graphics != nullptr && assets.shader != nullptr)
        graphics->m_AlwaysIncludedShaders.push_back(PPtr<Shader>(assets.shader));
}

void BuildMinimalManagers(ContentBuilder& builder, const MinimalAssets& assets)
{
    using namespace MinimalRecipe;
    for (ManagerSlot slot : kManagerSlots)
    {
        if (Object* manager = builder.CreateObject(kManagersFile, slot + 1, GetManagerClassName(slot)))
            FillMinimalManager(*manager, assets);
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
    }
    // Stored active and enabled: the player wakes the hierarchy when the scene loads. The
    // scripts join active objects, so that nothing here asks for their classes.
    for (const auto& [name, gameObject] : made)
        gameObject->SetActive(true);
    for (const SceneObject& o : kSceneObjects)
    {
        if (o.script == 0)
            continue;
        if (MonoBehaviour* behaviour = builder.AddScriptComponent(*made.at(o.name), o.script, *scripts.at(o.scriptAsset)))
            behaviour->SetEnabled(true);
    }
}

// The mapped unlit shaders and the green material.
bool CreateMaterialContent(ContentBuilder& builder, MinimalAssets& assets)
{
    using namespace MinimalRecipe;
    const std::pair<int64_t, const char*> shaders[] = {{kStandardShader, kStandardShaderName},
        {kStencilWriteShader, kStencilWriteShaderName}, {kUnlitColorShader, kUnlitColorShaderName}};
    for (const auto& [pathID, name] : shaders)
    {
        Shader* shader = CreateUnlitContentShader(builder, kManagerAssetsFile, pathID, name);
        if (shader == nullptr)
            return false;
        assets.mappedShaders.push_back(shader);
    }
    return CreateContentMaterial(builder, kManagerAssetsFile, kGreenMaterial, kGreenMaterialName,
               *assets.mappedShaders.back(), {{"_Color", ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f)}}) != nullptr;
}

TextAsset* CreateMinimalText(ContentBuilder& builder, const char* file, int64_t pathID, const char* name, const char* text)
{
    TextAsset* asset = builder.Create<TextAsset>(file, pathID);
    if (asset != nullptr)
    {
        asset->SetName(name);
        asset->SetScript(text, std::strlen(text));
    }
    return asset;
}

// The preload data of a file, listing the assets given.
void CreateMinimalPreloadData(ContentBuilder& builder, const char* file, std::initializer_list<Object*> assets)
{
    PreloadData* preload = builder.Create<PreloadData>(file, MinimalRecipe::kPreloadDataPathID);
    if (preload == nullptr)
        return;
    for (Object* asset : assets)
        preload->m_Assets.push_back(PPtr<Object>(asset));
}

void BuildMinimal(ContentBuilder& builder)
{
    using namespace MinimalRecipe;
    MinimalAssets assets;
    const std::pair<int64_t, const char*> classes[] = {{kSpinnerScript, "Spinner"}, {kMoverScript, "Mover"}};
    for (const auto& [pathID, className] : classes)
    {
        MonoScript* script = builder.CreateScript(kManagerAssetsFile, pathID, className, kScriptNamespace, kScriptAssembly);
        if (script == nullptr)
            return;
        assets.scripts[pathID] = script;
    }
    assets.sharedText = CreateMinimalText(builder, kSharedAssetsFile, kSharedTextPathID, kSharedText, kSharedTextContent);
    assets.resourcesText = CreateMinimalText(builder, kResourcesFile, kResourcesTextPathID, kResourcesText, kResourcesTextContent);
    if (assets.sharedText == nullptr || assets.resourcesText == nullptr)
        return;
    assets.shader = CreateUnlitContentShader(builder, kManagerAssetsFile, kShader, kShaderName);
    if (!CreateMaterialContent(builder, assets))
        return;
    if (!CreateDefaultResourceShaders(builder, kDefaultResourcesFile))
        return;
    BuildMinimalManagers(builder, assets);
    BuildMinimalScene(builder, assets.scripts);
    CreateMinimalPreloadData(builder, kManagerAssetsFile, {assets.scripts.at(kSpinnerScript), assets.scripts.at(kMoverScript)});
    CreateMinimalPreloadData(builder, kSharedAssetsFile, {assets.sharedText});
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
