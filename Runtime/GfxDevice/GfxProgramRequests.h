#pragma once
// Requests from a recording thread to the thread that owns the real device to create one GPU
// program. The requester posts a request on the worker's queue, wakes the worker and waits
// on the request's semaphore; the worker serves every queued request with the real device,
// writes the program where the request says and signals. The queue (label Thread) is
// lock-free with many producers and one consumer; each request belongs to its requester.
//
//     DeviceProgramRequest* request = PostProgramRequest(queue, type, source, &info, &program);
//     ... wake the worker ...
//     GpuProgram* created = WaitForProgramRequest(request);   // frees the request

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threading/Semaphore.h"

class AtomicQueue;

struct DeviceProgramRequest
{
    int32_t programType = 0;
    std::vector<uint8_t> source; // the requester's private copy
    GpuProgramCreationParams* outputInfo = nullptr; // passed through to CreateGpuProgram
    GpuProgram** resultSlot = nullptr; // where the worker writes the program
    PlatformSemaphore done; // signalled once resultSlot is written
};

// A queue for requests (label Thread); DestroyProgramRequestQueue frees it.
AtomicQueue* CreateProgramRequestQueue();
void DestroyProgramRequestQueue(AtomicQueue* queue);
// Copies the source into a new request (label TempJobAlloc) and appends it to the queue. A
// null creation record or result slot logs "PostProgramRequest: a program request needs a
// creation record and a result slot" and gives null (which WaitForProgramRequest answers
// with null).
DeviceProgramRequest* PostProgramRequest(AtomicQueue& queue, int32_t programType, const std::vector<uint8_t>& source,
    GpuProgramCreationParams* outputInfo, GpuProgram** resultSlot);
// Waits until the worker served the request, frees it and returns what the worker wrote.
GpuProgram* WaitForProgramRequest(DeviceProgramRequest* request);
// The worker: until the queue is empty, creates each requested program with the real device,
// writes it to the request's slot and signals the requester.
void ServeProgramRequests(AtomicQueue& queue, GfxDevice& realDevice);
