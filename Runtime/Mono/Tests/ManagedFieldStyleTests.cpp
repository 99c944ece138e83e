#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Tests/ManagedFieldTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/SerializedFile.h"

namespace StyleFieldTests
{
using namespace FieldTransferTests;

class StyleSample : public System::Object
{
    KELVO_CLASS(StyleSample, System::Object)
public:
    Ref<StandInGUIStyle> style;
    Ref<managed::Array<Ref<StandInGUIStyle>>> styles;
    Ref<StandInCurve> curve;
    Ref<StandInGradient> gradient;
};

// References to engine objects, a nested object and strings: what a loading thread creates.
class ReferenceHolder : public System::Object
{
    KELVO_CLASS(ReferenceHolder, System::Object)
public:
    Ref<ScriptAssetTests::CoreTexture> texture;
    Ref<ScriptAssetTests::CoreTexture> gone;
    Ref<CallbackInner> inner;
    Ref<managed::Array<Ref<System::String>>> names;
};

}

KELVO_REFLECT_AS_IN(StyleFieldTests::StandInGUIStyle, "FieldTests", "GUIStyle", ScriptAssetTests::kScriptImage)
{
    KELVO_METHOD(InternalOnAfterDeserialize);
}
KELVO_REFLECT_AS_IN(StyleFieldTests::StyleSample, "FieldTests", "StyleSample", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(style);
    KELVO_FIELD(styles);
    KELVO_FIELD(curve);
    KELVO_FIELD(gradient);
}
KELVO_REFLECT_AS_IN(StyleFieldTests::ReferenceHolder, "FieldTests", "ReferenceHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(texture);
    KELVO_FIELD(gone);
    KELVO_FIELD(inner);
    KELVO_FIELD(names);
}

using namespace StyleFieldTests;

// The field tables with the GUI module present (a test module whose style class is the stand-in).
class ManagedFieldStyleTests : public ManagedFieldTransferTests
{
protected:
    void SetUp() override
    {
        SetIIMGUI(&imgui);
        ManagedFieldTransferTests::SetUp();
        StandInGUIStyle::s_AfterDeserialize.clear();
    }
    void TearDown() override
    {
        ManagedFieldTransferTests::TearDown();
        SetIIMGUI(nullptr);
        StandInGUIStyle::s_AfterDeserialize.clear();
    }

    TestIMGUI imgui;
};

