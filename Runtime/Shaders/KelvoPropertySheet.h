#pragma once
// KelvoPropertySheet: the property values an author set on a material (its saved
// properties): textures with scale and offset, floats and colours, each keyed by property id
// (FastPropertyName). The material completes them with its shader's defaults, pushes them
// into its runtime ShaderPropertySheet, copies them from another material and writes them
// sorted by property name, so that the output does not depend on ids, which differ between
// runs. Owned and used by one material on the main thread.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

class ShaderPropertySheet;
class Texture;

struct KelvoTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;
};

// What a saved texture reference binds in a property sheet. The texture system installs the
// real one; the default binds no texture.
class SavedTextureBinding
{
public:
    virtual ~SavedTextureBinding() = default;
    // The device texture of the referenced texture; false when there is none.
    virtual bool Resolve(const PPtr<Texture>& texture, TextureID& textureID, int32_t& dimension) const;
};
// Installs the binding (null: the default) and returns the previous one.
SavedTextureBinding* SetSavedTextureBinding(SavedTextureBinding* binding);

class KelvoPropertySheet
{
public:
    typedef std::map<int32_t, KelvoTexEnv> TexEnvMap;
    typedef std::map<int32_t, float> FloatMap;
    typedef std::map<int32_t, ColorRGBAf> ColorMap;

    // Adds every property of the shader's default sheet that the saved properties lack (never
    // changing a saved value): floats, vectors other than those made for textures (as
    // colours), and textures with no texture and the scale and offset of their
    // scale-and-offset vector ((1, 1) and (0, 0) without one). True when anything was added.
    bool AddNewShaderProperties(const ShaderPropertySheet& sheet);
    // Writes the saved floats, colours and textures (with scale and offset) into the sheet,
    // for the properties the sheet already has of that kind; others are skipped.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    // Copies every entry of the other's whose id these saved properties lack.
    void AddMissingFrom(const KelvoPropertySheet& other);

    // The entries of one map sorted by property name (strcmp of FastPropertyName::GetName).
    void GetSortedTexEnvs(std::vector<std::pair<int32_t, KelvoTexEnv>>& out) const;
    void GetSortedFloats(std::vector<std::pair<int32_t, float>>& out) const;
    void GetSortedColors(std::vector<std::pair<int32_t, ColorRGBAf>>& out) const;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};
