#pragma once
// Script classes for the tests of script assets and message caches: the core module's real
// "KelvoEngine.Object", "MonoBehaviour", "ScriptableObject", "SerializeField" and
// "ISerializationCallbackReceiver" and "Texture", stand-ins of the core and physics modules'
// "RenderTexture", "Collision" and script classes in "ScriptAssetTests.dll", over
// a scripting manager that has started up.

#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Type.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "scriptapi/core/Attributes.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Texture.h"

namespace ScriptAssetTests
{
constexpr const char* kScriptImage = "ScriptAssetTests.dll";

// The core module's real classes; only classes the script API does not have yet are stand-ins.
using CoreObject = KelvoEngine::Object;
using CoreMonoBehaviour = KelvoEngine::MonoBehaviour;
using CoreScriptableObject = KelvoEngine::ScriptableObject;
using CoreSerializeField = KelvoEngine::SerializeField;
using CoreSerializationCallbackReceiver = KelvoEngine::ISerializationCallbackReceiver;
using CoreTexture = KelvoEngine::Texture;
class CoreRenderTexture : public CoreTexture
{
    KELVO_CLASS(CoreRenderTexture, CoreTexture)
};
class CoreSerializePrivateVariables : public System::Attribute
{
    KELVO_CLASS(CoreSerializePrivateVariables, System::Attribute)
};
class PhysicsCollision : public System::Object
{
    KELVO_CLASS(PhysicsCollision, System::Object)
};

typedef managed::Ref<System::Collections::IEnumerator> Enumerator;

// Start as a coroutine, messages with accepted parameters.
class Mover : public CoreMonoBehaviour
{
    KELVO_CLASS(Mover, CoreMonoBehaviour)
public:
    void Update() {}
    Enumerator Start() { return Enumerator(); }
    void OnCollisionEnter(managed::Ref<System::Object>) {}
    void OnCollisionExit(managed::Ref<PhysicsCollision>) {}
    void OnLevelWasLoaded(int32_t) {}
    void OnApplicationQuit() {}
};

// Methods that break the rules.
class Offender : public CoreMonoBehaviour
{
    KELVO_CLASS(Offender, CoreMonoBehaviour)
public:
    Enumerator Update() { return Enumerator(); }
    void LateUpdate(int32_t) {}
    Enumerator Awake() { return Enumerator(); }
    void OnCollisionEnter(managed::Ref<BridgeTests::ScriptThing>) {}
    void OnTriggerEnter(managed::Ref<BridgeTests::ScriptThing>&) {}
    void OnJointBreak(float, float) {}
    void OnApplicationQuit(int32_t) {}
};

class OneParameterImage : public CoreMonoBehaviour
{
    KELVO_CLASS(OneParameterImage, CoreMonoBehaviour)
public:
    void OnRenderImage(managed::Ref<CoreRenderTexture>) {}
};
class TextureImage : public CoreMonoBehaviour
{
    KELVO_CLASS(TextureImage, CoreMonoBehaviour)
public:
    void OnRenderImage(managed::Ref<CoreTexture>, managed::Ref<CoreTexture>) {}
};
class IntImage : public CoreMonoBehaviour
{
    KELVO_CLASS(IntImage, CoreMonoBehaviour)
public:
    void OnRenderImage(int32_t, int32_t) {}
};

class BaseUpdater : public CoreMonoBehaviour
{
    KELVO_CLASS(BaseUpdater, CoreMonoBehaviour)
public:
    void Update() {}
    void FixedUpdate() {}
};
class DerivedUpdater : public BaseUpdater
{
    KELVO_CLASS(DerivedUpdater, BaseUpdater)
public:
    void Update() {}
};

class AbstractScript : public CoreMonoBehaviour
{
    KELVO_CLASS(AbstractScript, CoreMonoBehaviour)
public:
    void Update() {}
};
class PlainClass : public System::Object
{
    KELVO_CLASS(PlainClass, System::Object)
};
class Settings : public CoreScriptableObject
{
    KELVO_CLASS(Settings, CoreScriptableObject)
public:
    void OnEnable() {}
};

class Outer : public System::Object
{
    KELVO_CLASS(Outer, System::Object)
public:
    class Inner : public CoreMonoBehaviour
    {
        KELVO_CLASS(Inner, CoreMonoBehaviour)
    public:
        void Update() {}
    };
};

// A scripting manager over the bridge's test assemblies plus the core and physics modules'
// test classes and ScriptAssetTests.dll, started up (common classes, native-type tables).
class ScriptAssetFixture : public BridgeTests::BridgeFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The fixture's manager as the script layer's concrete manager.
    MonoManager* monoManager = nullptr;
};
}
