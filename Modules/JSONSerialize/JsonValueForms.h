#pragma once
// JSON forms of the engine value types whose form differs from their transfer in the other
// kinds (the rest, vectors (four-vectors too), quaternions, float colours, rectangles, boxes, rect offsets and
// curves, go through their own transfers):
//
// | type        | type name    | members                                                          |
// |-------------|--------------|------------------------------------------------------------------|
// | ColorRGBA32 | "ColorRGBA"  | "r", "g", "b", "a": numbers 0..255                              |
// | Matrix4x4f  | "Matrix4x4f" | "e00", "e01", .., "e33": row then column of the column-major data |
// | RectInt     | "RectInt"    | "x", "y", "width", "height"                                      |
// | BitField    | "BitField"   | "serializedVersion" "2", "m_Bits"; stored without a version       |
// |             |              | (version 1), a mask with bit 5 set gets bits 16 to 31 too        |
// | Gradient    | "Gradient"   | "serializedVersion" "2", "key0".."key7", "ctime0".."ctime7",      |
// |             |              | "atime0".."atime7", "m_Mode", "m_NumColorKeys", "m_NumAlphaKeys"  |
//
// A gradient stored without a version (version 1) has its keys as four bytes each, read as
// the byte over 255; a key member that is missing or no object leaves that key as it was.
// After reading, a gradient with fewer than two colour or alpha keys gets two (the validation
// of Gradient). Include this header wherever these types are transferred as JSON.

#include "Modules/JSONSerialize/JsonReadTransfer.h"
#include "Modules/JSONSerialize/JsonWriteTransfer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"

template<>
struct JsonForm<ColorRGBA32>
{
    static constexpr bool kDefined = true;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& color, TransferFunction& transfer)
    {
        transfer.Transfer(color.r, "r");
        transfer.Transfer(color.g, "g");
        transfer.Transfer(color.b, "b");
        transfer.Transfer(color.a, "a");
    }
    static void Write(ColorRGBA32& color, JsonWriteTransfer& transfer) { Transfer(color, transfer); }
    static void Read(ColorRGBA32& color, JsonReadTransfer& transfer) { Transfer(color, transfer); }
};

template<>
struct JsonForm<Matrix4x4f>
{
    static constexpr bool kDefined = true;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& matrix, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23",
            "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(matrix.Get(row, column), kNames[row * 4 + column]);
        }
    }
    static void Write(Matrix4x4f& matrix, JsonWriteTransfer& transfer) { Transfer(matrix, transfer); }
    static void Read(Matrix4x4f& matrix, JsonReadTransfer& transfer) { Transfer(matrix, transfer); }
};

template<>
struct JsonForm<RectInt>
{
    static constexpr bool kDefined = true;
    static const char* GetTypeString() { return "RectInt"; }
    template<class TransferFunction>
    static void Transfer(RectInt& rect, TransferFunction& transfer)
    {
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
    static void Write(RectInt& rect, JsonWriteTransfer& transfer) { Transfer(rect, transfer); }
    static void Read(RectInt& rect, JsonReadTransfer& transfer) { Transfer(rect, transfer); }
};

template<>
struct JsonForm<BitField>
{
    static constexpr bool kDefined = true;
    static const char* GetTypeString() { return "BitField"; }
    static void Write(BitField& mask, JsonWriteTransfer& transfer) { SerializeTraits<BitField>::Transfer(mask, transfer); }
    static void Read(BitField& mask, JsonReadTransfer& transfer)
    {
        SerializeTraits<BitField>::Transfer(mask, transfer);
        // Masks of version 1 kept only the low half: a set layer 5 meant every high layer too.
        if (transfer.GetVersion() == 1 && (mask.m_Bits & 0x20u) != 0)
            mask.m_Bits |= 0xFFFF0000u;
    }
};

template<>
struct JsonForm<Gradient>
{
    static constexpr bool kDefined = true;
    static const char* GetTypeString() { return "Gradient"; }
    static void Write(Gradient& gradient, JsonWriteTransfer& transfer) { SerializeTraits<Gradient>::Transfer(gradient, transfer); }
    static void Read(Gradient& gradient, JsonReadTransfer& transfer);
};
