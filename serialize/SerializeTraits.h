#pragma once
// How each C++ type is transferred. Every transfer kind offers the same surface to class
// transfer functions:
//
//     template<class TransferFunction>
//     void MyStruct::Transfer(TransferFunction& transfer)
//     {
//         transfer.Transfer(m_Count, "m_Count");
//         transfer.Transfer(m_Enabled, "m_Enabled");
//         transfer.Align();                               // 4-byte alignment after the bools
//         transfer.Transfer(m_Name, "m_Name");            // strings align themselves
//         transfer.Transfer(m_Values, "m_Values");        // dynamic_array: "vector"
//     }
//     static const char* GetTypeString() { return "MyStruct"; }
//
// Transfer(data, name, metaFlags) dispatches on SerializeTraits<T>: basic values
// (TransferBasicData), strings (TransferString), arrays (TransferSTLStyleArray) and
// structures (their own Transfer). A field declared with kAlignBytesFlag is followed by an
// alignment. Specialise SerializeTraits for other types (object references do).

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/TransferFlags.h"

// Structures: T::GetTypeString() and a template T::Transfer.
template<class T>
struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString(const T* = nullptr) { return T::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    // False lets the reference-remapping transfer skip the field entirely.
    static constexpr bool kMightContainReferences = true;
    // Fewest stored bytes of one value: bounds element counts read from damaged data.
    static constexpr int32_t kMinimumByteSize = 1;

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// What a fixed-layout value that holds no references (vectors, colours, identifiers) shares:
// its SerializeTraits specialisation derives from this and adds GetTypeString and Transfer.
template<class T, int32_t MinimumByteSize>
struct SerializeTraitsPlainValue
{
    typedef T value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = MinimumByteSize;
};

#define KELVO_BASIC_SERIALIZE_TRAITS(Type, TypeName)                                        \
    template<>                                                                              \
    struct SerializeTraits<Type>                                                            \
    {                                                                                       \
        typedef Type value_type;                                                            \
        static const char* GetTypeString(const Type* = nullptr) { return TypeName; }        \
        static constexpr bool kIsBasicType = true;                                          \
        static constexpr bool kIsContainer = false;                                         \
        static constexpr bool kMightContainReferences = false;                              \
        static constexpr int32_t kMinimumByteSize = sizeof(Type);                           \
        template<class TransferFunction>                                                    \
        static void Transfer(Type& data, TransferFunction& transfer) { transfer.TransferBasicData(data); } \
    }

KELVO_BASIC_SERIALIZE_TRAITS(bool, "bool");
KELVO_BASIC_SERIALIZE_TRAITS(char, "char");
KELVO_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8");
KELVO_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8");
KELVO_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16");
KELVO_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16");
KELVO_BASIC_SERIALIZE_TRAITS(int32_t, "int");
KELVO_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int");
KELVO_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64");
KELVO_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64");
KELVO_BASIC_SERIALIZE_TRAITS(float, "float");
KELVO_BASIC_SERIALIZE_TRAITS(double, "double");

#undef KELVO_BASIC_SERIALIZE_TRAITS

// Engine strings: "string", a length-prefixed array of "char", aligned after.
template<>
struct SerializeTraits<core::string>
{
    typedef char value_type;
    static const char* GetTypeString(const core::string* = nullptr) { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = true;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 4;

    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferString(data);
        transfer.Align();
    }
};

// Growable arrays: "vector" holding the array "Array" of "data" elements, aligned after.
template<class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>>
{
    typedef T value_type;
    static const char* GetTypeString(const dynamic_array<T, Align>* = nullptr) { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = true;
    static constexpr bool kMightContainReferences = SerializeTraits<T>::kMightContainReferences;
    static constexpr int32_t kMinimumByteSize = 4;

    template<class TransferFunction>
    static void Transfer(dynamic_array<T, Align>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
        transfer.Align();
    }
};

// Standard vectors: stored exactly like dynamic_array ("vector", aligned after).
template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>>
{
    typedef T value_type;
    static const char* GetTypeString(const std::vector<T, Allocator>* = nullptr) { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = true;
    static constexpr bool kMightContainReferences = SerializeTraits<T>::kMightContainReferences;
    static constexpr int32_t kMinimumByteSize = 4;

    template<class TransferFunction>
    static void Transfer(std::vector<T, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
        transfer.Align();
    }
};

// Shared names: stored as "string" like an engine string; a name read from a stream becomes
// a counted copy under label String (or the common text it equals).
template<>
struct SerializeTraits<RefCountedString>
{
    typedef char value_type;
    static const char* GetTypeString(const RefCountedString* = nullptr) { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = true;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 4;

    template<class TransferFunction>
    static void Transfer(RefCountedString& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
        {
            core::string text(kMemString);
            transfer.TransferString(text);
            // A damaged stream leaves the name as it was.
            if (!transfer.HasFailed())
                data.SetCString(text.c_str(), text.size(), kMemString);
        }
        else
        {
            core::string text = core::string::Borrowed(data.c_str(), std::strlen(data.c_str()));
            transfer.TransferString(text);
        }
        transfer.Align();
    }
};

// Pairs: "pair" of "first" and "second"; maps are arrays of them under the type name "map".
template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString(const value_type* = nullptr) { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences =
        SerializeTraits<First>::kMightContainReferences || SerializeTraits<Second>::kMightContainReferences;
    static constexpr int32_t kMinimumByteSize =
        SerializeTraits<First>::kMinimumByteSize + SerializeTraits<Second>::kMinimumByteSize;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Uniform access to the containers the transfers fill.
namespace SerializeContainer
{
inline size_t Size(const core::string& s) { return s.size(); }
inline void Resize(core::string& s, size_t count) { s.resize(count); }
inline char* Data(core::string& s) { return s.begin(); }

template<class T, size_t A>
size_t Size(const dynamic_array<T, A>& a) { return a.size(); }
template<class T, size_t A>
void Resize(dynamic_array<T, A>& a, size_t count) { a.resize(count); }
template<class T, size_t A>
T* Data(dynamic_array<T, A>& a) { return a.data(); }

template<class T, class A>
size_t Size(const std::vector<T, A>& v) { return v.size(); }
template<class T, class A>
void Resize(std::vector<T, A>& v, size_t count) { v.resize(count); }
template<class T, class A>
T* Data(std::vector<T, A>& v) { return v.data(); }
}

// Data kept outside an object: "offset" and "size" (unsigned 32 bits) and "path".
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};
