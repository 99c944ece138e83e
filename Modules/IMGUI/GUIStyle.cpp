#include "Modules/IMGUI/GUIStyle.h"

const char* const GUIStyle::kStateNames[GUIStyle::kStateCount] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal",
    "m_OnHover", "m_OnActive", "m_OnFocused"};
const char* const GUIStyle::kOffsetNames[GUIStyle::kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};

GUIStyle::GUIStyle() : m_Name(kMemString) {}

bool GUIStyle::operator==(const GUIStyle& o) const
{
    for (int i = 0; i < kStateCount; ++i)
    {
        if (!(State(i) == o.State(i)))
            return false;
    }
    for (int i = 0; i < kOffsetCount; ++i)
    {
        if (Offset(i) != o.Offset(i))
            return false;
    }
    return m_Name == o.m_Name && m_Font == o.m_Font && m_FontSize == o.m_FontSize && m_FontStyle == o.m_FontStyle &&
        m_Alignment == o.m_Alignment && m_WordWrap == o.m_WordWrap && m_RichText == o.m_RichText && m_TextClipping == o.m_TextClipping &&
        m_ImagePosition == o.m_ImagePosition && m_ContentOffset.x == o.m_ContentOffset.x && m_ContentOffset.y == o.m_ContentOffset.y &&
        m_FixedWidth == o.m_FixedWidth && m_FixedHeight == o.m_FixedHeight && m_StretchWidth == o.m_StretchWidth &&
        m_StretchHeight == o.m_StretchHeight;
}
