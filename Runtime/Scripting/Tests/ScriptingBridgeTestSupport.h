#pragma once
// Small native and script classes for the scripting bridge's tests, and a fixture with a
// scripting manager over the test assemblies:
//   0 "KelvoEngine.dll"                     (kind 0; forwards to the module assemblies)
//   1 "KelvoEngine.BridgeTestModule.dll"    (kind 2; the script classes of the test natives)
//   2 "BridgeTests.Other.dll"               (kind 0; not searched by the fallback)
//   3 "BridgeTests.Kind1.dll"               (kind 1; not searched by the fallback)
//   4 "BridgeTests.Kind4.dll"               (kind 4; searched by the fallback)
//   5 "BridgeTests.Missing.dll"             (no such assembly)
//   6 "KelvoEngine.BridgeTestModule.dll"    (a second entry of a name: the first one wins)
//   7 "KelvoEngine.CoreModule.dll"          (the runtime's engine module)

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace BridgeTests
{
constexpr const char* kModuleImage = "KelvoEngine.BridgeTestModule.dll";
constexpr const char* kOtherImage = "BridgeTests.Other.dll";
constexpr const char* kKind1Image = "BridgeTests.Kind1.dll";
constexpr const char* kKind4Image = "BridgeTests.Kind4.dll";

// Native classes of the module "BridgeTest".
class Thing : public EditorExtension
{
    KELVO_DECLARE_OBJECT(Thing, EditorExtension)
public:
    Thing(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}

protected:
    ~Thing() override = default;
};

// No script class of its own: its wrapper is a Thing's.
class SubThing : public Thing
{
    KELVO_DECLARE_OBJECT(SubThing, Thing)
public:
    SubThing(MemLabelId label, CreationMode mode) : Thing(label, mode) {}

protected:
    ~SubThing() override = default;
};

// Its managed instance is made by the script side only.
class ScriptedThing : public Thing
{
    KELVO_DECLARE_OBJECT(ScriptedThing, Thing)
public:
    ScriptedThing(MemLabelId label, CreationMode mode) : Thing(label, mode) {}
    bool IsScriptBacked() const override { return true; }

protected:
    ~ScriptedThing() override = default;
};

// Holds its wrapper through a weak handle.
class WeakThing : public Thing
{
    KELVO_DECLARE_OBJECT(WeakThing, Thing)
public:
    WeakThing(MemLabelId label, CreationMode mode) : Thing(label, mode) {}
    void SetScriptingWrapper(ScriptingObjectPtr wrapper) override;

protected:
    ~WeakThing() override = default;
};

// Script classes: "KelvoEngine.Object" (m_CachedPtr at +16) and "KelvoEngine.Thing".
class EngineObject : public System::Object
{
    KELVO_CLASS(EngineObject, System::Object)
public:
    void* m_CachedPtr = nullptr;
};

class ScriptThing : public EngineObject
{
    KELVO_CLASS(ScriptThing, EngineObject)
public:
    static int32_t s_Constructed;
    int32_t power = 0;
    int32_t ticks = 0;
    void Tick() { ++ticks; }
    int32_t Hit(int32_t amount, float angle) { return amount * 2 + static_cast<int32_t>(angle); }
    bool IsReady() { return power != 0; }
    void Fail(int32_t code) { managed::Raise<System::InvalidOperationException>(managed::Str("failed " + std::to_string(code))); }
    int32_t FailInt() { managed::Raise<System::ArgumentException>(managed::Str("no int")); }
    bool FailBool() { managed::Raise<System::ArgumentException>(managed::Str("no bool")); }
    double Sum(int64_t a, double b) { return static_cast<double>(a) + b; }
    void Store(managed::Ref<System::Object>& out) { out = managed::Str("stored"); }

private:
    friend class ::managed::ClassBuilder<ScriptThing>;
    void Ctor()
    {
        power = 7;
        ++s_Constructed;
    }
};

class ThrowingConstructor : public EngineObject
{
    KELVO_CLASS(ThrowingConstructor, EngineObject)
private:
    friend class ::managed::ClassBuilder<ThrowingConstructor>;
    void Ctor() { managed::Raise<System::InvalidOperationException>(managed::Str("constructor failed")); }
};

enum class Pitch : int32_t
{
    Fastball = 0,
    Curve = 1,
};

class Pitcher : public System::Object
{
    KELVO_CLASS(Pitcher, System::Object)
public:
    Pitch pitch = Pitch::Fastball;
};

// Method lookup: Base.Shoot() instance, Base.Shoot(int) static, Derived.Shoot(int) instance.
class Shooter : public System::Object
{
    KELVO_CLASS(Shooter, System::Object)
public:
    void Shoot() {}
    static void ShootStatic(int32_t) {}
    void Reload(int32_t) {}

    class Magazine : public System::Object
    {
        KELVO_CLASS(Magazine, System::Object)
    };
};

class SniperShooter : public Shooter
{
    KELVO_CLASS(SniperShooter, Shooter)
public:
    void ShootOnce(int32_t) {}
};

class Hidden : public System::Object
{
    KELVO_CLASS(Hidden, System::Object)
};
class OnlyInKind1 : public System::Object
{
    KELVO_CLASS(OnlyInKind1, System::Object)
};
class OnlyInKind4 : public System::Object
{
    KELVO_CLASS(OnlyInKind4, System::Object)
};

}
KELVO_ENUM(BridgeTests::Pitch);

namespace BridgeTests
{
// A log listener that records message, mode, instance id, exception type and stack trace.
struct LoggedEntry
{
    std::string message;
    uint32_t mode;
    int32_t instanceID;
    std::string exceptionType;
    std::string stackTrace;
};

class EntryCapture
{
public:
    EntryCapture();
    ~EntryCapture();
    EntryCapture(const EntryCapture&) = delete;
    EntryCapture& operator=(const EntryCapture&) = delete;
    std::vector<LoggedEntry> entries;
    int Count(const std::string& text) const;
};

template<class T>
T* Make()
{
    return static_cast<T*>(Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
}

// A scripting manager over the test assemblies, in slot 5 for the test's duration. It is the
// concrete manager of the script layer, made by its class id so that this layer's tests see it
// only through the scripting manager's interface.
class BridgeFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The assemblies opened (the start-up's first step only).
    void LoadTestAssemblies();

    ScriptingManager* manager = nullptr;
    Object* previousManager = nullptr;
};
}
