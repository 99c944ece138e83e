#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/JSONSerialize/JsonGUIStyle.h"
#include "Modules/JSONSerialize/JsonManagedFields.h"
#include "Modules/JSONSerialize/JsonModule.h"
#include "Modules/JSONSerialize/JsonReadTransfer.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Modules/JSONSerialize/JsonWriteTransfer.h"
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/Type.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Mono/Tests/ManagedFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/Tests/PersistentManagerDouble.h"

namespace JsonUtilityTests
{
using managed::Ref;
typedef managed::Array<int32_t> IntArray;

class Sample : public System::Object
{
    KELVO_CLASS(Sample, System::Object)
public:
    int32_t a = 1;
    Ref<IntArray> b;
};

class Scalars : public System::Object
{
    KELVO_CLASS(Scalars, System::Object)
public:
    bool flag = false;
    uint8_t byteValue = 0;
    char16_t letter = 0;
    float real = 0;
    Ref<System::String> text;
};

class Defaults : public System::Object
{
    KELVO_CLASS(Defaults, System::Object)
public:
    Defaults() : value(5) {}
    int32_t value;
    Ref<IntArray> values;
};

class CurveHolder : public System::Object
{
    KELVO_CLASS(CurveHolder, System::Object)
public:
    Ref<FieldTransferTests::StandInCurve> curve;
    Ref<FieldTransferTests::StandInGradient> gradient;
};

// A fixed buffer of four ints, as the script compiler lays it out.
struct FourInts
{
    KELVO_STRUCT(FourInts)
    int32_t e0 = 0;
    int32_t e1 = 0;
    int32_t e2 = 0;
    int32_t e3 = 0;
};
class BufferHolder : public System::Object
{
    KELVO_CLASS(BufferHolder, System::Object)
public:
    FourInts buffer;
};

// A field referring to an engine object.
class ReferenceHolder : public System::Object
{
    KELVO_CLASS(ReferenceHolder, System::Object)
public:
    Ref<BridgeTests::ScriptThing> thing;
};
}

KELVO_REFLECT_AS_IN(JsonUtilityTests::Sample, "JsonTests", "Sample", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(a);
    KELVO_FIELD(b);
}
KELVO_REFLECT_AS_IN(JsonUtilityTests::Scalars, "JsonTests", "Scalars", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(flag);
    KELVO_FIELD(byteValue);
    KELVO_FIELD(letter);
    KELVO_FIELD(real);
    KELVO_FIELD(text);
}
KELVO_REFLECT_AS_IN(JsonUtilityTests::Defaults, "JsonTests", "Defaults", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(value);
    KELVO_FIELD(values);
}
KELVO_REFLECT_AS_IN(JsonUtilityTests::CurveHolder, "JsonTests", "CurveHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(curve);
    KELVO_FIELD(gradient);
}
KELVO_REFLECT_AS_IN(JsonUtilityTests::FourInts, "JsonTests", "FourInts", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(e0);
    KELVO_FIELD(e1);
    KELVO_FIELD(e2);
    KELVO_FIELD(e3);
}
KELVO_REFLECT_AS_IN(JsonUtilityTests::BufferHolder, "JsonTests", "BufferHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(buffer);
}
KELVO_REFLECT_AS_IN(JsonUtilityTests::ReferenceHolder, "JsonTests", "ReferenceHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(thing);
}

using namespace JsonUtilityTests;
using FieldTransferTests::CallbackInner;
using FieldTransferTests::CallbackOuter;
using FieldTransferTests::NoFields;

