#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptAssetTests
{
void ScriptAssetFixture::SetUp()
{
    // The scripting start-up enters the internal calls before scripts run (the core module's
    // constructors call some); registering again replaces each with itself.
    RegisterAllInternalCalls();
    BridgeFixture::SetUp();
    if (manager == nullptr)
        return;
    monoManager = GetMonoManagerPtr();
    manager->SetAssemblies({"KelvoEngine.dll", BridgeTests::kModuleImage, BridgeTests::kOtherImage, BridgeTests::kKind1Image,
                               BridgeTests::kKind4Image, "BridgeTests.Missing.dll", BridgeTests::kModuleImage, "KelvoEngine.CoreModule.dll",
                               "KelvoEngine.PhysicsModule.dll", kScriptImage},
        {0, 2, 0, 1, 4, 2, 2, 2, 2, 0});
    // The messages are numbered by the engine's start-up; the test process may not have run it.
    if (kOnCollisionEnter.messageID < 0)
        InitializeMessageIdentifiers();
    // The core module's cache misses most of its entries here: keep the start-up quiet.
    LogCapture quiet;
    monoManager->StartUp();
}

void ScriptAssetFixture::TearDown()
{
    monoManager = nullptr;
    BridgeFixture::TearDown();
}
}

using namespace ScriptAssetTests;

KELVO_REFLECT_AS_IN(ScriptAssetTests::CoreRenderTexture, "KelvoEngine", "RenderTexture", "KelvoEngine.CoreModule.dll") {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::CoreSerializePrivateVariables, "KelvoEngine", "SerializePrivateVariables", "KelvoEngine.CoreModule.dll") {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::PhysicsCollision, "KelvoEngine", "Collision", "KelvoEngine.PhysicsModule.dll") {}

KELVO_REFLECT_AS_IN(ScriptAssetTests::Mover, "Game.Movement", "Mover", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::Offender, "", "Offender", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::OneParameterImage, "", "OneParameterImage", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::TextureImage, "", "TextureImage", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::IntImage, "", "IntImage", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::BaseUpdater, "", "BaseUpdater", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::DerivedUpdater, "", "DerivedUpdater", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::AbstractScript, "", "AbstractScript", ScriptAssetTests::kScriptImage)
{
    c.Abstract();
}
KELVO_REFLECT_AS_IN(ScriptAssetTests::PlainClass, "", "PlainClass", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::Settings, "Game", "Settings", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ScriptAssetTests::Outer, "N", "Outer", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_NESTED_IN(ScriptAssetTests::Outer, Inner, ScriptAssetTests::kScriptImage) {}
