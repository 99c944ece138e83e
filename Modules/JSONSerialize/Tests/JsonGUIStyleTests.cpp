#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/JSONSerialize/JsonGUIStyle.h"
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/Testing/LogCapture.h"

namespace JsonGUIStyleTests
{
using managed::Ref;

// The script GUIStyle: its first field is the native style; counts its after-read calls.
class ScriptStyle : public System::Object
{
    KELVO_CLASS(ScriptStyle, System::Object)
public:
    ScriptStyle() : native(new GUIStyle()) {}
    ~ScriptStyle() override { delete native; }
    void InternalOnAfterDeserialize() { order.push_back(this); }
    GUIStyle* native;
    static std::vector<ScriptStyle*> order;
};
std::vector<ScriptStyle*> ScriptStyle::order;

class Holder : public System::Object
{
    KELVO_CLASS(Holder, System::Object)
public:
    Ref<ScriptStyle> style;
};

class TestIMGUI : public IIMGUI
{
public:
    managed::Class* GetGUIStyleClass() const override { return ScriptStyle::StaticClass(); }
};
}

KELVO_REFLECT_AS_IN(JsonGUIStyleTests::ScriptStyle, "JsonTests", "GUIStyle", "JsonGUIStyleTests.dll")
{
    KELVO_METHOD(InternalOnAfterDeserialize);
}
KELVO_REFLECT_AS_IN(JsonGUIStyleTests::Holder, "JsonTests", "Holder", "JsonGUIStyleTests.dll")
{
    KELVO_FIELD(style);
}

using namespace JsonGUIStyleTests;

class JsonGUIStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetIIMGUI(&imgui);
        ScriptStyle::order.clear();
    }
    void TearDown() override
    {
        SetIIMGUI(nullptr);
        ScriptStyle::order.clear();
    }

    // The command of the holder's "style" field.
    static ManagedTransferCommandData StyleCommand()
    {
        ManagedTransferCommandData data = {};
        data.fieldName = "style";
        data.fieldClass = ScriptStyle::StaticClass();
        data.elementClass = ScriptStyle::StaticClass();
        Ref<Holder> probe = managed::New<Holder>();
        data.fieldOffset = static_cast<int32_t>(reinterpret_cast<char*>(&probe->style) - reinterpret_cast<char*>(probe.Get()));
        return data;
    }
    static ManagedFieldContext Context(const Ref<Holder>& holder, TransferBase& transfer, ManagedArrayRef* array = nullptr)
    {
        return ManagedFieldContext{1, holder.Get(), Holder::StaticClass(), -1, nullptr, &transfer, array};
    }
    static std::string Text(JsonWriteTransfer& transfer)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        transfer.GetDocument().Accept(writer);
        return buffer.GetString();
    }
    std::string WriteStyle(const Ref<Holder>& holder)
    {
        JsonWriteTransfer transfer;
        ManagedFieldContext context = Context(holder, transfer);
        JsonWriteGUIStyle(StyleCommand(), context);
        return Text(transfer);
    }
    void ReadStyle(const Ref<Holder>& holder, const std::string& text)
    {
        JsonReadTransfer transfer(text.c_str());
        ManagedFieldContext context = Context(holder, transfer);
        JsonReadGUIStyle(StyleCommand(), context);
    }

    TestIMGUI imgui;
};

namespace JsonGUIStyleTests
{
GUIStyle SampleStyle()
{
    GUIStyle style;
    style.m_Name = "Label";
    style.m_Hover.m_Background.SetInstanceID(12);
    style.m_OnFocused.m_TextColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
    style.m_Padding = RectOffset{1, 2, 3, 4};
    style.m_Font.SetInstanceID(9);
    style.m_FontSize = 14;
    style.m_FontStyle = 2;
    style.m_Alignment = 3;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(1.5f, -2.0f);
    style.m_FixedWidth = 8.0f;
    style.m_FixedHeight = 9.0f;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}
}

