#include "Runtime/Mono/TextAsset.h"

#include <cstring>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

TextAsset::TextAsset(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode)
    , m_Script(kMemString)
{
}

TextAsset::~TextAsset() = default;

ScriptingArrayPtr TextAsset::GetScriptBytesForScripts() const
{
    ScriptingClassPtr byteClass = GetCommonScriptingClasses().system_Byte;
    if (byteClass == nullptr)
        return ScriptingArrayPtr();
    ScriptingArrayPtr array = ScriptingRuntime::NewArray(byteClass, static_cast<int32_t>(m_Script.size()));
    if (!array.IsNull() && !m_Script.empty())
        std::memcpy(ScriptingRuntime::ArrayGetElements(array), m_Script.c_str(), m_Script.size());
    return array;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", static_cast<TransferMetaFlags>(0x4000001));
}

KELVO_IMPLEMENT_ENGINE_CLASS(TextAsset, kClassIDTextAsset, "Core");
