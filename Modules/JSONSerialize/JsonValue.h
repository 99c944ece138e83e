#pragma once
// The JSON value tree of the JSON transfers: a RapidJSON document whose arrays, member
// arrays and copied strings come from the memory manager under label TempAlloc with 16-byte
// alignment, freed one by one; the adapter keeps no pool and no state. TempAlloc is the
// thread's temporary allocator, so a tree is built, used and destroyed on one thread.

#include <cstddef>
#include "Runtime/Memory/MemoryManager.h"
#include "serialize/SerializeTraits.h"

#define RAPIDJSON_HAS_STDSTRING 0
#include <rapidjson/document.h>

class JsonAllocator
{
public:
    static const bool kNeedFree = true;
    static constexpr size_t kAlignment = 16;

    void* Malloc(size_t size) { return size != 0 ? KELVO_MALLOC_ALIGNED(kMemTempAlloc, size, kAlignment) : nullptr; }
    void* Realloc(void* original, size_t, size_t newSize)
    {
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        if (original == nullptr)
            return Malloc(newSize);
        return KELVO_REALLOC_ALIGNED(kMemTempAlloc, original, newSize, kAlignment);
    }
    static void Free(void* pointer)
    {
        if (pointer != nullptr)
            KELVO_FREE(kMemTempAlloc, pointer);
    }
    bool operator==(const JsonAllocator&) const { return true; }
    bool operator!=(const JsonAllocator&) const { return false; }
};

typedef rapidjson::GenericValue<rapidjson::UTF8<>, JsonAllocator> JsonValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JsonAllocator, JsonAllocator> JsonDocument;

// A type whose JSON form differs from its transfer in the other kinds specialises JsonForm
// with kDefined and static Write(T&, JsonWriteTransfer&) and Read(T&, JsonReadTransfer&),
// which fill or read the field's JSON value; the transfers use it for fields and elements.
// The specialisation must be visible wherever the type is transferred as JSON.
template<class T>
struct JsonForm;
template<class T>
concept HasJsonForm = requires { JsonForm<T>::kDefined; };

// The type name a field of T makes current while it is read (the key of former-name lookups).
template<class T>
const char* JsonTypeName()
{
    if constexpr (HasJsonForm<T>)
        return JsonForm<T>::GetTypeString();
    else
        return SerializeTraits<T>::GetTypeString(nullptr);
}
