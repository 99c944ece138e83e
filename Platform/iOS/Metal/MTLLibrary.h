#pragma once
// Libraries and functions of the recording stand-in. A library keeps the source it was made
// from and has a function for every identifier that occurs in the source as a whole word,
// so a program whose entry point is missing fails as on the platform. The reflection the
// engine reads is taken from the declarations in the source, in Metal Shading Language form:
//   [[patch(triangle, 3)]] vertex ... name(    patch type and control-point count of `name`
//   float4 pos [[attribute(0)]];              a stage-input attribute (type, index)
// Attributes inside a struct that appears as `patch_control_point<Struct>` are control-point
// data; every other attribute is per-patch data. The data type numbers are the platform's.
//
// Any thread; immutable once made (the label excepted).

#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLDevice;

struct MTLVertexAttribute
{
    std::string name;
    uint64_t attributeIndex = 0;
    MTLDataType attributeType = 0;
    bool active = true;
    bool patchData = false;
    bool patchControlPointData = false;
};

class MTLFunction
{
public:
    MTLFunction(MTLDevice& device, std::string name, MTLFunctionType type, MTLPatchType patchType,
        int64_t controlPoints, std::vector<MTLVertexAttribute> attributes);
    const std::string& name() const { return m_Name; }
    MTLFunctionType functionType() const { return m_Type; }
    MTLPatchType patchType() const { return m_PatchType; }
    int64_t patchControlPointCount() const { return m_ControlPoints; }
    const std::vector<MTLVertexAttribute>& stageInputAttributes() const { return m_Attributes; }
    MTLDevice& device() const { return m_Device; }
    // Only where the profile's function protocol has setLabel:.
    void setLabel(const std::string& text) { m_Label = text; }
    const std::string& label() const { return m_Label; }

private:
    MTLDevice& m_Device;
    std::string m_Name;
    MTLFunctionType m_Type;
    MTLPatchType m_PatchType;
    int64_t m_ControlPoints;
    std::vector<MTLVertexAttribute> m_Attributes;
    std::string m_Label;
};

class MTLLibrary
{
public:
    MTLLibrary(MTLDevice& device, std::string source) : m_Device(device), m_Source(std::move(source)) {}
    // The function of that name, or null when the name does not occur in the source.
    MTLRef<MTLFunction> newFunctionWithName(const std::string& name) const;
    const std::string& source() const { return m_Source; }

private:
    MTLDevice& m_Device;
    std::string m_Source;
};

// The platform's numbers of the data types the reflection names by their source spelling
// ("float3" is 5, "half4" 19 ...); 0 for a spelling it does not know.
MTLDataType MTLDataTypeOfSpelling(const std::string& spelling);
