#include "Runtime/Testing/PlayerLoopHarness.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Input/TimeManager.h"

namespace KelvoTesting
{
namespace PlayerLoopHarnessFile
{
PlayerLoopHarness* g_Playing = nullptr; // the one harness alive
}

TestBehaviour::TestBehaviour(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
{
}

void TestBehaviour::ResetToDefaults()
{
    Super::ResetToDefaults();
    SetEnabled(true);
}

std::vector<std::string>& TestBehaviour::CallLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

const char* TestBehaviour::LogName() const
{
    return label.empty() ? GetName() : label.c_str();
}

void TestBehaviour::Record(const char* operation, const std::function<void(TestBehaviour&)>& callback)
{
    CallLog().push_back(std::string(LogName()) + " " + operation);
    // A copy: the callback may destroy this behaviour, and the function with it.
    std::function<void(TestBehaviour&)> call = callback;
    if (call)
        call(*this);
}

void TestBehaviour::Update()
{
    Record("Update", onUpdate);
}

void TestBehaviour::FixedUpdate()
{
    Record("FixedUpdate", onFixedUpdate);
}

void TestBehaviour::LateUpdate()
{
    Record("LateUpdate", onLateUpdate);
}

void TestBehaviour::RegisterWithManager()
{
    if ((uses & kUsesUpdate) != 0 && GetBehaviourManagerPtr() != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, executionOrder);
    if ((uses & kUsesFixedUpdate) != 0 && GetFixedBehaviourManagerPtr() != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, executionOrder);
    if ((uses & kUsesLateUpdate) != 0 && GetLateBehaviourManagerPtr() != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, executionOrder);
}

void TestBehaviour::UnregisterFromManager()
{
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
}

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(TestBehaviour)
KELVO_IMPLEMENT_CLASS(TestBehaviour, 900901, "KelvoTesting", false);

PlayerLoopHarness::PlayerLoopHarness(double fixedTimeStep, double maximumDeltaTime)
{
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        m_SavedSlots[k] = GetPlayerLoopUpdateFunction(k);
    if (PlayerLoopHarnessFile::g_Playing != nullptr)
        ADD_FAILURE() << "two player-loop harnesses at once: the update slots and the clock are process-wide";
    PlayerLoopHarnessFile::g_Playing = this;
    if (!InitializeRuntimeTypes() || !m_Services.Install())
    {
        ADD_FAILURE() << "the player-loop harness could not install its frame services";
        return;
    }
    if (!LoadTimeSettings(*m_Services.time, static_cast<float>(fixedTimeStep), static_cast<float>(maximumDeltaTime)))
    {
        ADD_FAILURE() << "the player-loop harness could not load its time settings";
        return;
    }
    m_Services.time->ResetTime(true);
    RegisterPlayerCallbacks();
    m_UpdateTime = GetPlayerLoopUpdateFunction(kPlayerUpdateTime);
    SetPlayerLoopUpdateFunction(kPlayerUpdateTime, &UpdateTimeThenFrameStart);
    m_Ready = true;
}

PlayerLoopHarness::~PlayerLoopHarness()
{
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        SetPlayerLoopUpdateFunction(k, m_SavedSlots[k]);
    m_Services.Uninstall();
    PlayerLoopHarnessFile::g_Playing = nullptr;
}

void PlayerLoopHarness::UpdateTimeThenFrameStart()
{
    PlayerLoopHarness* harness = PlayerLoopHarnessFile::g_Playing;
    if (harness->m_UpdateTime != nullptr)
        harness->m_UpdateTime();
    // A copy: the callback may replace itself.
    std::function<void(PlayerLoopHarness&)> onFrameStart = harness->onFrameStart;
    if (onFrameStart)
        onFrameStart(*harness);
}

void PlayerLoopHarness::PlayFrame(double deltaTime)
{
    if (!m_Ready)
        return;
    m_Services.clock.now += deltaTime > 0.0 ? deltaTime : 0.0;
    ++m_FrameCount;
    PlayerLoop();
    m_FixedStepCount += GetFixedUpdatePassCount();
}

void PlayerLoopHarness::PlayFrames(int count, double deltaTime)
{
    for (int i = 0; i < count; ++i)
        PlayFrame(deltaTime);
}

double PlayerLoopHarness::GetTime() const
{
    return m_Services.time != nullptr ? m_Services.time->GetDynamicTimes().time : 0.0;
}

double PlayerLoopHarness::GetDeltaTime() const
{
    return m_Services.time != nullptr ? m_Services.time->GetDynamicTimes().deltaTime : 0.0;
}

double PlayerLoopHarness::GetFixedTime() const
{
    return m_Services.time != nullptr ? m_Services.time->GetFixedTimes().time : 0.0;
}
}
