#pragma once
// Compute on the OpenGL ES device: compute programs and their reflection, loose uniforms,
// compute constant buffers, storage buffers with their append counters, random-write targets
// and dispatch. Available only when the capability record has the compute bit (an ES 3.1
// context or better); without it programs are never made and constant-buffer handles are null.
//
// A compute buffer is a BufferGLES of the compute target; the device keeps its compute state
// (written-at stamps, counter buffer, pool slot) here, keyed by the buffer, and the compute-
// buffer ids the engine names buffers by. Append counters live in one pool of 256 GL atomic
// counters: a buffer bound with a counter takes the slot of its counter offset, and the counter
// moves between the buffer's own 4-byte store and the slot only when the slot changes owner.
//
// GPU writes take stamps from the device's MemoryBarriersGLES, so a barrier is issued only when
// something written since the last barrier of that kind is used again.
//
// The thread that owns the GL context; no locks.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DataBufferGLES;

// A loose uniform of a compute program. Type 0 float, 1 int, anything else unsigned.
struct ComputeUniformGLES
{
    int32_t type = 0;
    int32_t location = -1;
    int32_t arrayCount = 1;
    int32_t rows = 1;
    int32_t columns = 1;
};

// The record SetComputeUniform(const void*) reads.
struct ComputeUniformArgsGLES
{
    ComputeProgramHandle program = nullptr;
    ComputeUniformGLES uniform;
    uint32_t byteSize = 0;
    const void* data = nullptr;
};

// What reflection finds in a linked compute program.
struct ComputeReflectionGLES
{
    struct Uniform
    {
        std::string name;
        ComputeUniformGLES uniform;
    };
    struct Block
    {
        std::string name;
        int32_t binding = -1;
        int32_t size = 0; // bytes (uniform blocks)
    };
    // A member of a uniform block: its shape, byte offset in the block and array size (0: none).
    struct BlockMember
    {
        int32_t blockIndex = -1;
        std::string name;
        ComputeUniformGLES uniform;
        int32_t offset = 0;
        int32_t arraySize = 0;
    };
    std::vector<Uniform> uniforms; // outside any block
    std::vector<BlockMember> blockMembers;
    std::vector<Block> uniformBlocks;
    std::vector<Block> storageBuffers;
    std::vector<Block> images; // binding = image unit
    std::vector<Block> textures; // binding = texture unit
    std::array<int32_t, 3> threadGroupSize{{0, 0, 0}};
};

// Counter information of a buffer binding: the atomic-counter binding point and the byte
// offset of the counter in the pool (slot = offset / 4); negative halves mean no counter.
struct ComputeCounterInfoGLES
{
    int32_t binding = -1;
    int32_t offset = -1;
};
// A storage-buffer binding index that binds nothing.
constexpr int32_t kComputeNoBinding = 0x7FFFFFFF;
constexpr int32_t kComputeRandomWriteTargetCount = 8;
constexpr int32_t kComputeCounterPoolSlots = 256;

struct ComputeBufferStateGLES
{
    uint64_t writtenAt = 0; // the device barriers' write stamp when the GPU last wrote it
    ComputeCounterInfoGLES counter;
    int32_t poolSlot = -1; // slot owned, -1 none
    uint64_t counterWrittenAt = 0;
    DataBufferGLES* counterStore = nullptr; // its own 4-byte counter, made on first use
    bool indirectArguments = false;
    // The buffer seen as a buffer texture of 32-bit floats (bindings with bit 30 or 31): its
    // texture id (the device's, 0 until first used) and the GL buffer it was made over.
    TextureID bufferTexture = 0;
    uint32_t bufferTextureSource = 0;
};
// Binding bits of a compute buffer used as a buffer texture: sampled at the unit in the low 16
// bits, or bound as an image at the unit in the low 30 bits.
constexpr uint32_t kComputeBindingSampledBufferTexture = 0x80000000u;
constexpr uint32_t kComputeBindingImageBufferTexture = 0x40000000u;

// What a compute constant-buffer handle points at: the size asked for and its uniform
// buffer, taken from the pool at the first upload.
struct ComputeConstantBufferGLES
{
    int32_t size = 0;
    DataBufferGLES* buffer = nullptr;
};

// The device's compute bookkeeping (GfxDeviceGLES owns one).
struct ComputeStateGLES
{
    ~ComputeStateGLES(); // gives every GL buffer back to the pool

    std::map<const GfxBuffer*, ComputeBufferStateGLES> buffers;
    std::map<ComputeBufferID, GfxBuffer*> ids;
    DataBufferGLES* counterPool = nullptr; // 1024 bytes, made on first use
    std::array<const GfxBuffer*, kComputeCounterPoolSlots> poolOwners{};
    std::set<ComputeConstantBufferGLES*> constantBuffers; // owned; the handles point at them
    std::array<TextureID, kComputeRandomWriteTargetCount> randomWriteTextures{};
    std::array<ComputeBufferID, kComputeRandomWriteTargetCount> randomWriteBuffers{};
    int32_t randomWriteHighest = -1;
    // Bound for writing by the next dispatch or draw; stamped once its barriers are issued.
    std::vector<const GfxBuffer*> writtenBuffers;
    std::vector<const GfxBuffer*> countedBuffers;
    std::vector<TextureID> writtenImages;

};
