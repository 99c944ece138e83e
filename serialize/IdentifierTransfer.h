#pragma once
// Stored form of the two 128-bit identifier types, for every transfer kind:
// - GUID: "GUID" holding the four "unsigned int" words "data[0]" to "data[3]";
// - Hash128: "Hash128" holding the sixteen "UInt8" bytes "bytes[0]" to "bytes[15]".

#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "serialize/SerializeTraits.h"

template<>
struct SerializeTraits<GUID> : SerializeTraitsPlainValue<GUID, 16>
{
    static const char* GetTypeString(const GUID* = nullptr) { return "GUID"; }

    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

template<>
struct SerializeTraits<Hash128> : SerializeTraitsPlainValue<Hash128, 16>
{
    static const char* GetTypeString(const Hash128* = nullptr) { return "Hash128"; }

    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer) { data.Transfer(transfer); }
};
