#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include <algorithm>
#include <optional>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/UIKit/UITouch.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/NewInputBackend.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "Runtime/Input/GuiEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace TouchInputDetail
{
constexpr int64_t kForceTouchAvailable = 2;

struct TouchSlot
{
    Touch touch;
    std::shared_ptr<UITouch> systemTouch; // null: the slot is free
    uint32_t frameStamp = 0;
    double timestamp = 0;
    int32_t pendingPhase = 0; // an end held back for the next frame; 0 none
};

bool IsFinished(int32_t phase)
{
    return phase == kTouchPhaseEnded || phase == kTouchPhaseCanceled;
}

// The snapshot as the input manager's touch table.
class SnapshotTable final : public TouchTable
{
public:
    size_t GetTouchCount() const override { return ::GetTouchCount(); }
    size_t GetActiveTouchCount() const override { return CountLiveTouchesForMouse(); }
    bool GetTouch(size_t index, Touch& out) const override
    {
        return index < static_cast<size_t>(kMaxTouchSlots) && ::GetTouch(static_cast<int32_t>(index), out);
    }
};

struct State
{
    TouchSlot slots[kMaxTouchSlots];
    uint32_t activeSlotCount = 0;
    TouchSlot delivered[kMaxTouchSlots];
    uint32_t deliveredCount = 0;
    uint32_t frameCounter = 1;
    bool legacyTouchesEnabled = true;
    std::vector<std::shared_ptr<UIView>> ignoredViews, mainViewTargetViews;
    UIView* mainView = nullptr;
    bool preciseTouchTracking = false;
    std::optional<bool> forceTouchAvailable, stylusSupported;
    SnapshotTable table;
};

State& GetState()
{
    static State s_State;
    return s_State;
}

NewInputBackend* g_NewInputBackend = nullptr; // made by InitializeInput under kMemInput

bool Contains(const std::vector<std::shared_ptr<UIView>>& views, const UIView* view)
{
    return std::any_of(views.begin(), views.end(), [view](const std::shared_ptr<UIView>& v) { return v.get() == view; });
}

void Remove(std::vector<std::shared_ptr<UIView>>& views, const UIView* view)
{
    views.erase(std::remove_if(views.begin(), views.end(), [view](const std::shared_ptr<UIView>& v) { return v.get() == view; }),
        views.end());
}

bool ForceTouchAvailable()
{
    State& state = GetState();
    if (!state.forceTouchAvailable)
        state.forceTouchAvailable = UIScreen::mainScreen().forceTouchCapability() == kForceTouchAvailable;
    return *state.forceTouchAvailable;
}

bool StylusSupported()
{
    State& state = GetState();
    if (!state.stylusSupported)
        state.stylusSupported = IOSHost::SystemAtLeast("9.1") && IsStylusCapableDevice();
    return *state.stylusSupported;
}

void ResetTouchSlots()
{
    State& state = GetState();
    state.activeSlotCount = 0;
    state.deliveredCount = 0;
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        TouchSlot& slot = state.slots[i];
        slot.touch.id = i;
        slot.systemTouch.reset();
        slot.frameStamp = 0;
        slot.touch.phase = kTouchPhaseCanceled;
        slot.pendingPhase = 0;
        state.delivered[i].systemTouch.reset();
    }
}

// The slot of a touch seen before, skipping slots that hold a finished use of the same object.
TouchSlot* FindSlot(const UITouch* touch)
{
    State& state = GetState();
    for (uint32_t i = 0; i < state.activeSlotCount; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.systemTouch.get() != touch || IsFinished(slot.pendingPhase))
            continue;
        if (slot.frameStamp >= state.frameCounter && IsFinished(slot.touch.phase))
            continue;
        return &slot;
    }
    return nullptr;
}

TouchSlot* TakeFreeSlot(const std::shared_ptr<UITouch>& touch)
{
    State& state = GetState();
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxTouchSlots); ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.systemTouch != nullptr)
            continue;
        slot.systemTouch = touch;
        state.activeSlotCount = std::max(state.activeSlotCount, i + 1);
        return &slot;
    }
    return nullptr;
}

