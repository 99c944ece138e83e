#pragma once
// KelvoEngine.UI.TweenDriver: runs one tween value (ColorTween or FloatTween) at a time as a
// coroutine of a script component; every start stops the previous tween first. The coroutine
// object (TweenCoroutine) exposes its state: it applies the elapsed share of the duration
// each frame (scaled or unscaled time, as the value asks) and ends after applying progress
// 1.0 once the duration has passed; a duration of 0 or less applies 1.0 on the first step.
// Disposing it before it ends leaves it finished without applying 1.0. Main thread only.
//
// TweenCoroutine state: 0 start, 1 running, -1 finished.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/Mathf.h"
#include "scriptapi/core/Time.h"

namespace KelvoEngine::UI
{
namespace TweenDriverDetail
{
constexpr const char* kNoHostWarning = "The tween has no coroutine host: call Init with a script component first.";
constexpr int32_t kStateStart = 0;
constexpr int32_t kStateRunning = 1;
constexpr int32_t kStateFinished = -1;
}

template<class T>
class TweenCoroutine : public System::Object, public System::Collections::IEnumerator, public System::IDisposable
{
    KELVO_GENERIC_CLASS(TweenCoroutine, System::Object, "KelvoEngine.UI", "TweenCoroutine`1")

public:
    bool MoveNext() override
    {
        using namespace TweenDriverDetail;
        const int32_t state = m_State;
        m_State = kStateFinished;
        if (state == kStateStart)
        {
            if (!m_TweenInfo.ValidTarget())
                return false;
            m_ElapsedTime = 0.0f;
        }
        else if (state != kStateRunning)
        {
            return false;
        }
        if (m_ElapsedTime < m_TweenInfo.get_duration())
        {
            m_ElapsedTime += m_TweenInfo.get_ignoreTimeScale() ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
            m_PercentageFinished = Mathf::Clamp01(m_ElapsedTime / m_TweenInfo.get_duration());
            m_TweenInfo.TweenValue(m_PercentageFinished);
            m_Current = managed::Ref<System::Object>();
            if (!m_Disposing)
                m_State = kStateRunning;
            return true;
        }
        m_TweenInfo.TweenValue(1.0f);
        m_State = kStateFinished;
        return false;
    }
    managed::Ref<System::Object> get_Current() override { return m_Current; }
    void Reset() override { managed::Raise<System::NotSupportedException>(); }
    void Dispose() override
    {
        m_Disposing = true;
        m_State = TweenDriverDetail::kStateFinished;
    }

    T m_TweenInfo;
    float m_ElapsedTime = 0.0f;
    float m_PercentageFinished = 0.0f;
    managed::Ref<System::Object> m_Current;
    bool m_Disposing = false;
    int32_t m_State = TweenDriverDetail::kStateStart;
};

template<class T>
void TweenCoroutine<T>::Reflect(managed::ClassBuilder<TweenCoroutine>& c)
{
    c.template Interface<System::Collections::IEnumerator>();
    c.template Interface<System::IDisposable>();
    KELVO_FIELD(m_TweenInfo).Private();
    KELVO_FIELD(m_ElapsedTime).Private();
    KELVO_FIELD(m_PercentageFinished).Private();
    KELVO_FIELD(m_Current).Private();
    KELVO_FIELD(m_Disposing).Private();
    KELVO_FIELD(m_State).Private();
}

template<class T>
class TweenDriver : public System::Object
{
    KELVO_GENERIC_CLASS(TweenDriver, System::Object, "KelvoEngine.UI", "TweenDriver`1")

public:
    void Init(const managed::Ref<MonoBehaviour>& coroutineContainer) { m_CoroutineContainer = coroutineContainer; }

    // A missing or destroyed host is a logged warning. On an inactive host the value gets
    // progress 1.0 at once and no coroutine starts.
    void StartTween(const T& info)
    {
        if (m_CoroutineContainer.Get() == nullptr || m_CoroutineContainer->m_CachedPtr == nullptr)
        {
            Debug::LogWarning(managed::Ref<System::Object>(managed::Str(TweenDriverDetail::kNoHostWarning)));
            return;
        }
        StopTween();
        if (!m_CoroutineContainer->get_gameObject()->get_activeInHierarchy())
        {
            info.TweenValue(1.0f);
            return;
        }
        m_Tween = Start(info);
        m_CoroutineContainer->StartCoroutine(m_Tween);
    }

    // The null-reference exception when a tween runs and there is no host.
    void StopTween()
    {
        if (m_Tween.IsNull())
            return;
        m_CoroutineContainer->StopCoroutine(m_Tween);
        m_Tween = managed::Ref<System::Collections::IEnumerator>();
    }

    // A new coroutine object over a copy of the value.
    static managed::Ref<System::Collections::IEnumerator> Start(const T& info)
    {
        managed::Ref<TweenCoroutine<T>> coroutine = managed::New<TweenCoroutine<T>>();
        coroutine->m_TweenInfo = info;
        return managed::Ref<System::Collections::IEnumerator>(coroutine);
    }

    managed::Ref<MonoBehaviour> m_CoroutineContainer;
    managed::Ref<System::Collections::IEnumerator> m_Tween;
};

template<class T>
void TweenDriver<T>::Reflect(managed::ClassBuilder<TweenDriver>& c)
{
    KELVO_FIELD(m_CoroutineContainer).Private();
    KELVO_FIELD(m_Tween).Private();
}
}
