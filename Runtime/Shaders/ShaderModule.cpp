// The shader module's start-up and shutdown: the keyword and tag registries exist before
// anything of the shader system asks for a keyword or a tag.

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace ShaderModuleDetail
{
void InitializeRecord(void*)
{
    ShaderKeywordRegistry::Initialize();
    ShaderTagRegistry::Initialize();
}

void CleanupRecord(void*)
{
    ShaderTagRegistry::Cleanup();
    ShaderKeywordRegistry::Cleanup();
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(ShaderModule, &ShaderModuleDetail::InitializeRecord,
    &ShaderModuleDetail::CleanupRecord, -1);