void ResetForFrame(TouchSlot& slot, int32_t phase)
{
    Touch& t = slot.touch;
    t.deltaPosition[0] = t.deltaPosition[1] = 0.0f;
    t.deltaTime = 0.0f;
    t.tapCount = 0;
    t.phase = phase;
    slot.pendingPhase = 0;
    t.pressure = t.maximumPressure = 1.0f;
    t.altitudeAngle = t.azimuthAngle = 0.0f;
}

void UpdatePhase(TouchSlot& slot, int32_t phase, double timestamp)
{
    State& state = GetState();
    if (phase == kTouchPhaseBegan)
    {
        slot.timestamp = timestamp;
        ResetForFrame(slot, phase);
    }
    else if (slot.frameStamp < state.frameCounter)
        ResetForFrame(slot, phase);
    else if (IsFinished(phase))
    {
        // An end in the frame the touch began waits: scripts see the began first.
        if (slot.touch.phase == kTouchPhaseBegan)
            slot.pendingPhase = phase;
        else
            slot.touch.phase = phase;
    }
    else if (phase == kTouchPhaseMoved && slot.touch.phase == kTouchPhaseStationary)
        slot.touch.phase = kTouchPhaseMoved;
}

void UpdateFromSystemTouch(TouchSlot& slot, const UITouch& t)
{
    State& state = GetState();
    const UIView* reference = Contains(state.mainViewTargetViews, t.view) && state.mainView != nullptr ? state.mainView : t.view;
    Touch& touch = slot.touch;
    touch.type = static_cast<int32_t>(t.type);
    const bool precise = state.preciseTouchTracking && StylusSupported() && t.type == UITouchTypeStylus;
    const CGPoint location = precise ? t.preciseLocationInView(reference) : t.locationInView(reference);
    const CGPoint previous = precise ? t.precisePreviousLocationInView(reference) : t.previousLocationInView(reference);
    float before[2] = {0.0f, 0.0f};
    if (reference != nullptr)
    {
        ViewPointToScreen(location.x, location.y, *reference, touch.position);
        ViewPointToScreen(previous.x, previous.y, *reference, before);
    }
    touch.viewPosition[0] = static_cast<float>(location.x);
    touch.viewPosition[1] = static_cast<float>(location.y);
    touch.deltaPosition[0] += touch.position[0] - before[0];
    touch.deltaPosition[1] += touch.position[1] - before[1];
    if (precise)
    {
        touch.azimuthAngle = static_cast<float>(t.azimuthAngleInView(reference));
        touch.altitudeAngle = static_cast<float>(t.altitudeAngle);
    }
    touch.radius = static_cast<float>(t.majorRadius);
    touch.radiusTolerance = static_cast<float>(t.majorRadiusTolerance);
    touch.tapCount = static_cast<int32_t>(t.tapCount);
    touch.deltaTime += static_cast<float>(std::max(0.0, t.timestamp - slot.timestamp));
    slot.timestamp = t.timestamp;
    slot.frameStamp = state.frameCounter;
    if (touch.type == kTouchTypeStylus || ForceTouchAvailable())
    {
        touch.pressure = static_cast<float>(t.force);
        touch.maximumPressure = static_cast<float>(t.maximumPossibleForce);
    }
    if (touch.deltaTime < 0.0f)
        touch.deltaTime = 0.0f;
    if (slot.timestamp < 0.0)
        slot.timestamp = 0.0;
}

bool InEvent(const UITouchList& allTouches, const UITouch* touch)
{
    return std::any_of(allTouches.begin(), allTouches.end(), [touch](const std::shared_ptr<UITouch>& t) { return t.get() == touch; });
}

void CancelLostTouches(const UITouchList& allTouches)
{
    State& state = GetState();
    for (uint32_t i = 0; i < state.activeSlotCount; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.systemTouch == nullptr || IsFinished(slot.touch.phase) || IsFinished(slot.pendingPhase))
            continue;
        if (!InEvent(allTouches, slot.systemTouch.get()))
            slot.touch.phase = kTouchPhaseCanceled;
    }
}

