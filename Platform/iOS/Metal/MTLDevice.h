#pragma once
// The Metal device of the recording stand-in. Metal cannot run here, so the device records:
// every command-queue, command-buffer and encoder call appends one line to the device's
// journal ("cb3 commit", "render2 setViewport 0 50 100 50 0 1"), buffers and textures keep
// their bytes in CPU memory, and states keep a snapshot of the descriptor they were made
// from. Whether a device exists, its name, feature sets, sample counts and the optional
// methods its classes answer come from the Metal profile (MTLHostProfile); the device
// profile (Platform/iOS/Host/HostDevice.h) says whether there is a device at all, and by
// default there is none, so the shell takes its OpenGL ES path.
//
// Creation calls can be made to fail (failPipelineStates, failDepthStencilStates) and report
// an MTLError the way the platform does. A library keeps its source; it has a function for
// every identifier that occurs in the source, and reflects stage-input attributes and patch
// types from the declarations it finds (MTLLibrary.h).
//
// Objects are used from the thread that owns the engine's device; the journal and the
// command-buffer state are guarded, because the host GPU thread completes command buffers
// (MTLCommandQueue.h).

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLDescriptors.h"
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLCommandQueue;
class MTLLibrary;
class MTLFunction;
class MTLBuffer;
class MTLTexture;

// What the simulated GPU is: read when the device is created.
struct MTLHostProfile
{
    std::string name = "Apple A10 GPU";
    std::set<int32_t> featureSets = {MTLFeatureSet_iOS_GPUFamily1_v1, MTLFeatureSet_iOS_GPUFamily1_v2,
        MTLFeatureSet_iOS_GPUFamily1_v3, MTLFeatureSet_iOS_GPUFamily2_v1, MTLFeatureSet_iOS_GPUFamily2_v2,
        MTLFeatureSet_iOS_GPUFamily2_v3, MTLFeatureSet_iOS_GPUFamily3_v1, MTLFeatureSet_iOS_GPUFamily3_v2};
    std::set<uint64_t> sampleCounts = {1, 2, 4};
    // Optional protocol methods: setVertexBufferOffset:atIndex: of the render encoder,
    // newTextureViewWithPixelFormat:textureType:levels:slices: of textures, setLabel: of
    // functions.
    bool bufferOffsetSetters = true;
    bool textureViews = true;
    bool functionLabels = true;
    // MTLHeapDescriptor answers storageMode and size (newer systems).
    bool heapDescriptorProperties = true;
    // What every compute pipeline state answers as its maximum total threads per threadgroup.
    uint64_t maxTotalThreadsPerThreadgroup = 512;
};

const MTLHostProfile& MTLGetHostProfile();
// Takes effect for devices made afterwards; the device of the process is made again.
void MTLSetHostProfile(const MTLHostProfile& profile);

// Protocols whose optional methods the engine asks about.
enum MTLProtocolKind : int32_t
{
    MTLProtocolRenderCommandEncoder = 0,
    MTLProtocolTexture = 1,
    MTLProtocolFunction = 2,
};
// Whether the protocol has the method (protocol_getMethodDescription), per profile.
bool MTLProtocolHasMethod(MTLProtocolKind protocol, const char* selector);

class MTLDepthStencilState
{
public:
    explicit MTLDepthStencilState(const MTLDepthStencilDescriptor& descriptor) : m_Descriptor(descriptor) {}
    const std::string& label() const { return m_Descriptor.label; }
    const MTLDepthStencilDescriptor& descriptor() const { return m_Descriptor; }

private:
    MTLDepthStencilDescriptor m_Descriptor; // the snapshot; its stencil faces are copies too
};

class MTLRenderPipelineState
{
public:
    explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor);
    const std::string& label() const { return m_Descriptor.label; }
    const MTLRenderPipelineDescriptor& descriptor() const { return m_Descriptor; }

private:
    MTLRenderPipelineDescriptor m_Descriptor; // the vertex descriptor is a copy
};

class MTLSamplerState
{
public:
    explicit MTLSamplerState(const MTLSamplerDescriptor& descriptor) : m_Descriptor(descriptor) {}
    const std::string& label() const { return m_Descriptor.label; }
    const MTLSamplerDescriptor& descriptor() const { return m_Descriptor; }

private:
    MTLSamplerDescriptor m_Descriptor;
};

