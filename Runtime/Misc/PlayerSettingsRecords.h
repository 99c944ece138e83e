#pragma once
// The three records nested in the player settings' stored form, each with its own transfer:
//
// - PlayerSettingsSplashScreen: the splash screen drawn while the first scene loads. Its
//   fields are stored inline, as direct children of the player settings' root, in this order:
//   background colour ("ColorRGBA", compact), show splash, show logo [align], overlay
//   opacity, animation, logo style, draw mode [align], background zoom, logo zoom, landscape
//   aspect, portrait aspect, landscape UVs, portrait UVs ("Rectf"), the logo list (a vector
//   of "SplashScreenLogo": a PPtr<Sprite> and a duration, 16 bytes each), then the landscape,
//   portrait and virtual-reality textures (PPtr<Texture2D>).
// - AspectRatios: five flags stored "4:3", "5:4", "16:10", "16:9", "Others", then aligned.
// - VRSettings: one node per device family ("DeviceNone", "Google" twice, "HoloLens",
//   "Oculus"), each aligned after, then enable360StereoCapture (aligned).
//
// Stored data of version 12 or older whose background colour is exactly the old default
// loads with the current default colour.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/TransferFlags.h"
#include "serialize/TypeTreeReadTransfer.h"

class PlayerSettings;
class Sprite;
class Texture2D;

struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration = 0.0f; // seconds; the renderer shows each logo at least 2 seconds

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

class PlayerSettingsSplashScreen
{
public:
    // The old and the current default background colour, (34, 44, 54, 255) / 255 and
    // (35, 31, 32, 255) / 255.
    static const ColorRGBAf kOldDefaultBackgroundColor;
    static const ColorRGBAf kDefaultBackgroundColor;
    // Stored player settings up to this version may hold the old default colour.
    static constexpr int32_t kLastVersionWithOldDefaultColor = 12;

    explicit PlayerSettingsSplashScreen(PlayerSettings& owner);

    // Every field to its default; the logo list gives its storage back.
    void Reset();
    // Nothing to repair.
    void CheckConsistency() {}

    // The fields inline, as the player settings' transfer calls it at the block's place.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- readers of the splash renderer
    bool GetShowSplashScreen() const { return m_ShowKelvoSplashScreen; }
    float GetLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    const Rectf& GetLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    PPtr<Texture2D> GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape; }
    PPtr<Texture2D> GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait; }
    // A negative stored opacity reads as 0.
    float GetOverlayOpacity() const { return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity; }

    PlayerSettings& m_Owner; // never stored
    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowKelvoSplashScreen;
    bool m_ShowKelvoSplashLogo;
    float m_SplashScreenOverlayOpacity;
    int32_t m_SplashScreenAnimation; // 0 none, 1 fixed zooms, 2 the two zoom fields
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Texture2D> m_SplashScreenBackgroundLandscape;
    PPtr<Texture2D> m_SplashScreenBackgroundPortrait;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;
};

struct AspectRatios
{
    bool Others = true;
    bool aspect4by3 = true;
    bool aspect5by4 = true;
    bool aspect16by10 = true;
    bool aspect16by9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(aspect4by3, "4:3");
        transfer.Transfer(aspect5by4, "5:4");
        transfer.Transfer(aspect16by10, "16:10");
        transfer.Transfer(aspect16by9, "16:9");
        transfer.Transfer(Others, "Others");
        transfer.Align();
    }
};

struct VRSettings
{
    struct DeviceNone
    {
        static const char* GetTypeString() { return "DeviceNone"; }
        template<class TransferFunction>
        void Transfer(TransferFunction&) {}
    };
    struct Cardboard
    {
        int32_t depthFormat = 0;
        bool enableTransitionView = false;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Align();
            transfer.Transfer(enableTransitionView, "enableTransitionView");
        }
    };
    struct Daydream
    {
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        bool enableVideoLayer = false;
        bool useProtectedVideoMemory = false;
        int32_t minimumSupportedHeadTracking = 0;
        int32_t maximumSupportedHeadTracking = 1;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
            transfer.Transfer(enableVideoLayer, "enableVideoLayer");
            transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory");
            transfer.Align();
            transfer.Transfer(minimumSupportedHeadTracking, "minimumSupportedHeadTracking");
            transfer.Transfer(maximumSupportedHeadTracking, "maximumSupportedHeadTracking");
        }
    };
    struct HoloLens
    {
        int32_t depthFormat = 1;
        bool depthBufferSharingEnabled = true;
        static const char* GetTypeString() { return "HoloLens"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(depthBufferSharingEnabled, "depthBufferSharingEnabled");
        }
    };
    struct Oculus
    {
        bool sharedDepthBuffer = true;
        bool dashSupport = true;
        bool lowOverheadMode = false;
        bool protectedContext = false;
        bool v2Signing = false;
        static const char* GetTypeString() { return "Oculus"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(sharedDepthBuffer, "sharedDepthBuffer");
            transfer.Transfer(dashSupport, "dashSupport");
            transfer.Transfer(lowOverheadMode, "lowOverheadMode");
            transfer.Transfer(protectedContext, "protectedContext");
            transfer.Transfer(v2Signing, "v2Signing");
            transfer.Align();
        }
    };

    DeviceNone none;
    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;
    bool enable360StereoCapture = false; // held before oculus, stored after it
    Oculus oculus;

    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Align();
        transfer.Transfer(daydream, "daydream");
        transfer.Align();
        transfer.Transfer(hololens, "hololens");
        transfer.Align();
        transfer.Transfer(oculus, "oculus");
        transfer.Align();
        transfer.Transfer(enable360StereoCapture, "enable360StereoCapture");
        transfer.Align();
    }
};

template<class TransferFunction>
void PlayerSettingsSplashScreen::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor", kTransferAsCompactValue);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Whether or not the colour was stored: old data kept the old default.
        if (transfer.IsVersionSmallerOrEqual(kLastVersionWithOldDefaultColor) && m_SplashScreenBackgroundColor == kOldDefaultBackgroundColor)
            m_SplashScreenBackgroundColor = kDefaultBackgroundColor;
    }
    transfer.Transfer(m_ShowKelvoSplashScreen, "m_ShowKelvoSplashScreen");
    transfer.Transfer(m_ShowKelvoSplashLogo, "m_ShowKelvoSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}