void PostTouchesAsGUIEvents(const UITouchList& touches)
{
    State& state = GetState();
    InputEventQueue* queue = GetInputEventQueue();
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (queue == nullptr)
        return;
    const float screenHeight = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    for (const std::shared_ptr<UITouch>& t : touches)
    {
        GuiEvent event;
        switch (t->phase)
        {
            case UITouchPhaseBegan: event.type = kGuiEventMouseDown; event.clickCount = 1; break;
            case UITouchPhaseEnded:
            case UITouchPhaseCancelled: event.type = kGuiEventMouseUp; event.clickCount = 1; break;
            case UITouchPhaseMoved: event.type = kGuiEventMouseDrag; break;
            default: continue;
        }
        event.button = 0;
        const CGPoint location = t->locationInView(t->view);
        if (const UIView* measured = state.mainView != nullptr ? state.mainView : t->view)
            ViewPointToScreen(location.x, location.y, *measured, event.mousePosition);
        event.mousePosition[1] = screenHeight - event.mousePosition[1];
        event.pressure = t->type == UITouchTypeStylus || ForceTouchAvailable() ? static_cast<float>(t->force) : 1.0f;
        queue->Push(event);
    }
}

void DeliverPendingAndStationary()
{
    State& state = GetState();
    const uint32_t frame = state.frameCounter;
    for (uint32_t i = 0; i < state.activeSlotCount; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.frameStamp >= frame || slot.systemTouch == nullptr || IsFinished(slot.touch.phase))
            continue;
        if (IsFinished(slot.pendingPhase))
        {
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
            slot.touch.phase = kTouchPhaseStationary;
        slot.touch.deltaPosition[0] = slot.touch.deltaPosition[1] = 0.0f;
        slot.frameStamp = frame;
    }
}

void TakeSnapshot()
{
    State& state = GetState();
    uint32_t count = 0;
    for (uint32_t i = 0; i < state.activeSlotCount; ++i)
    {
        if (state.slots[i].systemTouch != nullptr)
            state.delivered[count++] = state.slots[i];
    }
    for (uint32_t i = count; i < state.deliveredCount; ++i)
        state.delivered[i].systemTouch.reset();
    state.deliveredCount = count;
}

void FreeFinishedSlots()
{
    State& state = GetState();
    uint32_t highest = 0;
    for (uint32_t i = 0; i < state.activeSlotCount; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.systemTouch == nullptr || IsFinished(slot.touch.phase))
            slot.systemTouch.reset();
        else
            highest = i + 1;
    }
    state.activeSlotCount = highest;
}
}

NewInputBackend* GetNewInputBackend()
{
    return TouchInputDetail::g_NewInputBackend;
}

void HandleTouchEvent(const UITouchList& touches, const UITouchList& allTouches)
{
    using namespace TouchInputDetail;
    State& state = GetState();
    if (g_NewInputBackend != nullptr)
        g_NewInputBackend->HandleTouches(touches, allTouches);
    if (!state.legacyTouchesEnabled)
    {
        PostTouchesAsGUIEvents(touches);
        return;
    }
    for (const std::shared_ptr<UITouch>& t : touches)
    {
        if (t == nullptr || Contains(state.ignoredViews, t->view))
            continue;
        TouchSlot* slot = FindSlot(t.get());
        if (slot == nullptr)
            slot = TakeFreeSlot(t);
        if (slot == nullptr)
        {
            ErrorString("Out of free touches!");
            continue;
        }
        UpdatePhase(*slot, static_cast<int32_t>(t->phase), t->timestamp);
        UpdateFromSystemTouch(*slot, *t);
    }
    CancelLostTouches(allTouches);
}

void SetViewTouchHandling(const std::shared_ptr<UIView>& view, int32_t mode)
{
    using namespace TouchInputDetail;
    State& state = GetState();
    Remove(state.ignoredViews, view.get());
    Remove(state.mainViewTargetViews, view.get());
    if (view == nullptr)
        return;
    if (mode == kViewTouchesIgnored)
        state.ignoredViews.push_back(view);
    else if (mode == kViewTouchesInMainView)
        state.mainViewTargetViews.push_back(view);
}

void SetPreciseTouchTracking(bool precise)
{
    TouchInputDetail::GetState().preciseTouchTracking = precise;
}

void SetTouchMainView(UIView* view)
{
    TouchInputDetail::GetState().mainView = view;
}

UIView* GetTouchMainView()
{
    return TouchInputDetail::GetState().mainView;
}

