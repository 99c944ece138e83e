#pragma once
// The content recipes: C++ code that fills a ContentBuilder with the objects of one
// application folder, and the run of a recipe into "<output>/<recipe>/Data/".
//
// "minimal" is the smallest player data set that the player starts on: the project's
// managers (among them what start-up reads first), the preload data of the manager assets
// and of the scene, the script assets the managers list, one scene and one text asset in
// each of the shared and the resource files.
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
// The engine's built-in resources (its error, clear and coloured shaders).
inline constexpr const char* kDefaultResourcesFile = "kelvo default resources";

// The managers in kManagersFile, each at path id slot + 1, the class of its slot
// (GetManagerClassName). Start-up reads slots 0, 1, 10, 6, 11 and 16 before the others.
inline constexpr ManagerSlot kManagerSlots[] = {
    kManagerPlayerSettings, kManagerInputManager, kManagerTagManager, kManagerScriptingManager, kManagerGraphicsSettings,
    kManagerTimeManager, kManagerDelayedCallManager, kManagerBuildSettings, kManagerQualitySettings, kManagerResourceManager,
    kManagerRuntimeInitializeOnLoadManager, kManagerScriptMapper,
};

// The stored quality level (of the six presets); the content shader is always included.
inline constexpr int32_t kQualityLevel = 2;

// The build's one scene, first in the build settings' scene list; the player loads it as
// kSceneFile with kSharedAssetsFile.
inline constexpr const char* kScenePath = "Assets/Scenes/Minimal.kelvo";

// The preload data of kManagerAssetsFile and of kSharedAssetsFile sit at this path id.
inline constexpr int64_t kPreloadDataPathID = 1;

// Script assets in kManagerAssetsFile.
inline constexpr int64_t kSpinnerScript = 2;
inline constexpr int64_t kMoverScript = 3;
inline constexpr const char* kScriptNamespace = "Kelvo.Content";
inline constexpr const char* kScriptAssembly = "Assembly-CSharp.dll";
// The scripting manager's assemblies and their kind codes: the engine's, then the scripts'.
inline constexpr const char* kAssemblies[] = {"KelvoEngine.dll", "KelvoEngine.CoreModule.dll", kScriptAssembly};
inline constexpr int32_t kAssemblyKinds[] = {0, 2, 0};

// A shader in kManagerAssetsFile, registered by name with the script mapper.
inline constexpr int64_t kShader = 4;
inline constexpr const char* kShaderName = "Kelvo/Content/Unlit";

// More unlit shaders in kManagerAssetsFile, registered with the script mapper: the engine's
// default material and stencil-write material find theirs by these names, and the material
// below draws with the third.
inline constexpr int64_t kStandardShader = 5;
inline constexpr const char* kStandardShaderName = "Standard";
inline constexpr int64_t kStencilWriteShader = 6;
inline constexpr const char* kStencilWriteShaderName = "Hidden/Internal-StencilWrite";
inline constexpr int64_t kUnlitColorShader = 7;
inline constexpr const char* kUnlitColorShaderName = "Test/Unlit Color";
// A material of "Test/Unlit Color" whose saved "_Color" is opaque green.
inline constexpr int64_t kGreenMaterial = 8;
inline constexpr const char* kGreenMaterialName = "Green";

// The scene: "Root" with the children "Left" and "Right" (in that order), and "LeftChild"
// under "Left". Every game object has its Transform and is active; Root and Right have an
// enabled Spinner script component, Left a Mover.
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

// Text assets: one in each of the shared and the resource files. The resource manager names
// the resource one by kResourcePath.
inline constexpr const char* kSharedText = "Greeting";
inline constexpr const char* kSharedTextContent = "Hello from the shared assets.";
inline constexpr int64_t kSharedTextPathID = 2;
inline constexpr const char* kResourcesText = "Notes";
inline constexpr const char* kResourcesTextContent = "Kept as a resource.";
inline constexpr int64_t kResourcesTextPathID = 1;
inline constexpr const char* kResourcePath = "notes";
}
