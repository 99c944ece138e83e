#include "Platform/iOS/Foundation/NSAutoreleasePool.h"
#include <atomic>

namespace NSAutoreleasePoolDetail
{
thread_local int t_Depth = 0;
std::atomic<int> g_Created{0};
}

NSAutoreleasePool::NSAutoreleasePool()
{
    ++NSAutoreleasePoolDetail::t_Depth;
    NSAutoreleasePoolDetail::g_Created.fetch_add(1, std::memory_order_relaxed);
}

NSAutoreleasePool::~NSAutoreleasePool()
{
    --NSAutoreleasePoolDetail::t_Depth;
}

int NSAutoreleasePool::Depth()
{
    return NSAutoreleasePoolDetail::t_Depth;
}

int NSAutoreleasePool::CreatedCount()
{
    return NSAutoreleasePoolDetail::g_Created.load(std::memory_order_relaxed);
}
