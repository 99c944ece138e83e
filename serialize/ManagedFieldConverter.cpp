#include "serialize/ManagedFieldConverter.h"

#include <cstring>
#include <new>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialize/TransferBase.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/ManagedClassBackedFields.h"

namespace ManagedFieldConverterFile
{
// Null until start-up creates it; SetManagedFieldConverterTable creates it on demand so that
// code running without the start-up list (tools, tests) can register tables too.
dynamic_array<ManagedFieldConverterTable*>* g_Registry = nullptr;

void FreeTable(ManagedFieldConverterTable* table)
{
    if (table == nullptr || !table->ownedByRegistry)
        return;
    table->~ManagedFieldConverterTable();
    KELVO_FREE(kMemSerialization, table);
}

const ManagedGUIStyleEntrySource* g_GUIStyleSource = nullptr;

constexpr int32_t kElementTypeSZArray = 29;

// Finds the array of an array or list field: for a list, its item array and count.
class ManagedArrayAccessor
{
public:
    typedef managed::Ref<System::Object> ObjectRef;

    ManagedArrayAccessor(const ManagedTransferCommandData& data, const ManagedFieldContext& context)
        : m_Slot(static_cast<ObjectRef*>(ManagedFieldAddress(data, context)))
        , m_IsList(data.typeCode != kElementTypeSZArray && Scripting::IsSystemList(data.fieldClass))
    {
        if (m_Slot == nullptr || !m_IsList)
            return;
        m_List = *m_Slot;
        if (m_List.IsNull())
            m_List = Scripting::NewObjectLogException(data.fieldClass);
    }

    ManagedArrayRef Get() const
    {
        ManagedArrayRef ref;
        if (m_Slot == nullptr)
            return ref;
        if (!m_IsList)
        {
            ref.array = *m_Slot;
            ref.length = ref.array.IsNull() ? -1 : ScriptingRuntime::ArrayGetLength(ref.array);
            return ref;
        }
        if (m_List.IsNull())
            return ref;
        ref.array = *ListItems();
        ref.length = ref.array.IsNull() ? -1 : *ListCount();
        return ref;
    }

    void Set(const ManagedArrayRef& ref)
    {
        if (m_Slot == nullptr)
            return;
        if (!m_IsList)
        {
            *m_Slot = ref.array;
            return;
        }
        if (m_List.IsNull())
            return;
        *ListItems() = ref.array;
        *ListCount() = ref.length;
        *m_Slot = m_List;
    }

private:
    ObjectRef* ListItems() const
    {
        return reinterpret_cast<ObjectRef*>(reinterpret_cast<char*>(m_List.GetObject()) + ScriptingRuntime::kListItemsOffset);
    }
    int32_t* ListCount() const
    {
        return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(m_List.GetObject()) + ScriptingRuntime::kListSizeOffset);
    }

    ObjectRef* m_Slot; // the field's storage; null without a holder
    bool m_IsList;
    ObjectRef m_List; // the list object (a new one when the field is null)
};

void InitializeRegistry(void*) { CreateManagedFieldConverterRegistry(); }
void CleanupRegistry(void*) { DestroyManagedFieldConverterRegistry(); }
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(ManagedFieldConverterRegistry, ManagedFieldConverterFile::InitializeRegistry,
    ManagedFieldConverterFile::CleanupRegistry, 0);

void CreateManagedFieldConverterRegistry()
{
    using namespace ManagedFieldConverterFile;
    if (g_Registry != nullptr)
        return;
    void* memory = KELVO_MALLOC_ALIGNED(kMemSerialization, sizeof(dynamic_array<ManagedFieldConverterTable*>),
        alignof(dynamic_array<ManagedFieldConverterTable*>));
    g_Registry = new (memory) dynamic_array<ManagedFieldConverterTable*>(kMemSerialization);
}

