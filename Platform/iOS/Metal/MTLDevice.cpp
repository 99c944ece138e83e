#include "Platform/iOS/Metal/MTLDevice.h"
#include <cstring>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostSymbols.h"
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLLibrary.h"
#include "Platform/iOS/Metal/MTLResources.h"

namespace MTLDeviceDetail
{
std::mutex g_ProfileMutex;
MTLHostProfile g_Profile;
// Devices stay alive to the end of the process: callers hold them by plain pointer.
std::vector<std::shared_ptr<MTLDevice>> g_Devices;
bool g_Current = false; // g_Devices.back() answers for the current profile

const bool g_Registered = IOSHost::RegisterSymbol("MTLCreateSystemDefaultDevice",
    reinterpret_cast<void*>(&MTLCreateSystemDefaultDevice));

std::string MissingFunctionOf(const MTLRenderPipelineDescriptor& descriptor)
{
    if (descriptor.vertexFunction == nullptr)
        return "vertex";
    if (descriptor.fragmentFunction == nullptr)
        return "fragment";
    return "";
}
}

const MTLHostProfile& MTLGetHostProfile()
{
    std::lock_guard<std::mutex> lock(MTLDeviceDetail::g_ProfileMutex);
    return MTLDeviceDetail::g_Profile;
}

void MTLSetHostProfile(const MTLHostProfile& profile)
{
    std::lock_guard<std::mutex> lock(MTLDeviceDetail::g_ProfileMutex);
    MTLDeviceDetail::g_Profile = profile;
    MTLDeviceDetail::g_Current = false;
}

bool MTLProtocolHasMethod(MTLProtocolKind protocol, const char* selector)
{
    const MTLHostProfile& p = MTLGetHostProfile();
    switch (protocol)
    {
        case MTLProtocolRenderCommandEncoder:
            return p.bufferOffsetSetters
                && (std::strcmp(selector, "setVertexBufferOffset:atIndex:") == 0
                    || std::strcmp(selector, "setFragmentBufferOffset:atIndex:") == 0);
        case MTLProtocolTexture:
            return p.textureViews && std::strcmp(selector, "newTextureViewWithPixelFormat:textureType:levels:slices:") == 0;
        case MTLProtocolFunction: return p.functionLabels && std::strcmp(selector, "setLabel:") == 0;
    }
    return false;
}

MTLRenderPipelineState::MTLRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor) : m_Descriptor(descriptor)
{
    if (descriptor.vertexDescriptor != nullptr)
        m_Descriptor.vertexDescriptor = std::make_shared<MTLVertexDescriptor>(*descriptor.vertexDescriptor);
}

MTLDevice::MTLDevice(const MTLHostProfile& profile) : m_Profile(profile)
{
}

MTLSize MTLDevice::heapBufferSizeAndAlignWithLength(uint64_t length) const
{
    return MTLSize{(length + 255) & ~uint64_t(255), 256, 0};
}

MTLRef<MTLCommandQueue> MTLDevice::newCommandQueue()
{
    auto queue = std::make_shared<MTLCommandQueue>(*this, NextObjectNumber());
    Record(queue->journalName() + " created");
    return queue;
}

MTLRef<MTLLibrary> MTLDevice::newLibraryWithSource(const std::string& source, const MTLCompileOptions& options,
    MTLError* error)
{
    ++m_LibrariesCreated;
    m_LastCompileOptions = options;
    m_LastLibrarySource = source;
    Record(std::string("newLibraryWithSource fastMath=") + (options.fastMathEnabled ? "1" : "0"));
    if (source.find("#error") != std::string::npos)
    {
        if (error != nullptr)
            *error = MTLError{"Compilation failed", "program_source: error: #error in the source"};
        return nullptr;
    }
    return std::make_shared<MTLLibrary>(*this, source);
}

