#include "Modules/JSONSerialize/JsonUtility.h"

#include "Modules/JSONSerialize/JsonManagedFields.h"
#include "Modules/JSONSerialize/JsonReadTransfer.h"
#include "Modules/JSONSerialize/JsonWriteTransfer.h"
#include "Platform/ScriptRuntime/String.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace JsonUtilityFile
{
namespace SR = ScriptingRuntime;

// Reads the text's members into object; false (error set) when the text is refused.
bool ReadInto(core::string& text, const ScriptingObjectPtr& object, ScriptingClassPtr klass, core::string& error, int32_t options)
{
    JsonReadTransfer* transfer = JsonReadTransfer::CreateFromText(text.begin(), error, options);
    if (transfer == nullptr)
        return false;
    if (!object.IsNull())
        TransferManagedFields(*transfer, object, klass, nullptr);
    JsonReadTransfer::DestroyFromText(transfer);
    return true;
}

managed::Ref<System::Object> ToJsonInternal(System::Object* object, bool pretty)
{
    if (object == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("obj"));
    managed::Ref<System::Object> result;
    {
        const core::string text = JsonUtility::ToJson(ScriptingObjectPtr(object), pretty);
        result = Scripting::NewStringWithLength(text.c_str(), text.size());
    }
    return result;
}

managed::Ref<System::Object> FromJsonInternal(System::String* json, System::Object* overwrite, System::Object* type)
{
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result;
    {
        // Freed before an exception is raised: raising does not return.
        const core::string text(Scripting::ScriptingStringToCore(ScriptingStringPtr(json)), kMemString);
        ScriptingClassPtr klass = type != nullptr ? SR::TypeObjectGetClass(ScriptingObjectPtr(type)) : nullptr;
        result = JsonUtility::FromJson(text, ScriptingObjectPtr(overwrite), klass, exception);
    }
    if (!exception.IsNull())
        Scripting::RaiseManagedException(exception);
    return result;
}
}

InternalCallRegistrar s_JsonUtilityFromJsonInternal("KelvoEngine.JsonUtility", [] {
    Scripting::RegisterInternalCall("KelvoEngine.JsonUtility::FromJsonInternal", &JsonUtilityFile::FromJsonInternal);
});
InternalCallRegistrar s_JsonUtilityToJsonInternal("KelvoEngine.JsonUtility", [] {
    Scripting::RegisterInternalCall("KelvoEngine.JsonUtility::ToJsonInternal", &JsonUtilityFile::ToJsonInternal);
});

core::string JsonUtility::ToJson(const ScriptingObjectPtr& object, bool pretty)
{
    core::string result(kMemTempAlloc);
    if (object.IsNull())
        return result;
    ScriptingClassPtr klass = JsonUtilityFile::SR::ObjectGetClass(object);
    JsonWriteTransfer transfer(kJsonUtilityTransferOptions);
    TransferManagedFields(transfer, object, klass, nullptr);
    transfer.WriteText(result, pretty);
    return result;
}

ScriptingObjectPtr JsonUtility::FromJson(const core::string& text, const ScriptingObjectPtr& overwrite, ScriptingClassPtr klass,
    ScriptingExceptionPtr& exception)
{
    // Parsed in place in a copy: the caller's text never changes.
    core::string copy(text, kMemTempAlloc);
    core::string error(kMemTempAlloc);
    ScriptingObjectPtr result;
    if (!overwrite.IsNull())
    {
        FromJsonOverwrite(copy, overwrite, error, 0);
        result = overwrite;
    }
    else
        result = FromJsonCreate(copy, klass, error, 0);
    if (error.empty())
        return result;
    exception = Scripting::CreateArgumentException("%s", error.c_str());
    return ScriptingObjectPtr();
}

ScriptingObjectPtr JsonUtility::FromJsonCreate(core::string& text, ScriptingClassPtr klass, core::string& error, int32_t options)
{
    JsonReadTransfer* transfer = JsonReadTransfer::CreateFromText(text.begin(), error, options);
    if (transfer == nullptr)
        return ScriptingObjectPtr();
    ScriptingObjectPtr object;
    if (klass != nullptr)
    {
        // A constructor's exception is logged; the object is filled all the same.
        object = Scripting::NewObjectLogException(klass);
        TransferManagedFields(*transfer, object, klass, nullptr);
    }
    JsonReadTransfer::DestroyFromText(transfer);
    return object;
}

bool JsonUtility::FromJsonOverwrite(core::string& text, const ScriptingObjectPtr& object, core::string& error, int32_t options)
{
    ScriptingClassPtr klass = object.IsNull() ? nullptr : JsonUtilityFile::SR::ObjectGetClass(object);
    return JsonUtilityFile::ReadInto(text, object, klass, error, options);
}
