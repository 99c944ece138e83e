#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Shaders/FastPropertyName.h"

namespace GpuProgramParametersDetail
{
typedef GpuProgramParameters::ValueParam ValueParam;

int32_t Resolve(const char* name, dynamic_array<int32_t>* names)
{
    const FastPropertyName id(name);
    if (names != nullptr && !id.IsBuiltin())
        names->push_back(id.index);
    return id.index;
}

bool IsMatrix(const ValueParam& p)
{
    return (p.flags & GpuProgramParameters::kValueFlagMatrix) != 0;
}

bool ShapeLess(const ValueParam& a, const ValueParam& b)
{
    if (a.rowCount != b.rowCount)
        return a.rowCount < b.rowCount;
    if (a.columnCount != b.columnCount)
        return a.columnCount < b.columnCount;
    return !IsMatrix(a) && IsMatrix(b);
}

// Sorts by shape and counts the scalar, vector and matrix groups.
void SortAndCount(dynamic_array<ValueParam>& values, int32_t& scalars, int32_t& vectors, int32_t& matrices)
{
    if (values.size() > 1)
        std::sort(values.begin(), values.end(), &ShapeLess);
    size_t i = 0;
    while (i < values.size() && values[i].columnCount == 1 && !IsMatrix(values[i]))
        ++i;
    scalars = int32_t(i);
    while (i < values.size() && !IsMatrix(values[i]))
        ++i;
    vectors = int32_t(i) - scalars;
    matrices = int32_t(values.size()) - scalars - vectors;
}

int32_t GroupBytes(const dynamic_array<ValueParam>& values, int32_t scalars, int32_t vectors)
{
    static const int32_t kElementBytes[3] = {4, 16, 64};
    int32_t size = 4;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const int group = int32_t(i) < scalars ? 0 : int32_t(i) < scalars + vectors ? 1 : 2;
        const int32_t arraySize = values[i].arraySize;
        size += 4 + kElementBytes[group] * (arraySize == 0 ? 1 : arraySize);
    }
    return size;
}

dynamic_array<ValueParam>& TargetList(GpuProgramParameters& parameters, int32_t constantBuffer)
{
    return constantBuffer >= 0 ? parameters.constantBuffers[size_t(constantBuffer)].values : parameters.valueParams;
}
}

void GpuProgramParameters::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
    int32_t dimension, int32_t constantBuffer, int32_t structIndex, dynamic_array<int32_t>* names)
{
    const int32_t id = GpuProgramParametersDetail::Resolve(name, names);
    if (structIndex != -1)
    {
        constantBuffers[size_t(constantBuffer)].structs[size_t(structIndex)].members.push_back(
            StructMember{id, index, type, 1, uint8_t(dimension)});
        return;
    }
    GpuProgramParametersDetail::TargetList(*this, constantBuffer)
        .push_back(ValueParam{id, index, arraySize, type, 1, uint8_t(dimension), 0});
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
    int32_t rowCount, int32_t columnCount, int32_t constantBuffer, int32_t structIndex, uint8_t flags,
    dynamic_array<int32_t>* names)
{
    int32_t perDraw = -1;
    if (structIndex == -1 && FindPerDrawMatrix(name, &perDraw))
    {
        BuiltinMatrixParam& entry = builtinMatrices[perDraw];
        entry.index = index;
        entry.rowCount = int16_t(rowCount);
        entry.columnCount = int16_t(columnCount);
        if (constantBuffer >= 0)
        {
            const ConstantBufferParam& buffer = constantBuffers[size_t(constantBuffer)];
            entry.constantBufferKey = uint64_t(uint32_t(buffer.size)) << 32 | uint32_t(buffer.nameID);
        }
        entry.flag = (flags & kValueFlagMatrixAsVectors) != 0 ? 1 : 0;
        // Object-to-world and world-to-object come from the draw itself, never from a sheet.
        if (perDraw == kPerDrawMatrixObjectToWorld || perDraw == kPerDrawMatrixWorldToObject)
            return;
    }
    const int32_t id = GpuProgramParametersDetail::Resolve(name, names);
    if (structIndex != -1)
    {
        constantBuffers[size_t(constantBuffer)].structs[size_t(structIndex)].members.push_back(
            StructMember{id, index, type, uint8_t(rowCount), uint8_t(columnCount)});
        return;
    }
    GpuProgramParametersDetail::TargetList(*this, constantBuffer)
        .push_back(ValueParam{id, index, arraySize, type, uint8_t(rowCount), uint8_t(columnCount), flags});
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled,
    int32_t dimension, dynamic_array<int32_t>* names)
{
    const int32_t id = GpuProgramParametersDetail::Resolve(name, names);
    textureParams.push_back(TextureParam{id, index, samplerIndex, multisampled ? 1 : 0, dimension});
}

void GpuProgramParameters::AddUAVParam(const char* name, int32_t index, int32_t originalIndex,
    dynamic_array<int32_t>* names)
{
    const int32_t id = GpuProgramParametersDetail::Resolve(name, names);
    uavParams.push_back(UAVParam{id, index, originalIndex});
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, dynamic_array<int32_t>* names,
    int32_t extra1, int32_t extra2)
{
    const int32_t id = GpuProgramParametersDetail::Resolve(name, names);
    bufferParams.push_back(BufferParam{id, index, extra1, extra2});
}

int32_t GpuProgramParameters::AddConstantBuffer(const char* name, int32_t size, int32_t bindIndex)
{
    ConstantBufferParam buffer;
    buffer.nameID = FastPropertyName(name).index;
    buffer.size = size;
    buffer.bindIndex = bindIndex;
    if (std::strncmp(name, "KelvoInstancing", 15) == 0)
        buffer.kind = kConstantBufferInstancing;
    constantBuffers.push_back(std::move(buffer));
    return int32_t(constantBuffers.size()) - 1;
}

int32_t GpuProgramParameters::AddStructParam(int32_t constantBuffer, const char* name, int32_t index,
    int32_t arraySize, int32_t structSize)
{
    std::vector<StructParam>& structs = constantBuffers[size_t(constantBuffer)].structs;
    structs.push_back(StructParam{FastPropertyName(name).index, index, structSize, arraySize, {}});
    return int32_t(structs.size()) - 1;
}

void GpuProgramParameters::AddSampler(uint32_t sampler, int32_t bindPoint)
{
    samplers.push_back(SamplerParam{bindPoint, sampler});
}

void GpuProgramParameters::MakeReady()
{
    using namespace GpuProgramParametersDetail;
    SortAndCount(valueParams, scalarCount, vectorCount, matrixCount);
    int32_t size = GroupBytes(valueParams, scalarCount, vectorCount);
    for (ConstantBufferParam& buffer : constantBuffers)
    {
        SortAndCount(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount);
        size += buffer.kind != kConstantBufferOrdinary ? 4 : GroupBytes(buffer.values, buffer.scalarCount, buffer.vectorCount);
    }
    size += 16 * int32_t(textureParams.size()) + 20 * int32_t(bufferParams.size()) + 8 * int32_t(samplers.size()) + 12;
    valuesSize = size;
}