void DestroyManagedFieldConverterRegistry()
{
    using namespace ManagedFieldConverterFile;
    if (g_Registry == nullptr)
        return;
    for (ManagedFieldConverterTable*& table : *g_Registry)
    {
        FreeTable(table);
        table = nullptr;
    }
    g_Registry->~dynamic_array();
    KELVO_FREE(kMemSerialization, g_Registry);
    g_Registry = nullptr;
}

void SetManagedFieldConverterTable(uint8_t code, ManagedFieldConverterTable* table)
{
    using namespace ManagedFieldConverterFile;
    CreateManagedFieldConverterRegistry();
    if (code >= g_Registry->size())
        g_Registry->resize_initialized(static_cast<size_t>(code) + 1, nullptr);
    ManagedFieldConverterTable*& slot = (*g_Registry)[code];
    if (slot != table)
        FreeTable(slot);
    slot = table;
}

ManagedFieldConverterTable* GetManagedFieldConverterTable(uint8_t code)
{
    using namespace ManagedFieldConverterFile;
    return g_Registry != nullptr && code < g_Registry->size() ? (*g_Registry)[code] : nullptr;
}

size_t GetManagedFieldConverterRegistrySize()
{
    return ManagedFieldConverterFile::g_Registry != nullptr ? ManagedFieldConverterFile::g_Registry->size() : 0;
}

void RegisterManagedFieldConverterTables(const ManagedBuiltInClasses& classes)
{
    struct KindFiller
    {
        uint8_t code;
        ManagedFieldConverterFiller fill;
    };
    const KindFiller kinds[] = {{kTransferKindBinaryRead, &FillBinaryReadConverters}, {kTransferKindBinaryWrite, &FillBinaryWriteConverters},
        {kTransferKindTypeTree, &FillTypeTreeConverters}, {kTransferKindRemap, &FillRemapConverters},
        {kTransferKindSafeRead, &FillSafeReadConverters}};
    for (const KindFiller& kind : kinds)
        CreateManagedFieldConverterTable(kind.code, kind.fill, classes);
}

void CreateManagedFieldConverterTable(uint8_t code, ManagedFieldConverterFiller fill, const ManagedBuiltInClasses& classes)
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemSerialization, sizeof(ManagedFieldConverterTable), alignof(ManagedFieldConverterTable));
    ManagedFieldConverterTable* table = new (memory) ManagedFieldConverterTable();
    table->entries.set_memory_label(kMemSerialization);
    table->ownedByRegistry = true;
    fill(*table, classes);
    SetManagedFieldConverterTable(code, table);
}

void FillManagedBuiltInEntries(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes,
    const ManagedEntryFunctions (&functions)[kManagedBuiltInFieldTypeCount], bool reading)
{
    table.entries.clear_dealloc();
    for (int i = 0; i < kManagedBuiltInFieldTypeCount; ++i)
    {
        const ManagedEntryFunctions& entry = functions[i];
        if (classes.classes[i] == nullptr || entry.read == nullptr)
            continue;
        ManagedFieldConverter converter = {classes.classes[i], reading ? entry.read : entry.write, reading ? entry.readArray : entry.writeArray,
            reading ? entry.readFixed : entry.writeFixed, entry.metaFlags, 0};
        table.entries.push_back(converter);
    }
}

void SetManagedGUIStyleEntrySource(const ManagedGUIStyleEntrySource* source)
{
    ManagedFieldConverterFile::g_GUIStyleSource = source;
}

const ManagedGUIStyleEntrySource* GetManagedGUIStyleEntrySource()
{
    return ManagedFieldConverterFile::g_GUIStyleSource;
}

