// A temporary texture taken from and given back to a warm pool, against creating and
// releasing a render texture of the same description on the journal device (the aim is 10x).
#include <benchmark/benchmark.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace RenderBufferManagerBenchDetail
{
struct Setup
{
    Setup()
    {
        KelvoTesting::EnsureBenchEngineCore();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.maxRenderTextureSize = 256;
        for (uint32_t& usage : caps.formatUsage)
            usage |= 1u << 3;
    }
};

RenderTextureDesc Desc()
{
    RenderTextureDesc desc;
    desc.width = desc.height = 128;
    return desc;
}

void BM_PoolGetAndRelease(benchmark::State& state)
{
    static Setup setup;
    KelvoTesting::JournalGfxDevice device;
    RenderBufferManager manager;
    manager.GetTextures().ReleaseTempBuffer(manager.GetTextures().GetTempBuffer(Desc()));
    for (auto _ : state)
    {
        RenderTexture* texture = manager.GetTextures().GetTempBuffer(Desc());
        manager.GetTextures().ReleaseTempBuffer(texture);
        device.ClearJournal();
    }
    manager.Cleanup();
}
BENCHMARK(BM_PoolGetAndRelease);

void BM_CreateAndReleaseRenderTexture(benchmark::State& state)
{
    static Setup setup;
    KelvoTesting::JournalGfxDevice device;
    for (auto _ : state)
    {
        Object* object = Object::CreateFromType(&RenderTexture::GetTypeStatic(), &RenderTexture::GetTypeStatic(), 0,
            kMemBaseObject, kCreationModeDefault);
        RenderTexture* texture = static_cast<RenderTexture*>(object);
        texture->ResetToDefaults();
        texture->SetRenderTextureDescriptor(Desc());
        texture->OnAfterLoad(kAfterLoadCreatedByCode);
        texture->Create();
        Object::DestroyAndFree(texture);
        device.ClearJournal();
    }
}
BENCHMARK(BM_CreateAndReleaseRenderTexture);
}
