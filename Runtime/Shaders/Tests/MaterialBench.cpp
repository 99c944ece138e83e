// Material::SetPass of a built material on the recording device, against ShaderPass::Apply
// with the same sheet, keywords and state key, in the same run. Aim: SetPass at most 1.3
// times the pass application's time. The device's record is emptied every iteration in both.

#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/EngineCoreStart.h"

namespace MaterialBenchDetail
{
using namespace RuntimeShaderFixture;

struct Built
{
    Built()
    {
        KelvoTesting::EnsureBenchEngineCore();
        if (!ShaderKeywordRegistry::IsInitialized())
            ShaderKeywordRegistry::Initialize();
        InitializeRuntimeTypes();
        device = new ShaderDevice();
        shader = static_cast<Shader*>(Object::CreateFromType(&Object::GetTypeStatic(), &Shader::GetTypeStatic(), 0,
            kMemBaseObject, kCreationModeDefault));
        SerializedShader parsed = ParsedShader("Bench/Material", {SubShaderOf({Pass("P")})});
        SerializedProperty color;
        color.m_Name = "_Color";
        color.m_Type = kSerializedPropertyColor;
        parsed.m_PropInfo.m_Props.push_back(color);
        shader->GetOrCreateParsedForm() = parsed;
        shader->EnsureRuntimeForm();
        material = Material::CreateFromShader(shader, 0);
        material->EnableKeyword("FOG_LINEAR");
        // The first pass creates the programs and state objects; later ones find them.
        material->SetPass(0, context, 0, 1);
        data = material->AcquireSharedData();
        pass = shader->GetParsedShader()->subShaders[0]->GetPass(0);
        applyContext.keywords = data->keywords;
    }

    ShaderDevice* device;
    Shader* shader;
    Material* material;
    SharedMaterialData* data;
    ShaderPass* pass;
    ShaderPassContext context;
    ShaderPassContext applyContext;
};

Built& Shared()
{
    static Built* built = new Built;
    return *built;
}
}

static void BM_MaterialSetPass(benchmark::State& state)
{
    MaterialBenchDetail::Built& built = MaterialBenchDetail::Shared();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(built.material->SetPass(0, built.context, 0, 1));
        built.device->device.ClearJournal();
    }
}
BENCHMARK(BM_MaterialSetPass);

static void BM_MaterialShaderPassApplyBaseline(benchmark::State& state)
{
    MaterialBenchDetail::Built& built = MaterialBenchDetail::Shared();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(built.pass->Apply(int32_t(built.data->stateKey), built.data->properties,
            built.applyContext, built.shader, nullptr, nullptr, nullptr));
        built.device->device.ClearJournal();
    }
}
BENCHMARK(BM_MaterialShaderPassApplyBaseline);
