#pragma once
// PlayerSettings: the project-wide manager (slot 0 of the manager table) with the settings
// chosen when the player was built: identity strings, start-up screen size and
// orientation, the autorotation permissions, display and audio switches, the splash screen,
// the virtual-reality device settings, the stack-trace mode of each log type, assets kept
// loaded with the settings, and a long tail of other platforms' switches that are read and
// written back unchanged. Loaded once at start-up, then only read (from any thread, without
// a lock: nothing writes it any more).
//
// Stored form: root "Base" of type "PlayerSettings", version 18; 110 fields in the order of
// PlayerSettings::Transfer, with the splash-screen block inline after cursorHotspot and the
// records of PlayerSettingsRecords.h. Besides them the readers (never the writer or the type
// tree) take mobileMTRenderingBaked right after m_MTRendering, so data this program writes
// holds 0 in that byte. A tolerant read of data without legacyClampBlendShapeWeights sets
// it (old data was clamped).
//
// Loading keeps stored values as they are; CheckConsistency (run when serialized state is
// copied into the object) clamps m_ActiveColorSpace to 0..1, targetPixelDensity to 30..1000,
// xboxOnePresentImmediateThreshold to at most 100 and m_StackTraceTypes to six entries.

#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/PlayerSettingsRecords.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

// Where the player settings hand the default cursor. The graphics start-up installs the
// real target; the default one has no graphics device and applies nothing.
class DefaultCursorTarget
{
public:
    virtual ~DefaultCursorTarget() = default;
    virtual bool HasGraphicsDevice() const { return false; }
    // texture: the cursor image, null for none or when it cannot be loaded.
    virtual void SetDefaultCursor(Object* texture, const Vector2f& hotspot) {}
};
DefaultCursorTarget& GetDefaultCursorTarget();
// Installs a target (null: the default) and returns the previous one (null for the default).
DefaultCursorTarget* SetDefaultCursorTarget(DefaultCursorTarget* target);

class PlayerSettings final : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(PlayerSettings, GlobalGameManager)
public:
    static constexpr int32_t kVersion = 18;
    static constexpr size_t kStackTraceSlotCount = 6;
    // The after-load modes of a file load, the ones that apply the default cursor.
    static constexpr int32_t kAfterLoadCursorModeFirst = 1;
    static constexpr int32_t kAfterLoadCursorModeLast = 2;

    PlayerSettings(MemLabelId label, CreationMode mode);

    // ---- object lifecycle
    // Every field to its default except the project's identity (productGUID, companyName,
    // productName, cloudProjectId, projectName, organizationId). m_StackTraceTypes keeps the
    // entries it has and is padded with ScriptOnly to six.
    void ResetToDefaults() override;
    void ResetFromContext() override {}
    // Repairs out-of-range values (see the header comment); reports nothing.
    void CheckConsistency() override;
    // Applies the default cursor (load modes 1 and 2, with a graphics device), then the
    // stack-trace mode of each of the six log types: the stored entries present, ScriptOnly
    // for the rest.
    void OnAfterLoad(AfterLoadMode mode) override;

    // ---- class hooks
    // Registers the former names of seven fields.
    static void InitializeClass();
    // Applies the default cursor of the loaded settings, if any.
    static void PostInitializeClass();
    static void CleanupClass() {}

    // ---- queries
    // Orientation 0 portrait, 1 upside down, 2 landscape right, 3 landscape left; anything
    // else logs "orientation out of range" and answers false.
    bool GetAutorotationAllowed(int32_t orientation) const;
    int32_t GetActiveColorSpace() const { return m_ActiveColorSpace; }
    const dynamic_array<int32_t>& GetStackTraceTypes() const { return m_StackTraceTypes; }
    PlayerSettingsSplashScreen& GetSplashScreen() { return m_SplashScreen; }
    const PlayerSettingsSplashScreen& GetSplashScreen() const { return m_SplashScreen; }

    // Fields, public to their one-line readers; nothing writes them after loading.
    GUID productGUID;
    bool AndroidProfiler;
    bool AndroidFilterTouchesWhenObscured;
    bool AndroidEnableSustainedPerformanceMode;
    int32_t defaultScreenOrientation; // 0-3 as GetAutorotationAllowed, 4 automatic rotation
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency; // updates per second; 0 or less: no accelerometer
    core::string companyName;
    core::string productName;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    PlayerSettingsSplashScreen m_SplashScreen;
    PPtr<Texture2D> m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath; // 0 multi-pass, 1 single-pass, 2 single-pass instancing
    int32_t m_ActiveColorSpace; // 0 gamma, 1 linear
    bool m_MTRendering;
    bool mobileMTRenderingBaked; // read, never written
    dynamic_array<int32_t> m_StackTraceTypes; // per LogType
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t displayResolutionDialog;
    bool iosUseCustomAppBackgroundBehavior;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool preserveFramebufferAlpha;
    bool disableDepthAndStencilBuffers;
    bool androidStartInFullscreen;
    bool androidRenderOutsideSafeArea;
    int32_t androidBlitType;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording; // stored as "Prepare IOS For Recording"
    bool forceIOSSpeakersWhenRecording; // stored as "Force IOS Speakers When Recording"
    int32_t deferSystemGesturesMode;
    bool hideHomeButton;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    core::string macAppStoreCategory;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    int32_t fullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    int32_t xboxOneResolution;
    int32_t xboxOneSResolution;
    int32_t xboxOneXResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    uint32_t xboxOnePresentImmediateThreshold;
    int32_t switchQueueCommandMemory;
    int32_t switchQueueControlMemory;
    int32_t switchQueueComputeMemory;
    int32_t switchNVNShaderPoolsGranularity;
    int32_t switchNVNDefaultPoolsGranularity;
    int32_t switchNVNOtherPoolsGranularity;
    bool vulkanEnableSetSRGBWrite;
    AspectRatios m_SupportedAspectRatios;
    core::string bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource;
    bool wsaTransparentSwapchain;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    bool isWsaHolographicRemotingEnabled;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool enableFrameTimingStats;
    bool useHDRDisplay;
    dynamic_array<int32_t> m_ColorGamuts; // in order of preference
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode; // 1: fixed-density scaling
    int32_t androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    core::string cloudProjectId;
    int32_t framebufferDepthMemorylessMode; // 0 never, 1 always, 2 when the device asks
    core::string projectName;
    core::string organizationId;
    bool cloudEnabled;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;
    bool legacyClampBlendShapeWeights;

protected:
    ~PlayerSettings() override;

private:
    template<class TransferFunction>
    void TransferIdentityAndScreen(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferDisplayAndAudio(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferOtherPlatforms(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferTail(TransferFunction& transfer);
    void ApplyDefaultCursor() const;
};

// Slot 0 of the manager table; for callers that run after start-up loaded the settings.
PlayerSettings& GetPlayerSettings();
// Null when no PlayerSettings is loaded.
PlayerSettings* GetPlayerSettingsPtr();
