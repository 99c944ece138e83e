// Streamed texture loads: command layouts and job choices, loads read from resource files by the
// real read manager into the journal device and Mesa, failures, the pool, stream paths, and a
// texture released while its load is on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/File/AsyncReadManager.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/UploadFence.h"
#include "Runtime/Testing/LogCapture.h"

namespace AsyncTextureLoadTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

AsyncTextureUploadCommand MakeCommand(int32_t dimension, int32_t format, uint64_t dataSize, int32_t width,
    int32_t height, int32_t mips)
{
    AsyncTextureUploadCommand command;
    command.format = format;
    command.dataSize = dataSize;
    command.uploadWidth = width;
    command.uploadHeight = height;
    command.packedSettings = PackAsyncTextureSettings(GLTextureSettings(), mips, dimension, 0);
    return command;
}

TEST(AsyncTextureLoadLayout, ReadSizesExtrasAndJobsTable)
{
    using C = AsyncTextureUploadCommand;
    // A 32 cubed volume of 4-byte texels without mips: 131,072 bytes read, one texel more.
    AsyncTextureUploadCommand volume = MakeCommand(3, kTexFormatARGB32, 131072, 32, 32, 1);
    EXPECT_EQ(131072u, ComputeAsyncUploadLayout(volume).readSize);
    EXPECT_EQ(131076u, ComputeAsyncUploadLayout(volume).totalSize);
    EXPECT_EQ(C::kJobNone, ChooseAsyncTextureJob(volume));

    // Compressed data has no slack; the total is rounded up to 4.
    AsyncTextureUploadCommand compressed = MakeCommand(2, kTexFormatDXT1, 10, 4, 4, 1);
    EXPECT_EQ(12u, ComputeAsyncUploadLayout(compressed).totalSize);

    // NPOT scaling: both images' areas follow the read bytes and one texel.
    AsyncTextureUploadCommand npot = MakeCommand(2, kTexFormatRGB24, 300 * 200 * 3, 300, 200, 1);
    npot.flags = C::kNeedsNpotScaling;
    npot.scaledImage = {nullptr, 512 * 256 * 3, 512, 256, 1, kTexFormatRGB24};
    npot.unscaledImage = {nullptr, 512 * 256 * 3, 512, 256, 1, kTexFormatRGB24};
    const AsyncUploadLayout layout = ComputeAsyncUploadLayout(npot);
    EXPECT_EQ(180003u, layout.scaledOffset);
    EXPECT_EQ(180003u + 393219u, layout.unscaledOffset);
    EXPECT_EQ((180003u + 2 * 393219u + 3) & ~3u, layout.totalSize);
    EXPECT_EQ(C::kJobNpotScaling, ChooseAsyncTextureJob(npot));

    // A cube with requested mips reserves six reduced face chains (64 -> 32 when one is skipped).
    AsyncTextureUploadCommand cube = MakeCommand(4, kTexFormatRGBA32, 6 * 21844, 64, 64, 7);
    cube.requestedMips = 1;
    EXPECT_EQ(6u * 21844 + 4 + 6u * 5460, ComputeAsyncUploadLayout(cube).totalSize);
    EXPECT_EQ(C::kJobCubeMipSkipping, ChooseAsyncTextureJob(cube));

    // Crunched data is decoded; crunched data that also needs scaling is scaled (and decoded) instead.
    AsyncTextureUploadCommand crunched = MakeCommand(2, kTexFormatDXT5Crunched, 100, 64, 64, 1);
    EXPECT_EQ(C::kJobCrunchDecoding, ChooseAsyncTextureJob(crunched));
    crunched.flags = C::kNeedsNpotScaling;
    EXPECT_EQ(C::kJobNpotScaling, ChooseAsyncTextureJob(crunched));
}

