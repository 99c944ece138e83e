#include "Runtime/Mono/ScriptSerializationCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/CurrentThread.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace ScriptSerializationCommandsFile
{
namespace SR = ScriptingRuntime;

constexpr int32_t kElementTypeClass = 18;
constexpr int32_t kElementTypeSZArray = 29;
constexpr uint32_t kRejectedFieldAttributes = managed::kFieldStatic | managed::kFieldInitOnly | managed::kFieldNotSerialized;

// The built-in entries, in build order.
struct BuiltInEntry
{
    uint8_t kindCode;
    uint8_t variant;
};
constexpr BuiltInEntry kBuiltInEntries[] = {{kTransferKindBinaryRead, 0}, {kTransferKindBinaryWrite, 0}, {kTransferKindTypeTree, 0},
    {kTransferKindRemap, 1}, {kTransferKindSafeRead, 0}};

// The registered extensions, ordered by address (an ordered set).
dynamic_array<SerializationCommandExtension>* g_Extensions = nullptr;

struct BuildContext
{
    uint8_t kindCode;
    uint8_t variant;
    ManagedFieldConverterTable* table;
    // References-only lists leave out fields whose converter holds no references.
    bool skipsPlainFields;
    bool& depthWarningReported;
    // 64-bit enum fields already reported while building this set.
    dynamic_array<ScriptingFieldPtr>& reportedEnums;
    CoreModuleScriptingClasses* core;
};

void BuildClass(BuildContext& context, ScriptingClassPtr klass, int32_t depth, const ScriptFieldInfo* container, bool basePart,
    ManagedTransferCommandList& list);

ManagedTransferCommand& AppendCommand(ManagedTransferCommandList& list)
{
    ManagedTransferCommand command;
    std::memset(&command, 0, sizeof(command));
    list.commands.push_back(command);
    return list.commands.back();
}

void AddCallbackCommand(BuildContext& context, ScriptingClassPtr klass, ManagedTransferCommandList& list, bool afterDeserialize)
{
    ScriptingClassPtr receiver = context.core != nullptr ? context.core->iSerializationCallbackReceiver : nullptr;
    if (receiver == nullptr || klass == nullptr || !SR::ClassIsSubclassOf(klass, receiver, true))
        return;
    // The class's own implementation of the interface method.
    const char* name = afterDeserialize ? "OnAfterDeserialize" : "OnBeforeSerialize";
    ScriptingMethodPtr method = Scripting::FindMethodInClass(klass, name, 0, kScriptingMethodInstanceOnly);
    if (method == nullptr || SR::MethodGetClass(method) == receiver)
        return;
    ManagedTransferCommand& command = AppendCommand(list);
    command.function = context.table != nullptr ? context.table->callbackFunction : nullptr;
    command.data.callbackMethod = method;
    command.data.isAfterDeserialize = afterDeserialize ? 1 : 0;
    command.data.isBeforeSerialize = afterDeserialize ? 0 : 1;
}

bool IsBaseThatEndsTheWalk(const BuildContext& context, ScriptingClassPtr parent)
{
    if (context.core != nullptr && (parent == context.core->monoBehaviour || parent == context.core->scriptableObject || parent == context.core->object))
        return true;
    return Scripting::IsSystemDictionary(parent);
}

bool IsSerializableScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr || !SR::ClassIsSerializable(klass) || SR::ClassIsAbstract(klass) || SR::ClassIsInterface(klass) ||
        klass->GetElementType() == managed::ElementType::Var)
        return false;
    ScriptingImagePtr image = SR::ClassGetImage(klass);
    if (image == nullptr || image == SR::GetCorlibImage())
        return false;
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndex(image) >= 0;
}

bool Is64BitClass(ScriptingClassPtr klass)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (klass == nullptr)
        return false;
    if (klass == common.system_Int64 || klass == common.system_UInt64)
        return true;
    const int32_t code = SR::ClassGetElementTypeCode(klass);
    return code == static_cast<int32_t>(managed::ElementType::I8) || code == static_cast<int32_t>(managed::ElementType::U8);
}

