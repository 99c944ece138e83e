#pragma once
// Maps in stored form: "map" holding the array "Array" of "data" elements of type "pair"
// (each pair transfers its own "first" and "second"). Containers that keep their entries
// otherwise (sorted arrays, trees) copy them into an array of pairs around the transfer:
//
//     dynamic_array<MyPair> pairs(kMemTempAlloc);   // filled from the container to write
//     MapTransfer<MyPair> map{pairs};
//     transfer.Transfer(map, "m_Table");           // read: pairs holds the stored ones

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"

template<class Pair>
struct MapTransfer
{
    dynamic_array<Pair>& pairs;
};

template<class Pair>
struct SerializeTraits<MapTransfer<Pair>>
{
    typedef Pair value_type;
    static const char* GetTypeString(const MapTransfer<Pair>* = nullptr) { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = true;
    static constexpr bool kMightContainReferences = SerializeTraits<Pair>::kMightContainReferences;
    static constexpr int32_t kMinimumByteSize = 4;

    template<class TransferFunction>
    static void Transfer(MapTransfer<Pair>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.pairs, kNoTransferMetaFlags);
    }
};