namespace StyleFieldTests
{
std::vector<uint8_t> FixtureFile(const char* name)
{
    std::ifstream file(KelvoTesting::SourceTreePath((std::string("Runtime/Mono/Tests/fixtures/") + name).c_str()), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The values of tools/fixtures/make_managed_style_stream.py.
GUIStyle BoxStyle()
{
    GUIStyle style;
    style.m_Name = "Box";
    style.m_Normal.m_Background.SetInstanceID(42);
    style.m_Normal.m_TextColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    style.m_Border = RectOffset{1, 2, 3, 4};
    style.m_Font.SetInstanceID(7);
    style.m_FontSize = 12;
    style.m_FontStyle = 1;
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(0.5f, -1.0f);
    style.m_FixedWidth = 10.0f;
    style.m_FixedHeight = 20.0f;
    return style;
}

Keyframe Key(float time, float value, float inSlope, float outSlope, int32_t mode, float inWeight, float outWeight)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    key.weightedMode = mode;
    key.inWeight = inWeight;
    key.outWeight = outWeight;
    return key;
}

Ref<StyleSample> MakeStyleSample()
{
    Ref<StyleSample> sample = managed::New<StyleSample>();
    sample->style = managed::New<StandInGUIStyle>();
    *sample->style->native = BoxStyle();
    sample->styles = managed::NewArray<Ref<StandInGUIStyle>>(2);
    sample->styles[0] = managed::New<StandInGUIStyle>();
    sample->styles[1] = managed::New<StandInGUIStyle>();
    sample->curve = managed::New<StandInCurve>();
    AnimationCurve& curve = *sample->curve->native;
    curve.GetKeysForEditing().clear();
    curve.GetKeysForEditing().push_back(Key(0.0f, 1.0f, 0.5f, -0.5f, 0, 1.0f / 3.0f, 1.0f / 3.0f));
    curve.GetKeysForEditing().push_back(Key(1.0f, 2.0f, 0.0f, 0.0f, 3, 0.25f, 0.75f));
    curve.SetPreInfinityInternal(2);
    curve.SetPostInfinityInternal(1);
    curve.SetRotationOrder(4);
    curve.InvalidateCache();
    sample->gradient = managed::New<StandInGradient>();
    Gradient& gradient = *sample->gradient->native;
    gradient.GetKeyForEditing(0) = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    gradient.GetColorTimeForEditing(1) = 65535;
    gradient.SetMode(1);
    gradient.GetNumColorKeysStored() = 3;
    gradient.GetNumAlphaKeysStored() = 2;
    return sample;
}
}

TEST_F(ManagedFieldStyleTests, TheStyleEntryIsTheLastAndOnlyWhileTheModuleIsPresent)
{
    // Every kind's table lists the same classes in the same order, the style entry last.
    const ManagedFieldConverterTable* tables[] = {&readTable, &writeTable, &treeTable};
    for (const ManagedFieldConverterTable* table : tables)
    {
        ASSERT_EQ(readTable.entries.size(), table->entries.size());
        for (size_t i = 0; i < table->entries.size(); ++i)
            EXPECT_EQ(readTable.entries[i].klass, table->entries[i].klass) << i;
        const ManagedFieldConverter& style = table->entries.back();
        EXPECT_EQ(StandInGUIStyle::StaticClass(), style.klass);
        EXPECT_EQ(0u, style.metaFlags);
        EXPECT_EQ(1, style.holdsReferences);
        EXPECT_EQ(nullptr, style.fixedBufferFunction);
        EXPECT_NE(nullptr, style.fieldFunction);
        EXPECT_NE(nullptr, style.arrayFunction);
    }
    // The only entry that holds references.
    for (size_t i = 0; i + 1 < readTable.entries.size(); ++i)
        EXPECT_EQ(0, readTable.entries[i].holdsReferences) << i;

    const size_t withModule = readTable.entries.size();
    SetIIMGUI(nullptr);
    EXPECT_EQ(nullptr, GetIIMGUI());
    ManagedFieldConverterTable without;
    FillBinaryReadConverters(without, GetManagedBuiltInClasses());
    ManagedFieldConverterTable withoutTree;
    FillTypeTreeConverters(withoutTree, GetManagedBuiltInClasses());
    for (const ManagedFieldConverter& entry : without.entries)
        EXPECT_NE(StandInGUIStyle::StaticClass(), entry.klass);
    for (const ManagedFieldConverter& entry : withoutTree.entries)
        EXPECT_NE(StandInGUIStyle::StaticClass(), entry.klass);
    SetIIMGUI(&imgui);
    ManagedFieldConverterTable again;
    FillBinaryWriteConverters(again, GetManagedBuiltInClasses());
    EXPECT_EQ(StandInGUIStyle::StaticClass(), again.entries.back().klass);
    EXPECT_LT(without.entries.size(), withModule);
}

TEST_F(ManagedFieldStyleTests, TheModulesLifecycleInstallsAndRemovesItsInterface)
{
    SetIIMGUI(nullptr);
    InitializeIMGUIModule();
    IIMGUI* installed = GetIIMGUI();
    ASSERT_NE(nullptr, installed);
    EXPECT_EQ(installed, GetManagedGUIStyleEntrySource());
    CleanupIMGUIModule();
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetManagedGUIStyleEntrySource());
    // Cleanup leaves another installed interface alone.
    SetIIMGUI(&imgui);
    CleanupIMGUIModule();
    EXPECT_EQ(&imgui, GetIIMGUI());
}

TEST_F(ManagedFieldStyleTests, StyleCurveAndGradientBytesMatchTheIndependentGenerator)
{
    const std::vector<uint8_t> expected = FixtureFile("managed_style_fields.bin");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, Write(MakeStyleSample()));

    Ref<StyleSample> read = managed::New<StyleSample>();
    ASSERT_TRUE(Read(read, expected));
    ASSERT_FALSE(read->style.IsNull());
    EXPECT_TRUE(BoxStyle() == *read->style->native);
    ASSERT_EQ(2, read->styles->Length());
    EXPECT_TRUE(GUIStyle() == *read->styles[1]->native);
    const Ref<StyleSample> made = MakeStyleSample();
    ASSERT_EQ(2, read->curve->native->GetKeyCount());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(made->curve->native->GetKey(i) == read->curve->native->GetKey(i)) << i;
    EXPECT_EQ(4, read->curve->native->GetRotationOrder());
    EXPECT_EQ(3, read->gradient->native->GetNumColorKeys());
    EXPECT_EQ(65535, read->gradient->native->GetColorTimeForEditing(1));
    // The field's style first, then the array's elements in index order.
    const std::vector<StandInGUIStyle*> order = {read->style.Get(), read->styles[0].Get().Get(), read->styles[1].Get().Get()};
    EXPECT_EQ(order, StandInGUIStyle::s_AfterDeserialize);
}