// The kind's converter for a class, or null. An enum uses its underlying type; a 64-bit enum
// has none and logs once per field and set.
const ManagedFieldConverter* FindConverter(BuildContext& context, ScriptingClassPtr klass, const ScriptFieldInfo& info)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingClassPtr lookup = klass;
    if (SR::ClassIsEnum(klass))
    {
        lookup = SR::ClassGetEnumUnderlyingClass(klass);
        if (Is64BitClass(lookup))
        {
            if (std::find(context.reportedEnums.begin(), context.reportedEnums.end(), info.field) == context.reportedEnums.end())
            {
                context.reportedEnums.push_back(info.field);
                ErrorStringMsg("%s", Scripting::FormatUnsupportedEnumFieldError(info.field).c_str());
            }
            return nullptr;
        }
    }
    if (context.table == nullptr)
        return nullptr;
    for (const ManagedFieldConverter& converter : context.table->entries)
    {
        if (converter.klass == lookup)
            return &converter;
    }
    if (!SR::ClassIsValueType(lookup) && context.core != nullptr && context.core->object != nullptr &&
        SR::ClassIsSubclassOf(lookup, context.core->object, false))
        return &context.table->objectReference;
    return nullptr;
}

void FillFieldData(ManagedTransferCommand& command, const ScriptFieldInfo& info, ScriptingClassPtr elementClass, uint32_t metaFlags)
{
    command.data.field = info.field;
    command.data.fieldName = info.name;
    command.data.fieldClass = info.fieldClass;
    command.data.typeName = info.fieldClass != nullptr ? SR::ClassGetName(info.fieldClass) : "";
    command.data.typeCode = info.typeCode;
    // Offsets count the object header, also for fields of value types (whose runtime
    // offsets start at the data), so one address rule serves boxed and inline values.
    ScriptingClassPtr declaring = SR::FieldGetDeclaringClass(info.field);
    const bool inValueType = declaring != nullptr && SR::ClassIsValueType(declaring);
    command.data.fieldOffset = SR::FieldGetOffset(info.field) + (inValueType ? kManagedObjectHeaderSize : 0);
    command.data.metaFlags = metaFlags;
    command.data.elementClass = elementClass;
    command.data.elementTypeCode = elementClass != nullptr ? SR::ClassGetElementTypeCode(elementClass) : 0;
    command.data.isValueType = elementClass != nullptr && SR::ClassIsValueType(elementClass) ? 1 : 0;
    command.data.depth = info.depth;
}

// The nested class's own list one level deeper; added (with its length) unless a
// references-only list would get an empty block.
void AddNested(BuildContext& context, const ScriptFieldInfo& info, ScriptingClassPtr nestedClass, bool asArray, ManagedTransferCommandList& list)
{
    ManagedTransferCommandList nested;
    BuildClass(context, nestedClass, info.depth + 1, &info, false, nested);
    if (context.skipsPlainFields && nested.commands.empty())
        return;
    ManagedTransferCommand& command = AppendCommand(list);
    FillFieldData(command, info, nestedClass, 0);
    command.data.subCommandCount = static_cast<int32_t>(nested.commands.size());
    if (context.table != nullptr)
    {
        command.function = asArray ? context.table->arrayCommandFunction : context.table->nestedObject.fieldFunction;
        if (asArray)
        {
            command.data.elementArrayFunction = context.table->nestedObject.arrayFunction;
            command.data.elementTypeName = SR::ClassGetName(nestedClass);
        }
    }
    for (const ManagedTransferCommand& sub : nested.commands)
        list.commands.push_back(sub);
}

ScriptingClassPtr ArrayElementClass(ScriptingClassPtr fieldClass, int32_t typeCode)
{
    if (typeCode == kElementTypeSZArray)
        return fieldClass->GetElementClass();
    ScriptingFieldPtr items = Scripting::GetListItemsField(fieldClass);
    ScriptingClassPtr itemsClass = items != nullptr ? SR::FieldGetType(items) : nullptr;
    return itemsClass != nullptr ? itemsClass->GetElementClass() : nullptr;
}

