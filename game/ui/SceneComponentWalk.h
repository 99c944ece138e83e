#pragma once
// SceneComponentWalk: an enumerable sequence of every component of type T on the game objects
// of the active scene, level by level: every root's component first, in scene order, then
// the children breadth first. It is its own first enumerator; a later GetEnumerator gives a
// fresh walk. Roots and children without a T are passed over. Main thread only.
//
// State: -2 not yet enumerated, 0 start, 1 inside the root pass, 2 inside the child pass,
// -1 finished.

#include <atomic>
#include <cstdint>
#include "Platform/ClassLibrary/QueueStack.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/SceneManagement.h"
#include "scriptapi/core/Transform.h"

namespace game
{
namespace SceneComponentWalkDetail
{
constexpr int32_t kStateNotEnumerated = -2;
constexpr int32_t kStateStart = 0;
constexpr int32_t kStateRoots = 1;
constexpr int32_t kStateChildren = 2;
constexpr int32_t kStateFinished = -1;
}

template<class T>
class SceneComponentWalk : public System::Object,
                           public System::Collections::IEnumerable,
                           public System::Collections::IEnumerator,
                           public System::IDisposable
{
    KELVO_GENERIC_CLASS(SceneComponentWalk, System::Object, "", "SceneComponentWalk`1")

public:
    // A walk not yet enumerated.
    static managed::Ref<SceneComponentWalk> Create()
    {
        managed::Ref<SceneComponentWalk> walk = managed::New<SceneComponentWalk>();
        walk->m_State.store(SceneComponentWalkDetail::kStateNotEnumerated);
        return walk;
    }

    managed::Ref<System::Collections::IEnumerator> GetEnumerator() override
    {
        int32_t expected = SceneComponentWalkDetail::kStateNotEnumerated;
        if (m_State.compare_exchange_strong(expected, SceneComponentWalkDetail::kStateStart))
            return managed::Ref<System::Collections::IEnumerator>(managed::Ref<SceneComponentWalk>(this));
        managed::Ref<SceneComponentWalk> fresh = managed::New<SceneComponentWalk>();
        fresh->m_State.store(SceneComponentWalkDetail::kStateStart);
        return managed::Ref<System::Collections::IEnumerator>(fresh);
    }

    bool MoveNext() override
    {
        using namespace SceneComponentWalkDetail;
        const int32_t state = m_State.exchange(kStateFinished);
        if (state == kStateStart)
        {
            m_Queue = managed::New<System::Collections::Generic::Queue<managed::Ref<KelvoEngine::Transform>>>();
            m_Roots = KelvoEngine::SceneManagement::SceneManager::GetActiveScene().GetRootGameObjects();
            m_RootIndex = 0;
        }
        else if (state == kStateRoots)
        {
            ++m_RootIndex;
        }
        else if (state != kStateChildren)
        {
            return false;
        }
        if (state != kStateChildren)
        {
            while (m_RootIndex < m_Roots->get_Length())
            {
                m_Root = m_Roots[m_RootIndex];
                m_Queue->Enqueue(m_Root->get_transform());
                managed::Ref<T> found = m_Root->template GetComponent<T>();
                if (found.Get() != nullptr && found->m_CachedPtr != nullptr)
                {
                    m_Current = found;
                    m_State.store(kStateRoots);
                    return true;
                }
                ++m_RootIndex;
            }
        }
        for (;;)
        {
            if (m_Children.IsNull())
            {
                if (m_Queue->get_Count() == 0)
                    return false;
                m_Children = m_Queue->Dequeue()->GetEnumerator();
            }
            while (m_Children->MoveNext())
            {
                m_Child = managed::Cast<KelvoEngine::Transform>(m_Children->get_Current());
                m_Queue->Enqueue(m_Child);
                managed::Ref<T> found = m_Child->template GetComponent<T>();
                if (found.Get() != nullptr && found->m_CachedPtr != nullptr)
                {
                    m_Current = found;
                    m_State.store(kStateChildren);
                    return true;
                }
            }
            DisposeChildren();
        }
    }

    managed::Ref<System::Object> get_Current() override { return managed::Ref<System::Object>(m_Current); }
    managed::Ref<T> get_CurrentTyped() const { return m_Current; }
    void Reset() override { managed::Raise<System::NotSupportedException>(); }
    void Dispose() override
    {
        m_Disposing = true;
        const int32_t state = m_State.exchange(SceneComponentWalkDetail::kStateFinished);
        if (state == SceneComponentWalkDetail::kStateChildren)
            DisposeChildren();
    }

    managed::Ref<System::Collections::Generic::Queue<managed::Ref<KelvoEngine::Transform>>> m_Queue;
    managed::Ref<managed::Array<managed::Ref<KelvoEngine::GameObject>>> m_Roots;
    int32_t m_RootIndex = 0;
    managed::Ref<KelvoEngine::GameObject> m_Root;
    managed::Ref<System::Collections::IEnumerator> m_Children;
    managed::Ref<KelvoEngine::Transform> m_Child;
    managed::Ref<T> m_Current;
    bool m_Disposing = false;
    std::atomic<int32_t> m_State{SceneComponentWalkDetail::kStateNotEnumerated};

private:
    // The child enumeration ends: disposed when it is disposable.
    void DisposeChildren()
    {
        managed::Ref<System::Collections::IEnumerator> children = m_Children;
        m_Children = managed::Ref<System::Collections::IEnumerator>();
        if (managed::Ref<System::IDisposable> disposable = managed::As<System::IDisposable>(children); !disposable.IsNull())
            disposable->Dispose();
    }
};

template<class T>
void SceneComponentWalk<T>::Reflect(managed::ClassBuilder<SceneComponentWalk>& c)
{
    c.template Interface<System::Collections::IEnumerable>();
    c.template Interface<System::Collections::IEnumerator>();
    c.template Interface<System::IDisposable>();
    KELVO_FIELD(m_Queue).Private();
    KELVO_FIELD(m_Roots).Private();
    KELVO_FIELD(m_RootIndex).Private();
    KELVO_FIELD(m_Root).Private();
    KELVO_FIELD(m_Children).Private();
    KELVO_FIELD(m_Child).Private();
    KELVO_FIELD(m_Current).Private();
    KELVO_FIELD(m_Disposing).Private();
}
}
