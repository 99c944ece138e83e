#pragma once
// CATransaction: groups the layer changes made between begin and commit so that they show
// together. The host only counts the calls and the nesting, which is what the shell's
// orientation changes promise. Main thread only.

class CATransaction
{
public:
    static void begin();
    static void commit();
    // ---- host side
    static int Depth();
    static int Begins();
    static int Commits();
    static void ResetCounts();
};
