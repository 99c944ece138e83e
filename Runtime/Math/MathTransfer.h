#pragma once
// Stored form of the vector and quaternion types, for every transfer kind: "Vector3f"
// holding the floats "x", "y", "z", and "Quaternionf" holding "x", "y", "z", "w". Compact
// value nodes carry kTransferAsCompactValue (fields of classes pass it on the field).
// Include where a class transfers one of them; the maths headers stay free of
// serialization.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "serialize/SerializeTraits.h"

template<>
struct SerializeTraits<Vector3f>
{
    typedef Vector3f value_type;
    static const char* GetTypeString(const Vector3f* = nullptr) { return "Vector3f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 12;

    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<Quaternionf>
{
    typedef Quaternionf value_type;
    static const char* GetTypeString(const Quaternionf* = nullptr) { return "Quaternionf"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 16;

    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};