class JsonUtilityTest : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    typedef Ref<System::Object>(ToJsonCall)(System::Object*, bool);
    typedef Ref<System::Object>(FromJsonCall)(System::String*, System::Object*, System::Object*);

    void SetUp() override
    {
        // The module joins before the manager starts, as at engine start.
        JsonModule::Initialize();
        ScriptAssetFixture::SetUp();
        // The engine's classes with the test stand-ins for the core module's class-backed types.
        ManagedBuiltInClasses classes = GetManagedBuiltInClasses();
        classes.classes[kManagedFieldAnimationCurve] = FieldTransferTests::StandInCurve::StaticClass();
        classes.classes[kManagedFieldGradient] = FieldTransferTests::StandInGradient::StaticClass();
        classes.engineObject = BridgeTests::EngineObject::StaticClass();
        FillJsonReadConverters(readTable, classes);
        FillJsonWriteConverters(writeTable, classes);
        SetManagedFieldConverterTable(kTransferKindJsonRead, &readTable);
        SetManagedFieldConverterTable(kTransferKindJsonWrite, &writeTable);
        RegisterAllInternalCalls();
    }
    void TearDown() override
    {
        SetManagedFieldConverterTable(kTransferKindJsonRead, nullptr);
        SetManagedFieldConverterTable(kTransferKindJsonWrite, nullptr);
        ScriptAssetFixture::TearDown();
        JsonModule::Cleanup();
    }

    template<class F>
    static F* Call(const char* name)
    {
        managed::InternalCallEntry entry;
        EXPECT_TRUE(managed::LookupInternalCall(name, entry)) << name;
        EXPECT_STREQ(managed::InternalCallSignature<F>(), entry.signature);
        return reinterpret_cast<F*>(const_cast<void*>(entry.function));
    }
    static std::string ToJson(const Ref<System::Object>& object, bool pretty)
    {
        Ref<System::Object> text = Call<ToJsonCall>("KelvoEngine.JsonUtility::ToJsonInternal")(object.Get(), pretty);
        return Scripting::ScriptingStringToCore(text).c_str();
    }
    // The object read from text (a new one of klass without an object to overwrite).
    static Ref<System::Object> FromJson(const char* text, const Ref<System::Object>& overwrite, managed::Class* klass)
    {
        Ref<System::String> json = text != nullptr ? managed::Str(text) : Ref<System::String>();
        Ref<System::Type> type = System::Type::Of(klass);
        return Call<FromJsonCall>("KelvoEngine.JsonUtility::FromJsonInternal")(json.Get(), overwrite.Get(), type.Get());
    }
    template<class T>
    static Ref<T> Create(const char* text)
    {
        return managed::As<T>(FromJson(text, Ref<System::Object>(), T::StaticClass()));
    }
    // The message of the ArgumentException that reading text raises; "" when none.
    static std::string FromJsonError(const char* text, const Ref<System::Object>& overwrite, managed::Class* klass)
    {
        try
        {
            FromJson(text, overwrite, klass);
        }
        catch (managed::Catch<System::ArgumentException> e)
        {
            return e->get_Message()->ToUtf8();
        }
        return "";
    }
    static std::string Fixture(const char* name)
    {
        std::ifstream file(KelvoTesting::SourceTreePath(std::string("Modules/JSONSerialize/Tests/fixtures/") + name));
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    static Ref<IntArray> Ints(std::vector<int32_t> values)
    {
        Ref<IntArray> array = managed::NewArray<int32_t>(static_cast<int32_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            array[static_cast<int32_t>(i)] = values[i];
        return array;
    }
    static std::vector<int32_t> Values(const Ref<IntArray>& array)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; !array.IsNull() && i < array->Length(); ++i)
            out.push_back(array[i]);
        return out;
    }

    ManagedFieldConverterTable readTable;
    ManagedFieldConverterTable writeTable;
};

// ---- the module's start-up

