#pragma once
// Stored form of the vector, quaternion, colour and rectangle types, for every transfer
// kind: "Vector2f" holding the floats "x", "y"; "Vector3f" holding "x", "y", "z";
// "Vector4f" holding "x", "y", "z", "w";
// "Quaternionf" holding "x", "y", "z", "w"; "ColorRGBA" holding "r", "g", "b", "a"; and
// "Rectf" (version 2) holding "x", "y", "width", "height"; "RectOffset" holding the ints
// "m_Left", "m_Right", "m_Top", "m_Bottom"; "int2_storage" and "int3_storage" holding the
// ints "x", "y" (, "z"); "BoundsInt" holding "m_Position" and "m_Size"; "BitField"
// (version 2) holding "m_Bits"; "AnimationCurve" and "Gradient"
// (version 2, every child hidden in the editor, see below). Compact
// value nodes carry kTransferAsCompactValue (fields of classes pass it on the field).
// Include where a class transfers one of them; the maths headers stay free of
// serialization.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/IntegerVectors.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "serialize/SerializeTraits.h"

template<>
struct SerializeTraits<Vector3f> : SerializeTraitsPlainValue<Vector3f, 12>
{
    static const char* GetTypeString(const Vector3f* = nullptr) { return "Vector3f"; }

    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

// Row by row: "eRC" is row R, column C.
template<>
struct SerializeTraits<Matrix4x4f> : SerializeTraitsPlainValue<Matrix4x4f, 64>
{
    static const char* GetTypeString(const Matrix4x4f* = nullptr) { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21",
            "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.Get(i / 4, i % 4), kNames[i]);
    }
};

template<>
struct SerializeTraits<Quaternionf> : SerializeTraitsPlainValue<Quaternionf, 16>
{
    static const char* GetTypeString(const Quaternionf* = nullptr) { return "Quaternionf"; }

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
struct SerializeTraits<Vector4f> : SerializeTraitsPlainValue<Vector4f, 16>
{
    static const char* GetTypeString(const Vector4f* = nullptr) { return "Vector4f"; }

    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Vector2f> : SerializeTraitsPlainValue<Vector2f, 8>
{
    static const char* GetTypeString(const Vector2f* = nullptr) { return "Vector2f"; }

    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<ColorRGBAf> : SerializeTraitsPlainValue<ColorRGBAf, 16>
{
    static const char* GetTypeString(const ColorRGBAf* = nullptr) { return "ColorRGBA"; }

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
struct SerializeTraits<Rectf> : SerializeTraitsPlainValue<Rectf, 16>
{
    static const char* GetTypeString(const Rectf* = nullptr) { return "Rectf"; }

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

template<>
struct SerializeTraits<RectOffset> : SerializeTraitsPlainValue<RectOffset, 16>
{
    static const char* GetTypeString(const RectOffset* = nullptr) { return "RectOffset"; }

    template<class TransferFunction>
    static void Transfer(RectOffset& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.left, "m_Left");
        transfer.Transfer(data.right, "m_Right");
        transfer.Transfer(data.top, "m_Top");
        transfer.Transfer(data.bottom, "m_Bottom");
    }
};

template<>
struct SerializeTraits<int2_storage> : SerializeTraitsPlainValue<int2_storage, 8>
{
    static const char* GetTypeString(const int2_storage* = nullptr) { return "int2_storage"; }

    template<class TransferFunction>
    static void Transfer(int2_storage& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<int3_storage> : SerializeTraitsPlainValue<int3_storage, 12>
{
    static const char* GetTypeString(const int3_storage* = nullptr) { return "int3_storage"; }

    template<class TransferFunction>
    static void Transfer(int3_storage& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<BoundsInt> : SerializeTraitsPlainValue<BoundsInt, 24>
{
    static const char* GetTypeString(const BoundsInt* = nullptr) { return "BoundsInt"; }

    template<class TransferFunction>
    static void Transfer(BoundsInt& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Position, "m_Position", kTransferAsCompactValue);
        transfer.Transfer(data.m_Size, "m_Size", kTransferAsCompactValue);
    }
};

template<>
struct SerializeTraits<BitField> : SerializeTraitsPlainValue<BitField, 4>
{
    static const char* GetTypeString(const BitField* = nullptr) { return "BitField"; }

    template<class TransferFunction>
    static void Transfer(BitField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Bits, "m_Bits", static_cast<TransferMetaFlags>(0x400000 | kHideInEditorMask));
    }
};

// One key: "time", "value", "inSlope", "outSlope" floats, "weightedMode" int, "inWeight",
// "outWeight" floats; 28 bytes in a binary stream.
template<>
struct SerializeTraits<Keyframe> : SerializeTraitsPlainValue<Keyframe, 28>
{
    static const char* GetTypeString(const Keyframe* = nullptr) { return "Keyframe"; }

    template<class TransferFunction>
    static void Transfer(Keyframe& data, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
        transfer.Transfer(data.weightedMode, "weightedMode");
        transfer.Transfer(data.inWeight, "inWeight");
        transfer.Transfer(data.outWeight, "outWeight");
    }
};

// "m_Curve" (the keys, aligned after), then the stored infinity modes and the rotation order.
// Reading replaces the keys, so the evaluation caches are dropped.
template<>
struct SerializeTraits<AnimationCurve> : SerializeTraitsPlainValue<AnimationCurve, 16>
{
    static const char* GetTypeString(const AnimationCurve* = nullptr) { return "AnimationCurve"; }

    template<class TransferFunction>
    static void Transfer(AnimationCurve& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.GetKeysForEditing(), "m_Curve", kHideInEditorMask);
        int32_t preInfinity = data.GetPreInfinityInternal();
        int32_t postInfinity = data.GetPostInfinityInternal();
        int32_t rotationOrder = data.GetRotationOrder();
        transfer.Transfer(preInfinity, "m_PreInfinity", kHideInEditorMask);
        transfer.Transfer(postInfinity, "m_PostInfinity", kHideInEditorMask);
        transfer.Transfer(rotationOrder, "m_RotationOrder", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
        {
            data.SetPreInfinityInternal(preInfinity);
            data.SetPostInfinityInternal(postInfinity);
            data.SetRotationOrder(rotationOrder);
            data.InvalidateCache();
        }
    }
};

// Eight colour keys ("key0".."key7"), their quantised times ("ctime0".."ctime7"), the alpha
// times ("atime0".."atime7"), "m_Mode" and the two key counts, aligned after.
template<>
struct SerializeTraits<Gradient> : SerializeTraitsPlainValue<Gradient, 168>
{
    static const char* GetTypeString(const Gradient* = nullptr) { return "Gradient"; }

    // The stored names of the keys and times, shared with the forms of other kinds.
    static constexpr const char* kKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static constexpr const char* kColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5",
        "ctime6", "ctime7"};
    static constexpr const char* kAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5",
        "atime6", "atime7"};

    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.GetKeyForEditing(i), kKeyNames[i], kHideInEditorMask);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.GetColorTimeForEditing(i), kColorTimeNames[i], kHideInEditorMask);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.GetAlphaTimeForEditing(i), kAlphaTimeNames[i], kHideInEditorMask);
        int32_t mode = data.GetMode();
        transfer.Transfer(mode, "m_Mode", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
            data.SetMode(mode);
        transfer.Transfer(data.GetNumColorKeysStored(), "m_NumColorKeys", kHideInEditorMask);
        transfer.Transfer(data.GetNumAlphaKeysStored(), "m_NumAlphaKeys", kHideInEditorMask);
        transfer.Align();
    }
};