TEST_F(ManagedFieldStyleTests, NullStylesWriteTheDefaultAndReadIntoNewObjects)
{
    // A null field writes a new script style's value and stays null; a null element the default.
    Ref<StyleSample> withNulls = MakeStyleSample();
    withNulls->style = nullptr;
    withNulls->styles[1] = nullptr;
    Ref<StyleSample> defaults = MakeStyleSample();
    *defaults->style->native = GUIStyle();
    const std::vector<uint8_t> bytes = Write(withNulls);
    EXPECT_EQ(Write(defaults), bytes);
    EXPECT_TRUE(withNulls->style.IsNull());
    EXPECT_TRUE(withNulls->styles[1].Get().IsNull());

    // Reading into null fields and elements makes new objects, each told once.
    Ref<StyleSample> read = managed::New<StyleSample>();
    read->styles = managed::NewArray<Ref<StandInGUIStyle>>(2);
    Ref<StandInGUIStyle> kept = managed::New<StandInGUIStyle>();
    read->styles[0] = kept;
    ASSERT_TRUE(Read(read, FixtureFile("managed_style_fields.bin")));
    ASSERT_FALSE(read->style.IsNull());
    EXPECT_EQ(kept.Get(), read->styles[0].Get().Get());
    ASSERT_FALSE(read->styles[1].Get().IsNull());
    EXPECT_EQ(3u, StandInGUIStyle::s_AfterDeserialize.size());

    // Write then read is equal for the style values.
    Ref<StyleSample> copy = managed::New<StyleSample>();
    ASSERT_TRUE(Read(copy, Write(read)));
    EXPECT_TRUE(*read->style->native == *copy->style->native);
}

// A damaged stream reads no style and calls nothing on one.
TEST_F(ManagedFieldStyleTests, ADamagedStyleLeavesTheFieldAsItWas)
{
    std::vector<uint8_t> bytes = FixtureFile("managed_style_fields.bin");
    bytes.resize(200);
    Ref<StyleSample> read = managed::New<StyleSample>();
    Ref<StandInGUIStyle> before = managed::New<StandInGUIStyle>();
    read->style = before;
    EXPECT_FALSE(Read(read, bytes));
    EXPECT_EQ(before.Get(), read->style.Get());
    EXPECT_TRUE(GUIStyle() == *read->style->native);
    EXPECT_TRUE(StandInGUIStyle::s_AfterDeserialize.empty());
}

TEST_F(ManagedFieldStyleTests, StyleTypeTreesDescribeTheStreamForm)
{
    TypeTree tree;
    BuildFieldTree(tree, managed::New<StyleSample>());
    TypeTreeIterator root = tree.Root();
    const NodeCase cases[] = {
        {"style", "GUIStyle", -1, 0, 0},
        {"style.m_Name", "string", -1, kAlignBytesFlag, 0},
        {"style.m_Normal", "GUIStyleState", 28, 0, 0},
        {"style.m_Normal.m_Background", "PPtr<Texture2D>", 12, 0, 0},
        {"style.m_Normal.m_Background.m_PathID", "SInt64", 8, 0, 0},
        {"style.m_OnFocused.m_TextColor", "ColorRGBA", 16, kTransferAsCompactValue, 0},
        {"style.m_Overflow", "RectOffset", 16, 0, 0},
        {"style.m_Overflow.m_Bottom", "int", 4, 0, 0},
        {"style.m_Font", "PPtr<Font>", 12, 0, 0},
        {"style.m_Alignment", "int", 4, 0, 0},
        {"style.m_WordWrap", "bool", 1, 0, kAlignBytesFlag},
        {"style.m_RichText", "bool", 1, kAlignBytesFlag, 0},
        {"style.m_ContentOffset", "Vector2f", 8, kTransferAsCompactValue, 0},
        {"style.m_StretchHeight", "bool", 1, kAlignBytesFlag, 0},
        {"styles", "vector", -1, 0, 0},
        {"styles.Array", "Array", -1, kAlignBytesFlag, 0},
        {"styles.Array.data", "GUIStyle", -1, 0, 0},
        {"styles.Array.data.m_Hover.m_TextColor", "ColorRGBA", 16, 0, 0},
    };
    ExpectNodes(root, cases);
    // The members in stored order.
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.FindByPath("style").Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover",
        "m_OnActive", "m_OnFocused", "m_Border", "m_Margin", "m_Padding", "m_Overflow", "m_Font", "m_FontSize", "m_FontStyle",
        "m_Alignment", "m_WordWrap", "m_RichText", "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth",
        "m_FixedHeight", "m_StretchWidth", "m_StretchHeight"};
    EXPECT_EQ(expected, names);
}

