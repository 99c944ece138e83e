#pragma once
// The immediate-mode GUI's style value: a name, the eight drawing states (a background
// texture and a text colour each), four rectangle offsets, a font and the text and layout
// settings. A plain value, copied whole; the script GUIStyle object owns one through its
// first field. Its stored form ("GUIStyle", every kind), in order:
//
// | member                                   | stored as                                        |
// |------------------------------------------|--------------------------------------------------|
// | m_Name                                   | string, align                                    |
// | m_Normal .. m_OnFocused (8 states)       | "GUIStyleState": "m_Background" PPtr<Texture2D>,  |
// |                                          | "m_TextColor" ColorRGBA (four floats)            |
// | m_Border, m_Margin, m_Padding, m_Overflow | "RectOffset": four ints                         |
// | m_Font                                   | PPtr<Font>                                       |
// | m_FontSize, m_FontStyle, m_Alignment      | int each                                        |
// | m_WordWrap, m_RichText                   | bool each, align                                 |
// | m_TextClipping, m_ImagePosition          | int each                                         |
// | m_ContentOffset                          | Vector2f                                         |
// | m_FixedWidth, m_FixedHeight              | float each                                       |
// | m_StretchWidth, m_StretchHeight          | bool each, align                                 |
//
// 348 bytes at least in a binary stream (an empty name).

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/CoreString.h"

class Font;
class Texture2D;

struct GUIStyleState
{
    PPtr<Texture2D> m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    bool operator==(const GUIStyleState& o) const { return m_Background == o.m_Background && m_TextColor == o.m_TextColor; }
};

class GUIStyle
{
public:
    // The states in stored order, with their stored names.
    static constexpr int kStateCount = 8;
    static const char* const kStateNames[kStateCount];
    // The offsets in stored order, with their stored names.
    static constexpr int kOffsetCount = 4;
    static const char* const kOffsetNames[kOffsetCount];

    // An empty name, states without background and with text colour (0, 0, 0, 1), zero
    // offsets and numbers, no font, rich text and stretch width on, everything else off.
    GUIStyle();

    GUIStyleState& State(int index) { return (&m_Normal)[index]; }
    const GUIStyleState& State(int index) const { return (&m_Normal)[index]; }
    RectOffset& Offset(int index) { return (&m_Border)[index]; }
    const RectOffset& Offset(int index) const { return (&m_Border)[index]; }

    // Every stored member equal.
    bool operator==(const GUIStyle& o) const;
    bool operator!=(const GUIStyle& o) const { return !(*this == o); }

    core::string m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<Font> m_Font;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset;
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
};

template<>
struct SerializeTraits<GUIStyleState> : SerializeTraitsPlainValue<GUIStyleState, 28>
{
    static constexpr bool kMightContainReferences = true;
    static const char* GetTypeString(const GUIStyleState* = nullptr) { return "GUIStyleState"; }

    template<class TransferFunction>
    static void Transfer(GUIStyleState& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Background, "m_Background");
        transfer.Transfer(data.m_TextColor, "m_TextColor", kTransferAsCompactValue);
    }
};

template<>
struct SerializeTraits<GUIStyle> : SerializeTraitsPlainValue<GUIStyle, 348>
{
    static constexpr bool kMightContainReferences = true;
    static const char* GetTypeString(const GUIStyle* = nullptr) { return "GUIStyle"; }

    template<class TransferFunction>
    static void Transfer(GUIStyle& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Name, "m_Name");
        transfer.Align();
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            transfer.Transfer(data.State(i), GUIStyle::kStateNames[i]);
        for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
            transfer.Transfer(data.Offset(i), GUIStyle::kOffsetNames[i]);
        transfer.Transfer(data.m_Font, "m_Font");
        transfer.Transfer(data.m_FontSize, "m_FontSize");
        transfer.Transfer(data.m_FontStyle, "m_FontStyle");
        transfer.Transfer(data.m_Alignment, "m_Alignment");
        transfer.Transfer(data.m_WordWrap, "m_WordWrap");
        transfer.Transfer(data.m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(data.m_TextClipping, "m_TextClipping");
        transfer.Transfer(data.m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(data.m_ContentOffset, "m_ContentOffset", kTransferAsCompactValue);
        transfer.Transfer(data.m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(data.m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(data.m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(data.m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};
