// 64 streamed 512 x 512 RGBA32 textures from one resource file through the upload manager and
// the OpenGL ES device, against reading the same ranges with the read manager alone (at most 32
// in flight, like the manager's read slots) and handing each to UploadTexture2D directly.
// Items per second is the figure to compare.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Testing/BenchGLESShell.h"

namespace StreamedTextureBenchDetail
{
constexpr int32_t kSide = 512;
constexpr uint32_t kTextureBytes = uint32_t(kSide) * kSide * 4;
constexpr int kTextureCount = 64;
constexpr const char* kBundle = "/tmp/kelvo_streamed_texture_bench";
constexpr const char* kResource = "textures.resS";

// One master context for the device; nothing is drawn.
using StreamShell = KelvoTesting::BenchGLESShell;

// The resource file in the bench bundle's data folder (the only place stream paths may name).
std::string ResourcePath()
{
    return std::string(kBundle) + "/Data/" + kResource;
}

void WriteResource()
{
    std::filesystem::create_directories(std::string(kBundle) + "/Data");
    std::vector<uint8_t> bytes(size_t(kTextureBytes) * kTextureCount);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + (i >> 12));
    if (FILE* file = std::fopen(ResourcePath().c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

struct StreamScene
{
    StreamScene()
    {
        // kelvo-bench starts no engine: the start-up records (the load-command pool among
        // them), the object system and the read manager come up here once.
        static const bool started = [] {
            ExecuteInitializations();
            Object::InitializeObjectSystem();
            InitializeRuntimeTypes();
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            InitializeAsyncReadManager();
            WriteResource();
            return true;
        }();
        (void)started;
        IOSHost::SetMainBundlePath(kBundle);
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(kGfxRendererOpenGLES3x)));
        if (device == nullptr)
            return;
        previous = SetGfxDevice(device.get());
        previousManager = SetAsyncUploadManager(&manager);
    }
    ~StreamScene()
    {
        for (Texture2D* texture : textures)
            Object::DestroyAndFree(texture);
        if (device == nullptr)
            return;
        device->FinishRendering();
        SetAsyncUploadManager(previousManager);
        SetGfxDevice(previous);
        GetAsyncReadManager()->CloseCachedFile(ResourcePath().c_str());
        IOSHost::SetMainBundlePath("");
    }
    void MakeTextures()
    {
        for (int i = 0; i < kTextureCount; ++i)
        {
            Texture2D* texture = CreateTexture2DObject();
            texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0);
            StreamingInfo& info = texture->GetStreamDataForEditing();
            info.path.assign(kResource);
            info.offset = uint32_t(i) * kTextureBytes;
            info.size = kTextureBytes;
            textures.push_back(texture);
        }
    }

    StreamShell shell;
    std::unique_ptr<GfxDeviceGLES> device;
    GfxDevice* previous = nullptr;
    AsyncUploadManager manager;
    AsyncUploadManager* previousManager = nullptr;
    std::vector<Texture2D*> textures;
};
}

static void BM_StreamedTextureLoads(benchmark::State& state)
{
    using namespace StreamedTextureBenchDetail;
    StreamScene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    scene.MakeTextures();
    for (auto _ : state)
    {
        for (Texture2D* texture : scene.textures)
            texture->StartAsyncLoad(0, true);
        for (Texture2D* texture : scene.textures)
            texture->WaitForAsyncLoad();
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextureCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTextureCount * kTextureBytes);
}
BENCHMARK(BM_StreamedTextureLoads)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_StreamedTextureBaseline(benchmark::State& state)
{
    using namespace StreamedTextureBenchDetail;
    StreamScene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    const std::string path = ResourcePath();
    std::vector<uint8_t> buffer(size_t(kTextureBytes) * 32);
    std::vector<AsyncReadCommand> commands(32);
    const int32_t format = int32_t(GetGraphicsFormat(kTexFormatRGBA32, false));
    for (auto _ : state)
    {
        for (int first = 0; first < kTextureCount; first += 32)
        {
            for (int i = 0; i < 32; ++i)
            {
                AsyncReadCommand& command = commands[size_t(i)];
                command.path = path.c_str();
                command.buffer = buffer.data() + size_t(i) * kTextureBytes;
                command.size = kTextureBytes;
                command.offset = uint64_t(first + i) * kTextureBytes;
                GetAsyncReadManager()->Request(command);
            }
            for (int i = 0; i < 32; ++i)
            {
                AsyncReadCommand& command = commands[size_t(i)];
                while (command.GetStatus() == kAsyncReadInProgress)
                    std::this_thread::yield();
                const TextureID id = TextureID(1000 + first + i);
                scene.device->DeleteTexture(id);
                scene.device->UploadTexture2D(id, 2, static_cast<const uint8_t*>(command.buffer), int32_t(kTextureBytes),
                    kSide, kSide, format, 1, Texture2D::kUploadFull, 0);
            }
        }
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextureCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTextureCount * kTextureBytes);
}
BENCHMARK(BM_StreamedTextureBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
