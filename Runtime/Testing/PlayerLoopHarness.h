#pragma once
// Plays frames of a minimal player loop over a GameObjectWorld, on a virtual clock: the
// time step, the fixed steps that are due (fixed update), update and late update, as the
// player loop runs them. TestBehaviour is a behaviour for such tests: it records every
// call it receives into a shared log and runs the test's callbacks.
//
//     KelvoTesting::GameObjectWorld world;
//     KelvoTesting::PlayerLoopHarness loop;
//     GameObject& pitcher = world.CreateGameObject("Pitcher");
//     TestBehaviour& b = world.AddComponent<TestBehaviour>(pitcher);   // enabled, order -1
//     loop.PlayFrames(3, 1.0 / 30.0);
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"

namespace KelvoTesting
{
class TestBehaviour : public Behaviour
{
    KELVO_DECLARE_OBJECT(TestBehaviour, Behaviour)
public:
    enum Uses : uint32_t
    {
        kUsesUpdate = 1,
        kUsesFixedUpdate = 2,
        kUsesLateUpdate = 4,
        kUsesAll = 7,
    };

    TestBehaviour(MemLabelId label, CreationMode mode);
    // Enabled, queue index -1, all three managers, named after its game object.
    void ResetToDefaults() override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    // The queue index in the managers (a script's execution order); takes effect at the
    // next registration.
    int32_t executionOrder = -1;
    uint32_t uses = kUsesAll;
    // Log name; the game object's name when empty.
    std::string label;
    std::function<void(TestBehaviour&)> onUpdate;
    std::function<void(TestBehaviour&)> onFixedUpdate;
    std::function<void(TestBehaviour&)> onLateUpdate;

    // Every call of every test behaviour: "<label> Update" and so on.
    static std::vector<std::string>& CallLog();
    const char* LogName() const;

private:
    void Record(const char* operation, const std::function<void(TestBehaviour&)>& callback);

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
};

class PlayerLoopHarness
{
public:
    explicit PlayerLoopHarness(double fixedTimeStep = 0.02, double maximumDeltaTime = 1.0 / 3.0);

    // One frame of deltaTime seconds (clamped to the maximum): the clock advances, then
    // while a fixed step is due the fixed-update pass runs, then update and late update.
    void PlayFrame(double deltaTime);
    void PlayFrames(int count, double deltaTime);

    // Runs at the start of every frame, after the clock advanced (input, spawning ...).
    std::function<void(PlayerLoopHarness&)> onFrameStart;

    int GetFrameCount() const { return m_FrameCount; }
    double GetTime() const { return m_Time; }
    double GetFixedTime() const { return m_FixedTime; }
    double GetDeltaTime() const { return m_DeltaTime; }
    int GetFixedStepCount() const { return m_FixedStepCount; }

private:
    double m_FixedTimeStep;
    double m_MaximumDeltaTime;
    double m_Time = 0.0;
    double m_FixedTime = 0.0;
    double m_DeltaTime = 0.0;
    int m_FrameCount = 0;
    int m_FixedStepCount = 0;
};
}
