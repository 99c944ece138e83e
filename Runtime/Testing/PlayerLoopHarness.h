#pragma once
// Plays frames of the player loop over a GameObjectWorld, on a virtual clock: each frame the
// clock moves, then the product's frame runs (PlayerLoop over the default loop): the time
// manager's update, the delayed calls, the fixed-update phase as often as the time manager lets
// a fixed step run, update, late update and the end-of-frame calls, through the player's own
// update slots (no graphics device is installed, so nothing is rendered). The time rules are the time manager's: after the start the first frame only counts
// (and runs the first fixed step, at fixed time 0), the second advances by 0.02 s, later ones
// follow the clock, cut to the maximum allowed timestep. TestBehaviour is a behaviour for such
// tests: it records every call it receives into a shared log and runs the test's callbacks.
//
//     KelvoTesting::GameObjectWorld world;
//     KelvoTesting::PlayerLoopHarness loop;
//     GameObject& pitcher = world.CreateGameObject("Pitcher");
//     TestBehaviour& b = world.AddComponent<TestBehaviour>(pitcher);   // enabled, order -1
//     loop.PlayFrames(3, 1.0 / 30.0);
//
// Main thread only; one harness at a time (the clock and the update slots are process-wide).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/FrameServices.h"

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
    // Installs the frame services (the virtual clock, a time manager and a delayed-call
    // manager), loads the time settings as the project settings are loaded, restarts the time
    // as the player's first scene load does, and puts the player's update functions into the
    // loop's slots. A failure is reported as a test failure, and PlayFrame then does nothing.
    explicit PlayerLoopHarness(double fixedTimeStep = 0.02, double maximumDeltaTime = 1.0 / 3.0);
    // Puts back the slots, the clock and the managers as they were.
    ~PlayerLoopHarness();
    PlayerLoopHarness(const PlayerLoopHarness&) = delete;
    PlayerLoopHarness& operator=(const PlayerLoopHarness&) = delete;

    // One frame: the clock moves deltaTime seconds (a negative step counts as 0), then the
    // player loop runs one frame.
    void PlayFrame(double deltaTime);
    void PlayFrames(int count, double deltaTime);

    // Runs in every frame right after the time manager's update (input, spawning ...).
    std::function<void(PlayerLoopHarness&)> onFrameStart;

    // Frames played.
    int GetFrameCount() const { return m_FrameCount; }
    // The time manager's frame clock: its time and its last step.
    double GetTime() const;
    double GetDeltaTime() const;
    // The time manager's fixed clock.
    double GetFixedTime() const;
    // Fixed-update passes over all frames played.
    int GetFixedStepCount() const { return m_FixedStepCount; }
    FrameServices& GetServices() { return m_Services; }

private:
    // The time manager's update, then onFrameStart of the harness that is playing.
    static void UpdateTimeThenFrameStart();

    FrameServices m_Services;
    bool m_Ready = false;
    PlayerLoopUpdateFunction m_SavedSlots[kPlayerLoopSystemCount] = {};
    PlayerLoopUpdateFunction m_UpdateTime = nullptr; // the player's function of the time slot
    int m_FrameCount = 0;
    int m_FixedStepCount = 0;
};
}