TEST_F(JsonUtilityTest, TheModuleRegistersItsTablesWhenScriptingIsReadyAndAddsItsListsAfterTheEngines)
{
    // The fixture's manager started with the module initialised: its callback made both tables.
    EXPECT_TRUE(JsonModule::IsInitialized());
    EXPECT_TRUE(GetScriptingReadyCallbacks().IsRegistered(&JsonModule::RegisterConverterTables));
    SetManagedFieldConverterTable(kTransferKindJsonRead, nullptr);
    SetManagedFieldConverterTable(kTransferKindJsonWrite, nullptr);
    GetScriptingReadyCallbacks().Invoke();
    ASSERT_NE(nullptr, GetManagedFieldConverterTable(kTransferKindJsonRead));
    ASSERT_NE(nullptr, GetManagedFieldConverterTable(kTransferKindJsonWrite));
    EXPECT_EQ(&JsonReadNestedObject, GetManagedFieldConverterTable(kTransferKindJsonRead)->nestedObject.fieldFunction);
    EXPECT_EQ(&JsonWriteObjectReference, GetManagedFieldConverterTable(kTransferKindJsonWrite)->objectReference.fieldFunction);

    // A second initialisation registers nothing more.
    const int callbacks = GetScriptingReadyCallbacks().GetCount();
    JsonModule::Initialize();
    EXPECT_EQ(callbacks, GetScriptingReadyCallbacks().GetCount());

    MonoScriptCache* cache = MonoScriptCache::Build(Sample::StaticClass(), 0, 0);
    bool reported = false;
    ASSERT_NE(nullptr, GetSerializationCommands(cache, kTransferKindJsonRead, 0, reported));
    const ScriptSerializationCommandSet* set = cache->serializationCommands.load();
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(7, set->count);
    EXPECT_EQ(kTransferKindJsonRead, set->entries[5].kindCode);
    EXPECT_EQ(kTransferKindJsonWrite, set->entries[6].kindCode);
    EXPECT_EQ(0, set->entries[5].variant);
    EXPECT_EQ(2u, set->entries[6].list.commands.size());
    cache->Release();

    JsonModule::Cleanup();
    EXPECT_FALSE(JsonModule::IsInitialized());
    EXPECT_FALSE(GetScriptingReadyCallbacks().IsRegistered(&JsonModule::RegisterConverterTables));
    EXPECT_FALSE(UnregisterSerializationCommandExtension(&JsonModule::BuildCommandLists));
    JsonModule::Cleanup();
}

TEST_F(JsonUtilityTest, TheStyleEntryFollowsTheBuiltInOnesWhileTheGUIModuleIsInstalled)
{
    struct StyleSource : IIMGUI
    {
        managed::Class* GetGUIStyleClass() const override { return Sample::StaticClass(); }
    } imgui;
    ManagedFieldConverterTable without;
    FillJsonWriteConverters(without, GetManagedBuiltInClasses());
    SetIIMGUI(&imgui);
    ManagedFieldConverterTable read;
    ManagedFieldConverterTable write;
    FillJsonReadConverters(read, GetManagedBuiltInClasses());
    FillJsonWriteConverters(write, GetManagedBuiltInClasses());
    SetIIMGUI(nullptr);
    ASSERT_EQ(without.entries.size() + 1, write.entries.size());
    const ManagedFieldConverter& style = write.entries.back();
    EXPECT_EQ(Sample::StaticClass(), style.klass);
    EXPECT_EQ(&JsonWriteGUIStyle, style.fieldFunction);
    EXPECT_EQ(&JsonWriteGUIStyleArray, style.arrayFunction);
    EXPECT_EQ(1, style.holdsReferences);
    EXPECT_EQ(&JsonReadGUIStyle, read.entries.back().fieldFunction);
    EXPECT_EQ(&JsonReadGUIStyleArray, read.entries.back().arrayFunction);
}

// ---- writing

TEST_F(JsonUtilityTest, TextsEqualWhatPythonWrites)
{
    Ref<Sample> sample = managed::New<Sample>();
    sample->b = Ints({1, 2});
    EXPECT_EQ(Fixture("json_utility_pretty.json"), ToJson(sample, true));
    EXPECT_EQ(Fixture("json_utility_compact.json"), ToJson(sample, false));

    const std::string escapes = Fixture("json_utility_escapes.txt");
    const size_t newline = escapes.find('\n');
    Ref<Scalars> scalars = managed::New<Scalars>();
    scalars->text = managed::Str("a\x01" "b\"\\/");
    const std::string compact = ToJson(scalars, false);
    EXPECT_NE(std::string::npos, compact.find(escapes.substr(1, newline - 2))) << compact;
    // An object without serialized fields.
    EXPECT_EQ(escapes.substr(newline + 1, escapes.size() - newline - 2), ToJson(managed::New<NoFields>(), true));
    EXPECT_EQ("{}", ToJson(managed::New<NoFields>(), false));
}

