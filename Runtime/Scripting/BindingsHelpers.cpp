#include "Runtime/Scripting/BindingsHelpers.h"

#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace Scripting
{
const core::string& ScriptingStringMarshaller::Get()
{
    if (!m_Converted)
    {
        m_Converted = true;
        if (m_Managed != nullptr)
            m_Text = ScriptingStringToCore(ScriptingStringPtr(const_cast<System::Object*>(m_Managed)));
    }
    return m_Text;
}

ScriptingClassPtr RequireCoreModuleElementClass(const char* className)
{
    ScriptingClassPtr klass = FindClass("KelvoEngine.CoreModule.dll", "KelvoEngine", className);
    if (klass == nullptr)
        RaiseManagedException(CreateManagedException("System", "ArgumentException", "Cannot unmarshal. No scripting class type for element!"));
    return klass;
}
}