TEST(AsyncTextureLoadLayout, PackedSettingsRoundTrip)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 2;
    settings.m_Aniso = 9;
    settings.m_WrapU = 1;
    settings.m_WrapV = 2;
    settings.m_WrapW = 3;
    AsyncTextureUploadCommand command;
    command.packedSettings = PackAsyncTextureSettings(settings, 11, 5, 6);
    command.mipBias = -0.5f;
    EXPECT_EQ(11, GetAsyncCommandMipCount(command));
    EXPECT_EQ(5, GetAsyncCommandDimension(command));
    EXPECT_EQ(6, GetAsyncCommandUsageMode(command));
    const GLTextureSettings back = UnpackAsyncTextureSettings(command);
    EXPECT_EQ(2, back.m_FilterMode);
    EXPECT_EQ(9, back.m_Aniso);
    EXPECT_EQ(1, back.m_WrapU);
    EXPECT_EQ(2, back.m_WrapV);
    EXPECT_EQ(3, back.m_WrapW);
    EXPECT_EQ(-0.5f, back.m_MipBias);
    SetAsyncCommandMipCount(command, 3);
    EXPECT_EQ(3, GetAsyncCommandMipCount(command));
    EXPECT_EQ(5, GetAsyncCommandDimension(command));
}

int32_t TakenCommands()
{
    return GetAsyncUploadRequestPool()->GetTakenCount();
}

// A data folder in a temporary folder (the application bundle's folder), the
// real read manager, a manager of the test's own and the journal device.
class AsyncTextureLoadTest : public testing::Test
{
protected:
    AsyncTextureLoadTest()
        : m_PreviousManager(SetAsyncUploadManager(&m_Manager))
    {
        InitializeAsyncReadManager();
        IOSHost::SetMainBundlePath(m_Folder.Path());
        std::filesystem::create_directories(DataFile(""));
    }
    ~AsyncTextureLoadTest() override
    {
        for (const std::string& path : m_Files)
            GetAsyncReadManager()->CloseCachedFile(path.c_str());
        SetAsyncUploadManager(m_PreviousManager);
        IOSHost::SetMainBundlePath("");
    }
    std::string DataFile(const std::string& name) const { return m_Folder.Path() + "/Data/" + name; }
    // Writes bytes into the data folder; returns them.
    std::vector<uint8_t> WriteResource(const char* name, size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 13 + seed + (i >> 8));
        const std::string path = DataFile(name);
        EXPECT_TRUE(FileTestSupport::WriteRawFile(path, std::string(bytes.begin(), bytes.end())));
        m_Files.push_back(path);
        return bytes;
    }
    static void Stream(Texture& texture, const char* path, uint32_t offset, uint32_t size)
    {
        StreamingInfo& info = texture.GetStreamDataForEditing();
        info.path.assign(path);
        info.offset = offset;
        info.size = size;
    }

    FileTestSupport::FileSystemScope m_FileSystem;
    FileTestSupport::TempDirectory m_Folder;
    std::vector<std::string> m_Files;
    AsyncUploadManager m_Manager;
    AsyncUploadManager* m_PreviousManager;
};