void AppendManagedGUIStyleEntry(ManagedFieldConverterTable& table, uint8_t kindCode)
{
    const ManagedGUIStyleEntrySource* source = ManagedFieldConverterFile::g_GUIStyleSource;
    if (source == nullptr)
        return;
    managed::Class* klass = source->GetGUIStyleClass();
    ManagedCommandFunction single = nullptr;
    ManagedCommandFunction array = nullptr;
    if (klass == nullptr || !source->GetGUIStyleFunctions(kindCode, single, array))
        return;
    // The only entry whose values hold references: a font and background textures.
    table.entries.push_back(ManagedFieldConverter{klass, single, array, nullptr, 0, 1});
}

void* ManagedOwnedNativeValue(System::Object* object)
{
    if (object == nullptr)
        return nullptr;
    void* native = nullptr;
    std::memcpy(&native, reinterpret_cast<const char*>(object) + kManagedObjectHeaderSize, sizeof(native));
    return native;
}

void* ManagedFieldAddress(const ManagedTransferCommandData& data, const ManagedFieldContext& context)
{
    if (context.base == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(context.base);
    if (context.isObject)
        return base + data.fieldOffset;
    // Inline data has no header of its own.
    return base + data.fieldOffset + context.extraOffset - kManagedObjectHeaderSize;
}

void RunManagedTransferCommands(const ManagedTransferCommand* first, size_t count, TransferBase& transfer, ManagedFieldContext& context)
{
    ManagedCommandCursor cursor = {first, first, first + count, static_cast<int32_t>(count)};
    context.cursor = &cursor;
    context.transfer = &transfer;
    while (cursor.next != cursor.end)
    {
        const ManagedTransferCommand* command = cursor.next++;
        cursor.remaining = static_cast<int32_t>(cursor.end - cursor.next);
        if (command->function != nullptr)
            command->function(command->data, context);
    }
}

ManagedSubCommandRange TakeManagedSubCommands(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ManagedCommandCursor& cursor = *context.cursor;
    const size_t left = static_cast<size_t>(cursor.end - cursor.next);
    const size_t count = data.subCommandCount > 0 ? static_cast<size_t>(data.subCommandCount) : 0;
    ManagedSubCommandRange range = {cursor.next, count < left ? count : left};
    cursor.next += range.count;
    cursor.remaining = static_cast<int32_t>(cursor.end - cursor.next);
    return range;
}

managed::Ref<System::Object> GetOrCreateNestedObject(const ManagedTransferCommandData& data, const ManagedFieldContext& context, bool store)
{
    typedef managed::Ref<System::Object> ObjectRef;
    void* address = ManagedFieldAddress(data, context);
    if (address == nullptr)
        return ObjectRef();
    ObjectRef& slot = *static_cast<ObjectRef*>(address);
    if (!slot.IsNull())
        return slot;
    ObjectRef created = Scripting::NewObjectLogException(data.fieldClass);
    if (store)
        slot = created;
    return created;
}

ManagedNestedContext NestedObjectContext(const ManagedTransferCommandData& data, const ManagedFieldContext& context)
{
    ManagedNestedContext nested = {context, managed::Ref<System::Object>()};
    nested.context.klass = data.fieldClass;
    nested.context.arrayRef = nullptr;
    if (data.isValueType)
    {
        nested.context.isObject = 0;
        nested.context.extraOffset = data.fieldOffset + (context.isObject ? 0 : context.extraOffset - kManagedObjectHeaderSize);
    }
    else
    {
        nested.holder = GetOrCreateNestedObject(data, context, true);
        nested.context.isObject = 1;
        nested.context.base = nested.holder.GetObject();
        nested.context.extraOffset = -1;
    }
    // Without a holder the fields are described or skipped, never addressed.
    if (nested.context.base == nullptr)
    {
        nested.context.isObject = 1;
        nested.context.extraOffset = -1;
    }
    return nested;
}

void InvokeManagedSerializationCallback(const ManagedTransferCommandData& data, const ManagedFieldContext& context, bool evenWhenSuppressed)
{
    if ((!evenWhenSuppressed && context.transfer->HasFlag(kDontInvokeScriptCallbacks)) || context.base == nullptr || data.callbackMethod == nullptr)
        return;
    // A struct inline in its holder runs with `this` in the holder's memory.
    void* receiver = context.isObject ? static_cast<void*>(context.base) : reinterpret_cast<char*>(context.base) + context.extraOffset;
    ScriptingExceptionPtr exception;
    ScriptingRuntime::Invoke(data.callbackMethod, receiver, nullptr, &exception);
    if (!exception.IsNull())
        Scripting::LogException(exception, 0, nullptr, true);
}

void RunManagedArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context, bool storeBack, bool emptyWhenMissing)
{
    ManagedFieldConverterFile::ManagedArrayAccessor accessor(data, context);
    ManagedArrayRef ref = accessor.Get();
    if (emptyWhenMissing && ref.length == -1)
    {
        const int32_t elementSize = data.elementClass != nullptr ? data.elementClass->GetStorageSize() : 0;
        ref.array = Scripting::NewArray(data.elementClass, elementSize, 0);
        ref.length = 0;
    }
    ManagedFieldContext withArray = context;
    withArray.arrayRef = &ref;
    if (data.elementArrayFunction != nullptr)
        data.elementArrayFunction(data, withArray);
    if (storeBack && ref.length != -1)
        accessor.Set(ref);
}