// Elements of byte and short arrays used to carry an alignment mark of their own, which the
// stream does not have.
TEST_F(ManagedFieldStyleTests, TheGeneratorsStoredTreeHasTheBuiltLayout)
{
    const std::vector<uint8_t> stored = FixtureFile("managed_fields_tree.bin");
    ASSERT_FALSE(stored.empty());
    TypeTree storedTree;
    const uint8_t* cursor = stored.data();
    ASSERT_TRUE(storedTree.ReadStoredFlat(cursor, stored.data() + stored.size(), false));
    EXPECT_EQ(stored.data() + stored.size(), cursor);

    TypeTree built;
    BuildFieldTree(built, managed::New<FieldSample>());
    EXPECT_TRUE(CompareTypeTreeLayouts(storedTree.Root(), built.Root()));
    // The comparison sees a field of another size.
    storedTree.GetNode(1).m_ByteSize = 8;
    EXPECT_FALSE(CompareTypeTreeLayouts(storedTree.Root(), built.Root()));
}

TEST_F(ManagedFieldStyleTests, DestroyedObjectsAreWrittenAsZeroAndReadBackNull)
{
    BridgeTests::Thing* thing = BridgeTests::Make<BridgeTests::Thing>();
    Ref<ScriptAssetTests::CoreTexture> wrapper = managed::New<ScriptAssetTests::CoreTexture>();
    Scripting::ConnectScriptingWrapper(wrapper, thing);
    Ref<ReferenceHolder> holder = managed::New<ReferenceHolder>();
    holder->texture = wrapper;
    const std::vector<uint8_t> live = Write(holder);
    int32_t storedID = 0;
    std::memcpy(&storedID, live.data(), sizeof(storedID));
    EXPECT_EQ(thing->GetInstanceID(), storedID);

    Object::DestroyAndFree(thing);
    const std::vector<uint8_t> destroyed = Write(holder);
    std::memcpy(&storedID, destroyed.data(), sizeof(storedID));
    EXPECT_EQ(0, storedID);
    Ref<ReferenceHolder> read = managed::New<ReferenceHolder>();
    read->texture = wrapper;
    ASSERT_TRUE(Read(read, live));
    EXPECT_TRUE(read->texture.IsNull());
}

TEST_F(ManagedFieldStyleTests, ALoadingThreadReadCreatesItsObjectsThereAndFindsLiveReferences)
{
    BridgeTests::Thing* thing = BridgeTests::Make<BridgeTests::Thing>();
    Ref<ScriptAssetTests::CoreTexture> wrapper = managed::New<ScriptAssetTests::CoreTexture>();
    Scripting::ConnectScriptingWrapper(wrapper, thing);
    Ref<ReferenceHolder> source = managed::New<ReferenceHolder>();
    source->texture = wrapper;
    source->inner = managed::New<CallbackInner>();
    source->inner->x = 5;
    source->names = managed::NewArray<Ref<System::String>>(2);
    source->names[0] = managed::As<System::String>(Scripting::NewString("ab"));
    source->names[1] = managed::As<System::String>(Scripting::NewString("c"));
    std::vector<uint8_t> bytes = Write(source);
    // The second reference names an id no object has.
    const int32_t unknownID = thing->GetInstanceID() + 1000;
    std::memcpy(bytes.data() + 12, &unknownID, sizeof(unknownID));

    Ref<ReferenceHolder> read = managed::New<ReferenceHolder>();
    bool ok = false;
    std::thread loader([&] { ok = Read(read, bytes, kLoadingThreadTransfer); });
    loader.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(wrapper.Get(), read->texture.Get());
    EXPECT_TRUE(read->gone.IsNull());
    ASSERT_FALSE(read->inner.IsNull());
    EXPECT_EQ(5, read->inner->x);
    EXPECT_EQ(1, read->inner->after);
    EXPECT_EQ((std::vector<std::string>{"ab", "c"}), Strings(read->names));
    Object::DestroyAndFree(thing);
}