TEST_F(AsyncTextureLoadTest, StreamedKindsLoadAndTheirCommandsReturnToThePool)
{
    JournalGfxDevice device;
    CapsScope scope;
    scope.caps().has3DTextures = true;
    scope.caps().shaderCaps |= 0x400u | 0x2000u;
    scope.caps().maxTextureArrayLayers = 2048;
    scope.caps().maxTextureSize = 4096;
    scope.caps().npotSupport = kNPOTRestricted;
    ObjectHolder objects;
    const std::vector<uint8_t> bytes = WriteResource("kinds.resource", 1 << 20, 1);
    const auto sum = [&](size_t offset, size_t size) {
        return std::to_string(std::accumulate(bytes.begin() + offset, bytes.begin() + offset + size, uint64_t(0)));
    };
    const int32_t takenBefore = TakenCommands();

    Texture3D* volume = objects.Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(8, 8, 8, kTexFormatARGB32, false));
    Stream(*volume, "kinds.resource", 16, 0);
    Texture2DArray* array = objects.Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(16, 16, 4, kTexFormatRGBA32, true));
    Stream(*array, "kinds.resource", 4096, 0);
    CubemapArray* cubes = objects.Make<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(8, 8, 2, kTexFormatRGBA32, false));
    Stream(*cubes, "kinds.resource", 65536, 0);
    Cubemap* cube = objects.Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0, 6));
    Stream(*cube, "kinds.resource", 131072, 0);
    Texture2D* npot = objects.Make<Texture2D>();
    ASSERT_TRUE(npot->InitTexture(300, 200, kTexFormatRGBA32, Texture2D::kMipmapMask));
    Stream(*npot, "kinds.resource", 262144, 0);

    std::vector<Texture*> textures = {volume, array, cubes, cube, npot};
    for (Texture* texture : textures)
        texture->OnAfterLoadThreaded();
    for (Texture* texture : textures)
    {
        EXPECT_FALSE(texture->GetUploadHandle().IsEmpty());
        EXPECT_TRUE(texture->WaitForAsyncLoad());
        EXPECT_TRUE(m_Manager.IsUploadDone(texture->GetUploadHandle()));
        EXPECT_TRUE(texture->IsAsyncReadDone());
    }
    EXPECT_EQ(1, device.Count(Line("UploadTexture3D", volume->GetTextureID())));
    const std::string rgba = std::to_string(GetGraphicsFormat(kTexFormatRGBA32, false));
    EXPECT_EQ(1, device.Count("UploadTexture2DArray " + std::to_string(array->GetTextureID()) + " 1364 16 16 4 " + rgba
                     + " 5 0 " + sum(4096, 4 * 1364)));
    EXPECT_EQ(1, device.Count("UploadTextureCubeArray " + std::to_string(cubes->GetTextureID()) + " 256 8 2 " + rgba
                     + " 1 0 " + sum(65536, 12 * 256)));
    EXPECT_EQ(1, device.Count(Line("UploadTextureCube", cube->GetTextureID())));
    EXPECT_EQ(1, cube->GetSettings().m_WrapU);
    // The NPOT texture is scaled by a job and uploads twice: scaled, and padded as the unscaled copy.
    EXPECT_EQ(1, device.Count(Line("UploadTexture2D", npot->GetTextureID())));
    EXPECT_EQ(1, device.Count(Line("UploadTexture2D", npot->GetUnscaledTextureID())));
    EXPECT_NE(npot->GetTextureID(), npot->GetUnscaledTextureID());
    EXPECT_FLOAT_EQ(1.0f / 300.0f, npot->GetTexelSize().x);
    EXPECT_EQ(takenBefore, TakenCommands());
}

TEST_F(AsyncTextureLoadTest, TwoLoadsAtOnceUseTwoCommandsAndGiveBothBack)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    WriteResource("two.resource", 8192, 2);
    const int32_t allocated = GetAsyncUploadRequestPool()->GetAllocatedCount();
    const int32_t takenBefore = TakenCommands();
    Texture2D* first = objects.Make<Texture2D>();
    Texture2D* second = objects.Make<Texture2D>();
    for (Texture2D* texture : {first, second})
    {
        ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 0));
        Stream(*texture, "two.resource", 0, 0);
        texture->OnAfterLoadThreaded();
    }
    EXPECT_EQ(takenBefore + 2, TakenCommands());
    EXPECT_TRUE(first->WaitForAsyncLoad());
    EXPECT_TRUE(second->WaitForAsyncLoad());
    EXPECT_EQ(takenBefore, TakenCommands());
    EXPECT_EQ(allocated, GetAsyncUploadRequestPool()->GetAllocatedCount());
}

TEST_F(AsyncTextureLoadTest, AMissingFileLogsAndLeavesTheTextureWithoutADeviceTexture)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    const int32_t takenBefore = TakenCommands();
    Texture3D* volume = objects.Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatARGB32, false));
    volume->SetName("Fog");
    Stream(*volume, "missing.resource", 0, 0);
    LogCapture log;
    volume->OnAfterLoadThreaded();
    EXPECT_TRUE(volume->WaitForAsyncLoad());
    const std::string expected = "async texture load: failed to load Fog from " + DataFile("missing.resource") + "\n";
    EXPECT_TRUE(log.Contains(expected.c_str()));
    EXPECT_EQ(0, device.Count(Line("UploadTexture3D", volume->GetTextureID())));
    EXPECT_EQ(takenBefore, TakenCommands());
}