ManagedNestedContext NestedElementContext(const ManagedTransferCommandData& data, const ManagedFieldContext& context, const ManagedArrayRef& ref,
    int32_t index)
{
    ManagedNestedContext nested = {context, managed::Ref<System::Object>()};
    nested.context.klass = data.elementClass;
    nested.context.arrayRef = nullptr;
    if (data.isValueType)
    {
        const int32_t elementSize = data.elementClass != nullptr ? data.elementClass->GetStorageSize() : 0;
        nested.context.isObject = 0;
        nested.context.base = ref.array.GetObject();
        nested.context.extraOffset = kManagedArrayElementsOffset + index * elementSize;
        return nested;
    }
    nested.holder = Scripting::GetArrayElementObject(ref.array, index);
    if (nested.holder.IsNull())
    {
        nested.holder = Scripting::NewObjectLogException(data.elementClass);
        Scripting::SetArrayElementPtr(ref.array, index, nested.holder);
    }
    nested.context.isObject = 1;
    nested.context.base = nested.holder.GetObject();
    nested.context.extraOffset = -1;
    return nested;
}

void RunManagedSubCommands(const ManagedSubCommandRange& range, ManagedFieldContext& outer, const ManagedFieldContext& inner)
{
    ManagedFieldContext context = inner;
    context.arrayRef = nullptr;
    RunManagedTransferCommands(range.first, range.count, *outer.transfer, context);
}

template<bool Reading>
void ManagedCallbackCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    if (Reading ? data.isAfterDeserialize != 0 : data.isBeforeSerialize != 0)
        InvokeManagedSerializationCallback(data, context);
}

template<bool Reading>
void ManagedArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    // A missing array is written as an empty one; the field stays null.
    RunManagedArrayCommand(data, context, Reading, !Reading);
}

template void ManagedCallbackCommand<true>(const ManagedTransferCommandData&, ManagedFieldContext&);
template void ManagedCallbackCommand<false>(const ManagedTransferCommandData&, ManagedFieldContext&);
template void ManagedArrayCommand<true>(const ManagedTransferCommandData&, ManagedFieldContext&);
template void ManagedArrayCommand<false>(const ManagedTransferCommandData&, ManagedFieldContext&);

namespace ManagedFieldConverterFile
{
thread_local SerializationLoadingContext t_LoadingContext;
}

SerializationLoadingContext GetSerializationLoadingContext()
{
    return ManagedFieldConverterFile::t_LoadingContext;
}

void SetSerializationLoadingContext(const SerializationLoadingContext& context)
{
    ManagedFieldConverterFile::t_LoadingContext = context;
}
