#pragma once
// Per-thread scopes of temporary memory for script-side work: player-loop systems, delayed
// calls and native threads that call into scripts open one around their call. Scopes nest;
// each takes a pooled block holding a 16 KB stack allocator ("ManagedTempMem"), records what
// it hands out and frees it all at its end, then gives the block back to the pool (a
// lock-free stack shared by all threads) for the next scope.

#include <cstddef>
#include "Runtime/Utilities/dynamic_array.h"

class StackAllocator;
struct ManagedTempMemBlock;

class ManagedTempMemScope
{
public:
    static constexpr size_t kBlockSize = 0x4000;

    // Begin. With `reset` set on a thread without a scope, a block parked in the pool is
    // ended and freed first.
    explicit ManagedTempMemScope(bool reset = false);
    // End: frees every allocation of the scope in recording order, finishes the allocator,
    // restores the thread's previous scope and returns the block to the pool.
    ~ManagedTempMemScope();
    ManagedTempMemScope(const ManagedTempMemScope&) = delete;
    ManagedTempMemScope& operator=(const ManagedTempMemScope&) = delete;

    // Memory that lives until the end of the scope.
    void* Allocate(size_t size, size_t alignment = 16);
    StackAllocator* GetAllocator() const { return m_Allocator; }
    ManagedTempMemScope* GetPrevious() const { return m_Previous; }

    // The calling thread's innermost scope, or null.
    static ManagedTempMemScope* GetCurrent();
    // Blocks waiting in the pool (tests).
    static size_t GetPooledBlockCount();

private:
    dynamic_array<void*> m_Allocations;
    StackAllocator* m_Allocator = nullptr;
    ManagedTempMemBlock* m_Block = nullptr;
    ManagedTempMemScope* m_Previous = nullptr;
};

// The engine's forced crash after an unrecoverable error: kind 2 (the only one the engine
// requests) aborts the process; so does any other kind.
[[noreturn]] void ForceCrash(int kind);