void AddFieldCommands(BuildContext& context, const ScriptFieldInfo& info, ManagedTransferCommandList& list)
{
    ScriptingClassPtr fieldClass = info.fieldClass;
    if (info.typeCode == kElementTypeSZArray || Scripting::IsSystemList(fieldClass))
    {
        ScriptingClassPtr element = ArrayElementClass(fieldClass, info.typeCode);
        const ManagedFieldConverter* converter = FindConverter(context, element, info);
        if (converter != nullptr)
        {
            if (converter->arrayFunction != nullptr && (converter->holdsReferences != 0 || !context.skipsPlainFields))
            {
                ManagedTransferCommand& command = AppendCommand(list);
                FillFieldData(command, info, element, converter->metaFlags);
                command.function = context.table->arrayCommandFunction;
                command.data.elementArrayFunction = converter->arrayFunction;
                command.data.elementTypeName = element != nullptr ? SR::ClassGetName(element) : "";
            }
            return;
        }
        if (element != nullptr && IsSerializableScriptClass(element))
            AddNested(context, info, element, true, list);
        return;
    }

    CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (SR::ClassIsValueType(fieldClass) && common.system_Runtime_CompilerServices_FixedBufferAttribute != nullptr &&
        SR::FieldHasAttribute(info.field, common.system_Runtime_CompilerServices_FixedBufferAttribute))
    {
        ScriptingClassPtr element = nullptr;
        const int32_t count = SR::ClassGetFieldCount(fieldClass);
        for (int32_t i = 0; i < count && element == nullptr; ++i)
        {
            ScriptingFieldPtr candidate = SR::ClassGetField(fieldClass, i);
            if (std::strcmp(SR::FieldGetName(candidate), "FixedElementField") == 0)
                element = SR::FieldGetType(candidate);
        }
        const ManagedFieldConverter* converter = FindConverter(context, element, info);
        if (converter != nullptr && converter->fixedBufferFunction != nullptr)
        {
            ManagedTransferCommand& command = AppendCommand(list);
            FillFieldData(command, info, element, converter->metaFlags | kFixedBufferCommandMetaFlag);
            command.function = converter->fixedBufferFunction;
        }
        return;
    }

    const ManagedFieldConverter* converter = FindConverter(context, fieldClass, info);
    if (converter != nullptr)
    {
        if (converter->fieldFunction != nullptr && (converter->holdsReferences != 0 || !context.skipsPlainFields))
        {
            ManagedTransferCommand& command = AppendCommand(list);
            FillFieldData(command, info, fieldClass, converter->metaFlags);
            command.function = converter->fieldFunction;
        }
        return;
    }
    const CoreModuleScriptingClasses* core = context.core;
    const bool exposedReference = core != nullptr && core->exposedReference_1 != nullptr && fieldClass->GetGenericDefinition() == core->exposedReference_1;
    if ((SR::ClassIsValueType(fieldClass) || info.typeCode == kElementTypeClass || exposedReference) && !SR::ClassIsEnum(fieldClass) &&
        IsSerializableScriptClass(fieldClass))
        AddNested(context, info, fieldClass, false, list);
}

void BuildClass(BuildContext& context, ScriptingClassPtr klass, int32_t depth, const ScriptFieldInfo* container, bool basePart,
    ManagedTransferCommandList& list)
{
    if (klass == nullptr)
        return;
    if (!basePart)
        AddCallbackCommand(context, klass, list, false);
    ScriptingClassPtr parent = SR::ClassGetParent(klass);
    if (parent != nullptr && !IsBaseThatEndsTheWalk(context, parent))
        BuildClass(context, parent, depth, container, true, list);

    const int32_t count = SR::ClassGetFieldCount(klass);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptFieldInfo info;
        info.field = SR::ClassGetField(klass, i);
        info.fieldClass = SR::FieldGetType(info.field);
        info.typeCode = info.fieldClass != nullptr ? SR::ClassGetElementTypeCode(info.fieldClass) : 0;
        info.attributes = SR::FieldGetFlags(info.field);
        info.name = SR::FieldGetName(info.field);
        info.depth = depth;
        info.container = container;
        info.coreClasses = context.core;
        if (info.fieldClass != nullptr && ShouldSerializeField(list, klass, depth, info, context.core, context.depthWarningReported))
            AddFieldCommands(context, info, list);
    }

    if (!basePart)
        AddCallbackCommand(context, klass, list, true);
}

