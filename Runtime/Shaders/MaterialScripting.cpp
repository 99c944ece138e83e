#include "Runtime/Shaders/MaterialScripting.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace MaterialScriptingDetail
{
Material* Bound(ScriptingObjectPtr self, Material* material)
{
    if (material != nullptr && !self.IsNull())
        Scripting::ConnectScriptingWrapper(self, material);
    return material;
}
}

int32_t ShaderScripting::PropertyToID(const System::Object* name)
{
    if (name == nullptr)
        return -1;
    Scripting::ScriptingStringMarshaller text(name);
    return ShaderPropertyID(text.Get().c_str());
}

void ShaderScripting::SetGlobalFloat(int32_t id, float value)
{
    CreateGlobalShaderProperties();
    GetGlobalShaderState().properties->SetFloat(id, value);
}

Material* MaterialScripting::CreateWithShader(ScriptingObjectPtr self, Shader* shader)
{
    return MaterialScriptingDetail::Bound(self, Material::CreateFromShader(shader, 0));
}

Material* MaterialScripting::CreateWithMaterial(ScriptingObjectPtr self, const Material& source)
{
    return MaterialScriptingDetail::Bound(self, Material::CreateCopy(source, 0));
}

Material* MaterialScripting::CreateWithString(ScriptingObjectPtr self, const System::Object*)
{
    ErrorString("Trying to create a material from string - this is no longer supported.");
    return MaterialScriptingDetail::Bound(self, Material::CreateFromShader(Shader::GetErrorShader(), 0));
}

void MaterialScripting::SetShaderKeywords(Material& material, const std::vector<core::string>& keywords)
{
    material.SetShaderKeywords(keywords);
}
