// The reference-remapping table of script fields. Its command lists are built references-only,
// so only GUI styles, object references, nested objects that hold them, fixed-size buffers and
// the serialization callbacks get commands; the other entries are there so that their fields
// are recognised (and skipped), and their functions do nothing.
//
// Each reference's instance id goes through the transfer's functor with the meta flags in
// force (a command's own flags pushed around its work); with write-back the answer replaces it.
// The pass is not read-only even without write-back: null styles, null nested objects and null
// class-typed elements receive new default objects, and every reference field is stored again
// (through the script bridge's class check, so an object of an unrelated class gives null).

#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "serialize/ManagedClassBackedFields.h"
#include "serialize/ManagedFieldConverter.h"
#include "serialize/RemapReferencesTransfer.h"

namespace RemapManagedFieldsFile
{
using namespace ManagedClassBackedFields;

void Nothing(const ManagedTransferCommandData&, ManagedFieldContext&) {}

ObjectRef ObjectOfID(RemapReferencesTransfer& remap, int32_t instanceID, managed::Class* klass)
{
    return Scripting::ScriptObjectForInstanceID(instanceID, klass, remap.IsLoadingThread());
}

void Reference(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    RemapReferencesTransfer& remap = Remapping(context);
    void* address = ManagedFieldAddress(data, context);
    int32_t instanceID = address != nullptr ? Scripting::ScriptObjectInstanceID(RefAt(address)) : 0;
    {
        ScopedFieldMetaFlags flags(remap, data.metaFlags);
        remap.TransferReferenceID(instanceID);
    }
    if (address != nullptr)
        RefAt(address) = ObjectOfID(remap, instanceID, data.fieldClass);
}

void ReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    RemapReferencesTransfer& remap = Remapping(context);
    ManagedArrayRef& ref = *context.arrayRef;
    const int32_t count = ref.length > 0 ? ref.length : 0;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_uninitialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        ids[i] = Scripting::ScriptObjectInstanceID(Scripting::GetArrayElementObject(ref.array, i));
    {
        ScopedFieldMetaFlags flags(remap, data.metaFlags);
        for (int32_t& instanceID : ids)
            remap.TransferReferenceID(instanceID);
    }
    for (int32_t i = 0; i < count; ++i)
        Scripting::SetArrayElementPtr(ref.array, i, ObjectOfID(remap, ids[i], data.elementClass));
}

void NestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    ManagedNestedContext nested = NestedObjectContext(data, context);
    ScopedFieldMetaFlags flags(Remapping(context), data.metaFlags);
    RunManagedSubCommands(range, context, nested.context);
}

void NestedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    const ManagedArrayRef& ref = *context.arrayRef;
    ScopedFieldMetaFlags flags(Remapping(context), data.metaFlags);
    for (int32_t i = 0; i < ref.length; ++i)
    {
        ManagedNestedContext element = NestedElementContext(data, context, ref, i);
        RunManagedSubCommands(range, context, element.context);
    }
}

// OnBeforeSerialize unless kDontInvokeScriptCallbacks; OnAfterDeserialize only when the pass
// writes back, whatever that flag says.
void Callback(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    if (data.isBeforeSerialize != 0)
        InvokeManagedSerializationCallback(data, context);
    else if (data.isAfterDeserialize != 0 && Remapping(context).IsWritingBack())
        InvokeManagedSerializationCallback(data, context, true);
}

// A missing array is remapped as an empty one, and stored only with write-back.
void ArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    RunManagedArrayCommand(data, context, Remapping(context).IsWritingBack(), true);
}
}

void FillRemapConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes)
{
    using namespace RemapManagedFieldsFile;
    table.entries.clear_dealloc();
    for (int i = 0; i < kManagedBuiltInFieldTypeCount; ++i)
    {
        if (classes.classes[i] == nullptr || i == kManagedFieldGUIStyle)
            continue;
        // Values of these types hold no references: never visited, so nothing to do.
        table.entries.push_back(ManagedFieldConverter{classes.classes[i], &Nothing, &Nothing, &Nothing, 0, 0});
    }
    AppendManagedGUIStyleEntry(table, kTransferKindRemap);
    table.callbackFunction = &Callback;
    table.arrayCommandFunction = &ArrayCommand;
    table.nestedObject = {nullptr, &NestedObject, &NestedArray, nullptr, 0, 0};
    table.objectReference = {classes.engineObject, &Reference, &ReferenceArray, nullptr, 0, 1};
}
