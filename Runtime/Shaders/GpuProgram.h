#pragma once
// GpuProgram: one compiled shader program as the graphics device sees it, created from the
// code of a shader variant by CreateGpuProgram, bound when drawing and destroyed with the
// device's DestroyGpuProgram. The concrete programs (the OpenGL ES and Metal ones) belong to
// the device back-ends, which install themselves as the GpuProgramBackend; without one no
// such program is created.
//
// Program types (the 32-bit code of a serialized sub-program):
//   2-8                       GLSL programs: on the OpenGL family (renderer 8, 11, 17) when the
//                             capabilities list the type among supportedProgramTypes
//   23, 24                    Metal vertex and fragment programs, on Metal (renderer 16)
//   1, 9-12, 15-22, 25        other platforms' programs: null, silently
//   0, 13, 14, 26 and above   unrecognised: null after the warning kUnrecognisedProgramTypeMessage
//
// CreateGpuProgram runs on the thread that executes device commands; CheckGpuProgramUsable
// on any thread (it reads only the renderer kind and the capabilities).

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

constexpr int32_t kGpuProgramVertexChannelCount = 14;

enum GpuProgramType : int32_t
{
    kGpuProgramGLSLFirst = 2,
    kGpuProgramGLSLLast = 8,
    kGpuProgramMetalVertex = 23,
    kGpuProgramMetalFragment = 24,
};

enum GpuProgramStage : int32_t
{
    kGpuProgramStageNone = -1,
    kGpuProgramStageVertex = 1,
    kGpuProgramStageFragment = 2,
    kGpuProgramStageLinked = 6, // a linked program covering every stage
};

extern const char* const kUnrecognisedProgramTypeMessage;

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // False when building the program failed or it cannot run on this device; callers test
    // it before they bind or name the program.
    bool IsSupported() const { return !notSupported; }

    int32_t stage = kGpuProgramStageNone;
    bool notSupported = false;
    int32_t implementationFamily = 1; // the Metal program sets 2
    int32_t vertexChannelMask = -1; // bit i: reads vertex channel i; -1 until known
    int32_t vertexInputBindings[kGpuProgramVertexChannelCount]; // input slot per channel, -1 not read
};

// The program CreateGpuProgram returns for a Metal vertex program whose code is empty.
class GpuProgramDummyMetal final : public GpuProgram
{
};

// What the shader system fills for one program before asking the device to create it.
struct GpuProgramCreationParams
{
    GpuProgramCreationParams();
    ~GpuProgramCreationParams();
    GpuProgramCreationParams(const GpuProgramCreationParams&) = delete;
    GpuProgramCreationParams& operator=(const GpuProgramCreationParams&) = delete;

    // Owned (label Shader): set by CreateParameters when a back-end builds the lists itself.
    GpuProgramParameters* parameters = nullptr;
    dynamic_array<int32_t>* usedNames = nullptr; // where parameter additions record ordinary names
    const char* name = nullptr; // the shader's name, null when it has none
    int32_t vertexChannelMask = -1;
    int32_t vertexInputBindings[kGpuProgramVertexChannelCount];
    GpuProgramParameters defaultParameters; // the parameters the shader system already holds
    uint64_t requirementFlags = 0;
    uint8_t requirementFlagBytes[25] = {};
};

// The device back-ends' program constructors. The default object creates nothing.
class GpuProgramBackend
{
public:
    virtual ~GpuProgramBackend() = default;
    // A GLSL program of a supported type on an OpenGL-family device.
    virtual GpuProgram* CreateGlslProgram(const std::vector<uint8_t>& code, GpuProgramCreationParams& creation);
    // A Metal program (vertex with code, or fragment).
    virtual GpuProgram* CreateMetalProgram(int32_t programType, const std::vector<uint8_t>& code,
        GpuProgramCreationParams& creation);
};
// Installs the back-end (null: the default) and returns the previous one.
GpuProgramBackend* SetGpuProgramBackend(GpuProgramBackend* backend);
GpuProgramBackend& GetGpuProgramBackend();

// The program of a type for the real device, or null (see the table above). The caller owns
// it and releases it with the device's DestroyGpuProgram.
GpuProgram* CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code, GpuProgramCreationParams& creation);

enum GpuProgramUsability : int32_t
{
    kGpuProgramUsable = 0,
    kGpuProgramNotUsable = 1,
};
// Whether a type can run on the device of GetGfxDevice. With no device (renderer 4) every
// type answers usable, as do unrecognised types, so that creation reports them.
[[nodiscard]] GpuProgramUsability CheckGpuProgramUsable(int32_t programType);

// Allocates empty parameters, stores them in the record (which owns them) and returns them.
GpuProgramParameters* CreateParameters(GpuProgramCreationParams& creation);