TEST_F(AsyncTextureLoadTest, StreamPathsOutsideTheDataFolderAreRefused)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = {{"sharedassets0.resource", true}, {"sub/level.resource", true}, {"../secret", false},
        {"sub/../../secret", false}, {"/etc/passwd", false}, {"~/x", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        core::string resolved;
        EXPECT_EQ(c.accepted, ResolveTextureStreamPath(c.path, resolved));
        if (c.accepted)
            EXPECT_EQ(DataFile(c.path), std::string(resolved.c_str()));
    }
    // A refused path starts no read; the texture says why once.
    Texture2D* texture = objects.Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    texture->SetName("Evil");
    Stream(*texture, "../../etc/passwd", 0, 0);
    LogCapture log;
    texture->OnAfterLoadThreaded();
    EXPECT_TRUE(texture->GetUploadHandle().IsEmpty());
    texture->WaitForAsyncLoad();
    EXPECT_EQ((std::vector<std::string>{"async texture load: refused resource path '../../etc/passwd' of 'Evil'"}),
        log.Messages());
}

TEST_F(AsyncTextureLoadTest, AnUnknownDimensionFailsTheUpload)
{
    JournalGfxDevice device;
    AsyncTextureUploadCommand* command = GetAsyncUploadRequestPool()->Take();
    command->packedSettings = PackAsyncTextureSettings(GLTextureSettings(), 1, 7, 0);
    uint8_t bytes[16] = {};
    LogCapture log;
    OnAsyncTextureUpload(device, AsyncUploadData{command, bytes, 16, nullptr, 0});
    EXPECT_EQ((std::vector<std::string>{"AsyncResourceUpload failed."}), log.Messages());
}

// The read's end used to write the texture's flag through a pointer kept in the command, also
// after the texture was destroyed; releasing it now completes the load first.
TEST_F(AsyncTextureLoadTest, ATextureReleasedWhileLoadingCompletesItsLoadFirst)
{
    JournalGfxDevice device;
    WriteResource("gone.resource", 4096, 3);
    const int32_t takenBefore = TakenCommands();
    TextureID id = 0;
    {
        ObjectHolder objects;
        Texture3D* volume = objects.Make<Texture3D>();
        ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatARGB32, false));
        Stream(*volume, "gone.resource", 0, 0);
        volume->OnAfterLoadThreaded();
        id = volume->GetTextureID();
    }
    EXPECT_EQ(1, device.Count(Line("UploadTexture3D", id)));
    EXPECT_EQ(takenBefore, TakenCommands());
}

TEST_F(AsyncTextureLoadTest, TheLoaderSeesAPendingUploadUntilItIsDone)
{
    JournalGfxDevice device;
    ObjectHolder objects;
    WriteResource("pending.resource", 4096, 4);
    Texture2D* texture = objects.Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 0));
    Stream(*texture, "pending.resource", 0, 0);
    PendingUpload pending;
    EXPECT_FALSE(GetPendingUpload(*texture, pending));
    texture->OnAfterLoadThreaded();
    // No upload step ran yet: nothing can be uploaded.
    ASSERT_TRUE(GetPendingUpload(*texture, pending));
    EXPECT_FALSE(pending.IsFinished());
    EXPECT_TRUE(texture->WaitForAsyncLoad());
    EXPECT_TRUE(pending.IsFinished());
    EXPECT_FALSE(GetPendingUpload(*texture, pending));
}

TEST_F(AsyncTextureLoadTest, AStreamedVolumeReadsBackOnMesaEqualToTheFile)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    GfxDevice* previous = SetGfxDevice(fixture.device.get());
    const std::vector<uint8_t> bytes = WriteResource("volume.resource", 40000, 5);
    {
        ObjectHolder objects;
        Texture3D* volume = objects.Make<Texture3D>();
        ASSERT_TRUE(volume->InitTexture(8, 8, 8, kTexFormatRGBA32, false));
        Stream(*volume, "volume.resource", 100, 0);
        volume->OnAfterLoadThreaded();
        ASSERT_TRUE(volume->WaitForAsyncLoad());
        const TextureRecordGLES* record = GetTextureRecord(volume->GetTextureID());
        ASSERT_NE(nullptr, record);
        size_t offset = 100;
        for (int32_t z = 0; z < 8; ++z)
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x, offset += 4)
                {
                    uint32_t expected = 0;
                    std::memcpy(&expected, bytes.data() + offset, 4);
                    ASSERT_EQ(expected, KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name,
                                            record->target, z, 0, x, y))
                        << x << "," << y << "," << z;
                }
    }
    SetGfxDevice(previous);
}
}