class MTLComputePipelineState
{
public:
    MTLComputePipelineState(const MTLComputePipelineDescriptor& descriptor, uint64_t maxThreads)
        : m_Descriptor(descriptor), m_MaxThreads(maxThreads)
    {
    }
    const MTLComputePipelineDescriptor& descriptor() const { return m_Descriptor; }
    uint64_t maxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }

private:
    MTLComputePipelineDescriptor m_Descriptor;
    uint64_t m_MaxThreads;
};

class MTLDevice : public std::enable_shared_from_this<MTLDevice>
{
public:
    explicit MTLDevice(const MTLHostProfile& profile);
    virtual ~MTLDevice() = default;

    // ---- identity and queries
    virtual std::string name() const { return m_Profile.name; }
    bool supportsFeatureSet(int32_t featureSet) const { return m_Profile.featureSets.count(featureSet) != 0; }
    bool supportsTextureSampleCount(uint64_t count) const { return m_Profile.sampleCounts.count(count) != 0; }
    // Size and alignment a heap needs for a buffer of that length: rounded up to 256 bytes.
    MTLSize heapBufferSizeAndAlignWithLength(uint64_t length) const;
    const MTLHostProfile& profile() const { return m_Profile; }

    // ---- creation
    MTLRef<MTLCommandQueue> newCommandQueue();
    // A library of the source; with "#error" in the source: null and the error filled.
    MTLRef<MTLLibrary> newLibraryWithSource(const std::string& source, const MTLCompileOptions& options,
        MTLError* error);
    // Null and the error filled when a function is missing or failPipelineStates says so.
    MTLRef<MTLRenderPipelineState> newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor& descriptor,
        MTLError* error);
    MTLRef<MTLComputePipelineState> newComputePipelineStateWithDescriptor(
        const MTLComputePipelineDescriptor& descriptor, MTLError* error);
    // Null when failDepthStencilStates says so.
    MTLRef<MTLDepthStencilState> newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor& descriptor);
    // Records "newSamplerState <label>".
    MTLRef<MTLSamplerState> newSamplerStateWithDescriptor(const MTLSamplerDescriptor& descriptor);
    MTLRef<MTLBuffer> newBufferWithLength(uint64_t length);
    MTLRef<MTLBuffer> newBufferWithBytes(const void* bytes, uint64_t length);
    MTLRef<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor& descriptor);

    // ---- host side: failure injection and counts
    // Asked with the label of each pipeline state to make; true makes it fail.
    std::function<bool(const MTLRenderPipelineDescriptor&)> failPipelineStates;
    std::function<bool(const MTLComputePipelineDescriptor&)> failComputePipelineStates;
    std::function<bool(const MTLDepthStencilDescriptor&)> failDepthStencilStates;
    int pipelineStatesCreated() const { return m_PipelineStatesCreated; }
    int depthStencilStatesCreated() const { return m_DepthStencilStatesCreated; }
    int librariesCreated() const { return m_LibrariesCreated; }
    // The options of the last library made.
    const MTLCompileOptions& lastCompileOptions() const { return m_LastCompileOptions; }
    // The source text of the last library made (as handed over).
    const std::string& lastLibrarySource() const { return m_LastLibrarySource; }

    // ---- host side: the journal
    void Record(const std::string& line);
    std::vector<std::string> Journal() const;
    void ClearJournal();
    // Lines containing the text, in order.
    std::vector<std::string> JournalLinesWith(const std::string& text) const;
    // A fresh object number for journal names ("cb3", "render2").
    int NextObjectNumber();

private:
    MTLHostProfile m_Profile;
    mutable std::mutex m_JournalMutex;
    std::vector<std::string> m_Journal;
    int m_NextObjectNumber = 1; // under m_JournalMutex
    int m_PipelineStatesCreated = 0;
    int m_DepthStencilStatesCreated = 0;
    int m_LibrariesCreated = 0;
    MTLCompileOptions m_LastCompileOptions;
    std::string m_LastLibrarySource;
};

// The system's default device, or null; the device lives until the profile changes or the
// process ends. Also found by name ("MTLCreateSystemDefaultDevice", Platform/iOS/Host/HostSymbols.h).
MTLDevice* MTLCreateSystemDefaultDevice();
typedef MTLDevice* (*MTLCreateSystemDefaultDeviceFunction)();