TEST_F(JsonGUIStyleTest, AWrittenStyleReadsBackWholeIntoANewObjectTellingItOnce)
{
    Ref<Holder> source = managed::New<Holder>();
    source->style = managed::New<ScriptStyle>();
    *source->style->native = SampleStyle();
    const std::string text = WriteStyle(source);
    EXPECT_NE(std::string::npos, text.find(R"("m_Font":{"instanceID":9})")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("m_Hover":{"m_Background":{"instanceID":12},"m_TextColor":{"r":0.0)")) << text;

    Ref<Holder> read = managed::New<Holder>();
    ReadStyle(read, text);
    ASSERT_FALSE(read->style.IsNull());
    EXPECT_TRUE(SampleStyle() == *read->style->native);
    EXPECT_EQ((std::vector<ScriptStyle*>{read->style.Get()}), ScriptStyle::order);
}

TEST_F(JsonGUIStyleTest, ANullFieldIsWrittenAsANewStyleAndStaysNull)
{
    Ref<Holder> holder = managed::New<Holder>();
    const std::string text = WriteStyle(holder);
    EXPECT_TRUE(holder->style.IsNull());
    EXPECT_NE(std::string::npos, text.find(R"("m_RichText":true)")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("m_StretchWidth":true,"m_StretchHeight":false)")) << text;
    Ref<Holder> defaults = managed::New<Holder>();
    defaults->style = managed::New<ScriptStyle>();
    EXPECT_EQ(WriteStyle(defaults), text);
}

TEST_F(JsonGUIStyleTest, APresentMemberReplacesTheWholeStyleAndAMissingOneNothing)
{
    Ref<Holder> holder = managed::New<Holder>();
    holder->style = managed::New<ScriptStyle>();
    *holder->style->native = SampleStyle();
    ReadStyle(holder, R"({"other": 1})");
    EXPECT_TRUE(SampleStyle() == *holder->style->native);
    EXPECT_TRUE(ScriptStyle::order.empty());

    ReadStyle(holder, R"({"style": {"m_Name": "only", "m_Font": {}}})");
    GUIStyle expected;
    expected.m_Name = "only";
    EXPECT_TRUE(expected == *holder->style->native);
    EXPECT_TRUE(holder->style->native->m_RichText);
    EXPECT_EQ(0, holder->style->native->m_Font.GetInstanceID());
}

TEST_F(JsonGUIStyleTest, WordWrapReadsFromBooleansTextsAndNumbers)
{
    struct Case
    {
        const char* value;
        bool expected;
    };
    const Case cases[] = {{"true", true}, {R"("TRUE")", true}, {R"("True")", true}, {R"("yes")", false}, {"1", true}, {"0", false},
        {"null", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Ref<Holder> holder = managed::New<Holder>();
        ReadStyle(holder, std::string(R"({"style": {"m_WordWrap": )") + c.value + "}}");
        ASSERT_FALSE(holder->style.IsNull());
        EXPECT_EQ(c.expected, holder->style->native->m_WordWrap);
    }
}

TEST_F(JsonGUIStyleTest, StyleArraysReadOneStylePerElementAndEmptyOnOtherKinds)
{
    ManagedTransferCommandData data = StyleCommand();
    data.fieldName = "styles";
    Ref<Holder> holder = managed::New<Holder>();

    ManagedArrayRef ref;
    {
        JsonReadTransfer transfer(R"({"styles": [{"m_Name": "a"}, {"m_FontSize": 3}]})");
        ManagedFieldContext context = Context(holder, transfer, &ref);
        JsonReadGUIStyleArray(data, context);
    }
    ASSERT_EQ(2, ref.length);
    Ref<managed::Array<Ref<ScriptStyle>>> array = managed::As<managed::Array<Ref<ScriptStyle>>>(ref.array);
    ASSERT_FALSE(array.IsNull());
    EXPECT_STREQ("a", array[0]->native->m_Name.c_str());
    EXPECT_EQ(3, array[1]->native->m_FontSize);
    EXPECT_EQ((std::vector<ScriptStyle*>{array[0].Get().Get(), array[1].Get().Get()}), ScriptStyle::order);

    // Written back, a null element is the default style.
    array[1] = nullptr;
    JsonWriteTransfer writer;
    ManagedFieldContext writeContext = Context(holder, writer, &ref);
    JsonWriteGUIStyleArray(data, writeContext);
    const std::string text = Text(writer);
    EXPECT_EQ(0u, text.find(R"({"styles":[{"m_Name":"a",)")) << text;
    EXPECT_NE(std::string::npos, text.find(R"(},{"m_Name":"",)")) << text;

    LogCapture log;
    JsonReadTransfer wrong(R"({"styles": {"m_Name": "x"}})");
    ManagedFieldContext context = Context(holder, wrong, &ref);
    JsonReadGUIStyleArray(data, context);
    EXPECT_EQ(0, ref.length);
    EXPECT_EQ(1, log.CountContaining("Unexpected node type."));
}