TEST_F(JsonUtilityTest, ANullObjectRaisesArgumentNullForObj)
{
    try
    {
        Call<ToJsonCall>("KelvoEngine.JsonUtility::ToJsonInternal")(nullptr, false);
        FAIL() << "no exception";
    }
    catch (managed::Catch<System::ArgumentNullException> e)
    {
        EXPECT_EQ("obj", e->get_ParamName()->ToUtf8());
    }
    EXPECT_TRUE(JsonUtility::ToJson(Ref<System::Object>(), true).empty());
}

TEST_F(JsonUtilityTest, ScalarFieldForms)
{
    Ref<Scalars> scalars = managed::New<Scalars>();
    scalars->flag = true;
    scalars->byteValue = 1;
    scalars->letter = u'A';
    scalars->real = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(R"({"flag":true,"byteValue":1,"letter":65,"real":NaN,"text":""})", ToJson(scalars, false));

    Ref<Scalars> read = Create<Scalars>(R"({"flag":true,"byteValue":1,"letter":65,"real":NaN,"text":"x"})");
    ASSERT_FALSE(read.IsNull());
    EXPECT_EQ(1, *reinterpret_cast<const uint8_t*>(&read->flag));
    EXPECT_EQ(1, read->byteValue);
    EXPECT_EQ(u'A', read->letter);
    EXPECT_TRUE(std::isnan(read->real));
    EXPECT_EQ("x", read->text->ToUtf8());

    scalars->real = -std::numeric_limits<float>::infinity();
    EXPECT_NE(std::string::npos, ToJson(scalars, false).find(R"("real":-Infinity)"));
    scalars->real = 0.1f;
    EXPECT_NE(std::string::npos, ToJson(scalars, true).find(R"("real": 0.10000000149011612,)"));
    // A string ends at its first NUL.
    scalars->text = managed::Str(std::string_view("ab\0c", 4));
    EXPECT_NE(std::string::npos, ToJson(scalars, false).find(R"("text":"ab"})"));
}

// ---- reading

TEST_F(JsonUtilityTest, RefusedTextsRaiseArgumentExceptionsAndChangeNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "JSON parse error: The document is empty."},
        {nullptr, "JSON parse error: The document is empty."},
        {"{}{}", "JSON parse error: The document root must not follow by other values."},
        {R"({"a": 1,})", "JSON parse error: Missing a name for object member."},
        {"{\"a\": \"x\x01\"}", "JSON parse error: Invalid escape character in string."},
        {R"({"a": "x)", "JSON parse error: Missing a closing quotation mark in string."},
        {"[1]", "JSON must represent an object type."},
        {"1", "JSON must represent an object type."},
        {R"("text")", "JSON must represent an object type."},
        {"true", "JSON must represent an object type."},
        {"null", "JSON must represent an object type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(c.message, FromJsonError(c.text, Ref<System::Object>(), Sample::StaticClass()));
        Ref<Sample> kept = managed::New<Sample>();
        kept->a = 9;
        EXPECT_EQ(c.message, FromJsonError(c.text, kept, nullptr));
        EXPECT_EQ(9, kept->a);
    }
    EXPECT_STREQ("Unknown error.", JsonReadTransfer::ParseErrorMessage(18));
    EXPECT_STREQ("Unspecific syntax error.", JsonReadTransfer::ParseErrorMessage(17));
}

TEST_F(JsonUtilityTest, DeeplyNestedTextIsAParseErrorNotACrash)
{
    std::string text = R"({"a": )";
    text.append(100000, '[');
    text.append(100000, ']');
    text.append("}");
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.", FromJsonError(text.c_str(), Ref<System::Object>(), Sample::StaticClass()));
    // Nesting within the cap still reads.
    std::string shallow = R"({"a": 3, "deep": )";
    shallow.append(100, '[');
    shallow.append(100, ']');
    shallow.append("}");
    Ref<Sample> read = Create<Sample>(shallow.c_str());
    ASSERT_FALSE(read.IsNull());
    EXPECT_EQ(3, read->a);
}

