#include "Runtime/Camera/RenderNode.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

RenderNodeQueue::RenderNodeQueue() : RenderNodeQueue(kMemTempAlloc)
{
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label), m_Pages("RenderNodeQueue", label), m_ReaderFences(kMemDynamicArray)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    WaitForReaders();
    Cleanup(false);
}

void RenderNodeQueue::AddReaderFence(const JobFence& fence) const
{
    if (!fence.IsEmpty())
        m_ReaderFences.push_back(fence);
}

void RenderNodeQueue::WaitForReaders()
{
    for (JobFence& fence : m_ReaderFences)
        SyncFence(fence);
    m_ReaderFences.clear_dealloc();
}

void RenderNodeQueue::ReleaseNodeReferences(RenderNode& node)
{
    if ((node.referenceFlags & RenderNode::kHoldsCustomProperties) != 0 && node.customProperties != nullptr)
    {
        for (int32_t i = 0; i < node.customPropertiesCount; ++i)
        {
            // The filling retained each sheet; the const view is the readers'.
            if (ShaderPropertySheet* sheet = const_cast<ShaderPropertySheet*>(node.customProperties[i].sheet))
                sheet->Release();
        }
    }
    if ((node.referenceFlags & RenderNode::kHoldsMaterials) != 0 && node.materials != nullptr)
    {
        for (int32_t i = 0; i < node.materialCount; ++i)
            ReleaseSharedMaterialData(node.materials[i].data);
    }
    node.referenceFlags = 0;
}

void RenderNodeQueue::Cleanup(bool keepMemory)
{
    for (uint32_t i = 0; i < uint32_t(m_Nodes.size()); ++i)
    {
        if (m_Nodes[i].cleanupCallback != nullptr)
            m_Nodes[i].cleanupCallback(*this, i);
        ReleaseNodeReferences(m_Nodes[i]);
    }
    if (keepMemory)
        m_Nodes.resize_uninitialized(0);
    else
        m_Nodes.clear_dealloc();
    m_Pages.ReleasePages();
    m_CommittedCount = 0;
    m_ProjectorCount = 0;
}
