#pragma once
// What code below the renderer reads of a shader property sheet: the range of its vector
// properties, each with its name id and value. An interface of its own, apart from the
// shader system's ShaderPropertySheet (Runtime/Shaders), so that this layer needs nothing
// above it.
//
// Built-in vector properties have name ids equal to their built-in indices (below); the
// shader subsystem gives other properties ids outside that range.

#include "Runtime/Math/Vector3.h"

enum BuiltinShaderVectorProperty : int
{
    kShaderVectorSHAr = 68,
    kShaderVectorSHAg = 69,
    kShaderVectorSHAb = 70,
    kShaderVectorSHBr = 71,
    kShaderVectorSHBg = 72,
    kShaderVectorSHBb = 73,
    kShaderVectorSHC = 74
};

// "kelvo_SHAr" ... "kelvo_SHC" for the ids above; null for any other id.
const char* GetBuiltinShaderVectorPropertyName(int nameId);

struct ShaderVectorProperty
{
    int nameId;
    Vector4f value;
};

class ShaderVectorPropertySource
{
public:
    virtual ~ShaderVectorPropertySource() = default;
    // The sheet's vector properties; the array stays valid until the sheet changes.
    virtual const ShaderVectorProperty* GetVectorPropertiesBegin() const = 0;
    virtual const ShaderVectorProperty* GetVectorPropertiesEnd() const = 0;
};
