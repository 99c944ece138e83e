#include "Runtime/Camera/RenderNode.h"
// The render node queue.

#include <algorithm>
#include <new>
#include <utility>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedSizeAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/InstalledService.h"

RenderNodeQueue::RenderNodeQueue() : RenderNodeQueue(kMemTempAlloc)
{
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label), m_Pages("RenderNodeQueue", label), m_SortingGroups(label), m_ReaderFences(kMemDynamicArray)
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
    m_SortingGroups.clear_dealloc();
    m_CallbackFirst = m_CallbackCount = 0;
}
