#include "Platform/iOS/Metal/MTLDescriptors.h"
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLLibrary.h"

const char* const kMTLDescriptorClassNames[20] = {"MTLDepthStencilDescriptor", "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor", "MTLComputePipelineDescriptor", "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor", "MTLRenderPassAttachmentDescriptor", "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor", "MTLSamplerDescriptor",
    "MTLVertexDescriptor", "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor", "MTLTextureDescriptor",
    "MTLCompileOptions", "MTLStageInputOutputDescriptor", "MTLHeapDescriptor", "MTLBufferLayoutDescriptor",
    "MTLAttributeDescriptor"};

std::string DescribeStencil(const MTLStencilDescriptor* stencil)
{
    if (stencil == nullptr)
        return "nil";
    return "{compare " + std::to_string(stencil->stencilCompareFunction) + " fail "
        + std::to_string(stencil->stencilFailureOperation) + " depthFail "
        + std::to_string(stencil->depthFailureOperation) + " pass " + std::to_string(stencil->depthStencilPassOperation)
        + " read " + std::to_string(stencil->readMask) + " write " + std::to_string(stencil->writeMask) + "}";
}

std::string DescribeDepthStencil(const MTLDepthStencilDescriptor& d)
{
    return "{depth " + std::to_string(d.depthCompareFunction) + " write " + (d.depthWriteEnabled ? "1" : "0")
        + " front " + DescribeStencil(d.frontFaceStencil.get()) + " back " + DescribeStencil(d.backFaceStencil.get())
        + " label " + d.label + "}";
}

std::string DescribeRenderPipeline(const MTLRenderPipelineDescriptor& d)
{
    std::string text = "{label " + d.label + " vertex " + (d.vertexFunction ? d.vertexFunction->name() : "nil")
        + " fragment " + (d.fragmentFunction ? d.fragmentFunction->name() : "nil") + " depth "
        + std::to_string(d.depthAttachmentPixelFormat) + " stencil " + std::to_string(d.stencilAttachmentPixelFormat)
        + " samples " + std::to_string(d.sampleCount) + " a2c " + (d.alphaToCoverageEnabled ? "1" : "0");
    for (size_t i = 0; i < d.colorAttachments.size(); ++i)
    {
        const MTLRenderPipelineColorAttachmentDescriptor& c = d.colorAttachments[i];
        if (c.pixelFormat == MTLPixelFormatInvalid)
            continue;
        text += " color" + std::to_string(i) + " {format " + std::to_string(c.pixelFormat) + " blend "
            + (c.blendingEnabled ? "1" : "0") + " mask " + std::to_string(c.writeMask) + "}";
    }
    return text + "}";
}

bool MTLClass::instancesRespondToSelector(const char* selector) const
{
    for (const std::string& added : m_AddedMethods)
    {
        if (added == selector)
            return true;
    }
    if (m_Name == "MTLHeapDescriptor"
        && (std::strcmp(selector, "setStorageMode:") == 0 || std::strcmp(selector, "storageMode") == 0
            || std::strcmp(selector, "setSize:") == 0 || std::strcmp(selector, "size") == 0))
        return MTLGetHostProfile().heapDescriptorProperties;
    return true;
}

bool MTLClass::addMethod(const char* selector)
{
    if (instancesRespondToSelector(selector))
        return false;
    m_AddedMethods.push_back(selector);
    return true;
}

MTLClass* MTLClassNamed(const char* name)
{
    static std::mutex s_Mutex;
    static std::map<std::string, std::unique_ptr<MTLClass>> s_Classes;
    if (name == nullptr || !IOSHost::GetDeviceProfile().metalFramework)
        return nullptr;
    bool known = false;
    for (const char* candidate : kMTLDescriptorClassNames)
        known = known || std::strcmp(candidate, name) == 0;
    if (!known)
        return nullptr;
    std::lock_guard<std::mutex> lock(s_Mutex);
    std::unique_ptr<MTLClass>& entry = s_Classes[name];
    if (entry == nullptr)
        entry = std::make_unique<MTLClass>(name);
    return entry.get();
}
