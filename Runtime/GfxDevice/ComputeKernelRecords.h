#pragma once
// The two records a compute kernel and a device exchange: ComputeProgramReflection, the
// kernel's resource lists that GfxDevice::ReflectComputeProgram fills from a compiled program,
// and ComputeResourceBindings, what UpdateComputeResources binds before a dispatch. Entries name
// their parameter by property-name id; a binding the device does not know yet is -1.
//
// A binding word of a buffer entry may carry the device's buffer-texture bits (31: sampled
// buffer texture at the unit in the low 16 bits, 30: image buffer texture); a random-write
// binding with bit 31 is a texture image at the unit in the low 31 bits, otherwise a buffer.
//
// Plain data, filled and read on the device thread.

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ComputeProgramReflection
{
    static constexpr uint32_t kRandomWriteImageBit = 0x80000000u;

    struct Binding
    {
        int32_t nameID = -1;
        int32_t binding = -1;
        int32_t counterBinding = -1; // append and counter buffers: the counter's binding point
        int32_t counterOffset = -1; // and its byte offset
    };
    // A loose uniform: type 0 float, 1 int, anything else unsigned.
    struct Uniform
    {
        int32_t nameID = -1;
        int32_t type = 0;
        int32_t location = -1;
        int32_t arrayCount = 1;
        int32_t rows = 1;
        int32_t columns = 1;
    };
    // A value inside a constant buffer, shaped as the compute shader stores its parameters
    // (type 0 float, 1 int, 5 unsigned; one column: a scalar, one row: a vector).
    struct Parameter
    {
        int32_t nameID = -1;
        int32_t type = 0;
        int32_t offset = 0;
        int32_t arraySize = 0;
        int32_t rowCount = 1;
        int32_t colCount = 1;
    };
    // A constant buffer the kernel declares: its name, size in bytes and, where the device
    // knows them, its values.
    struct ConstantBuffer
    {
        int32_t nameID = -1;
        int32_t size = 0;
        std::vector<Parameter> params;
    };

    std::vector<Binding> constantBufferBindings;
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<Uniform> uniforms;
    std::vector<Binding> textures;
    std::vector<int32_t> samplers; // per texture: its sampler's binding
    std::vector<Binding> buffers; // read through storage buffers
    std::vector<Binding> randomWrites; // images and written buffers
    uint32_t threadGroupSize[3] = {0, 0, 0};
};

struct ComputeResourceBindings
{
    struct Texture
    {
        TextureID texture = 0;
        int32_t unit = -1;
        int32_t samplerKey = -1; // -1: the texture's own sampling
    };
    struct Buffer
    {
        ComputeBufferID buffer = 0;
        int32_t binding = -1;
        int32_t counterBinding = -1;
        int32_t counterOffset = -1;
    };
    struct RandomWrite
    {
        TextureID texture = 0; // with kRandomWriteImageBit in the binding
        ComputeBufferID buffer = 0; // otherwise
        int32_t binding = -1;
        int32_t mip = 0;
        int32_t counterBinding = -1;
        int32_t counterOffset = -1;
    };
    std::vector<Texture> textures;
    std::vector<Buffer> buffers;
    std::vector<RandomWrite> randomWrites;
};

// What GfxDevice::SetComputeUniform(const void*) reads: a loose uniform of the program (its
// shape as ComputeProgramReflection::Uniform gave it) and the bytes to set.
struct ComputeUniformArgs
{
    ComputeProgramHandle program = nullptr;
    int32_t type = 0;
    int32_t location = -1;
    int32_t arrayCount = 1;
    int32_t rows = 1;
    int32_t columns = 1;
    uint32_t byteSize = 0;
    const void* data = nullptr;
};