bool IsForceTouchAvailable()
{
    return TouchInputDetail::ForceTouchAvailable();
}

void InitializeInput()
{
    using namespace TouchInputDetail;
    State& state = GetState();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->enableNativePlatformBackendsForNewInputSystem && g_NewInputBackend == nullptr)
    {
        g_NewInputBackend = KELVO_NEW(NewInputBackend, kMemInput)();
        g_NewInputBackend->Initialize();
    }
    state.legacyTouchesEnabled = settings == nullptr || !settings->disableOldInputManagerSupport;
    if (!state.legacyTouchesEnabled)
        return;
    state.frameCounter = 1;
    ResetTouchSlots();
    SetTouchTable(&state.table);
}

void ProcessInputForFrame()
{
    using namespace TouchInputDetail;
    State& state = GetState();
    if (!state.legacyTouchesEnabled)
        return;
    DeliverPendingAndStationary();
    TakeSnapshot();
    ++state.frameCounter;
    FreeFinishedSlots();
    UpdateMouseFromTouches(0);
}

void ShutdownInput()
{
    using namespace TouchInputDetail;
    State& state = GetState();
    if (g_NewInputBackend != nullptr)
    {
        g_NewInputBackend->Shutdown();
        KELVO_DELETE(g_NewInputBackend, kMemInput);
    }
    if (!state.legacyTouchesEnabled)
        return;
    ResetTouchSlots();
    if (GetTouchTable() == &state.table)
        SetTouchTable(nullptr);
    UIDevice& device = UIDevice::currentDevice();
    if (device.isGeneratingDeviceOrientationNotifications())
        device.endGeneratingDeviceOrientationNotifications();
}

void ResetInput()
{
    TouchInputDetail::GetState().frameCounter = 1;
    TouchInputDetail::ResetTouchSlots();
}

uint32_t GetTouchCount()
{
    return TouchInputDetail::GetState().deliveredCount;
}

bool GetTouch(int32_t index, Touch& out)
{
    const TouchInputDetail::State& state = TouchInputDetail::GetState();
    // A negative index would read before the snapshot.
    if (index < 0 || static_cast<uint32_t>(index) >= state.deliveredCount)
        return false;
    out = state.delivered[index].touch;
    return true;
}

uint32_t CountLiveTouchesForMouse()
{
    const TouchInputDetail::State& state = TouchInputDetail::GetState();
    uint32_t count = 0;
    for (uint32_t i = 0; i < state.deliveredCount; ++i)
    {
        const TouchInputDetail::TouchSlot& slot = state.delivered[i];
        if (slot.systemTouch != nullptr && !TouchInputDetail::IsFinished(slot.touch.phase) && slot.touch.type != kTouchTypeIndirect)
            ++count;
    }
    return count;
}

bool IsMultipleTouchEnabled()
{
    const UIView* view = TouchInputDetail::GetState().mainView;
    return view != nullptr && view->multipleTouchEnabled;
}

bool GetMousePresent()
{
    return false;
}

bool IsPressureSupported()
{
    return TouchInputDetail::ForceTouchAvailable() || TouchInputDetail::StylusSupported();
}

bool IsStylusSupported()
{
    return TouchInputDetail::StylusSupported();
}

void ViewPointToScreen(double x, double y, const UIView& view, float out[2])
{
    const ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    const double width = screen != nullptr ? screen->GetWidth() : 0, height = screen != nullptr ? screen->GetHeight() : 0;
    const CGRect& bounds = view.bounds();
    out[0] = bounds.width > 0 ? static_cast<float>(width * (x / bounds.width)) : 0.0f;
    out[1] = bounds.height > 0 ? static_cast<float>(height * (1.0 - y / bounds.height)) : 0.0f;
}

uint32_t GetTouchFrameCounter()
{
    return TouchInputDetail::GetState().frameCounter;
}

void ResetTouchModuleForTests()
{
    using namespace TouchInputDetail;
    State& state = GetState();
    state.ignoredViews.clear();
    state.mainViewTargetViews.clear();
    state.mainView = nullptr;
    state.forceTouchAvailable.reset();
    state.stylusSupported.reset();
    state.legacyTouchesEnabled = true;
    if (GetTouchTable() == &state.table)
        SetTouchTable(nullptr);
    ResetInput();
}
