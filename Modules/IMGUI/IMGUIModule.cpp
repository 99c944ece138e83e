#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/ManagedClassBackedFields.h"

namespace IMGUIModuleFile
{
namespace SR = ScriptingRuntime;
using namespace ManagedClassBackedFields;

IIMGUI* g_IMGUI = nullptr;
// Stateless: one for the process.
IMGUIModule g_Module;

void AfterRead(const ObjectRef& object)
{
    InvokeInternalOnAfterDeserialize(object);
}

// The module's steps join its entry of the module registry at start-up.
void RegisterHooks(void*)
{
    SetModuleLifecycleHooks("IMGUI", &InitializeIMGUIModule, &CleanupIMGUIModule);
}

ScriptingMethodPtr FindInClassOrBases(ScriptingClassPtr klass, const char* name)
{
    for (; klass != nullptr; klass = SR::ClassGetParent(klass))
    {
        if (ScriptingMethodPtr method = SR::ClassGetMethodFromName(klass, name, 0))
            return method;
    }
    return nullptr;
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(IMGUIModuleHooks, IMGUIModuleFile::RegisterHooks, nullptr, 0);

bool IIMGUI::GetGUIStyleFunctions(uint8_t kindCode, ManagedCommandFunction& single, ManagedCommandFunction& array) const
{
    using namespace IMGUIModuleFile;
    switch (kindCode)
    {
        case kTransferKindBinaryRead:
            single = &ReadClassBacked<GUIStyle, &AfterRead>;
            array = &ReadClassBackedArray<GUIStyle, &AfterRead>;
            return true;
        case kTransferKindBinaryWrite:
            single = &WriteClassBacked<GUIStyle>;
            array = &WriteClassBackedArray<GUIStyle>;
            return true;
        case kTransferKindTypeTree:
            single = &DescribeSingle<&MathLayout<GUIStyle>>;
            array = &DescribeVector<&MathLayout<GUIStyle>, false>;
            return true;
        case kTransferKindSafeRead:
            single = &SafeReadClassBacked<GUIStyle, &AfterRead>;
            array = &SafeReadClassBackedArray<GUIStyle, &AfterRead>;
            return true;
        case kTransferKindRemap:
            single = &RemapClassBacked<GUIStyle>;
            array = &RemapClassBackedArray<GUIStyle>;
            return true;
        default:
            return false;
    }
}

IIMGUI* GetIIMGUI()
{
    return IMGUIModuleFile::g_IMGUI;
}

void SetIIMGUI(IIMGUI* implementation)
{
    IMGUIModuleFile::g_IMGUI = implementation;
    SetManagedGUIStyleEntrySource(implementation);
}

managed::Class* IMGUIModule::GetGUIStyleClass() const
{
    return GetIMGUIModuleScriptingClasses()->gUIStyle;
}

void InitializeIMGUIModule()
{
    SetIIMGUI(&IMGUIModuleFile::g_Module);
}

void CleanupIMGUIModule()
{
    if (GetIIMGUI() == &IMGUIModuleFile::g_Module)
        SetIIMGUI(nullptr);
}

void InvokeInternalOnAfterDeserialize(const managed::Ref<System::Object>& object)
{
    using namespace IMGUIModuleFile;
    IIMGUI* module = GetIIMGUI();
    if (object.IsNull() || module == nullptr)
        return;
    ScriptingMethodPtr method = FindInClassOrBases(module->GetGUIStyleClass(), "InternalOnAfterDeserialize");
    if (method == nullptr)
        return;
    ScriptingExceptionPtr exception;
    SR::Invoke(method, object.GetObject(), nullptr, &exception);
    if (!exception.IsNull())
        Scripting::LogException(exception, 0, nullptr, true);
}