void BuildInto(ScriptingClassPtr klass, uint8_t kindCode, uint8_t variant, ManagedTransferCommandList& list, bool& depthWarningReported,
    dynamic_array<ScriptingFieldPtr>& reportedEnums)
{
    BuildContext context{kindCode, variant, GetManagedFieldConverterTable(kindCode), variant != 0, depthWarningReported, reportedEnums,
        GetCoreModuleScriptingClasses()};
    BuildClass(context, klass, 0, nullptr, false, list);
    if (depthWarningReported)
        list.depthWarningReported = 1;
}

int32_t ScriptAssetInstanceIDFor(ScriptingClassPtr klass)
{
    // Script assets are looked up on the main thread only.
    if (!IsMainThread())
        return 0;
    MonoManager* manager = static_cast<MonoManager*>(GetScriptingManagerPtr());
    MonoScript* script = manager != nullptr ? manager->FindScriptForClass(klass) : nullptr;
    return script != nullptr ? script->GetInstanceID() : 0;
}
}

ScriptSerializationCommandEntry* ScriptSerializationCommandSet::Add(uint8_t kindCode, uint8_t variant)
{
    if (count >= kMaxScriptSerializationCommandEntries)
        return nullptr;
    ScriptSerializationCommandEntry& entry = entries[count++];
    entry.kindCode = kindCode;
    entry.variant = variant;
    return &entry;
}

core::string FieldDisplayName(const ScriptFieldInfo& info)
{
    namespace SR = ScriptingRuntime;
    ScriptingClassPtr declaring = info.field != nullptr ? SR::FieldGetDeclaringClass(info.field) : nullptr;
    const char* nameSpace = declaring != nullptr ? SR::ClassGetNamespace(declaring) : "";
    const char* className = declaring != nullptr ? SR::ClassGetName(declaring) : "";
    const char* fieldName = info.name != nullptr ? info.name : "";
    core::string name(kMemTempAlloc);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
    {
        name.append(nameSpace);
        name.append("::");
    }
    name.append(className);
    name.append(".");
    name.append(fieldName);
    return name;
}

bool ShouldSerializeField(ManagedTransferCommandList& list, ScriptingClassPtr klass, int32_t depth, const ScriptFieldInfo& info,
    CoreModuleScriptingClasses* coreClasses, bool& depthWarningReported)
{
    using namespace ScriptSerializationCommandsFile;
    if ((info.attributes & kRejectedFieldAttributes) != 0 || Scripting::IsSystemDictionary(info.fieldClass))
        return false;
    if (info.typeCode == kElementTypeClass)
    {
        ScriptingClassPtr multicast = GetCommonScriptingClasses().system_MulticastDelegate;
        if (multicast != nullptr && SR::ClassIsSubclassOf(info.fieldClass, multicast, false))
            return false;
        // A class holding itself directly would nest without end; engine objects are references.
        ScriptingClassPtr engineObject = coreClasses != nullptr ? coreClasses->object : nullptr;
        if (info.fieldClass == klass && (engineObject == nullptr || !SR::ClassIsSubclassOf(info.fieldClass, engineObject, false)))
            return false;
    }
    if (depth > kMaxSerializationDepth &&
        (info.typeCode == kElementTypeClass || info.typeCode == kElementTypeSZArray || Scripting::IsSystemList(info.fieldClass)))
    {
        if (!depthWarningReported)
        {
            depthWarningReported = true;
            list.depthWarningReported = 1;
            core::string hierarchy(kMemTempAlloc);
            int32_t level = kMaxSerializationDepth + 1;
            for (const ScriptFieldInfo* current = &info; current != nullptr; current = current->container)
            {
                char line[512];
                std::snprintf(line, sizeof(line), "%i: %s\n", level--, FieldDisplayName(*current).c_str());
                hierarchy.append(line);
            }
            char message[4096];
            std::snprintf(message, sizeof(message),
                "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your serialized "
                "classes.\n\nSerialization hierarchy:\n%s",
                kMaxSerializationDepth, FieldDisplayName(info).c_str(), hierarchy.c_str());
            DebugStringToFile(message, __LINE__, kLogModeWarning, ScriptAssetInstanceIDFor(SR::FieldGetDeclaringClass(info.field)));
        }
        return false;
    }
    if (info.name != nullptr && std::strchr(info.name, '.') != nullptr)
        return false;
    if ((info.attributes & managed::kFieldAccessMask) == managed::kFieldPublic)
        return true;
    if (coreClasses != nullptr && coreClasses->serializePrivateVariables != nullptr &&
        SR::ClassHasAttribute(klass, coreClasses->serializePrivateVariables))
        return true;
    return coreClasses != nullptr && coreClasses->serializeField != nullptr && SR::FieldHasAttribute(info.field, coreClasses->serializeField);
}

