#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace BridgeTests
{
int32_t ScriptThing::s_Constructed = 0;

void WeakThing::SetScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper.IsNull())
    {
        Thing::SetScriptingWrapper(wrapper);
        return;
    }
    GetMutableScriptingHandle().AcquireWeak(wrapper);
}

namespace SupportFile
{
void Listener(const void* userData, const LogEntry& entry, LogType, bool)
{
    EntryCapture* capture = static_cast<EntryCapture*>(const_cast<void*>(userData));
    capture->entries.push_back({entry.message, entry.mode, entry.instanceID, entry.auxiliaryText, entry.stackTrace});
}
}

EntryCapture::EntryCapture()
{
    RegisterLogCallbackWithUserData(&SupportFile::Listener, this);
}

EntryCapture::~EntryCapture()
{
    UnregisterLogCallbackWithUserData(&SupportFile::Listener, this);
}

int EntryCapture::Count(const std::string& text) const
{
    int count = 0;
    for (const LoggedEntry& entry : entries)
        count += entry.message.find(text) != std::string::npos;
    return count;
}

void BridgeFixture::SetUp()
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    previousManager = GetManagerFromContext(kManagerScriptingManager);
    manager = static_cast<ScriptingManager*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &GetEngineClassType(kClassIDMonoManager), 0, kMemBaseObject, kCreationModeDefault));
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(GetScriptingManagerPtr(), manager);
    manager->SetAssemblies({"KelvoEngine.dll", kModuleImage, kOtherImage, kKind1Image, kKind4Image, "BridgeTests.Missing.dll", kModuleImage,
                               "KelvoEngine.CoreModule.dll"},
        {0, 2, 0, 1, 4, 2, 2, 2});
}

void BridgeFixture::LoadTestAssemblies()
{
    manager->LoadAssemblies();
}

void BridgeFixture::TearDown()
{
    if (manager != nullptr)
        Object::DestroyAndFree(manager);
    manager = nullptr;
    StoreManagerInContext(kManagerScriptingManager, previousManager);
}
}

using namespace BridgeTests;

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(Thing)
KELVO_IMPLEMENT_CLASS(Thing, 900501, "BridgeTest", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(SubThing)
KELVO_IMPLEMENT_CLASS(SubThing, 900502, "BridgeTest", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ScriptedThing)
KELVO_IMPLEMENT_CLASS(ScriptedThing, 900503, "BridgeTest", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(WeakThing)
KELVO_IMPLEMENT_CLASS(WeakThing, 900504, "BridgeTest", false);

KELVO_REFLECT_AS_IN(BridgeTests::EngineObject, "KelvoEngine", "Object", BridgeTests::kModuleImage)
{
    c.EngineObject();
}
KELVO_REFLECT_AS_IN(BridgeTests::ScriptThing, "KelvoEngine", "Thing", BridgeTests::kModuleImage)
{
    KELVO_FIELD(power);
    KELVO_METHOD(Tick);
    KELVO_METHOD(Hit);
    KELVO_METHOD(IsReady);
    KELVO_METHOD(Fail);
    KELVO_METHOD(FailInt);
    KELVO_METHOD(FailBool);
    KELVO_METHOD(Sum);
    KELVO_METHOD(Store);
}
KELVO_REFLECT_AS_IN(BridgeTests::ThrowingConstructor, "KelvoEngine", "ThrowingConstructor", BridgeTests::kModuleImage) {}
KELVO_REFLECT_AS_IN(BridgeTests::Shooter, "BridgeTests", "Shooter", BridgeTests::kOtherImage)
{
    KELVO_METHOD(Shoot);
    KELVO_METHOD_NAMED("Shoot", ShootStatic);
    KELVO_METHOD(Reload);
}
KELVO_REFLECT_NESTED_IN(BridgeTests::Shooter, Magazine, BridgeTests::kOtherImage) {}
KELVO_REFLECT_AS_IN(BridgeTests::SniperShooter, "BridgeTests", "SniperShooter", BridgeTests::kOtherImage)
{
    KELVO_METHOD_NAMED("Shoot", ShootOnce);
}
KELVO_REFLECT_AS_IN(BridgeTests::Hidden, "KelvoEngine", "Hidden", BridgeTests::kOtherImage) {}
KELVO_REFLECT_AS_IN(BridgeTests::OnlyInKind1, "KelvoEngine", "OnlyInKind1", BridgeTests::kKind1Image) {}
KELVO_REFLECT_AS_IN(BridgeTests::OnlyInKind4, "KelvoEngine", "OnlyInKind4", BridgeTests::kKind4Image) {}
KELVO_REFLECT_ENUM_IN(BridgeTests::Pitch, BridgeTests::kOtherImage, {"Fastball", BridgeTests::Pitch::Fastball}, {"Curve", BridgeTests::Pitch::Curve});
KELVO_REFLECT_AS_IN(BridgeTests::Pitcher, "BridgeTests", "Pitcher", BridgeTests::kOtherImage)
{
    KELVO_FIELD(pitch);
}
