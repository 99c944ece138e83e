#include "Platform/ScriptRuntime/Static.h"

#include <mutex>
#include <vector>

namespace managed
{
struct StaticRegistry
{
    std::mutex mutex;
    StaticBase* constructed = nullptr; // newest first

    static StaticRegistry& Get()
    {
        static StaticRegistry* registry = new StaticRegistry();
        return *registry;
    }
};

namespace StaticFile
{
thread_local char t_ThreadMarker;
uintptr_t CurrentThreadMarker()
{
    return reinterpret_cast<uintptr_t>(&t_ThreadMarker);
}
}

void StaticBase::EnsureConstructed()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_State.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        {
            m_Constructor.store(StaticFile::CurrentThreadMarker(), std::memory_order_relaxed);
            try
            {
                ConstructValue();
            }
            catch (...)
            {
                // The static constructor failed: the next access tries again.
                m_Constructor.store(0, std::memory_order_relaxed);
                m_State.store(0, std::memory_order_release);
                m_State.notify_all();
                throw;
            }
            {
                StaticRegistry& registry = StaticRegistry::Get();
                std::lock_guard<std::mutex> lock(registry.mutex);
                m_Next = registry.constructed;
                registry.constructed = this;
            }
            m_Constructor.store(0, std::memory_order_relaxed);
            m_State.store(2, std::memory_order_release);
            m_State.notify_all();
            return;
        }
        if (expected == 2)
            return;
        // Being constructed: the constructing thread reads its own statics; others wait.
        if (m_Constructor.load(std::memory_order_relaxed) == StaticFile::CurrentThreadMarker())
            return;
        m_State.wait(1, std::memory_order_acquire);
    }
}

void StaticBase::MarkDestroyed()
{
    StaticRegistry& registry = StaticRegistry::Get();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (StaticBase** link = &registry.constructed; *link != nullptr; link = &(*link)->m_Next)
        {
            if (*link == this)
            {
                *link = m_Next;
                break;
            }
        }
        m_Next = nullptr;
    }
    m_State.store(0, std::memory_order_release);
}

void StaticBase::ResetAll()
{
    std::vector<StaticBase*> holders;
    {
        StaticRegistry& registry = StaticRegistry::Get();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (StaticBase* holder = registry.constructed; holder != nullptr; holder = holder->m_Next)
            holders.push_back(holder);
        registry.constructed = nullptr;
        for (StaticBase* holder : holders)
            holder->m_Next = nullptr;
    }
    // Newest first: a static made later may refer to an earlier one.
    for (StaticBase* holder : holders)
    {
        holder->DestroyValue();
        holder->m_State.store(0, std::memory_order_release);
    }
}

void StaticBase::VisitAll(ReferenceVisitor& visitor)
{
    std::vector<StaticBase*> holders;
    {
        StaticRegistry& registry = StaticRegistry::Get();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (StaticBase* holder = registry.constructed; holder != nullptr; holder = holder->m_Next)
            holders.push_back(holder);
    }
    for (StaticBase* holder : holders)
        holder->VisitValue(visitor);
}
}
