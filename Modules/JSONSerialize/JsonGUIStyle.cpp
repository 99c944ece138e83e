#include "Modules/JSONSerialize/JsonGUIStyle.h"

#include "Modules/IMGUI/IMGUIModule.h"
#include "serialize/ManagedClassBackedFields.h"

namespace JsonGUIStyleFile
{
using namespace ManagedClassBackedFields;

JsonWriteTransfer& JsonWriter(const ManagedFieldContext& context) { return *static_cast<JsonWriteTransfer*>(context.transfer); }
JsonReadTransfer& JsonReader(const ManagedFieldContext& context) { return *static_cast<JsonReadTransfer*>(context.transfer); }
}

void GUIStyleFromScript(managed::Class* klass, managed::Ref<System::Object>& reference, GUIStyle& out)
{
    using namespace JsonGUIStyleFile;
    if (reference.IsNull())
        reference = Scripting::NewObjectLogException(klass);
    // An object without a native style gives nothing.
    if (const GUIStyle* native = OwnedNative<GUIStyle>(reference))
        out = *native;
}

void GUIStyleToScript(managed::Class* klass, const GUIStyle& style, managed::Ref<System::Object>& reference)
{
    using namespace JsonGUIStyleFile;
    if (reference.IsNull())
        reference = Scripting::NewObjectLogException(klass);
    if (GUIStyle* native = OwnedNative<GUIStyle>(reference))
        *native = style;
}

void JsonWriteGUIStyle(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonGUIStyleFile;
    GUIStyle style;
    void* address = ManagedFieldAddress(data, context);
    ObjectRef local = address != nullptr ? RefAt(address) : ObjectRef();
    GUIStyleFromScript(data.fieldClass, local, style);
    JsonWriter(context).Transfer(style, data.fieldName, static_cast<TransferMetaFlags>(data.metaFlags));
}

void JsonWriteGUIStyleArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonGUIStyleFile;
    const ManagedArrayRef& ref = *context.arrayRef;
    dynamic_array<GUIStyle> styles(kMemTempAlloc);
    styles.resize_initialized(ref.length > 0 ? static_cast<size_t>(ref.length) : 0);
    for (size_t i = 0; i < styles.size(); ++i)
    {
        if (const GUIStyle* native = OwnedNative<GUIStyle>(Scripting::GetArrayElementObject(ref.array, static_cast<int32_t>(i))))
            styles[i] = *native;
    }
    JsonWriter(context).Transfer(styles, data.fieldName, static_cast<TransferMetaFlags>(data.metaFlags));
}

void JsonReadGUIStyle(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonGUIStyleFile;
    JsonReadTransfer& reader = JsonReader(context);
    GUIStyle style;
    reader.Transfer(style, data.fieldName, static_cast<TransferMetaFlags>(data.metaFlags));
    void* address = ManagedFieldAddress(data, context);
    if (!reader.DidReadLastField() || address == nullptr)
        return;
    GUIStyleToScript(data.fieldClass, style, RefAt(address));
    InvokeInternalOnAfterDeserialize(RefAt(address));
}

void JsonReadGUIStyleArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonGUIStyleFile;
    JsonReadTransfer& reader = JsonReader(context);
    dynamic_array<GUIStyle> styles(kMemTempAlloc);
    reader.Transfer(styles, data.fieldName, static_cast<TransferMetaFlags>(data.metaFlags));
    if (!reader.DidReadLastField())
        return;
    const int32_t count = static_cast<int32_t>(styles.size());
    ManagedArrayRef& ref = *context.arrayRef;
    FitArray(data, ref, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ObjectRef element = Scripting::GetArrayElementObject(ref.array, i);
        const ObjectRef before = element;
        GUIStyleToScript(data.elementClass, styles[static_cast<size_t>(i)], element);
        if (element.GetObject() != before.GetObject())
            Scripting::SetArrayElementPtr(ref.array, i, element);
    }
    for (int32_t i = 0; i < count; ++i)
        InvokeInternalOnAfterDeserialize(Scripting::GetArrayElementObject(ref.array, i));
}
