#pragma once
// Shared by the stored type tree tests and their fuzz test: the independently generated
// fixtures (tools/fixtures/make_stored_type_trees.py), a class that reads the fixture
// object through a stored tree in another layout, and reads from exactly sized copies so
// that the address sanitizer sees any read past the end.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>
#include "serialize/ConversionTable.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeReadTransfer.h"

#include "serialize/Tests/fixtures/StoredTypeTrees.inc"

namespace StoredTypeTreeTestSupport
{
constexpr bool kMachineIsBigEndian = std::endian::native == std::endian::big;

struct FixtureVector3
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// The structure "FixtureExtra" as the class reads it today: other order, every field
// widened to "int".
struct FixtureExtraReader
{
    int32_t id = 0;
    int32_t delta = 0;
    int32_t big = 0;
    static const char* GetTypeString() { return "FixtureExtra"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(big, "m_Big");
        transfer.Transfer(id, "m_Id");
        transfer.Transfer(delta, "m_Delta");
    }
};

// "FixtureComponent" as the class reads it today: fields in another order, "m_Count" now
// a float, "m_Scale" a double and "m_Ratio" a float, "m_LocalExtra" renamed "m_Extra", and
// one field the stored data does not have.
struct FixtureReader
{
    float ratio = 0;
    core::string name;
    dynamic_array<float> weights;
    float count = 0;
    uint32_t flags = 0;
    bool enabled = false;
    double scale = 0;
    FixtureVector3 position;
    FixtureExtraReader extra;
    int32_t absent = 99;
    static const char* GetTypeString() { return "FixtureComponent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio, "m_Ratio");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(weights, "m_Weights");
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(flags, "m_Flags");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(scale, "m_Scale");
        transfer.Transfer(position, "m_Position");
        transfer.Transfer(extra, "m_Extra");
        transfer.Transfer(absent, "m_Absent");
    }
};

// The registrations the fixture reader relies on (the engine makes them at start-up).
inline void RegisterFixtureConversions()
{
    RegisterBasicTypeConversions();
    RegisterAllowNameConversion("FixtureComponent", "m_LocalExtra", "m_Extra");
}

// ReadStored from an exactly sized heap copy; consumed = bytes the cursor moved.
inline bool ReadStoredCopy(TypeTree& tree, const uint8_t* bytes, size_t size, int32_t fileVersion, bool swapBytes, size_t* consumed = nullptr)
{
    std::vector<uint8_t> copy(bytes, bytes + size);
    copy.shrink_to_fit();
    const uint8_t* begin = copy.data();
    const uint8_t* cursor = begin;
    const bool ok = tree.ReadStored(cursor, begin + copy.size(), fileVersion, swapBytes);
    if (consumed != nullptr)
        *consumed = static_cast<size_t>(cursor - begin);
    return ok;
}

// Reads the reader through the stored tree from the data (false: the data was damaged).
inline bool SafeReadFixture(FixtureReader& reader, const TypeTree& stored, const uint8_t* data, size_t size, bool swapBytes)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(data, data + size);
    bytes.shrink_to_fit();
    MemoryCacheReader source(bytes);
    TypeTreeReadTransfer transfer;
    transfer.BeginObject(stored.Root(), 0, static_cast<int64_t>(bytes.size()), swapBytes ? kSwapEndianess : kNoTransferFlags, kMemSerialization);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(reader, "Base");
    const bool ok = !transfer.HasFailed();
    transfer.GetCachedReader().End();
    return ok;
}
}
