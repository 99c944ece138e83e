// The screen manager's base behaviour and the lower-resolution blit texture.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/NativeResourceTable.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

namespace ScreenManagerTestsDetail
{
// Records the calls the base makes on its overridable operations.
class RecordingScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 1280; }
    int32_t GetHeight() const override { return 960; }
    bool SetResolutionImmediate(int32_t width, int32_t height, int32_t mode, int32_t refreshRate) override
    {
        calls.push_back("SetResolutionImmediate " + std::to_string(width) + " " + std::to_string(height) + " "
            + std::to_string(mode) + " " + std::to_string(refreshRate));
        return false;
    }
    void ApplyCursorLock(int32_t state) override { calls.push_back("ApplyCursorLock " + std::to_string(state)); }
    void RequestOrientation(int32_t orientation) override
    {
        calls.push_back("RequestOrientation " + std::to_string(orientation));
        ScreenManager::RequestOrientation(orientation);
    }
    void SetMode(int32_t mode) { m_FullScreenMode = mode; }
    std::vector<std::string> calls;
};

TEST(ScreenManagerBase, PendingResolutionsApplyOnceWithCurrentValuesForTheGaps)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.ApplyPendingResolution());
    EXPECT_TRUE(screen.calls.empty());
    screen.RequestResolution(-1, 720, -1, -1);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_EQ((std::vector<std::string>{"SetResolutionImmediate 1280 720 -1 0"}), screen.calls);
    EXPECT_EQ(-1, screen.GetPendingHeight());
    EXPECT_FALSE(screen.ApplyPendingResolution());
    EXPECT_EQ(1u, screen.calls.size());
    // Re-applying requests the current state again.
    screen.ReapplyResolution();
    EXPECT_EQ(1280, screen.GetPendingWidth());
    EXPECT_EQ(0, screen.GetPendingRefreshRate());
}

TEST(ScreenManagerBase, FullScreenModes)
{
    RecordingScreen screen;
    const struct
    {
        int32_t mode;
        bool fullScreen;
    } cases[] = {{-1, true}, {0, true}, {2, true}, {3, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        screen.SetMode(c.mode);
        EXPECT_EQ(c.fullScreen, screen.IsFullScreen());
    }
}

TEST(ScreenManagerBase, ABlockedCursorLockStaysOff)
{
    RecordingScreen screen;
    screen.SetCursorLockMode(1);
    EXPECT_EQ(1, screen.GetCursorLockState());
    screen.SetCursorLockAllowed(false, 1);
    screen.SetCursorLockAllowed(true, 2);
    EXPECT_EQ(1u, screen.GetCursorLockBlockMask());
    EXPECT_EQ(0, screen.GetCursorLockState());
    EXPECT_EQ(1, screen.GetCursorLockMode());
    EXPECT_EQ((std::vector<std::string>{"ApplyCursorLock 1", "ApplyCursorLock 0"}), screen.calls);
}

TEST(ScreenManagerBase, NativeOrientationsMapToRequests)
{
    RecordingScreen screen;
    for (int32_t index : {2, 3, 0, 1, 4, -1})
        screen.RequestOrientationFromNative(index);
    EXPECT_EQ((std::vector<std::string>{"RequestOrientation 4", "RequestOrientation 3", "RequestOrientation 1",
                  "RequestOrientation 2"}),
        screen.calls);
}

TEST(ScreenManagerBase, AutorotationComesFromTheSettings)
{
    struct Settings : AutorotationSettingsSource
    {
        bool GetAutorotationAllowed(int32_t index) const override { return index == 0 || index == 2; }
    } settings;
    RecordingScreen screen;
    screen.EnableAutorotationFromSettings(settings);
    EXPECT_TRUE(screen.IsAutorotationAllowed(kPortrait));
    EXPECT_TRUE(screen.IsAutorotationAllowed(kLandscapeRight));
    EXPECT_FALSE(screen.IsAutorotationAllowed(kLandscapeLeft));
    EXPECT_FALSE(screen.IsAutorotationAllowed(kPortraitUpsideDown));
    EXPECT_EQ(0.0f, screen.GetDisplayRect(1).width);
    EXPECT_EQ(960.0f, screen.GetDisplayRect(0).height);
}

TEST(LowerResBlitTexture, OneObjectWhoseReleaseClearsItsTableEntry)
{
    TextureTests::ObjectHolder objects; // the object system's types
    RecordingScreen screen;
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, screen.GetLowerResBlitTexture());
    EXPECT_EQ(61u, texture->GetHideFlags());
    EXPECT_EQ(kTextureDimension2D, texture->GetDimension());
    const TextureID id = texture->GetTextureID();
    UpdateResource(GetNativeResourceTable(), id, 1234);
    texture->SetSize(320, 240);
    EXPECT_EQ(320, texture->GetDataWidth());
    Object::DestroyAndFree(texture);
    EXPECT_EQ(0, GetResource(GetNativeResourceTable(), id));
}
}
