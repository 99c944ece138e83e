#include "Runtime/Scripting/ManagedTempMemScope.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Threading/ThreadLocalValue.h"

struct ManagedTempMemBlock : AtomicNode
{
    // The second argument names the label that serves requests past the block's 16 KB.
    ManagedTempMemBlock() : allocator(ManagedTempMemScope::kBlockSize, MemLabelId{2}, "ManagedTempMem") {}
    StackAllocator allocator;
};

namespace ManagedTempMemScopeFile
{
constexpr size_t kBlockAlignment = 64;

ManagedTempMemBlock* CreateBlock()
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(ManagedTempMemBlock), kBlockAlignment);
    return new (memory) ManagedTempMemBlock();
}

void DestroyBlock(ManagedTempMemBlock* block)
{
    block->~ManagedTempMemBlock();
    KELVO_FREE(kMemPoolAlloc, block);
}

// The pool of blocks: a lazily created engine static whose clean-up destroys every block.
struct Pool
{
    Pool() : stack(CreateAtomicStack()) {}
    ~Pool()
    {
        while (AtomicNode* node = stack->Pop())
            DestroyBlock(static_cast<ManagedTempMemBlock*>(node));
        DestroyAtomicStack(stack);
    }
    AtomicStack* stack;
    std::atomic<size_t> pooled{0};
};

RuntimeStatic<Pool> g_Pool(kMemPoolAlloc, "Scripting", "ManagedTempMemPool");
ThreadLocalValue g_CurrentScope;

Pool& GetPool()
{
    Pool* pool = g_Pool.Get();
    if (pool == nullptr)
        pool = g_Pool.Create();
    return *pool;
}
}

ManagedTempMemScope::ManagedTempMemScope(bool reset) : m_Allocations(kMemDynamicArray)
{
    using namespace ManagedTempMemScopeFile;
    Pool& pool = GetPool();
    ManagedTempMemScope* current = GetCurrent();
    if (reset && current == nullptr)
    {
        if (AtomicNode* parked = pool.stack->Pop())
        {
            pool.pooled.fetch_sub(1, std::memory_order_relaxed);
            DestroyBlock(static_cast<ManagedTempMemBlock*>(parked));
        }
    }
    AtomicNode* node = pool.stack->Pop();
    if (node != nullptr)
    {
        pool.pooled.fetch_sub(1, std::memory_order_relaxed);
        m_Block = static_cast<ManagedTempMemBlock*>(node);
    }
    else
        m_Block = CreateBlock();
    m_Previous = current;
    g_CurrentScope.Set(this);
    m_Allocator = &m_Block->allocator;
}

ManagedTempMemScope::~ManagedTempMemScope()
{
    using namespace ManagedTempMemScopeFile;
    for (size_t i = 0; i < m_Allocations.size(); ++i)
        m_Allocator->Deallocate(m_Allocations[i]);
    m_Allocations.clear_dealloc();
    m_Allocator->ReleaseAll();
    g_CurrentScope.Set(m_Previous);
    Pool& pool = GetPool();
    pool.stack->Push(m_Block);
    pool.pooled.fetch_add(1, std::memory_order_relaxed);
}

void* ManagedTempMemScope::Allocate(size_t size, size_t alignment)
{
    void* memory = m_Allocator->Allocate(size, alignment);
    if (memory != nullptr)
        m_Allocations.push_back(memory);
    return memory;
}

ManagedTempMemScope* ManagedTempMemScope::GetCurrent()
{
    return ManagedTempMemScopeFile::g_CurrentScope.Get<ManagedTempMemScope*>();
}

size_t ManagedTempMemScope::GetPooledBlockCount()
{
    return ManagedTempMemScopeFile::GetPool().pooled.load(std::memory_order_relaxed);
}

void ForceCrash(int kind)
{
    DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, "Forced crash (kind %d)", kind);
    std::abort();
}
