#pragma once
// Fake internal calls shared by several script API test files. A member's call slot keeps the
// first body it resolved for the whole process, so every test that fakes one of these names
// registers these same bodies and steers them through the behaviour and state below.

#include <cstdint>
#include <functional>
#include <map>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Component.h"

namespace FakeEngineCalls
{
// ---- engine objects without a native object: alive while their pointer is set
template<class T>
managed::Ref<T> MakeAlive()
{
    managed::Ref<T> object = managed::Cast<T>(T::StaticClass()->CreateUninitialized());
    object->m_CachedPtr = object.Get();
    return object;
}

// ---- Component.gameObject: the game object a component was put on
inline std::map<const System::Object*, managed::Ref<KelvoEngine::GameObject>>& Owners()
{
    static std::map<const System::Object*, managed::Ref<KelvoEngine::GameObject>> s_Owners;
    return s_Owners;
}
inline managed::Ref<KelvoEngine::GameObject> ComponentGameObject(KelvoEngine::Component* self)
{
    auto it = Owners().find(self);
    return it != Owners().end() ? it->second : managed::Ref<KelvoEngine::GameObject>();
}

// ---- Display.RelativeMouseAt: (x, y) in, the display index out
typedef std::function<int32_t(int32_t, int32_t, int32_t*, int32_t*)> RelativeMouseAtFunction;
inline RelativeMouseAtFunction& RelativeMouseAtBehaviour()
{
    static RelativeMouseAtFunction s_Behaviour;
    return s_Behaviour;
}
// Without a behaviour: the zero vector (the caller keeps the mouse position).
inline int32_t RelativeMouseAt(int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    if (RelativeMouseAtBehaviour())
        return RelativeMouseAtBehaviour()(x, y, outX, outY);
    *outX = 0;
    *outY = 0;
    return 0;
}

inline void Register()
{
    managed::RegisterInternalCall("KelvoEngine.Component::get_gameObject", &ComponentGameObject);
    managed::RegisterInternalCall("KelvoEngine.Display::RelativeMouseAtImpl", &RelativeMouseAt);
}
}
