#include "Runtime/GfxDevice/GfxProgramRequests.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicContainers.h"

AtomicQueue* CreateProgramRequestQueue()
{
    return CreateAtomicQueue(kMemThread);
}

void DestroyProgramRequestQueue(AtomicQueue* queue)
{
    if (queue != nullptr)
        DestroyAtomicQueue(queue, kMemThread);
}

DeviceProgramRequest* PostProgramRequest(AtomicQueue& queue, int32_t programType, const std::vector<uint8_t>& source,
    GpuProgramCreationParams* outputInfo, GpuProgram** resultSlot)
{
    if (outputInfo == nullptr || resultSlot == nullptr)
    {
        ErrorString("PostProgramRequest: a program request needs a creation record and a result slot");
        return nullptr;
    }
    DeviceProgramRequest* request = KELVO_NEW(DeviceProgramRequest, kMemTempJobAlloc);
    request->programType = programType;
    request->source = source;
    request->outputInfo = outputInfo;
    request->resultSlot = resultSlot;
    request->done.Create();
    AtomicNode* node = KELVO_NEW(AtomicNode, kMemThread);
    node->data[0] = request;
    queue.Enqueue(node);
    return request;
}

GpuProgram* WaitForProgramRequest(DeviceProgramRequest* request)
{
    if (request == nullptr)
        return nullptr;
    request->done.WaitForSignal();
    GpuProgram* program = *request->resultSlot;
    KELVO_DELETE(request, kMemTempJobAlloc);
    return program;
}

void ServeProgramRequests(AtomicQueue& queue, GfxDevice& realDevice)
{
    while (AtomicNode* node = queue.Dequeue())
    {
        DeviceProgramRequest* request = static_cast<DeviceProgramRequest*>(node->data[0]);
        *request->resultSlot = realDevice.CreateGpuProgram(request->programType, request->source,
            *request->outputInfo);
        request->done.Signal();
        KELVO_DELETE(node, kMemThread);
    }
}
