#pragma once
// Native bodies behind the script API's Shader and Material members: property-name lookup,
// global floats, and the Material constructors and keyword setter. The script bindings
// resolve them by name and check null arguments before calling. Main thread.

#include <cstdint>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class Material;
class Shader;

namespace ShaderScripting
{
// "KelvoEngine.Shader::PropertyToID": -1 for a null string, else the name's property id
// (registered when new).
int32_t PropertyToID(const System::Object* name);
// "KelvoEngine.Shader::SetGlobalFloatImpl": sets (adds) the float in the global sheet.
void SetGlobalFloat(int32_t id, float value);
}

namespace MaterialScripting
{
// "KelvoEngine.Material::CreateWithShader": a new material of the shader (hide flags 0)
// bound to the script object (or to its live wrapper).
Material* CreateWithShader(ScriptingObjectPtr self, Shader* shader);
// "KelvoEngine.Material::CreateWithMaterial": a copy of the source, bound likewise.
Material* CreateWithMaterial(ScriptingObjectPtr self, const Material& source);
// "KelvoEngine.Material::CreateWithString": logs "Trying to create a material from string -
// this is no longer supported." and answers a material of the error shader, bound likewise.
Material* CreateWithString(ScriptingObjectPtr self, const System::Object* contents);
// "KelvoEngine.Material::SetShaderKeywords": the material's keyword setter.
void SetShaderKeywords(Material& material, const std::vector<core::string>& keywords);
}