TEST_F(JsonUtilityTest, ReadingKeepsWhatTheTextLacks)
{
    Ref<Defaults> created = Create<Defaults>("{}");
    ASSERT_FALSE(created.IsNull());
    EXPECT_EQ(5, created->value);
    EXPECT_TRUE(created->values.IsNull());

    // The same length is overwritten in place; another length or null gets a new array.
    Ref<Defaults> object = managed::New<Defaults>();
    Ref<IntArray> three = Ints({0, 0, 0});
    object->values = three;
    FromJson(R"({"values": [1, 2, 3]})", object, nullptr);
    EXPECT_EQ(three.Get(), object->values.Get());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Values(object->values));
    for (Ref<IntArray> before : {Ints({7, 8}), Ref<IntArray>()})
    {
        object->values = before;
        FromJson(R"({"values": [1, 2, 3]})", object, nullptr);
        EXPECT_NE(before.Get(), object->values.Get());
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Values(object->values));
    }
    // A missing member leaves the array, null too.
    FromJson(R"({"other": 1})", object, nullptr);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Values(object->values));
    object->values = Ref<IntArray>();
    FromJson(R"({"other": 1})", object, nullptr);
    EXPECT_TRUE(object->values.IsNull());
    // Another kind of value: an error and an empty array.
    for (const char* text : {R"({"values": 4})", R"({"values": {"a": 1}})"})
    {
        LogCapture log;
        object->values = Ints({1});
        FromJson(text, object, nullptr);
        ASSERT_FALSE(object->values.IsNull());
        EXPECT_EQ(0, object->values->Length());
        EXPECT_EQ(1, log.CountContaining("Unexpected node type."));
    }
}

// ---- curves, gradients, fixed buffers