void BuildCommandList(ScriptingClassPtr klass, uint8_t kindCode, uint8_t variant, ManagedTransferCommandList& list, bool& depthWarningReported)
{
    dynamic_array<ScriptingFieldPtr> reportedEnums(kMemTempAlloc);
    ScriptSerializationCommandsFile::BuildInto(klass, kindCode, variant, list, depthWarningReported, reportedEnums);
}

void DestroyScriptSerializationCommands(ScriptSerializationCommandSet* set)
{
    if (set == nullptr)
        return;
    set->~ScriptSerializationCommandSet();
    KELVO_FREE(kMemScriptManager, set);
}

ManagedTransferCommandList* GetSerializationCommands(MonoScriptCache* cache, uint8_t kindCode, uint8_t variant, bool& depthWarningReported)
{
    using namespace ScriptSerializationCommandsFile;
    if (cache == nullptr)
        return nullptr;
    ScriptSerializationCommandSet* set = cache->serializationCommands.load(std::memory_order_acquire);
    if (set == nullptr)
    {
        void* memory = KELVO_MALLOC_ALIGNED(kMemScriptManager, sizeof(ScriptSerializationCommandSet), alignof(ScriptSerializationCommandSet));
        ScriptSerializationCommandSet* built = new (memory) ScriptSerializationCommandSet();
        dynamic_array<ScriptingFieldPtr> reportedEnums(kMemTempAlloc);
        for (const BuiltInEntry& entry : kBuiltInEntries)
        {
            if (ScriptSerializationCommandEntry* target = built->Add(entry.kindCode, entry.variant))
                BuildInto(cache->klass, entry.kindCode, entry.variant, target->list, depthWarningReported, reportedEnums);
        }
        if (g_Extensions != nullptr)
        {
            // A copy: an extension may register or unregister others.
            dynamic_array<SerializationCommandExtension> extensions(*g_Extensions, kMemTempAlloc);
            for (SerializationCommandExtension extension : extensions)
                extension(cache->klass, *built, depthWarningReported);
        }
        ScriptSerializationCommandSet* expected = nullptr;
        if (cache->serializationCommands.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            set = built;
        else
        {
            // Another thread installed its set first.
            DestroyScriptSerializationCommands(built);
            set = expected;
        }
    }
    for (int32_t i = 0; i < set->count; ++i)
    {
        if (set->entries[i].kindCode == kindCode && set->entries[i].variant == variant)
            return &set->entries[i].list;
    }
    return nullptr;
}

namespace ScriptSerializationCommandsFile
{
void TransferManagedFieldsOfKind(uint8_t code, TransferBase& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass,
    MonoScriptCache* cache, uint8_t variant = 0)
{
    // Nothing to address without an instance.
    if (instance.IsNull() || klass == nullptr)
        return;
    bool depthWarningReported = false;
    ManagedTransferCommandList* list = GetSerializationCommands(cache, code, variant, depthWarningReported);
    ManagedTransferCommandList temporary;
    if (list == nullptr)
    {
        BuildCommandList(klass, code, variant, temporary, depthWarningReported);
        list = &temporary;
    }
    ManagedFieldContext context = {1, instance.GetObject(), klass, -1, nullptr, &transfer, nullptr};
    RunManagedTransferCommands(*list, transfer, context);
}
}

ManagedBuiltInClasses GetManagedBuiltInClasses()
{
    ManagedBuiltInClasses built;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr* c = built.classes;
    c[kManagedFieldInt32] = common.system_Int32;
    c[kManagedFieldBoolean] = common.system_Boolean;
    c[kManagedFieldSingle] = common.system_Single;
    c[kManagedFieldString] = common.system_String;
    c[kManagedFieldByte] = common.system_Byte;
    c[kManagedFieldInt16] = common.system_Int16;
    c[kManagedFieldInt64] = common.system_Int64;
    c[kManagedFieldChar] = common.system_Char;
    c[kManagedFieldSByte] = common.system_SByte;
    c[kManagedFieldUInt16] = common.system_UInt16;
    c[kManagedFieldUInt32] = common.system_UInt32;
    c[kManagedFieldUInt64] = common.system_UInt64;
    c[kManagedFieldDouble] = common.system_Double;
    if (core == nullptr)
        return built;
    c[kManagedFieldVector3] = core->vector3;
    c[kManagedFieldVector3Int] = core->vector3Int;
    c[kManagedFieldVector2] = core->vector2;
    c[kManagedFieldVector2Int] = core->vector2Int;
    c[kManagedFieldQuaternion] = core->quaternion;
    c[kManagedFieldColor] = core->color;
    c[kManagedFieldBounds] = core->bounds;
    c[kManagedFieldBoundsInt] = core->boundsInt;
    c[kManagedFieldVector4] = core->vector4;
    c[kManagedFieldRect] = core->rect;
    c[kManagedFieldRectInt] = core->rectInt;
    c[kManagedFieldMatrix4x4] = core->matrix4x4;
    c[kManagedFieldColor32] = core->color32;
    c[kManagedFieldLayerMask] = core->layerMask;
    c[kManagedFieldPropertyName] = core->propertyName;
    c[kManagedFieldAnimationCurve] = core->animationCurve;
    c[kManagedFieldGradient] = core->gradient;
    c[kManagedFieldRectOffset] = core->rectOffset;
    built.engineObject = core->object;
    return built;
}

void TransferManagedFields(BinaryReadTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    ScriptSerializationCommandsFile::TransferManagedFieldsOfKind(kTransferKindBinaryRead, transfer, instance, klass, cache);
}

void TransferManagedFields(BinaryWriteTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    ScriptSerializationCommandsFile::TransferManagedFieldsOfKind(kTransferKindBinaryWrite, transfer, instance, klass, cache);
}

void TransferManagedFields(TypeTreeTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    ScriptSerializationCommandsFile::TransferManagedFieldsOfKind(kTransferKindTypeTree, transfer, instance, klass, cache);
}

void TransferManagedFields(TypeTreeReadTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    if (klass != nullptr)
        transfer.SetCurrentTypeName(ScriptingRuntime::ClassGetName(klass));
    ScriptSerializationCommandsFile::TransferManagedFieldsOfKind(kTransferKindSafeRead, transfer, instance, klass, cache);
}

void TransferManagedFields(RemapReferencesTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    ScriptSerializationCommandsFile::TransferManagedFieldsOfKind(kTransferKindRemap, transfer, instance, klass, cache, 1);
}

void TransferManagedFieldsOfKind(uint8_t kindCode, TransferBase& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    ScriptSerializationCommandsFile::TransferManagedFieldsOfKind(kindCode, transfer, instance, klass, cache);
}

void RegisterSerializationCommandExtension(SerializationCommandExtension extension)
{
    using namespace ScriptSerializationCommandsFile;
    if (extension == nullptr)
        return;
    if (g_Extensions == nullptr)
    {
        void* memory = KELVO_MALLOC_ALIGNED(kMemScriptManager, sizeof(dynamic_array<SerializationCommandExtension>),
            alignof(dynamic_array<SerializationCommandExtension>));
        g_Extensions = new (memory) dynamic_array<SerializationCommandExtension>(kMemScriptManager);
    }
    auto less = [](SerializationCommandExtension a, SerializationCommandExtension b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    };
    auto place = std::lower_bound(g_Extensions->begin(), g_Extensions->end(), extension, less);
    if (place == g_Extensions->end() || *place != extension)
        g_Extensions->insert(place, extension);
}

bool UnregisterSerializationCommandExtension(SerializationCommandExtension extension)
{
    using namespace ScriptSerializationCommandsFile;
    if (g_Extensions == nullptr)
        return false;
    auto found = std::find(g_Extensions->begin(), g_Extensions->end(), extension);
    if (found == g_Extensions->end())
        return false;
    g_Extensions->erase(found);
    return true;
}
