#pragma once
// Autorelease pools as a counted scope: objects here are shared references that go when
// their last holder lets go, so a pool frees nothing itself; it counts how many pools were
// made and how deep they are nested, which is what code that must run inside a pool (the
// Metal device's calls from the graphics worker) is checked by. Any thread; the depth is per
// thread.

class NSAutoreleasePool
{
public:
    NSAutoreleasePool();
    ~NSAutoreleasePool();
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;

    // Pools open on the calling thread.
    static int Depth();
    // Pools made in the process so far.
    static int CreatedCount();
};
