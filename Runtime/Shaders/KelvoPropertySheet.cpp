#include "Runtime/Shaders/KelvoPropertySheet.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Shaders/ShaderPropertySheet.h"

bool SavedTextureBinding::Resolve(const PPtr<Texture>&, TextureID&, int32_t&) const
{
    return false;
}

namespace KelvoPropertySheetDetail
{
SavedTextureBinding s_NoBinding;
SavedTextureBinding* s_Binding = &s_NoBinding;

template<typename Map, typename Value>
void SortedByName(const Map& map, std::vector<std::pair<int32_t, Value>>& out)
{
    out.clear();
    out.reserve(map.size());
    for (const auto& entry : map)
        out.emplace_back(entry.first, entry.second);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::strcmp(FastPropertyName::GetName(a.first), FastPropertyName::GetName(b.first)) < 0;
    });
}
}

SavedTextureBinding* SetSavedTextureBinding(SavedTextureBinding* binding)
{
    using namespace KelvoPropertySheetDetail;
    SavedTextureBinding* previous = s_Binding == &s_NoBinding ? nullptr : s_Binding;
    s_Binding = binding != nullptr ? binding : &s_NoBinding;
    return previous;
}

bool KelvoPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int32_t i = sheet.GetSectionBegin(kShaderPropFloat); i < sheet.GetSectionEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(sheet.GetNameID(i), sheet.GetFloat(i)).second;
    for (int32_t i = sheet.GetSectionBegin(kShaderPropVector); i < sheet.GetSectionEnd(kShaderPropVector); ++i)
    {
        if (sheet.IsDerived(i))
            continue;
        const Vector4f v = sheet.GetVector(i);
        added |= m_Colors.emplace(sheet.GetNameID(i), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }
    for (int32_t i = sheet.GetSectionBegin(kShaderPropTexture); i < sheet.GetSectionEnd(kShaderPropTexture); ++i)
    {
        const int32_t id = sheet.GetNameID(i);
        if (m_TexEnvs.count(id) != 0)
            continue;
        KelvoTexEnv texEnv;
        const int32_t scaleOffsetIndex = sheet.GetTexture(i).scaleOffsetIndex;
        if (scaleOffsetIndex >= 0)
        {
            const Vector4f v = sheet.GetVector(sheet.GetSectionBegin(kShaderPropVector) + scaleOffsetIndex);
            texEnv.m_Scale = Vector2f(v.x, v.y);
            texEnv.m_Offset = Vector2f(v.z, v.w);
        }
        m_TexEnvs.emplace(id, texEnv);
        added = true;
    }
    return added;
}

void KelvoPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& entry : m_Floats)
    {
        if (sheet.FindFloat(entry.first) >= 0)
            sheet.SetFloat(entry.first, entry.second);
    }
    for (const auto& entry : m_Colors)
    {
        if (sheet.FindVector(entry.first) >= 0)
        {
            const ColorRGBAf& c = entry.second;
            sheet.SetVector(entry.first, Vector4f(c.r, c.g, c.b, c.a));
        }
    }
    for (const auto& entry : m_TexEnvs)
    {
        const int32_t index = sheet.FindTexture(entry.first);
        if (index < 0)
            continue;
        TextureID texture = 0;
        int32_t dimension = sheet.GetTexture(index).dimension;
        if (!KelvoPropertySheetDetail::s_Binding->Resolve(entry.second.m_Texture, texture, dimension))
            texture = 0;
        const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
        const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
        sheet.SetTextureByID(entry.first, texture, dimension, sheet.GetTexture(index).xrUsage);
        sheet.SetTextureScaleOffset(TexturePropertyName(entry.first), scale, offset);
    }
}

void KelvoPropertySheet::AddMissingFrom(const KelvoPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

void KelvoPropertySheet::GetSortedTexEnvs(std::vector<std::pair<int32_t, KelvoTexEnv>>& out) const
{
    KelvoPropertySheetDetail::SortedByName(m_TexEnvs, out);
}

void KelvoPropertySheet::GetSortedFloats(std::vector<std::pair<int32_t, float>>& out) const
{
    KelvoPropertySheetDetail::SortedByName(m_Floats, out);
}

void KelvoPropertySheet::GetSortedColors(std::vector<std::pair<int32_t, ColorRGBAf>>& out) const
{
    KelvoPropertySheetDetail::SortedByName(m_Colors, out);
}
