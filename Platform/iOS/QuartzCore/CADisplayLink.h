#pragma once
// CADisplayLink: calls its target once every `interval` refreshes of the screen while it is
// added to the main run loop and not paused. The interval follows the preferred frames per
// second (the screen's maximum divided by it, rounded) once that is set, else frameInterval.
// setPreferredFramesPerSecond: exists from system 10.0 on: on an older device profile the
// call does what the replacement installed with ReplaceSetPreferredFramesPerSecond does
// (nothing without one), as a method added to the class at run time would.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

class CADisplayLink
{
public:
    static std::unique_ptr<CADisplayLink> displayLinkWithTarget(std::function<void()> target);
    ~CADisplayLink();
    CADisplayLink(const CADisplayLink&) = delete;
    CADisplayLink& operator=(const CADisplayLink&) = delete;

    // Common modes: the link fires from the next refresh on.
    void addToRunLoop();
    // Removed from the run loop; it never fires again.
    void invalidate();
    bool isPaused() const { return m_Paused; }
    void setPaused(bool paused);

    void setPreferredFramesPerSecond(int64_t framesPerSecond);
    int64_t preferredFramesPerSecond() const { return m_Preferred; }
    void setFrameInterval(int64_t interval);
    int64_t frameInterval() const { return m_FrameInterval; }

    // Whether instances answer setPreferredFramesPerSecond: themselves (the device profile).
    static bool instancesRespondToSetPreferredFramesPerSecond();
    // The replacement for devices that lack it (null: none).
    static void ReplaceSetPreferredFramesPerSecond(std::function<void(CADisplayLink&, int64_t)> replacement);

    // ---- host side
    // Refreshes per call of the target.
    int64_t EffectiveInterval() const;
    // Called by the run loop on each refresh; fires when due and not paused.
    void VsyncFromHost(int64_t vsync);
    bool IsValid() const { return m_Valid; }
    int TargetCalls() const { return m_Calls; }

private:
    explicit CADisplayLink(std::function<void()> target) : m_Target(std::move(target)) {}

    std::function<void()> m_Target;
    int64_t m_Preferred = 0;
    int64_t m_FrameInterval = 1;
    int64_t m_Refreshes = 0;
    int m_Calls = 0;
    bool m_Paused = false;
    bool m_Added = false;
    bool m_Valid = true;
};
