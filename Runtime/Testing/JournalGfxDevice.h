#pragma once
// A graphics device for tests that draws nothing and records every call it receives, in order,
// as one line each ("BeginFrame", "PresentFrame -1", "SetSRGBWrite 1" ...). Its answers are
// settable: how many times IsValidState answers false before it answers true, whether
// HandleInvalidState succeeds, and the present timing. It keeps the base device's state, so
// the inside-frame flag, sRGB output, eye and display read as a real device's would.
//
//     KelvoTesting::JournalGfxDevice device;   // installed while it lives
//     PlayerRenderFrame(true);
//     EXPECT_EQ("BeginFrame", device.Journal()[2]);

#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"

namespace KelvoTesting
{
class JournalGfxDevice final : public GfxDevice
{
public:
    // Installs itself as the process's device; the destructor puts back the previous one.
    JournalGfxDevice();
    ~JournalGfxDevice() override;

    bool IsValidState() override;
    bool HandleInvalidState() override;
    void BeginFrame() override;
    void EndFrame() override;
    void FinishFrameCommands(int32_t frameEndCode) override;
    void PresentFrame(int32_t display) override;
    int32_t GetPresentTiming() override;
    void ResetFrameStats() override;
    void SetActiveDisplay(uint32_t display) override;
    void SetStereoTarget(int32_t eye) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;

    // ---- answers
    // IsValidState answers false this many times, then true.
    int invalidStateAnswers = 0;
    bool handleInvalidStateSucceeds = true;
    int32_t presentTiming = kPresentAfterDraw;

    // ---- the journal
    const std::vector<std::string>& Journal() const { return m_Journal; }
    void ClearJournal() { m_Journal.clear(); }
    // How many lines equal `line`.
    int Count(const std::string& line) const;
    // Journal lines whose text starts with `prefix`, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;

private:
    void Record(const std::string& line) { m_Journal.push_back(line); }

    std::vector<std::string> m_Journal;
    GfxDevice* m_Previous = nullptr;
};
}
