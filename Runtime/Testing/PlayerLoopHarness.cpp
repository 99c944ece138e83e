#include "Runtime/Testing/PlayerLoopHarness.h"

#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

namespace KelvoTesting
{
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
    : m_FixedTimeStep(fixedTimeStep > 0.0 ? fixedTimeStep : 0.02)
    , m_MaximumDeltaTime(maximumDeltaTime > 0.0 ? maximumDeltaTime : 1.0 / 3.0)
{
}

void PlayerLoopHarness::PlayFrame(double deltaTime)
{
    // Time step.
    m_DeltaTime = deltaTime < 0.0 ? 0.0 : (deltaTime > m_MaximumDeltaTime ? m_MaximumDeltaTime : deltaTime);
    m_Time += m_DeltaTime;
    ++m_FrameCount;
    if (onFrameStart)
        onFrameStart(*this);
    // Fixed update, once per due step.
    while (m_FixedTime + m_FixedTimeStep <= m_Time)
    {
        m_FixedTime += m_FixedTimeStep;
        ++m_FixedStepCount;
        if (FixedBehaviourManager* fixed = GetFixedBehaviourManagerPtr())
            fixed->Update();
    }
    // Update, then late update.
    if (BehaviourManager* update = GetBehaviourManagerPtr())
        update->Update();
    if (LateBehaviourManager* late = GetLateBehaviourManagerPtr())
        late->Update();
}

void PlayerLoopHarness::PlayFrames(int count, double deltaTime)
{
    for (int i = 0; i < count; ++i)
        PlayFrame(deltaTime);
}
}
