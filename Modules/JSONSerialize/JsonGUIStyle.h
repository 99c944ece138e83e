#pragma once
// The JSON form of the immediate-mode GUI's style, and the command functions of the style
// entry of the JSON field tables. A style is an object with, in order: "m_Name"; the eight
// states ("m_Normal" .. "m_OnFocused"), each {"m_Background": {"instanceID": id},
// "m_TextColor": {"r", "g", "b", "a"}}; the four offsets ({"m_Left", "m_Right", "m_Top",
// "m_Bottom"}); "m_Font": {"instanceID": id}; "m_FontSize", "m_FontStyle", "m_Alignment";
// "m_WordWrap", "m_RichText" (booleans); "m_TextClipping", "m_ImagePosition";
// "m_ContentOffset" {"x", "y"}; "m_FixedWidth", "m_FixedHeight"; "m_StretchWidth",
// "m_StretchHeight". References carry the instance id whatever the options; a reference
// object without "instanceID" reads as 0. Type names while reading: "GUIStyle",
// "GUIStyleState", "PPtr<Font>", "PPtr<Texture2D>".
//
// Include this header wherever a GUIStyle (or a vector of them) is transferred as JSON.

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/JsonReadTransfer.h"
#include "Modules/JSONSerialize/JsonWriteTransfer.h"
#include "Platform/ScriptRuntime/Ref.h"
#include "serialize/ManagedFieldConverter.h"

namespace JsonGUIStyleForms
{
// A reference as {"instanceID": id}; reading starts from 0, so an object without the member clears it.
template<class Target>
struct InstanceReference
{
    PPtr<Target>* pointer;
    static const char* GetTypeString() { return ObjectReferenceTransfer::TypeName<Target>(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int32_t instanceID = TransferFunction::IsReading() ? 0 : pointer->GetInstanceID();
        transfer.Transfer(instanceID, "instanceID");
        if constexpr (TransferFunction::IsReading())
            pointer->SetInstanceID(instanceID);
    }
};

struct State
{
    GUIStyleState* state;
    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        InstanceReference<Texture2D> background{&state->m_Background};
        transfer.Transfer(background, "m_Background");
        transfer.Transfer(state->m_TextColor, "m_TextColor");
    }
};

template<class TransferFunction>
void TransferStyle(GUIStyle& style, TransferFunction& transfer)
{
    transfer.Transfer(style.m_Name, "m_Name");
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        State state{&style.State(i)};
        transfer.Transfer(state, GUIStyle::kStateNames[i]);
    }
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        transfer.Transfer(style.Offset(i), GUIStyle::kOffsetNames[i]);
    InstanceReference<Font> font{&style.m_Font};
    transfer.Transfer(font, "m_Font");
    transfer.Transfer(style.m_FontSize, "m_FontSize");
    transfer.Transfer(style.m_FontStyle, "m_FontStyle");
    transfer.Transfer(style.m_Alignment, "m_Alignment");
    transfer.Transfer(style.m_WordWrap, "m_WordWrap");
    transfer.Transfer(style.m_RichText, "m_RichText");
    transfer.Transfer(style.m_TextClipping, "m_TextClipping");
    transfer.Transfer(style.m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(style.m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(style.m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(style.m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(style.m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(style.m_StretchHeight, "m_StretchHeight");
}
}

template<>
struct JsonForm<GUIStyle>
{
    static constexpr bool kDefined = true;
    static const char* GetTypeString() { return "GUIStyle"; }
    static void Write(GUIStyle& style, JsonWriteTransfer& transfer) { JsonGUIStyleForms::TransferStyle(style, transfer); }
    static void Read(GUIStyle& style, JsonReadTransfer& transfer) { JsonGUIStyleForms::TransferStyle(style, transfer); }
};

// ---- between a script GUIStyle and a native style
// The script object's native style into out; a null reference first receives a new object of
// klass (constructor run), whose style is taken.
void GUIStyleFromScript(managed::Class* klass, managed::Ref<System::Object>& reference, GUIStyle& out);
// The style into the script object's native style; a null reference first receives a new object.
void GUIStyleToScript(managed::Class* klass, const GUIStyle& style, managed::Ref<System::Object>& reference);

// ---- the style entry's command functions (context transfer: JsonWriteTransfer or JsonReadTransfer)
// The field's style (a null field: a new script style's, the field staying null).
void JsonWriteGUIStyle(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// The array's styles, a null element as the default style; the array is not changed.
void JsonWriteGUIStyleArray(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// A present member replaces the whole style (members the text lacks take their defaults; a
// null field gets a new object), then "InternalOnAfterDeserialize" runs on it; a missing
// member leaves the field.
void JsonReadGUIStyle(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// A present member gives the array one style per JSON element (null, or a member of another
// kind, which logs "Unexpected node type.": none), a new array when the length differs;
// then "InternalOnAfterDeserialize" runs on every element in index order.
void JsonReadGUIStyleArray(const ManagedTransferCommandData& data, ManagedFieldContext& context);
