// Internal-call bodies of KelvoEngine.Hash128 (the text form both ways) and
// KelvoEngine.PropertyNameUtils (a property name's id is the CRC-32 of its UTF-8 text).

#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/HexUtilities.h"

namespace Hash128Bindings
{
// At most the first 32 characters count; a null or one-character text gives the zero hash.
void Parse(System::Object* text, Hash128& out)
{
    Scripting::ScriptingStringMarshaller marshaller(text);
    const core::string& utf8 = marshaller.Get();
    out = StringToHash128(utf8.c_str(), utf8.size());
}

ScriptingStringPtr ToString(const Hash128& hash)
{
    return Scripting::NewString(Hash128ToString(hash).c_str());
}
}

namespace PropertyNameUtilsBindings
{
// Null names are 0; every other name (the empty one too) is the CRC-32 of its bytes.
void PropertyNameFromString(System::Object* text, int32_t& id)
{
    if (text == nullptr)
    {
        id = 0;
        return;
    }
    Scripting::ScriptingStringMarshaller marshaller(text);
    const core::string& utf8 = marshaller.Get();
    id = static_cast<int32_t>(ComputeCRC32(utf8.data(), utf8.size()));
}
}

KELVO_BINDING("KelvoEngine.Hash128", "Parse_Injected", Hash128Bindings::Parse);
KELVO_BINDING("KelvoEngine.Hash128", "Internal_Hash128ToString_Injected", Hash128Bindings::ToString);
KELVO_BINDING("KelvoEngine.PropertyNameUtils", "PropertyNameFromString_Injected", PropertyNameUtilsBindings::PropertyNameFromString);
