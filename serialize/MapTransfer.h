#pragma once
// Maps in stored form: "map" holding the array "Array" of "data" elements of type "pair"
// (each pair transfers its own "first" and "second"). Containers that keep their entries
// otherwise (sorted arrays, trees) copy them into an array of pairs around the transfer:
//
//     dynamic_array<MyPair> pairs(kMemTempAlloc);   // filled from the container to write
//     MapTransfer<MyPair> map{pairs};
//     transfer.Transfer(map, "m_Table");           // read: pairs holds the stored ones

#include <cstdint>
#include <utility>
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"
#include "serialize/TransferBase.h"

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

// An ordered map (std::map and the like) as a stored map. Reading replaces the map with the
// stored pairs, the first of two equal keys kept; remapping with write-back stores the
// remapped pairs back the same way, so entries whose key changed are keyed anew. True when
// the map was replaced (a tolerant read of an absent field keeps it).
template<class Map, class TransferFunction>
bool TransferOrderedMap(TransferFunction& transfer, Map& map, const char* name)
{
    typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
    dynamic_array<Pair> pairs(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        for (const auto& entry : map)
            pairs.push_back(Pair(entry.first, entry.second));
    }
    MapTransfer<Pair> stored{pairs};
    transfer.Transfer(stored, name);
    bool replace = false;
    if constexpr (TransferFunction::IsReading())
        replace = TransferDidRead(transfer);
    else if constexpr (TransferFunction::IsRemapping())
        replace = transfer.IsWritingBack();
    if (!replace)
        return false;
    map.clear();
    for (const Pair& pair : pairs)
        map.emplace(pair.first, pair.second);
    return true;
}
