#pragma once
// TextAsset (class id 49): a plain text or byte asset. Its one field, m_Script, holds the
// text or raw bytes (zero bytes included) under the String label.
//
// Stream form: the NamedObject fields, then "m_Script" as a "string" (meta flags 0x4000001):
// a signed 32-bit byte count, the bytes, zero bytes up to the next multiple of 4.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class TextAsset : public NamedObject
{
    KELVO_DECLARE_OBJECT(TextAsset, NamedObject)
public:
    TextAsset(MemLabelId label, CreationMode mode);

    const core::string& GetScript() const { return m_Script; }
    void SetScript(const core::string& script) { m_Script.assign(script.c_str(), script.size()); }
    void SetScript(const char* bytes, size_t length) { m_Script.assign(bytes, length); }

    // A new managed byte array holding a copy of the bytes (empty for an empty text); null
    // when the class library's byte class is not known yet.
    ScriptingArrayPtr GetScriptBytesForScripts() const;

protected:
    ~TextAsset() override;

    core::string m_Script;
};
