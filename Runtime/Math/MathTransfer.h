#pragma once
// Stored form of the vector, quaternion, colour and rectangle types, for every transfer
// kind: "Vector2f" holding the floats "x", "y"; "Vector3f" holding "x", "y", "z";
// "Quaternionf" holding "x", "y", "z", "w"; "ColorRGBA" holding "r", "g", "b", "a"; and
// "Rectf" (version 2) holding "x", "y", "width", "height". Compact
// value nodes carry kTransferAsCompactValue (fields of classes pass it on the field).
// Include where a class transfers one of them; the maths headers stay free of
// serialization.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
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

template<>
struct SerializeTraits<Vector2f>
{
    typedef Vector2f value_type;
    static const char* GetTypeString(const Vector2f* = nullptr) { return "Vector2f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 8;

    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<ColorRGBAf>
{
    typedef ColorRGBAf value_type;
    static const char* GetTypeString(const ColorRGBAf* = nullptr) { return "ColorRGBA"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 16;

    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template<>
struct SerializeTraits<Rectf>
{
    typedef Rectf value_type;
    static const char* GetTypeString(const Rectf* = nullptr) { return "Rectf"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 16;

    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};
