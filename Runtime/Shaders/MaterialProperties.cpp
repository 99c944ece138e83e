// Material properties: the built sheet made from the shader's defaults and the saved values,
// the typed setters that keep the saved maps and the sheet in step, and the getters with
// their missing-property messages.

#include <cstring>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Streaming/TextureStreamingManager.h"

namespace MaterialPropertiesDetail
{
const Vector4f kNoPlacement(1.0f, 1.0f, 0.0f, 0.0f);

RuntimeShader* FormOf(Shader* shader)
{
    return shader != nullptr ? shader->GetParsedShader() : nullptr;
}
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    RuntimeShader* form = MaterialPropertiesDetail::FormOf(shader);
    if (form == nullptr)
        return;
    GetOrCreateSharedData();
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedData;
    if (form->defaultProperties != nullptr)
    {
        *data.properties = *form->defaultProperties;
        m_SavedProperties.AddNewShaderProperties(*form->defaultProperties);
    }
    else
        data.properties->Clear();
    m_SavedProperties.AssignDefinedPropertiesTo(*data.properties);
    data.shader = shader;
    data.SetFlag(SharedMaterialData::kFlagBuilt, true);
    data.ownerInstanceID = GetInstanceID();
    UpdateStateKeys();
    // Textures the shader does not let materials replace win over saved ones at every build.
    for (const auto& [name, texture] : shader->GetNonModifiableTextures())
        SetTexture(ShaderPropertyID(name.c_str()), texture.Get());
}

const ShaderPropertySheet& Material::GetProperties()
{
    if (!IsBuilt())
        BuildProperties();
    return *GetOrCreateSharedData().properties;
}

bool Material::ReportsMissingProperties() const
{
    const Shader* shader = m_Shader.Get();
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return form != nullptr && form != Shader::GetDefaultRuntimeForm();
}

ShaderPropertySheet& Material::WritableSheet()
{
    if (!IsBuilt())
        BuildProperties();
    GetOrCreateSharedData();
    UnshareMaterialData();
    return *m_SharedData->properties;
}

// ---- setters