MTLRef<MTLRenderPipelineState> MTLDevice::newRenderPipelineStateWithDescriptor(
    const MTLRenderPipelineDescriptor& descriptor, MTLError* error)
{
    const std::string missing = MTLDeviceDetail::MissingFunctionOf(descriptor);
    const bool fail = !missing.empty() || (failPipelineStates && failPipelineStates(descriptor));
    Record("newRenderPipelineState " + descriptor.label + (fail ? " failed" : ""));
    if (fail)
    {
        if (error != nullptr)
            *error = missing.empty() ? MTLError{"Pipeline creation failed", "injected failure"}
                                     : MTLError{"No " + missing + " function", "the " + missing + " function is nil"};
        return nullptr;
    }
    ++m_PipelineStatesCreated;
    return std::make_shared<MTLRenderPipelineState>(descriptor);
}

MTLRef<MTLComputePipelineState> MTLDevice::newComputePipelineStateWithDescriptor(
    const MTLComputePipelineDescriptor& descriptor, MTLError* error)
{
    if (descriptor.computeFunction == nullptr)
    {
        if (error != nullptr)
            *error = MTLError{"No compute function", "the compute function is nil"};
        return nullptr;
    }
    if (failComputePipelineStates && failComputePipelineStates(descriptor))
    {
        if (error != nullptr)
            *error = MTLError{"Compute pipeline creation failed", "the test host refused it"};
        return nullptr;
    }
    Record("newComputePipelineState " + descriptor.computeFunction->name());
    return std::make_shared<MTLComputePipelineState>(descriptor, m_Profile.maxTotalThreadsPerThreadgroup);
}

MTLRef<MTLSamplerState> MTLDevice::newSamplerStateWithDescriptor(const MTLSamplerDescriptor& descriptor)
{
    Record("newSamplerState " + descriptor.label);
    return std::make_shared<MTLSamplerState>(descriptor);
}

MTLRef<MTLDepthStencilState> MTLDevice::newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor& descriptor)
{
    const bool fail = failDepthStencilStates && failDepthStencilStates(descriptor);
    Record("newDepthStencilState " + DescribeDepthStencil(descriptor) + (fail ? " failed" : ""));
    if (fail)
        return nullptr;
    ++m_DepthStencilStatesCreated;
    MTLDepthStencilDescriptor snapshot = descriptor;
    if (descriptor.frontFaceStencil != nullptr)
        snapshot.frontFaceStencil = std::make_shared<MTLStencilDescriptor>(*descriptor.frontFaceStencil);
    if (descriptor.backFaceStencil != nullptr)
        snapshot.backFaceStencil = std::make_shared<MTLStencilDescriptor>(*descriptor.backFaceStencil);
    return std::make_shared<MTLDepthStencilState>(snapshot);
}

MTLRef<MTLBuffer> MTLDevice::newBufferWithLength(uint64_t length)
{
    return std::make_shared<MTLBuffer>(*this, length);
}

MTLRef<MTLBuffer> MTLDevice::newBufferWithBytes(const void* bytes, uint64_t length)
{
    MTLRef<MTLBuffer> buffer = newBufferWithLength(length);
    if (length != 0)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

MTLRef<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor& descriptor)
{
    return std::make_shared<MTLTexture>(*this, descriptor);
}

void MTLDevice::Record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_JournalMutex);
    m_Journal.push_back(line);
}

std::vector<std::string> MTLDevice::Journal() const
{
    std::lock_guard<std::mutex> lock(m_JournalMutex);
    return m_Journal;
}

void MTLDevice::ClearJournal()
{
    std::lock_guard<std::mutex> lock(m_JournalMutex);
    m_Journal.clear();
}

std::vector<std::string> MTLDevice::JournalLinesWith(const std::string& text) const
{
    std::vector<std::string> lines;
    for (const std::string& line : Journal())
    {
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

int MTLDevice::NextObjectNumber()
{
    std::lock_guard<std::mutex> lock(m_JournalMutex);
    return m_NextObjectNumber++;
}

MTLDevice* MTLCreateSystemDefaultDevice()
{
    using namespace MTLDeviceDetail;
    if (!IOSHost::GetDeviceProfile().metalDevice)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_ProfileMutex);
    if (!g_Current)
    {
        g_Devices.push_back(std::make_shared<MTLDevice>(g_Profile));
        g_Current = true;
    }
    return g_Devices.back().get();
}
