#include "Runtime/Scripting/ScriptingObjects.h"

#include <atomic>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/Mutex.h"

namespace ScriptingObjectsFile
{
// m_CachedPtr: the first field after the 16-byte object header.
constexpr size_t kCachedPtrOffset = 16;
constexpr int32_t kArrayElementsOffset = 32;
// Strings up to this many units convert through a stack buffer.
constexpr int32_t kStackConversionLimit = 499;

std::atomic<size_t> g_TempAllocConversions{0};

// Only objects with room for a first field have one to read or write.
void** FirstFieldSlot(System::Object* object)
{
    if (object == nullptr || object->GetClass()->GetInstanceSize() < static_cast<int32_t>(kCachedPtrOffset + sizeof(void*)))
        return nullptr;
    return reinterpret_cast<void**>(reinterpret_cast<char*>(object) + kCachedPtrOffset);
}

int32_t AcquireHandle(const ScriptingObjectPtr& object, int32_t weakness)
{
    const ScriptingGCHandleValue handle =
        weakness == kGCHandleWeak ? ScriptingRuntime::NewWeakGCHandle(object) : ScriptingRuntime::NewStrongGCHandle(object);
    return handle == 0 ? -1 : static_cast<int32_t>(handle);
}

void ReleaseHandle(int32_t handle)
{
    ScriptingRuntime::FreeGCHandle(static_cast<ScriptingGCHandleValue>(handle));
}

ScriptingObjectPtr HandleTarget(int32_t handle)
{
    return ScriptingRuntime::GetGCHandleTarget(static_cast<ScriptingGCHandleValue>(handle));
}

void ClearNativePointer(const ScriptingObjectPtr& wrapper)
{
    if (void** slot = FirstFieldSlot(wrapper.GetObject()))
        *slot = nullptr;
}

const ScriptingGCHandleBackend kBackend = {&AcquireHandle, &ReleaseHandle, &HandleTarget, &ClearNativePointer};

// UTF-16 to UTF-8 into a buffer of at least 3 bytes per unit; unpaired surrogates become U+FFFD.
size_t EncodeUtf8(const char16_t* units, int32_t count, char* out)
{
    char* cursor = out;
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t codePoint = units[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            codePoint = 0xFFFD;

        if (codePoint < 0x80)
            *cursor++ = static_cast<char>(codePoint);
        else if (codePoint < 0x800)
        {
            *cursor++ = static_cast<char>(0xC0 | (codePoint >> 6));
            *cursor++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            *cursor++ = static_cast<char>(0xE0 | (codePoint >> 12));
            *cursor++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *cursor++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else
        {
            *cursor++ = static_cast<char>(0xF0 | (codePoint >> 18));
            *cursor++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            *cursor++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *cursor++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return static_cast<size_t>(cursor - out);
}

void LogConstructorException(const ScriptingExceptionPtr& exception)
{
    if (!exception.IsNull())
        Scripting::LogException(exception, 0, nullptr, true);
}
}

namespace Scripting
{
void InstallScriptingGCHandleBackend()
{
    if (GetScriptingGCHandleBackend() != &ScriptingObjectsFile::kBackend)
        SetScriptingGCHandleBackend(&ScriptingObjectsFile::kBackend);
}

ScriptingObjectPtr ResolveHandle(const ScriptingGCHandle& record)
{
    return record.Resolve();
}

Object* GetCachedPtrFromScriptingWrapper(const ScriptingObjectPtr& object)
{
    void** slot = ScriptingObjectsFile::FirstFieldSlot(object.GetObject());
    return slot != nullptr ? static_cast<Object*>(*slot) : nullptr;
}

void SetCachedPtrFromScriptingWrapper(const ScriptingObjectPtr& object, Object* native)
{
    if (void** slot = ScriptingObjectsFile::FirstFieldSlot(object.GetObject()))
        *slot = native;
}

int32_t GetInstanceIDFromScriptingWrapper(const ScriptingObjectPtr& object)
{
    Object* native = GetCachedPtrFromScriptingWrapper(object);
    return native != nullptr ? native->GetInstanceID() : 0;
}

ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* native)
{
    if (native == nullptr)
        return ScriptingObjectPtr();
    ScriptingObjectPtr existing = ResolveHandle(native->GetScriptingHandle());
    if (!existing.IsNull())
        return existing;
    // Only the script side makes the instance of a script-backed object.
    if (native->IsScriptBacked())
        return ScriptingObjectPtr();
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return ScriptingObjectPtr();
    const RTTI* objectType = &Object::GetTypeStatic();
    for (const RTTI* type = &native->GetType(); type != nullptr && type != objectType; type = type->base)
    {
        if (ScriptingClassPtr klass = manager->GetClassForNativeType(type->runtimeTypeIndex))
            return CreateScriptingObjectConnected(klass, native);
    }
    return ScriptingObjectPtr();
}

ScriptingObjectPtr ConnectScriptingWrapper(const ScriptingObjectPtr& object, Object* native)
{
    if (object.IsNull() || native == nullptr)
        return object;
    // Check and bind under the object lock: of two threads wrapping one object, one binds
    // and both get its wrapper.
    Mutex::AutoLock lock(Object::GetObjectLock());
    ScriptingObjectPtr existing = ResolveHandle(native->GetScriptingHandle());
    if (!existing.IsNull())
        return existing;
    SetCachedPtrFromScriptingWrapper(object, native);
    native->SetScriptingWrapper(object);
    return object;
}

ScriptingObjectPtr CreateScriptingObjectConnected(ScriptingClassPtr klass, Object* native)
{
    ScriptingObjectPtr object = ScriptingRuntime::ObjectNew(klass);
    if (object.IsNull())
        return object;
    return ConnectScriptingWrapper(object, native);
}

ScriptingObjectPtr GetOrCreateHandleObject(ScriptingGCHandle* record, ScriptingClassPtr klass)
{
    if (record == nullptr)
        return ScriptingObjectPtr();
    ScriptingObjectPtr existing = ResolveHandle(*record);
    if (!existing.IsNull())
        return existing;
    if (record->HasTarget())
        record->Release();
    ScriptingObjectPtr object = ScriptingRuntime::ObjectNew(klass);
    if (object.IsNull())
        return object;
    record->AcquireStrong(object);
    if (void** slot = ScriptingObjectsFile::FirstFieldSlot(object.GetObject()))
        *slot = record;
    return object;
}

ScriptingObjectPtr NewObject(ScriptingClassPtr klass)
{
    return ScriptingRuntime::ObjectNew(klass);
}

ScriptingObjectPtr NewObjectWithConstructor(ScriptingClassPtr klass, ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        exception->Reset();
    ScriptingObjectPtr object = ScriptingRuntime::ObjectNew(klass);
    if (!object.IsNull())
        ScriptingRuntime::ObjectRunConstructor(object, exception);
    return object;
}

ScriptingObjectPtr NewConnectedObjectWithConstructor(ScriptingClassPtr klass, Object* native, ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        exception->Reset();
    ScriptingObjectPtr object = ScriptingRuntime::ObjectNew(klass);
    if (object.IsNull())
        return object;
    ScriptingObjectPtr bound = ConnectScriptingWrapper(object, native);
    // A wrapper that already existed has been constructed; only a new one runs its constructor.
    if (bound.GetObject() == object.GetObject())
        ScriptingRuntime::ObjectRunConstructor(object, exception);
    return bound;
}

ScriptingObjectPtr NewObjectLogException(ScriptingClassPtr klass)
{
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr object = NewObjectWithConstructor(klass, &exception);
    ScriptingObjectsFile::LogConstructorException(exception);
    return object;
}

void RunDefaultConstructor(const ScriptingObjectPtr& object)
{
    if (object.IsNull())
        return;
    ScriptingExceptionPtr exception;
    ScriptingRuntime::ObjectRunConstructor(object, &exception);
    ScriptingObjectsFile::LogConstructorException(exception);
}

ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, int32_t elementSize, int32_t length)
{
    (void)elementSize; // the runtime knows the element size
    return ScriptingRuntime::NewArray(elementClass, length);
}

int32_t GetArrayLength(const ScriptingArrayPtr& array)
{
    return array.IsNull() ? 0 : ScriptingRuntime::ArrayGetLength(array);
}

void* GetArrayElementPtr(const ScriptingArrayPtr& array, int32_t index, int32_t elementSize)
{
    return reinterpret_cast<char*>(array.GetObject()) + ScriptingObjectsFile::kArrayElementsOffset +
        static_cast<ptrdiff_t>(index) * elementSize;
}

void SetArrayElementPtr(const ScriptingArrayPtr& array, int32_t index, const ScriptingObjectPtr& value)
{
    ScriptingRuntime::ArraySetReference(array, index, value);
}

ScriptingObjectPtr GetArrayElementObject(const ScriptingArrayPtr& array, int32_t index)
{
    System::Object* element = *static_cast<System::Object**>(GetArrayElementPtr(array, index, static_cast<int32_t>(sizeof(void*))));
    return ScriptingObjectPtr(element);
}

void FillListWithWrappers(System::Object* list, ScriptingClassPtr elementClass, Object* const* objects, size_t count)
{
    char* base = reinterpret_cast<char*>(list);
    System::Object*& itemsSlot = *reinterpret_cast<System::Object**>(base + ScriptingRuntime::kListItemsOffset);
    int32_t& size = *reinterpret_cast<int32_t*>(base + ScriptingRuntime::kListSizeOffset);
    int32_t& version = *reinterpret_cast<int32_t*>(base + ScriptingRuntime::kListVersionOffset);
    const int32_t length = static_cast<int32_t>(count);
    ScriptingArrayPtr items(itemsSlot);
    if (items.IsNull() || GetArrayLength(items) < length)
    {
        items = NewArray(elementClass, static_cast<int32_t>(sizeof(void*)), length);
        ScriptingArrayPtr previous = ScriptingArrayPtr::Adopt(itemsSlot);
        itemsSlot = items.GetObject();
        itemsSlot->AddReference();
    }
    for (int32_t i = 0; i < length; ++i)
        SetArrayElementPtr(items, i, objects[i] != nullptr ? GetOrCreateScriptingWrapper(objects[i]) : ScriptingObjectPtr());
    size = length;
    version += 1;
}

ScriptingStringPtr NewString(const char* utf8)
{
    return ScriptingRuntime::NewString(utf8);
}

ScriptingStringPtr NewStringWithLength(const char* utf8, size_t byteLength)
{
    return ScriptingRuntime::NewStringWithLength(utf8, byteLength);
}

int32_t GetStringLength(const ScriptingStringPtr& string)
{
    return string.IsNull() ? 0 : ScriptingRuntime::StringGetLength(string);
}

const ScriptingUTF16Char* GetStringChars(const ScriptingStringPtr& string)
{
    return ScriptingRuntime::StringGetChars(string);
}

core::string ScriptingStringToCore(const ScriptingStringPtr& string)
{
    if (string.IsNull())
        return core::string(kMemString);
    const int32_t length = ScriptingRuntime::StringGetLength(string);
    const char16_t* units = ScriptingRuntime::StringGetChars(string);
    if (length <= 0 || units == nullptr)
        return core::string(kMemString);
    if (length <= ScriptingObjectsFile::kStackConversionLimit)
    {
        char buffer[ScriptingObjectsFile::kStackConversionLimit * 4];
        const size_t bytes = ScriptingObjectsFile::EncodeUtf8(units, length, buffer);
        return core::string(buffer, bytes, kMemString);
    }
    ScriptingObjectsFile::g_TempAllocConversions.fetch_add(1, std::memory_order_relaxed);
    char* buffer = static_cast<char*>(KELVO_MALLOC(kMemTempAlloc, static_cast<size_t>(length) * 4));
    const size_t bytes = ScriptingObjectsFile::EncodeUtf8(units, length, buffer);
    core::string result(buffer, bytes, kMemString);
    KELVO_FREE(kMemTempAlloc, buffer);
    return result;
}

size_t GetStringConversionTempAllocCount()
{
    return ScriptingObjectsFile::g_TempAllocConversions.load(std::memory_order_relaxed);
}

ScriptingObjectPtr ScriptObjectForInstanceID(int32_t instanceID, ScriptingClassPtr klass, bool threaded)
{
    if (instanceID == 0)
        return ScriptingObjectPtr();
    Object* native = ObjectReferenceTransfer::Resolve(instanceID, Object::GetTypeStatic(), threaded);
    ScriptingObjectPtr object = native != nullptr ? GetOrCreateScriptingWrapper(native) : ScriptingObjectPtr();
    if (object.IsNull() || (klass != nullptr && !ScriptingRuntime::ClassIsSubclassOf(ScriptingRuntime::ObjectGetClass(object), klass, false)))
        return ScriptingObjectPtr();
    return object;
}

int32_t ScriptObjectInstanceID(const ScriptingObjectPtr& object)
{
    Object* native = object.IsNull() ? nullptr : GetCachedPtrFromScriptingWrapper(object);
    return native != nullptr ? native->GetInstanceID() : 0;
}
}