void Material::SetFloat(int32_t id, float value)
{
    if (auto saved = m_SavedProperties.m_Floats.find(id); saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    WritableSheet().SetFloat(id, value);
    InvalidateStateForProperty(id);
}

void Material::SetColor(int32_t id, const ColorRGBAf& color)
{
    if (auto saved = m_SavedProperties.m_Colors.find(id); saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    WritableSheet().SetVector(id, Vector4f(color.r, color.g, color.b, color.a));
    InvalidateStateForProperty(id);
}

void Material::SetColorComponent(int32_t id, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (auto saved = m_SavedProperties.m_Colors.find(id); saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    WritableSheet().SetVectorComponent(id, component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0, value);
    InvalidateStateForProperty(id);
}

void Material::SetVector(int32_t id, const Vector4f& value)
{
    WritableSheet().SetVector(id, value);
    InvalidateStateForProperty(id);
}

void Material::SetMatrix(int32_t id, const Matrix4x4f& value)
{
    WritableSheet().SetMatrix(id, value);
    InvalidateStateForProperty(id);
}

void Material::SetFloatArray(int32_t id, const float* values, int32_t count)
{
    WritableSheet().SetArray(id, kShaderPropFloat, values, count);
    InvalidateStateForProperty(id);
}

void Material::SetVectorArray(int32_t id, const Vector4f* values, int32_t count)
{
    WritableSheet().SetArray(id, kShaderPropVector, values, count);
    InvalidateStateForProperty(id);
}

void Material::SetMatrixArray(int32_t id, const Matrix4x4f* values, int32_t count)
{
    WritableSheet().SetArray(id, kShaderPropMatrix, values, count);
    InvalidateStateForProperty(id);
}

void Material::SetBuffer(int32_t id, uint32_t handle)
{
    WritableSheet().SetBufferID(id, handle);
    InvalidateStateForProperty(id);
}

void Material::SetTextureOnSheet(int32_t id, Texture* texture, bool requireDeviceTexture)
{
    RuntimeShader* form = MaterialPropertiesDetail::FormOf(m_Shader.Get());
    if (form == nullptr)
        return;
    if (requireDeviceTexture && (texture == nullptr || texture->GetTextureID() == 0))
        return;
    ShaderPropertySheet& sheet = WritableSheet();
    const int32_t index = sheet.FindTexture(id);
    const int32_t declared = index >= 0 ? sheet.GetTexture(index).declaredDimension : 2;
    sheet.SetTextureByID(id, texture != nullptr ? texture->GetTextureID() : 0,
        texture != nullptr ? texture->GetDimension() : declared);
}

void Material::SetTexture(int32_t id, Texture* texture)
{
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    SetTextureOnSheet(id, texture, false);
    InvalidateStateForProperty(id);
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->OnMaterialTextureChanged(*this);
}

void Material::SetTextureWithoutNotify(int32_t id, Texture* texture)
{
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    SetTextureOnSheet(id, texture, true);
    InvalidateStateForProperty(id);
}

void Material::SetTextureFromDepthSurface(int32_t id, TextureID depthTexture, int32_t dimension)
{
    if (MaterialPropertiesDetail::FormOf(m_Shader.Get()) == nullptr)
        return;
    WritableSheet().SetTextureByID(id, depthTexture, dimension);
    InvalidateStateForProperty(id);
}

void Material::SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset)
{
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    const float scaleValues[2] = {scale.x, scale.y};
    const float offsetValues[2] = {offset.x, offset.y};
    WritableSheet().SetTextureScaleOffset(TexturePropertyName(id), scaleValues, offsetValues);
    InvalidateStateForProperty(id);
}

void Material::SetTextureScaleAndOffsetComponent(int32_t id, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
    {
        float* fields[4] = {&saved->second.m_Scale.x, &saved->second.m_Scale.y, &saved->second.m_Offset.x,
            &saved->second.m_Offset.y};
        *fields[component] = value;
    }
    WritableSheet().SetTextureScaleOffsetComponent(TexturePropertyName(id), component, value);
    InvalidateStateForProperty(id);
}

void Material::SetTextureOffset(int32_t id, const Vector2f& offset)
{
    const Vector4f current = GetTextureScaleAndOffset(id);
    SetTextureScaleAndOffset(id, Vector2f(current.x, current.y), offset);
}

void Material::SetTextureScale(int32_t id, const Vector2f& scale)
{
    const Vector4f current = GetTextureScaleAndOffset(id);
    SetTextureScaleAndOffset(id, scale, Vector2f(current.z, current.w));
}

// ---- getters

float Material::GetFloat(int32_t id)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int32_t index = sheet.FindFloat(id);
    if (index >= 0)
        return sheet.GetFloat(index);
    if (ReportsMissingProperties())
        ErrorStringObjectMsg(GetInstanceID(), "Material doesn't have a float or range property '%s'",
            FastPropertyName::GetName(id));
    return 0.0f;
}

ColorRGBAf Material::GetColor(int32_t id)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int32_t index = sheet.FindVector(id);
    if (index >= 0)
    {
        const Vector4f v = sheet.GetVector(index);
        return ColorRGBAf(v.x, v.y, v.z, v.w);
    }
    if (ReportsMissingProperties())
        ErrorStringObjectMsg(GetInstanceID(), "Material doesn't have a color property '%s'", FastPropertyName::GetName(id));
    return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

Texture* Material::GetTexture(int32_t id)
{
    const ShaderPropertySheet& sheet = GetProperties();
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
        return saved->second.m_Texture.Get();
    if (sheet.FindTexture(id) < 0 && ReportsMissingProperties())
        ErrorStringObjectMsg(GetInstanceID(), "Material doesn't have a texture property '%s'",
            FastPropertyName::GetName(id));
    return nullptr;
}

Vector4f Material::GetTextureScaleAndOffset(int32_t id)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int32_t index = sheet.FindTexture(id);
    if (index >= 0)
    {
        const int32_t placement = sheet.GetTexture(index).scaleOffsetIndex;
        if (placement < 0)
            return MaterialPropertiesDetail::kNoPlacement;
        return sheet.GetVector(sheet.GetSectionBegin(kShaderPropVector) + placement);
    }
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(saved->second.m_Scale.x, saved->second.m_Scale.y, saved->second.m_Offset.x, saved->second.m_Offset.y);
    if (ReportsMissingProperties())
        ErrorStringObjectMsg(GetInstanceID(), "Material doesn't have a texture property '%s'",
            FastPropertyName::GetName(id));
    return MaterialPropertiesDetail::kNoPlacement;
}

bool Material::HasProperty(int32_t id)
{
    return GetProperties().HasProperty(id);
}
