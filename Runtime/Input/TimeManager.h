#pragma once
// The game clock: a project-wide manager (slot 7 of the manager table) that keeps a
// per-frame clock, a fixed-step clock and the clock every reader sees (a copy of one of the
// two), the time scale, the frame counters and four serialized settings.
//
// Each frame the player loop calls Update once, then repeats its fixed-update phase while
// StepFixedTime answers true. Real time comes from GetTimeSinceStartup, the process's one
// clock, so tests drive the game clock by installing a virtual clock (Platform/ScriptRuntime/Clock.h).
//
// After a time reset the first Update only counts the frame, the second advances by a fixed
// 0.02 s times the scale, and later ones follow real time; a real step longer than the
// maximum allowed timestep is cut to that maximum (a stall is dropped, not caught up).
//
// Main thread only.

#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"

// One clock's values.
struct FrameTimes
{
    double time = 0.0;
    double lastTime = 0.0; // time before the last advance
    double unscaledTime = 0.0; // real seconds since the reset at the last advance
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f; // 0 after a reset, tends to 1
    float inverseDeltaTime = 0.0f; // 1 / deltaTime, or 1 when deltaTime <= 1e-5
};

class TimeManager : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(TimeManager, GlobalGameManager)
public:
    // Fixed timestep 0.02, everything else zero, then ResetTime(IsWorldPlaying()).
    TimeManager(MemLabelId label, CreationMode mode);

    // One per-frame advance.
    virtual void Update();

    // Restarts every clock; the time-reset callbacks of the global registry run last.
    void ResetTime(bool playing);
    // True when one more fixed step is to run now; makes the fixed clock the active one
    // while steps run and restores the frame clock with the answer false.
    bool StepFixedTime();
    // The due test of StepFixedTime without side effects (also true before the first step).
    bool IsFixedStepDue() const;
    // A negative or non-finite scale logs "Time.timeScale is out of range. The value cannot
    // be less than 0.0" and keeps the old one.
    void SetTimeScale(float scale);
    // The level-relative time restarts; the next two frames follow the reset pattern.
    void NotifyLevelLoaded();
    // The next advancing frame steps by 0.02 s times the scale instead of the paused time.
    void SetFirstFrameAfterPause();
    // Real seconds since the last ResetTime.
    double GetRealtimeSinceStartup() const;

    void ResetToDefaults() override;
    // Clamps loaded settings: fixed timestep into [0.0001, 10], the maximum steps not below
    // it, a damaged time scale back to 1.
    void CheckConsistency() override;
    void OnAfterLoad(AfterLoadMode mode) override;

    // The three clocks (readers use the active one).
    const FrameTimes& GetActiveTimes() const { return m_ActiveTimes; }
    const FrameTimes& GetDynamicTimes() const { return m_DynamicTimes; }
    const FrameTimes& GetFixedTimes() const { return m_FixedTimes; }
    bool IsUsingFixedTimeStep() const { return m_ActiveIsFixed; }

    // What the script API's time queries read.
    float GetCurTime() const { return static_cast<float>(m_ActiveTimes.time); }
    float GetTimeSinceLevelLoad() const { return static_cast<float>(m_ActiveTimes.time + m_LevelLoadOffset); }
    float GetDeltaTime() const { return m_ActiveTimes.deltaTime; }
    float GetFixedTime() const { return static_cast<float>(m_FixedTimes.time); }
    float GetUnscaledTime() const { return static_cast<float>(m_ActiveTimes.unscaledTime); }
    float GetUnscaledDeltaTime() const { return m_ActiveTimes.unscaledDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedTimes.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTimes.smoothDeltaTime; }
    float GetInverseDeltaTime() const { return m_ActiveTimes.inverseDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }

protected:
    ~TimeManager() override;

private:
    FrameTimes m_FixedTimes; // deltaTime is the serialized "Fixed Timestep"
    FrameTimes m_DynamicTimes;
    FrameTimes m_ActiveTimes;
    bool m_SkipNextUpdate = false;
    bool m_FirstFrameAfterReset = false;
    bool m_FirstFixedStep = false;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    double m_ZeroTime = 0.0; // real time minus dynamic time after the last advance
    double m_StartupRealtime = 0.0;
    double m_LevelLoadOffset = 0.0;
    bool m_ActiveIsFixed = false;
    float m_TimeScale = 0.0f;
    float m_MaximumDeltaTime = 0.0f;
    float m_MaximumParticleDeltaTime = 0.0f;
};

// The manager in slot 7, or null before it is created.
TimeManager* GetTimeManager();
