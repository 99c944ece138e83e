#pragma once
// The content recipes: C++ code that fills a ContentBuilder with the objects of one
// application folder, and the run of a recipe into "<output>/<recipe>/Data/".
//
// "minimal" is the smallest player data set: the project's managers, the script assets
// they list, one scene and one text asset in each of the shared and the resource files.
// Its files, path ids and names are below, so that tests check what the recipe asked for.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"

class ContentBuilder;
class PathNamePersistentManager;

struct ContentRecipe
{
    const char* name;
    void (*build)(ContentBuilder& builder);
};

// Every recipe, in the order the tool writes them.
const std::vector<ContentRecipe>& GetContentRecipes();
// Null for a name no recipe has.
const ContentRecipe* FindContentRecipe(const std::string& name);
// The data folder of a recipe under an output folder: "<output>/<recipe>/Data".
std::string GetRecipeDataFolder(const std::string& outputFolder, const char* recipeName);
// Builds the recipe with a builder over the manager and writes its files into its data
// folder. False, with the builder's refusal in refusal, when anything was refused.
bool RunContentRecipe(const ContentRecipe& recipe, PathNamePersistentManager& manager, const std::string& outputFolder, std::string& refusal);

// ---- the recipe "minimal"
namespace MinimalRecipe
{
inline constexpr const char* kManagersFile = "globalgamemanagers";
inline constexpr const char* kManagerAssetsFile = "globalgamemanagers.assets";
inline constexpr const char* kSceneFile = "level0";
inline constexpr const char* kSharedAssetsFile = "sharedassets0.assets";
inline constexpr const char* kResourcesFile = "resources.assets";

// The managers in kManagersFile, each at path id slot + 1, the class of its slot
// (GetManagerClassName).
inline constexpr ManagerSlot kManagerSlots[] = {
    kManagerInputManager, kManagerTagManager, kManagerScriptingManager, kManagerTimeManager, kManagerDelayedCallManager,
    kManagerScriptMapper,
};

// Script assets in kManagerAssetsFile (path id 1 is left to the preload data).
inline constexpr int64_t kSpinnerScript = 2;
inline constexpr int64_t kMoverScript = 3;
inline constexpr const char* kScriptNamespace = "Kelvo.Content";
inline constexpr const char* kScriptAssembly = "Assembly-CSharp.dll";

// A shader in kManagerAssetsFile, registered by name with the script mapper.
inline constexpr int64_t kShader = 4;
inline constexpr const char* kShaderName = "Kelvo/Content/Unlit";

// The scene: "Root" with the children "Left" and "Right" (in that order), and "LeftChild"
// under "Left". Every game object has its Transform; Root and Right a Spinner script
// component, Left a Mover.
struct SceneObject
{
    const char* name;
    const char* parent; // null for the root
    int64_t gameObject;
    int64_t transform;
    int64_t script; // 0: none
    int64_t scriptAsset;
};
inline constexpr SceneObject kSceneObjects[] = {
    {"Root", nullptr, 1, 2, 3, kSpinnerScript},
    {"Left", "Root", 4, 5, 6, kMoverScript},
    {"Right", "Root", 7, 8, 9, kSpinnerScript},
    {"LeftChild", "Left", 10, 11, 0, 0},
};

// Text assets: one in each of the shared and the resource files, at path id 1.
inline constexpr const char* kSharedText = "Greeting";
inline constexpr const char* kSharedTextContent = "Hello from the shared assets.";
inline constexpr const char* kResourcesText = "Notes";
inline constexpr const char* kResourcesTextContent = "Kept as a resource.";
}
