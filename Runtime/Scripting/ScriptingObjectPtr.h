#pragma once
// The engine's name for an owning reference to a managed object, without the runtime: headers
// that every engine class includes name the type through this one; code that builds, passes
// or reads the reference includes Runtime/Scripting/ScriptingTypes.h.

namespace System
{
class Object;
}
namespace managed
{
template<class T> class Ref;
}

typedef managed::Ref<System::Object> ScriptingObjectPtr;