TEST_F(JsonUtilityTest, CurvesAndGradientsAreReplacedWholeAndWrittenAsDefaultsWhenNull)
{
    Ref<CurveHolder> holder = managed::New<CurveHolder>();
    const std::string text = ToJson(holder, false);
    EXPECT_TRUE(holder->gradient.IsNull());
    EXPECT_TRUE(holder->curve.IsNull());
    EXPECT_NE(std::string::npos, text.find(R"("key0":{"r":1.0,"g":1.0,"b":1.0,"a":1.0},"key1":{"r":1.0,"g":1.0,"b":1.0,"a":1.0})")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("ctime0":0,"ctime1":65535)")) << text;

    holder->curve = managed::New<FieldTransferTests::StandInCurve>();
    FieldTransferTests::StandInCurve* curve = holder->curve.Get();
    curve->native->SetRotationOrder(1);
    FromJson(R"({"gradient": {}})", holder, nullptr);
    EXPECT_EQ(curve, holder->curve.Get()) << "a missing member leaves the curve object";
    EXPECT_EQ(1, curve->native->GetKeyCount());
    FromJson(R"({"curve": {"m_Curve": []}})", holder, nullptr);
    EXPECT_EQ(curve, holder->curve.Get());
    EXPECT_EQ(0, curve->native->GetKeyCount());
    EXPECT_EQ(2, curve->native->GetPreInfinityInternal());
    EXPECT_EQ(2, curve->native->GetPostInfinityInternal());
    EXPECT_EQ(4, curve->native->GetRotationOrder());
    EXPECT_FALSE(holder->gradient.IsNull()) << "a present member makes the object";
}

TEST_F(JsonUtilityTest, FixedBuffersReadWhatFitsAndKeepTheRest)
{
    const ManagedFieldConverter* converter = FieldTransferTests::FindConverter(readTable, GetCommonScriptingClasses().system_Int32);
    ASSERT_NE(nullptr, converter);
    ManagedTransferCommandData data = {};
    data.fieldName = "buffer";
    data.fieldClass = FourInts::StaticClass();
    Ref<BufferHolder> holder = managed::New<BufferHolder>();
    data.fieldOffset = static_cast<int32_t>(reinterpret_cast<char*>(&holder->buffer) - reinterpret_cast<char*>(holder.Get()));
    struct Case
    {
        const char* text;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {{R"({"buffer": [7, 8]})", {7, 8, 3, 4}}, {R"({"buffer": [1, 2, 3, 4, 5]})", {1, 2, 3, 4}}, {R"({"other": [9]})", {1, 2, 3, 4}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        holder->buffer = FourInts{1, 2, 3, 4};
        JsonReadTransfer transfer(c.text);
        ManagedFieldContext context = {1, holder.Get(), BufferHolder::StaticClass(), -1, nullptr, &transfer, nullptr};
        converter->fixedBufferFunction(data, context);
        const FourInts& b = holder->buffer;
        EXPECT_EQ(c.expected, (std::vector<int32_t>{b.e0, b.e1, b.e2, b.e3}));
    }
}

// ---- nested objects and callbacks

TEST_F(JsonUtilityTest, NestedObjectsGetDefaultsAndArraysOfTheSameLengthAreFilledInPlace)
{
    Ref<CallbackOuter> outer = managed::New<CallbackOuter>();
    EXPECT_EQ(R"({"inner":{"x":0},"many":[],"last":0})", ToJson(outer, false));
    ASSERT_FALSE(outer->inner.IsNull()) << "the new instance stays";
    EXPECT_TRUE(outer->many.IsNull());
    EXPECT_EQ(1, outer->inner->before);

    Ref<CallbackOuter> created = Create<CallbackOuter>(R"({"many": null})");
    ASSERT_FALSE(created->inner.IsNull()) << "a missing member still leaves a new instance";
    EXPECT_EQ(0, created->inner->after);

    Ref<managed::Array<Ref<CallbackInner>>> two = managed::NewArray<Ref<CallbackInner>>(2);
    two[0] = managed::New<CallbackInner>();
    CallbackInner* first = two[0].Get().Get();
    outer->many = two;
    FromJson(R"({"inner": {"x": 4}, "many": [{"x": 5}, {"x": 6}]})", outer, nullptr);
    EXPECT_EQ(4, outer->inner->x);
    EXPECT_EQ(1, outer->inner->after);
    EXPECT_EQ(two.Get(), outer->many.Get());
    EXPECT_EQ(first, outer->many[0].Get().Get());
    EXPECT_EQ(5, outer->many[0]->x);
    EXPECT_EQ(6, outer->many[1]->x);
    EXPECT_EQ(1, outer->many[1]->after);

    FromJson(R"({"many": [{"x": 1}]})", outer, nullptr);
    ASSERT_EQ(1, outer->many->Length());
    EXPECT_NE(first, outer->many[0].Get().Get());
    EXPECT_EQ(1, outer->many[0]->x);

    // An array of nested objects keeps its elements on a value of another kind.
    LogCapture log;
    FromJson(R"({"many": 3})", outer, nullptr);
    EXPECT_EQ(1, outer->many->Length());
    EXPECT_EQ(1, log.CountContaining("Unexpected node type."));
}

TEST_F(JsonUtilityTest, CallbacksRunOncePerTransferAndNotUnderTheirOption)
{
    Ref<CallbackOuter> outer = managed::New<CallbackOuter>();
    outer->inner = managed::New<CallbackInner>();
    for (int32_t options : {0, static_cast<int32_t>(kDontInvokeScriptCallbacks)})
    {
        SCOPED_TRACE(options);
        outer->inner->before = 0;
        outer->inner->after = 0;
        JsonWriteTransfer writer(options);
        TransferManagedFields(writer, outer, CallbackOuter::StaticClass(), nullptr);
        core::string text(kMemTempAlloc);
        writer.WriteText(text, false);
        JsonReadTransfer reader(text.c_str(), options);
        TransferManagedFields(reader, outer, CallbackOuter::StaticClass(), nullptr);
        EXPECT_EQ(options == 0 ? 1 : 0, outer->inner->before);
        EXPECT_EQ(options == 0 ? 1 : 0, outer->inner->after);
    }
}

TEST_F(JsonUtilityTest, ListsAndInlineStructs)
{
    using FieldTransferTests::ListsAndPairs;
    using FieldTransferTests::Pair;
    Ref<ListsAndPairs> source = managed::New<ListsAndPairs>();
    source->before = 7;
    source->pair = {1, 2};
    source->pairs = managed::NewArray<Pair>(2);
    source->pairs[0] = {3, 4};
    source->pairs[1] = {5, 6};
    source->after = 9;
    EXPECT_EQ(R"({"list":[],"before":7,"pair":{"first":1,"second":2},"pairs":[{"first":3,"second":4},{"first":5,"second":6}],"after":9})",
        ToJson(source, false));
    EXPECT_TRUE(source->list.IsNull());

    source->list = managed::New<System::Collections::Generic::List<int32_t>>();
    source->list->Add(11);
    source->list->Add(12);
    Ref<ListsAndPairs> back = Create<ListsAndPairs>(ToJson(source, true).c_str());
    ASSERT_FALSE(back.IsNull());
    ASSERT_FALSE(back->list.IsNull());
    ASSERT_EQ(2, back->list->get_Count());
    EXPECT_EQ(12, back->list->get_Item(1));
    EXPECT_EQ(2, back->pair.second);
    ASSERT_EQ(2, back->pairs->Length());
    EXPECT_EQ(5, back->pairs[1].first);
    EXPECT_EQ(9, back->after);

    // A missing member leaves a null list null.
    Ref<ListsAndPairs> untouched = Create<ListsAndPairs>(R"({"before": 1})");
    EXPECT_TRUE(untouched->list.IsNull());
    EXPECT_EQ(1, untouched->before);
}

// ---- references

class JsonReferenceTest : public JsonUtilityTest
{
protected:
    void SetUp() override
    {
        JsonUtilityTest::SetUp();
        data.fieldName = "thing";
        data.fieldClass = BridgeTests::ScriptThing::StaticClass();
        holder = managed::New<ReferenceHolder>();
        data.fieldOffset = static_cast<int32_t>(reinterpret_cast<char*>(&holder->thing) - reinterpret_cast<char*>(holder.Get()));
    }
    ManagedFieldContext Context(TransferBase& transfer)
    {
        return ManagedFieldContext{1, holder.Get(), ReferenceHolder::StaticClass(), -1, nullptr, &transfer, nullptr};
    }
    std::string Write()
    {
        JsonWriteTransfer transfer(JsonUtility::kJsonUtilityTransferOptions);
        ManagedFieldContext context = Context(transfer);
        JsonWriteObjectReference(data, context);
        core::string text(kMemTempAlloc);
        transfer.WriteText(text, false);
        return text.c_str();
    }
    void Read(const std::string& text)
    {
        JsonReadTransfer transfer(text.c_str());
        ManagedFieldContext context = Context(transfer);
        JsonReadObjectReference(data, context);
    }

    ManagedTransferCommandData data = {};
    Ref<ReferenceHolder> holder;
};

TEST_F(JsonReferenceTest, ReferencesTravelAsInstanceIDs)
{
    EXPECT_EQ(R"({"thing":{"m_FileID":0,"m_PathID":0}})", Write());
    BridgeTests::Thing* thing = BridgeTests::Make<BridgeTests::Thing>();
    const int32_t id = thing->GetInstanceID();
    Read(R"({"thing": {"m_FileID": )" + std::to_string(id) + R"(, "m_PathID": 0}})");
    ASSERT_FALSE(holder->thing.IsNull());
    EXPECT_EQ(Scripting::GetOrCreateScriptingWrapper(thing).GetObject(), holder->thing.GetObject());
    EXPECT_EQ(R"({"thing":{"m_FileID":)" + std::to_string(id) + R"(,"m_PathID":0}})", Write());

    // A missing member leaves the field; a number in place of the pair gives null.
    Read(R"({"other": 1})");
    EXPECT_FALSE(holder->thing.IsNull());
    Read(R"({"thing": 5})");
    EXPECT_TRUE(holder->thing.IsNull());

    // A destroyed object is written as 0 and reads as null.
    Read(R"({"thing": {"m_FileID": )" + std::to_string(id) + "}}");
    ASSERT_FALSE(holder->thing.IsNull());
    Object::DestroyAndFree(thing);
    EXPECT_EQ(R"({"thing":{"m_FileID":0,"m_PathID":0}})", Write());
    Read(R"({"thing": {"m_FileID": )" + std::to_string(id) + "}}");
    EXPECT_TRUE(holder->thing.IsNull());
}

TEST_F(JsonReferenceTest, AnObjectOfAnotherClassGivesNull)
{
    BridgeTests::Thing* thing = BridgeTests::Make<BridgeTests::Thing>();
    data.fieldClass = Sample::StaticClass();
    Read(R"({"thing": {"m_FileID": )" + std::to_string(thing->GetInstanceID()) + "}}");
    EXPECT_TRUE(holder->thing.IsNull());
    Object::DestroyAndFree(thing);
}

TEST_F(JsonReferenceTest, ArraysOfReferencesEmptyOnAnotherKind)
{
    BridgeTests::Thing* thing = BridgeTests::Make<BridgeTests::Thing>();
    const std::string id = std::to_string(thing->GetInstanceID());
    data.elementClass = BridgeTests::ScriptThing::StaticClass();
    ManagedArrayRef ref;
    {
        JsonReadTransfer transfer((R"({"thing": [{"m_FileID": )" + id + R"(}, 3, {"m_FileID": 0}]})").c_str());
        ManagedFieldContext context = Context(transfer);
        context.arrayRef = &ref;
        JsonReadObjectReferenceArray(data, context);
    }
    ASSERT_EQ(3, ref.length);
    EXPECT_FALSE(Scripting::GetArrayElementObject(ref.array, 0).IsNull());
    EXPECT_TRUE(Scripting::GetArrayElementObject(ref.array, 1).IsNull());
    EXPECT_TRUE(Scripting::GetArrayElementObject(ref.array, 2).IsNull());
    {
        JsonWriteTransfer transfer;
        ManagedFieldContext context = Context(transfer);
        context.arrayRef = &ref;
        JsonWriteObjectReferenceArray(data, context);
        core::string text(kMemTempAlloc);
        transfer.WriteText(text, false);
        EXPECT_EQ(R"({"thing":[{"m_FileID":)" + id + R"(,"m_PathID":0},{"m_FileID":0,"m_PathID":0},{"m_FileID":0,"m_PathID":0}]})",
            std::string(text.c_str()));
    }
    LogCapture log;
    {
        JsonReadTransfer transfer(R"({"thing": {"m_FileID": 1}})");
        ManagedFieldContext context = Context(transfer);
        context.arrayRef = &ref;
        JsonReadObjectReferenceArray(data, context);
    }
    EXPECT_EQ(0, ref.length);
    EXPECT_EQ(1, log.CountContaining("Unexpected node type."));
    Object::DestroyAndFree(thing);
}

TEST_F(JsonReferenceTest, UnderTheFileOptionThePairIsTheLocalIdentifier)
{
    PersistentManagerDouble persistent;
    persistent.AddFileObject(42, &Object::GetTypeStatic(), 3, 1000);
    JsonWriteTransfer writer(kReadWriteFromSerializedFile);
    writer.TransferPPtr(42, "thing", kNoTransferMetaFlags);
    core::string text(kMemTempAlloc);
    writer.WriteText(text, false);
    EXPECT_STREQ(R"({"thing":{"m_FileID":3,"m_PathID":1000}})", text.c_str());

    JsonReadTransfer reader(text.c_str(), kReadWriteFromSerializedFile);
    int32_t instanceID = 0;
    reader.TransferPPtr(instanceID, "thing", kNoTransferMetaFlags);
    EXPECT_TRUE(reader.DidReadLastField());
    EXPECT_EQ(42, instanceID);
    // Without the option the file id is the instance id and the path id is dropped.
    JsonReadTransfer plain(text.c_str());
    plain.TransferPPtr(instanceID, "thing", kNoTransferMetaFlags);
    EXPECT_EQ(3, instanceID);
}
