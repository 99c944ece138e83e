#include "serialize/ConversionTable.h"

#include <atomic>
#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "serialize/SwapEndianBytes.h"
#include "serialize/TypeTreeReadTransfer.h"

namespace ConversionTableDetail
{
RuntimeStatic<ConversionTable> g_ConversionTable(kMemSerialization, "Serialization", "ConversionTable");
std::atomic<bool> g_BasicConversionsRegistered{false};

int CompareKeys(const char* aStored, const char* aRequested, const char* bStored, const char* bRequested)
{
    const int c = std::strcmp(aStored, bStored);
    return c != 0 ? c : std::strcmp(aRequested, bRequested);
}

// "bool" travels as its byte: a stored byte of 2 stays 2 when copied.
struct BoolByte
{
    uint8_t value;
};

// The stored value of the field just found, in machine byte order.
template<typename T>
T ReadStored(TypeTreeReadTransfer& transfer)
{
    T value;
    transfer.ReadCurrentValue(&value, sizeof(T));
    if (transfer.IsSwapEndianess())
        SwapEndianBytes(value);
    return value;
}

// Sign extension for signed stored types, zero extension for the others.
template<typename S>
uint64_t ExtendStored(TypeTreeReadTransfer& transfer)
{
    if constexpr (std::is_same_v<S, BoolByte>)
        return ReadStored<uint8_t>(transfer);
    else if constexpr (std::is_signed_v<S>)
        return static_cast<uint64_t>(static_cast<int64_t>(ReadStored<S>(transfer)));
    else
        return static_cast<uint64_t>(ReadStored<S>(transfer));
}

template<typename S, typename R>
bool ConvertInteger(void* destination, TypeTreeReadTransfer& transfer)
{
    if constexpr (std::is_same_v<R, BoolByte> && std::is_same_v<S, BoolByte>)
    {
        const uint8_t stored = ReadStored<uint8_t>(transfer);
        std::memcpy(destination, &stored, 1);
    }
    else if constexpr (std::is_same_v<R, BoolByte>)
    {
        const uint8_t value = ExtendStored<S>(transfer) != 0 ? 1 : 0;
        std::memcpy(destination, &value, 1);
    }
    else
    {
        // Truncation to the requested width in two's complement.
        typedef std::make_unsigned_t<R> Unsigned;
        const Unsigned value = static_cast<Unsigned>(ExtendStored<S>(transfer));
        std::memcpy(destination, &value, sizeof(R));
    }
    return true;
}

bool FloatToDouble(void* destination, TypeTreeReadTransfer& transfer)
{
    const double value = ReadStored<float>(transfer);
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

bool DoubleToFloat(void* destination, TypeTreeReadTransfer& transfer)
{
    // Rounds to the nearest float (infinity beyond the float range).
    const float value = static_cast<float>(ReadStored<double>(transfer));
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

bool IntToFloat(void* destination, TypeTreeReadTransfer& transfer)
{
    const float value = static_cast<float>(ReadStored<int32_t>(transfer));
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

// A persistent class id to its runtime type record; `none` is the stored form of -1.
template<typename S, S none>
bool ClassIDToType(void* destination, TypeTreeReadTransfer& transfer)
{
    const S stored = ReadStored<S>(transfer);
    const RTTI* type = nullptr;
    if (stored != none)
    {
        const int32_t classID = static_cast<int32_t>(stored);
        if (RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr())
        {
            type = registry->FindTypeByPersistentClassId(classID);
            if (type == nullptr)
                type = registry->GetOrCreateUnknownType(classID);
        }
    }
    std::memcpy(destination, &type, sizeof(type));
    return true;
}

template<typename S>
void RegisterIntegerConversionsFrom(ConversionTable& table, const char* stored)
{
    table.RegisterConversion(stored, "UInt64", &ConvertInteger<S, uint64_t>);
    table.RegisterConversion(stored, "SInt64", &ConvertInteger<S, int64_t>);
    table.RegisterConversion(stored, "int", &ConvertInteger<S, int32_t>);
    table.RegisterConversion(stored, "unsigned int", &ConvertInteger<S, uint32_t>);
    table.RegisterConversion(stored, "UInt16", &ConvertInteger<S, uint16_t>);
    table.RegisterConversion(stored, "SInt16", &ConvertInteger<S, int16_t>);
    table.RegisterConversion(stored, "UInt8", &ConvertInteger<S, uint8_t>);
    table.RegisterConversion(stored, "SInt8", &ConvertInteger<S, int8_t>);
    table.RegisterConversion(stored, "bool", &ConvertInteger<S, BoolByte>);
}
}

ConversionTable::ConversionTable(MemLabelId label)
    : m_Entries(label)
{
}

size_t ConversionTable::LowerBound(const char* storedTypeName, const char* requestedTypeName) const
{
    size_t first = 0;
    size_t count = m_Entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        const Entry& e = m_Entries[first + half];
        if (ConversionTableDetail::CompareKeys(e.storedTypeName, e.requestedTypeName, storedTypeName, requestedTypeName) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

void ConversionTable::RegisterConversion(const char* storedTypeName, const char* requestedTypeName, ConversionFunction function)
{
    if (storedTypeName == nullptr || requestedTypeName == nullptr)
        return;
    const size_t at = LowerBound(storedTypeName, requestedTypeName);
    if (at < m_Entries.size()
        && ConversionTableDetail::CompareKeys(m_Entries[at].storedTypeName, m_Entries[at].requestedTypeName, storedTypeName, requestedTypeName) == 0)
    {
        m_Entries[at].function = function;
        return;
    }
    m_Entries.insert(m_Entries.begin() + at, Entry{storedTypeName, requestedTypeName, function});
}

ConversionFunction ConversionTable::Find(const char* storedTypeName, const char* requestedTypeName) const
{
    if (storedTypeName == nullptr || requestedTypeName == nullptr)
        return nullptr;
    const size_t at = LowerBound(storedTypeName, requestedTypeName);
    if (at < m_Entries.size()
        && ConversionTableDetail::CompareKeys(m_Entries[at].storedTypeName, m_Entries[at].requestedTypeName, storedTypeName, requestedTypeName) == 0)
        return m_Entries[at].function;
    return nullptr;
}

ConversionTable* GetConversionTable()
{
    return ConversionTableDetail::g_ConversionTable.Get();
}

void RegisterConversion(const char* storedTypeName, const char* requestedTypeName, ConversionFunction function)
{
    if (ConversionTable* table = GetConversionTable())
        table->RegisterConversion(storedTypeName, requestedTypeName, function);
}

void RegisterBasicTypeConversions()
{
    using namespace ConversionTableDetail;
    ConversionTable* table = GetConversionTable();
    if (table == nullptr || g_BasicConversionsRegistered.load(std::memory_order_acquire))
        return;
    table->RegisterConversion("float", "double", &FloatToDouble);
    table->RegisterConversion("double", "float", &DoubleToFloat);
    table->RegisterConversion("int", "float", &IntToFloat);
    RegisterIntegerConversionsFrom<uint64_t>(*table, "UInt64");
    RegisterIntegerConversionsFrom<int32_t>(*table, "int");
    RegisterIntegerConversionsFrom<uint32_t>(*table, "unsigned int");
    RegisterIntegerConversionsFrom<uint16_t>(*table, "UInt16");
    RegisterIntegerConversionsFrom<int16_t>(*table, "SInt16");
    RegisterIntegerConversionsFrom<uint8_t>(*table, "UInt8");
    RegisterIntegerConversionsFrom<int8_t>(*table, "SInt8");
    RegisterIntegerConversionsFrom<BoolByte>(*table, "bool");
    table->RegisterConversion("SInt16", "Type*", &ClassIDToType<int16_t, -1>);
    table->RegisterConversion("UInt16", "Type*", &ClassIDToType<uint16_t, 0xFFFF>);
    table->RegisterConversion("int", "Type*", &ClassIDToType<int32_t, -1>);
    table->RegisterConversion("unsigned int", "Type*", &ClassIDToType<uint32_t, 0xFFFFFFFFu>);
    g_BasicConversionsRegistered.store(true, std::memory_order_release);
}
