// RenderTexture on the journal device: validation, the frozen descriptor, release and
// activation rules, memory sizes and the stored form.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/RenderSurfaceOwners.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace RenderTextureTestsDetail
{
using RenderTextureTests::JournalTargets;

uint32_t RenderFormatOf(int32_t renderTextureFormat)
{
    return GetRenderTextureGraphicsFormats(uint32_t(renderTextureFormat)).linear;
}

struct ValidationCase
{
    const char* name;
    std::function<void(JournalTargets&, RenderTexture&)> setUp;
    bool created;
    std::string message; // the one logged line, empty for none
    int32_t width, height, depthFormat, samples;
};

TEST(RenderTextureValidation, ChecksAdjustOrRefuseTheRequest)
{
    const std::string unsupportedName = GetFormatString(RenderFormatOf(11)).c_str();
    const ValidationCase cases[] = {
        {"too large and not a power of two", [](JournalTargets&, RenderTexture& t) { t.SetWidth(300), t.SetHeight(200); },
            false, "RenderTexture.Create failed: requested size is too large.", 300, 200, 2, 0},
        {"too large power of two is halved", [](JournalTargets&, RenderTexture& t) { t.SetWidth(512), t.SetHeight(512); },
            true, "", 256, 256, 2, 1},
        {"cube not square",
            [](JournalTargets&, RenderTexture& t) { t.SetDimension(kTexDimensionCube), t.SetWidth(64), t.SetHeight(32); },
            false, "RenderTexture.Create failed: cube maps must be power of two and width must match height", 64, 32, 2, 0},
        {"unrenderable format",
            [](JournalTargets& j, RenderTexture& t) {
                j.caps.caps().formatUsage[RenderFormatOf(11)] &= ~(1u << 3);
                t.SetColorFormat(11);
            },
            false, "RenderTexture.Create failed: format unsupported - " + unsupportedName + " (11).", 64, 64, 2, 0},
        {"3D with depth",
            [](JournalTargets& j, RenderTexture& t) {
                j.caps.caps().supports3DRenderTextures = true;
                t.SetDimension(kTexDimension3D);
            },
            false, "RenderTexture.Create failed: 3D textures with depth are not supported.", 64, 64, 2, 0},
        {"depth format without a depth buffer",
            [](JournalTargets&, RenderTexture& t) { t.SetColorFormat(kRTFormatDepth), t.SetDepthFormat(0); }, true,
            "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit "
            "depth buffer.",
            64, 64, 1, 1},
        {"random write drops colour memoryless",
            [](JournalTargets&, RenderTexture& t) {
                t.SetEnableRandomWrite(true);
                t.SetMemorylessMode(kRTMemorylessColor | kRTMemorylessDepth);
            },
            true,
            "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding "
            "RenderTextureMemoryles.Color.",
            64, 64, 2, 1},
        {"eight samples fall back to four without mips",
            [](JournalTargets&, RenderTexture& t) { t.SetMipMap(true), t.SetAntiAliasing(8); }, true, "", 64, 64, 2, 4},
    };
    for (const ValidationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalTargets targets;
        RenderTexture* texture = targets.Make();
        c.setUp(targets, *texture);
        LogCapture log;
        EXPECT_EQ(c.created, texture->Create());
        EXPECT_EQ(c.created, texture->IsCreated());
        const std::vector<std::string> messages = log.Messages();
        if (c.message.empty())
            EXPECT_TRUE(messages.empty()) << messages[0];
        else
        {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(c.message, messages[0]);
        }
        EXPECT_EQ(c.width, texture->GetWidth());
        EXPECT_EQ(c.height, texture->GetHeight());
        EXPECT_EQ(c.depthFormat, texture->GetDepthFormat());
        if (c.created)
        {
            EXPECT_EQ(c.samples, int32_t(texture->GetColorSurface()->samples));
            EXPECT_EQ(c.samples, int32_t(texture->GetDepthSurface()->samples));
        }
        if (std::string(c.name) == "eight samples fall back to four without mips")
        {
            EXPECT_EQ(1, texture->GetMipmapCount());
        }
        if (std::string(c.name) == "random write drops colour memoryless")
        {
            EXPECT_EQ(uint32_t(kRTMemorylessDepth), texture->GetDescriptor().memoryless);
        }
    }
}

struct SetterCase
{
    const char* message;
    std::function<void(RenderTexture&)> set;
};

TEST(RenderTextureSetters, ACreatedTextureRefusesEveryDescriptorChange)
{
    JournalTargets targets;
    RenderTexture* texture = targets.Make();
    ASSERT_TRUE(texture->Create());
    const RenderTextureDesc before = texture->GetDescriptor();
    const SetterCase cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(64); }},
        {"Setting height of already created render texture is not supported!", [](RenderTexture& t) { t.SetHeight(64); }},
        {"Setting color format of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetColorFormat(2); }},
        {"Setting depth format of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetDepthFormat(1); }},
        {"Setting mipmap mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetMipMap(true); }},
        {"Setting mipmap generation of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetAutoGenerateMips(false); }},
        {"Setting sRGB mode of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetSRGBReadWrite(true); }},
        {"Setting anti-aliasing of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetAntiAliasing(2); }},
        {"Setting volume depth of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetVolumeDepth(3); }},
        {"Setting dimension of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetDimension(kTexDimension2DArray); }},
        {"Setting bind as Texture2DMS of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetBindTextureMS(true); }},
        {"Setting XR usage of already created render texture is not supported!", [](RenderTexture& t) { t.SetVRUsage(1); }},
        {"Setting eye texture of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetEyeTexture(true); }},
        {"Setting allocate color with VR device of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetAllocateWithVRDevice(true, false); }},
        {"Setting allocate depth with VR device of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetAllocateWithVRDevice(false, true); }},
        {"Setting random write mode of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetEnableRandomWrite(true); }},
        {"Setting dynamic scaling of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetUseDynamicScale(true); }},
        {"Setting render texture desc of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetRenderTextureDescriptor(RenderTextureDesc()); }},
    };
    for (const SetterCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        c.set(*texture);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(c.message, log.Messages()[0]);
        EXPECT_TRUE(before == texture->GetDescriptor());
    }
    // The same depth format is no change at all.
    LogCapture log;
    texture->SetDepthFormat(before.depthFormat);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(RenderTextureSetters, ArgumentChecksComeBeforeTheCreatedTest)
{
    JournalTargets targets;
    RenderTexture* texture = targets.Make();
    LogCapture log;
    texture->SetAntiAliasing(0);
    texture->SetDimension(7);
    texture->SetColorFormat(29);
    texture->SetDepthFormat(3);
    const std::vector<std::string> expected = {"Invalid antiAliasing value (must be at least 1)",
        "Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
        "Invalid RenderTextureFormat!", "Invalid DepthBufferFormat!"};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_EQ(1, texture->GetAntiAliasing());
    EXPECT_EQ(kTexDimension2D, texture->GetDimension());
}

TEST(RenderTextureSetters, GenerateMipsRefusesThreeWays)
{
    JournalTargets targets;
    RenderTexture* texture = targets.Make();
    LogCapture log;
    texture->GenerateMips();
    ASSERT_TRUE(texture->Create());
    texture->GenerateMips();
    texture->Release();
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    texture->GenerateMips();
    const std::vector<std::string> expected = {
        "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.",
        "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).",
        "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set "
        "autoGenerateMips to false to disable that behavior)."};
    EXPECT_EQ(expected, log.Messages());
}

TEST(RenderTextureActive, ReleasingABoundTextureFallsBackToTheBackBuffer)
{
    JournalTargets targets;
    RenderTexture* active = targets.Make();
    RenderTexture::SetActive(active);
    EXPECT_EQ(active, RenderTexture::GetActive(0));
    {
        LogCapture log;
        active->Release();
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("Releasing render texture that is set to be RenderTexture.active!", log.Messages()[0]);
        EXPECT_EQ(targets.device.GetBackBufferColorSurface(), targets.device.GetBoundTargets().colors[0]);
        EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    }
    RenderTexture* first = targets.Make();
    RenderTexture* second = targets.Make();
    RenderTexture* third = targets.Make();
    for (RenderTexture* t : {first, second, third})
        ASSERT_TRUE(t->Create());
    const RenderSurfaceHandle colors[3] = {first->GetColorSurface(), second->GetColorSurface(), third->GetColorSurface()};
    RenderTexture::SetActiveSurfaces(3, colors, first->GetDepthSurface(), first, 0, -1, 0, 0);
    EXPECT_EQ(third, RenderTexture::GetActive(2));
    LogCapture log;
    third->Release();
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Releasing render texture that has a target bound as an active color surface!", log.Messages()[0]);
    EXPECT_EQ(1, targets.device.GetBoundTargets().colorCount);
    EXPECT_EQ(targets.device.GetBackBufferColorSurface(), targets.device.GetBoundTargets().colors[0]);
}

TEST(RenderTextureActive, SetActiveClampsTheMipAndSizesTheViewport)
{
    JournalTargets targets;
    RenderTexture* texture = targets.Make(64, 32);
    texture->SetMipMap(true);
    RenderTexture::SetActive(texture, 10);
    EXPECT_EQ(7, texture->GetMipmapCount());
    EXPECT_EQ(6, targets.device.GetActiveMipLevel());
    EXPECT_EQ((RectInt{0, 0, 1, 1}), targets.device.GetViewport());
    RenderTexture::SetActive(texture, 1);
    EXPECT_EQ((RectInt{0, 0, 32, 16}), targets.device.GetViewport());
    // Flag 7 on a bottom-up device inverts the projection; the back buffer does not.
    EXPECT_TRUE(targets.device.GetInvertProjectionMatrix());
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ((RectInt{0, 0, 640, 480}), targets.device.GetViewport());
    EXPECT_FALSE(targets.device.GetInvertProjectionMatrix());
    // A mip level on a texture without mips is 0.
    RenderTexture* plain = targets.Make(16, 16);
    RenderTexture::SetActive(plain, 3);
    EXPECT_EQ(0, targets.device.GetActiveMipLevel());
}

TEST(RenderTextureActive, DiscardFlagsLoadDontCare)
{
    JournalTargets targets;
    RenderTexture* texture = targets.Make();
    RenderTexture::SetActive(texture);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(kLoadActionLoad, targets.device.GetBoundTargets().colorLoadActions[0]);
    EXPECT_EQ(kLoadActionLoad, targets.device.GetBoundTargets().depthLoadAction);
    RenderTexture::SetActive(texture, 0, -1, 0, RenderTexture::kActiveDiscardColor);
    EXPECT_EQ(kLoadActionDontCare, targets.device.GetBoundTargets().colorLoadActions[0]);
    EXPECT_EQ(kLoadActionLoad, targets.device.GetBoundTargets().depthLoadAction);
    RenderTexture::SetActive(texture, 0, -1, 0, RenderTexture::kActiveDiscardDepth);
    EXPECT_EQ(kLoadActionLoad, targets.device.GetBoundTargets().colorLoadActions[0]);
    EXPECT_EQ(kLoadActionDontCare, targets.device.GetBoundTargets().depthLoadAction);
}

TEST(RenderTextureActive, ReplacedMultisampledTargetsResolveUnlessAsked)
{
    JournalTargets targets;
    RenderTexture* multisampled = targets.Make();
    multisampled->SetAntiAliasing(4);
    RenderTexture* other = targets.Make();
    ASSERT_TRUE(multisampled->Create());
    ASSERT_NE(nullptr, multisampled->GetResolveSurface());
    const std::string resolve = "ResolveColorSurface " + std::to_string(multisampled->GetColorSurface()->textureID) + " "
        + std::to_string(multisampled->GetTextureID());
    RenderTexture::SetActive(multisampled);
    targets.device.ClearJournal();
    RenderTexture::SetActive(other, 0, -1, 0, RenderTexture::kActiveNoResolve);
    EXPECT_EQ(0, targets.device.Count(resolve));
    RenderTexture::SetActive(multisampled);
    RenderTexture::SetActive(other);
    EXPECT_EQ(1, targets.device.Count(resolve));
    // Staying bound resolves only when asked to.
    RenderTexture::SetActive(multisampled);
    targets.device.ClearJournal();
    RenderTexture::SetActive(multisampled);
    EXPECT_EQ(0, targets.device.Count(resolve));
    RenderTexture::SetActive(multisampled, 0, -1, 0, RenderTexture::kActiveResolveAlways);
    EXPECT_EQ(1, targets.device.Count(resolve));
}

TEST(RenderTextureActive, ReleaseAllLeavesNoSurface)
{
    JournalTargets targets;
    std::vector<RenderTexture*> textures;
    for (int i = 0; i < 3; ++i)
    {
        textures.push_back(targets.Make());
        ASSERT_TRUE(textures.back()->Create());
    }
    RenderTexture::SetActive(textures[1]);
    LogCapture log;
    RenderTexture::ReleaseAll();
    for (RenderTexture* t : textures)
        EXPECT_FALSE(t->IsCreated());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(0, RenderTexture::GetTotalMemorySize());
}

struct MemoryCase
{
    const char* name;
    std::function<void(JournalTargets&, RenderTexture&)> setUp;
    int64_t bytes;
};

TEST(RenderTextureMemory, SizesFollowTheDescription)
{
    const MemoryCase cases[] = {
        {"colour and depth", [](JournalTargets&, RenderTexture&) {}, 64 * 64 * 4 + 64 * 64 * 4},
        {"mips add a third of the colour", [](JournalTargets&, RenderTexture& t) { t.SetMipMap(true); },
            16384 + 16384 / 3 + 16384},
        {"samples multiply and the resolve surface adds", [](JournalTargets&, RenderTexture& t) { t.SetAntiAliasing(4); },
            (16384 + 16384) * 4 + 16384},
        {"memoryless colour on a device that has it",
            [](JournalTargets&, RenderTexture& t) {
                GetRenderTextureCaps().hasMemorylessRenderTextures = true;
                t.SetMemorylessMode(kRTMemorylessColor);
            },
            16384},
        {"memoryless without device support still counts",
            [](JournalTargets&, RenderTexture& t) { t.SetMemorylessMode(kRTMemorylessColor | kRTMemorylessDepth); },
            32768},
        {"cube faces, 16-bit depth",
            [](JournalTargets&, RenderTexture& t) {
                t.SetDimension(kTexDimensionCube);
                t.SetWidth(32), t.SetHeight(32), t.SetDepthFormat(1);
            },
            32 * 32 * 4 * 6 + 32 * 32 * 2},
        // 16384^2 x 16 bytes x 8 slices is far past 32 bits.
        {"large arrays count in 64 bits",
            [](JournalTargets& j, RenderTexture& t) {
                j.caps.caps().maxRenderTextureSize = 16384;
                j.caps.caps().shaderCaps |= kShaderCaps2DArray;
                t.SetDimension(kTexDimension2DArray);
                t.SetWidth(16384), t.SetHeight(16384), t.SetVolumeDepth(8), t.SetColorFormat(11), t.SetDepthFormat(0);
            },
            int64_t(16384) * 16384 * 16 * 8},
    };
    for (const MemoryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalTargets targets;
        RenderTexture* texture = targets.Make();
        c.setUp(targets, *texture);
        EXPECT_EQ(0, texture->ReportMemoryUse());
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(c.bytes, texture->ReportMemoryUse());
        EXPECT_EQ(c.bytes, RenderTexture::GetTotalMemorySize());
        texture->Release();
        EXPECT_EQ(0, texture->ReportMemoryUse());
        EXPECT_EQ(0, RenderTexture::GetTotalMemorySize());
    }
}

TEST(RenderTextureSurfaces, SurfacesGetTheirIdsAndOwners)
{
    JournalTargets targets;
    RenderTexture* texture = targets.Make();
    texture->SetCreationFlags(texture->GetDescriptor().flags | kRTFlagDepthTexture);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetTextureID(), texture->GetColorSurface()->textureID);
    EXPECT_EQ(texture->GetSecondaryTextureID(), texture->GetDepthSurface()->textureID);
    EXPECT_TRUE(texture->HasDepthTexture());
    EXPECT_EQ(texture, RenderSurfaceOwners::Find(texture->GetColorSurface()));
    EXPECT_EQ(texture, RenderSurfaceOwners::Find(texture->GetDepthSurface()));
    const RenderSurfaceHandle color = texture->GetColorSurface();
    texture->Release();
    EXPECT_EQ(nullptr, RenderSurfaceOwners::Find(color));
    // A texture can be created again after a release.
    EXPECT_TRUE(texture->Create());
}

// ---- the stored form

std::string FixtureLine(const char* kind)
{
    std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Graphics/Tests/fixtures/RenderTextureVectors.txt"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(std::string(kind) + " ", 0) == 0)
            return line.substr(std::strlen(kind) + 1);
    ADD_FAILURE() << "no line " << kind;
    return "";
}

std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    std::string out;
    char digits[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        out += digits;
    }
    return out;
}

TEST(RenderTextureStoredForm, BinaryBytesEqualAnIndependentEncoding)
{
    JournalTargets targets;
    RenderTexture* texture = targets.objects.Make<RenderTexture>();
    texture->SetWidth(300);
    texture->SetHeight(200);
    texture->SetAntiAliasing(4);
    texture->SetDepthFormat(1);
    texture->SetColorFormat(11);
    texture->SetMipMap(true);
    texture->SetAutoGenerateMips(false);
    texture->SetSRGBReadWrite(true);
    texture->SetBindTextureMS(true);
    texture->SetDimension(kTexDimension2DArray);
    texture->SetVolumeDepth(6);
    texture->SetEyeTexture(true); // not stored
    GLTextureSettings& settings = texture->GetSettingsForEditing();
    settings.m_FilterMode = 2;
    settings.m_Aniso = 3;
    settings.m_MipBias = -0.5f;
    settings.m_WrapU = 1, settings.m_WrapV = 0, settings.m_WrapW = 2;
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*texture);
    EXPECT_EQ(FixtureLine("stored"), Hex(bytes));

    // Reading back into a texture whose other flags differ keeps those flags.
    RenderTexture* copy = targets.objects.Make<RenderTexture>();
    copy->SetEnableRandomWrite(true);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    const RenderTextureDesc& read = copy->GetDescriptor();
    EXPECT_EQ(300, read.width);
    EXPECT_EQ(6, read.volumeDepth);
    EXPECT_EQ(11, read.colorFormat);
    EXPECT_EQ(1, read.depthFormat);
    EXPECT_EQ(uint32_t(kRTFlagMipMap | kRTFlagSRGB | kRTFlagBindMS | kRTFlagRandomWrite | kRTFlagAllowVerticalFlip),
        read.flags);
}

// An older layout: no m_BindMS.
struct OlderRenderTexture
{
    static const char* GetTypeString() { return "RenderTexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(colorFormat, "m_ColorFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Align();
    }
    int32_t width = 96;
    int32_t colorFormat = kRTFormatDefault;
    bool mipMap = true;
};

TEST(RenderTextureStoredForm, OlderDataKeepsWhatItLacksAndDefaultFormatsResolveAfterLoading)
{
    JournalTargets targets;
    RenderTexture* texture = targets.objects.Make<RenderTexture>();
    texture->SetBindTextureMS(true);
    OlderRenderTexture stored;
    ASSERT_TRUE(SafeReadObjectFromValue(stored, *texture));
    EXPECT_EQ(96, texture->GetWidth());
    EXPECT_TRUE(texture->IsBindMS());
    EXPECT_NE(0u, texture->GetDescriptor().flags & kRTFlagMipMap);
    EXPECT_EQ(kRTFormatDefault, texture->GetColorFormat());
    texture->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(kRTFormatDefault, texture->GetColorFormat());
    EXPECT_EQ(targets.device.GetDefaultRenderTextureFormat(), texture->GetResolvedColorFormat());
}
}
