// Internal-call bodies of KelvoEngine.TextAsset: its contents as text and as bytes.

#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace TextAssetBindings
{
ScriptingStringPtr GetText(System::Object* self)
{
    const core::string& script = Scripting::ResolveReceiver<TextAsset>(self).GetScript();
    return Scripting::NewStringWithLength(script.c_str(), script.size());
}

ScriptingArrayPtr GetBytes(System::Object* self)
{
    return Scripting::ResolveReceiver<TextAsset>(self).GetScriptBytesForScripts();
}
}

KELVO_BINDING("KelvoEngine.TextAsset", "get_text", TextAssetBindings::GetText);
KELVO_BINDING("KelvoEngine.TextAsset", "get_bytes", TextAssetBindings::GetBytes);
