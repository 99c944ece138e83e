#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Modules/JSONSerialize/JsonReadTransfer.h"
#include "Modules/JSONSerialize/JsonValueForms.h"
#include "Modules/JSONSerialize/JsonWriteTransfer.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/NameConversionRegistry.h"

namespace JsonTransferTests
{
// The tree as compact text, non-finite numbers included.
std::string Text(JsonWriteTransfer& transfer)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    transfer.GetDocument().Accept(writer);
    return buffer.GetString();
}

// One field under the name "v".
template<class T>
std::string WriteOne(T value, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
{
    JsonWriteTransfer transfer;
    transfer.Transfer(value, "v", metaFlags);
    return Text(transfer);
}

template<class T>
T ReadOne(const char* json, T initial, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
{
    JsonReadTransfer transfer(json);
    EXPECT_TRUE(transfer.IsValid());
    transfer.Transfer(initial, "v", metaFlags);
    return initial;
}

struct Pair
{
    int32_t a = 0;
    int32_t b = 0;
    static const char* GetTypeString() { return "Pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// A version first, then two fields of one name and an editor-only field.
struct Versioned
{
    int32_t first = 1;
    int32_t second = 2;
    int32_t editorOnly = 3;
    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(first, "a");
        transfer.Transfer(second, "a");
        transfer.Transfer(editorOnly, "e", kEditorOnlyField);
    }
};

// The sample of tools/fixtures/make_json_sample.py.
struct JsonSample
{
    int32_t a = -5;
    uint8_t flag = 3;
    uint8_t byte = 200;
    int64_t hex = 1;
    int64_t minus = -1;
    float f = 0.1f;
    double d = 0.1;
    float nan = std::numeric_limits<float>::quiet_NaN();
    core::string s = core::string("text");
    dynamic_array<int32_t> empty = dynamic_array<int32_t>(kMemTempAlloc);
    dynamic_array<Vector3f> points = dynamic_array<Vector3f>(kMemTempAlloc);
    Rectf r = Rectf(1, 2, 3, 4);
    static const char* GetTypeString() { return "JsonSample"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(flag, "flag", kTreatAsBoolean);
        transfer.Transfer(byte, "byte");
        transfer.Transfer(hex, "hex", kTransferHex64);
        transfer.Transfer(minus, "minus", kTransferHex64);
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(nan, "nan");
        transfer.Transfer(s, "s");
        transfer.Transfer(empty, "empty");
        transfer.Transfer(points, "points");
        transfer.Transfer(r, "r");
    }
};

// Reads the version it finds into seen.
struct VersionProbe
{
    int32_t seen = 0;
    int32_t x = 0;
    static const char* GetTypeString() { return "VersionProbe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
            seen = transfer.GetVersion();
        transfer.Transfer(x, "x");
    }
};
}

using namespace JsonTransferTests;

TEST(JsonWriteTransferTests, ValuesHaveTheirJsonForms)
{
    struct Case
    {
        std::string written;
        const char* expected;
    };
    const Case cases[] = {
        {WriteOne<int32_t>(-5), R"({"v":-5})"},
        {WriteOne<uint32_t>(4000000000u), R"({"v":4000000000})"},
        {WriteOne<uint8_t>(5), R"({"v":5})"},
        {WriteOne<uint8_t>(5, kTreatAsBoolean), R"({"v":true})"},
        {WriteOne<uint8_t>(0, kTreatAsBoolean), R"({"v":false})"},
        {WriteOne<int64_t>(1, kTransferHex64), R"({"v":"0100000000000000"})"},
        {WriteOne<int64_t>(-1, kTransferHex64), R"({"v":"ffffffffffffffff"})"},
        {WriteOne<int64_t>(-1), R"({"v":-1})"},
        {WriteOne<float>(0.1f), R"({"v":0.10000000149011612})"},
        {WriteOne<double>(0.1), R"({"v":0.1})"},
        {WriteOne<float>(std::numeric_limits<float>::quiet_NaN()), R"({"v":NaN})"},
        {WriteOne<core::string>(core::string("text")), R"({"v":"text"})"},
        {WriteOne(dynamic_array<int32_t>(kMemTempAlloc)), R"({"v":[]})"},
        {WriteOne(Rectf(1, 2, 3, 4)), R"({"v":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.written);

    dynamic_array<Vector3f> vectors(kMemTempAlloc);
    vectors.push_back(Vector3f(1, 2, 3));
    vectors.push_back(Vector3f(4, 5, 6));
    EXPECT_EQ(R"({"v":[{"x":1.0,"y":2.0,"z":3.0},{"x":4.0,"y":5.0,"z":6.0}]})", WriteOne(vectors));
    // A vector's elements take its meta flags: booleans.
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    flags.push_back(1);
    flags.push_back(0);
    EXPECT_EQ(R"({"v":[true,false]})", WriteOne(flags, kTreatAsBoolean));
}

TEST(JsonWriteTransferTests, TheSampleMatchesPythonsJsonText)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Modules/JSONSerialize/Tests/fixtures/json_sample.json"));
    const std::string python((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(python.empty());
    // Both texts as compact text of the same writer: values, kinds and member order.
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseNanAndInfFlag>(python.c_str());
    ASSERT_FALSE(parsed.HasParseError());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    parsed.Accept(writer);

    JsonSample sample;
    sample.points.push_back(Vector3f(1, 2, 3));
    sample.points.push_back(Vector3f(4.5f, 5, 6));
    JsonWriteTransfer transfer;
    sample.Transfer(transfer);
    EXPECT_EQ(std::string(buffer.GetString()), Text(transfer));
}

TEST(JsonWriteTransferTests, MembersFollowTheCallsAndEditorOnlyFieldsAreSkippedOnRequest)
{
    Versioned value;
    JsonWriteTransfer all;
    all.Transfer(value, "s");
    EXPECT_EQ(R"({"s":{"serializedVersion":"2","a":1,"a":2,"e":3}})", Text(all));
    JsonWriteTransfer skipping(kSkipEditorOnlyFields);
    skipping.Transfer(value, "s");
    EXPECT_EQ(R"({"s":{"serializedVersion":"2","a":1,"a":2}})", Text(skipping));
}

TEST(JsonWriteTransferTests, NamedObjectsAttachToTheirParentAndOddParentsAreRefused)
{
    JsonWriteTransfer transfer;
    int32_t x = 1;
    int32_t y = 2;
    transfer.BeginNamedObject("histogram");
    transfer.Transfer(x, "x");
    transfer.BeginNamedObject("inner");
    transfer.Transfer(y, "y");
    transfer.EndNamedObject();
    transfer.EndNamedObject();
    transfer.Transfer(x, "after");
    EXPECT_EQ(R"({"histogram":{"x":1,"inner":{"y":2}},"after":1})", Text(transfer));

    LogCapture log;
    JsonValue parent("text", transfer.GetDocument().GetAllocator());
    JsonValue child(5);
    transfer.AttachNode(parent, "a", child);
    EXPECT_TRUE(parent.IsString());
    EXPECT_EQ(1, log.CountContaining("Unexpected node type."));
}

TEST(JsonReadTransferTests, MissingMembersLeaveFieldsAlone)
{
    Pair pair;
    pair.b = 9;
    JsonReadTransfer transfer(R"({"p": {"a": 5}})");
    transfer.Transfer(pair, "p");
    EXPECT_TRUE(transfer.DidReadLastField());
    EXPECT_EQ(5, pair.a);
    EXPECT_EQ(9, pair.b);
    transfer.Transfer(pair, "absent");
    EXPECT_FALSE(transfer.DidReadLastField());
}

TEST(JsonReadTransferTests, IntegersConvertFromAnyKind)
{
    struct Case
    {
        const char* json;
        int32_t expected;
    };
    const Case cases[] = {
        {R"({"v": 7})", 7}, {R"({"v": 7.9})", 7}, {R"({"v": -7.5})", 0}, {R"({"v": true})", 0}, {R"({"v": null})", 0},
        {R"({"v": " 12abc"})", 12}, {R"({"v": "-12"})", -12}, {R"({"v": "+"})", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.expected, ReadOne<int32_t>(c.json, 99));
    }
    // Booleans reach a byte only when it is one.
    EXPECT_EQ(1, ReadOne<uint8_t>(R"({"v": true})", 7, kTreatAsBoolean));
    EXPECT_EQ(1, ReadOne<uint8_t>(R"({"v": "TRUE"})", 7, kTreatAsBoolean));
    EXPECT_EQ(0, ReadOne<uint8_t>(R"({"v": "false"})", 7, kTreatAsBoolean));
    EXPECT_EQ(0, ReadOne<uint8_t>(R"({"v": true})", 7));
    EXPECT_EQ(1, ReadOne<uint8_t>(R"({"v": 1})", 7));
    EXPECT_EQ(0u, ReadOne<uint32_t>(R"({"v": -3})", 7u));
    // Overflowing text wraps rather than overflowing a signed value.
    EXPECT_EQ(static_cast<int64_t>(0x8AC7230489E80000ull), JsonReadTransfer::ParseDecimalInteger("10000000000000000000"));
}

TEST(JsonReadTransferTests, SixtyFourBitValuesReadTheirHexFormAndRefuseAShortOne)
{
    EXPECT_EQ(1, ReadOne<int64_t>(R"({"v": "0100000000000000"})", 5, kTransferHex64));
    EXPECT_EQ(-1, ReadOne<int64_t>(R"({"v": "FFFFFFFFFFFFFFFF"})", 5, kTransferHex64));
    // Text shorter than 16 characters used to be read past its end; non-hex text gave garbage.
    EXPECT_EQ(5, ReadOne<int64_t>(R"({"v": "01"})", 5, kTransferHex64));
    EXPECT_EQ(5, ReadOne<int64_t>(R"({"v": "01000000000000zz"})", 5, kTransferHex64));
    EXPECT_EQ(5, ReadOne<int64_t>(R"({"v": {}})", 5));
    EXPECT_EQ(9000000000ll, ReadOne<int64_t>(R"({"v": 9000000000})", 5));
    EXPECT_EQ(-9000000000ll, ReadOne<int64_t>(R"({"v": "-9000000000"})", 5));
}

TEST(JsonReadTransferTests, RealsAndTextsConvertFromAnyKind)
{
    EXPECT_EQ(2.5f, ReadOne<float>(R"({"v": "2.5"})", 9.0f));
    EXPECT_EQ(2.5f, ReadOne<float>(R"({"v": 2.5})", 9.0f));
    EXPECT_EQ(1.0f, ReadOne<float>(R"({"v": "1e3"})", 9.0f));
    EXPECT_EQ(0.0f, ReadOne<float>(R"({"v": "NaN"})", 9.0f));
    EXPECT_TRUE(std::isnan(ReadOne<float>(R"({"v": NaN})", 9.0f)));
    EXPECT_EQ(-0.25, ReadOne<double>(R"({"v": "-0.25"})", 9.0));

    struct Case
    {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"v": 1.5})", "1.500000"}, {R"({"v": true})", "true"}, {R"({"v": null})", ""}, {R"({"v": {}})", ""},
        {R"({"v": "a\u0000b"})", "a"}, {R"({"v": -3})", "-3"}, {R"({"v": 9000000000})", "9000000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        EXPECT_STREQ(c.expected, ReadOne<core::string>(c.json, core::string("old")).c_str());
    }
}

TEST(JsonReadTransferTests, VectorsTakeArraysAndNullAndRefuseOtherKinds)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(4);
    EXPECT_EQ(0u, ReadOne(R"({"v": []})", values).size());
    EXPECT_EQ(0u, ReadOne(R"({"v": null})", values).size());
    const dynamic_array<int32_t> two = ReadOne(R"({"v": [1, 2]})", values);
    ASSERT_EQ(2u, two.size());
    EXPECT_EQ(2, two[1]);

    LogCapture log;
    JsonReadTransfer transfer(R"({"v": {"x": 1}})");
    transfer.Transfer(values, "v");
    EXPECT_TRUE(transfer.DidReadLastField());
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(4, values[0]);
    EXPECT_EQ(1, log.CountContaining("Unexpected node type."));

    // An array of booleans fills a byte vector flagged as booleans.
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    const dynamic_array<uint8_t> read = ReadOne(R"({"v": [true, false, true]})", flags, kTreatAsBoolean);
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ(1, read[2]);
}

TEST(JsonReadTransferTests, StructuresReadTheirOwnMembers)
{
    EXPECT_TRUE(Vector3f(1, 5, 5) == ReadOne(R"({"v": {"x": 1}})", Vector3f(5, 5, 5)));
    EXPECT_TRUE(Vector3f(5, 5, 5) == ReadOne(R"({"v": 3})", Vector3f(5, 5, 5)));
    // New vector elements used to be read into uninitialised storage: a missing member left garbage.
    dynamic_array<Vector3f> vectors(kMemTempAlloc);
    const dynamic_array<Vector3f> read = ReadOne(R"({"v": [{"x": 1}, {"z": 2}]})", vectors);
    ASSERT_EQ(2u, read.size());
    EXPECT_TRUE(Vector3f(1, 0, 0) == read[0]);
    EXPECT_TRUE(Vector3f(0, 0, 2) == read[1]);
    const Rectf rect = ReadOne(R"({"v": {"serializedVersion": "2", "x": 1, "height": 4}})", Rectf(0, 0, 7, 7));
    EXPECT_EQ(1.0f, rect.x);
    EXPECT_EQ(7.0f, rect.width);
    EXPECT_EQ(4.0f, rect.height);
}

TEST(JsonReadTransferTests, VersionsComeFromTheObjectOrItsVectorsFirstElement)
{
    struct Case
    {
        const char* json;
        int32_t expected;
    };
    const Case cases[] = {
        {R"({"v": {"x": 1}})", 1},
        {R"({"v": {"serializedVersion": "2"}})", 2},
        {R"({"v": {"serializedVersion": 3}})", 3},
        {R"({"v": {"serializedVersion": true}})", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.expected, ReadOne(c.json, VersionProbe()).seen);
    }
    dynamic_array<VersionProbe> probes(kMemTempAlloc);
    const dynamic_array<VersionProbe> first = ReadOne(R"({"v": [{"x": 1}, {"serializedVersion": "2", "x": 2}]})", probes);
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(1, first[1].seen);
    EXPECT_EQ(2, first[1].x);
    const dynamic_array<VersionProbe> second = ReadOne(R"({"v": [{"serializedVersion": "2"}, {"x": 2}]})", probes);
    EXPECT_EQ(2, second[1].seen);
}

TEST(JsonReadTransferTests, AFormerNameOfTheFieldIsFound)
{
    RegisterAllowNameConversion("Pair", "oldA", "a");
    Pair pair;
    JsonReadTransfer transfer(R"({"p": {"oldA": 3, "b": 4}})");
    transfer.Transfer(pair, "p");
    EXPECT_EQ(3, pair.a);
    EXPECT_EQ(4, pair.b);
}

TEST(JsonReadTransferTests, CurveKeysHaveTheirVersionAndNewKeysTheirDefaultWeights)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 2.0f));
    JsonWriteTransfer writer;
    writer.Transfer(curve, "c");
    const std::string text = Text(writer);
    EXPECT_NE(std::string::npos, text.find(R"("m_Curve":[{"serializedVersion":"3","time":0.0)")) << text;
    EXPECT_NE(std::string::npos, text.find(R"(},{"serializedVersion":"3","time":1.0)")) << text;

    AnimationCurve read = ReadOne(R"({"v": {"m_Curve": [{"time": 0}, {"time": 1}, {"time": 2, "inWeight": 0.5}]}})", AnimationCurve());
    ASSERT_EQ(3, read.GetKeyCount());
    EXPECT_EQ(0x3EAAAAABu, std::bit_cast<uint32_t>(read.GetKey(1).inWeight));
    EXPECT_EQ(0.5f, read.GetKey(2).inWeight);
    EXPECT_EQ(0x3EAAAAABu, std::bit_cast<uint32_t>(read.GetKey(2).outWeight));

    AnimationCurve kept;
    kept.AddKey(Keyframe(0.0f, 1.0f));
    kept.SetPreInfinityInternal(1);
    const AnimationCurve cleared = ReadOne(R"({"v": {"m_Curve": null}})", kept);
    EXPECT_EQ(0, cleared.GetKeyCount());
    EXPECT_EQ(1, cleared.GetPreInfinityInternal());
}

TEST(JsonReadTransferTests, TextThatIsNoObjectReadsNothing)
{
    for (const char* text : {"[1]", "{", "", "5"})
    {
        SCOPED_TRACE(text);
        JsonReadTransfer transfer(text);
        EXPECT_FALSE(transfer.IsValid());
        int32_t value = 4;
        transfer.Transfer(value, "v");
        EXPECT_EQ(4, value);
    }
}

TEST(JsonValueFormTests, MatricesAndByteColoursHaveTheirJsonForms)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    const std::string text = WriteOne(matrix);
    EXPECT_EQ(0u, text.find(R"({"v":{"e00":0.0,"e01":4.0,"e02":8.0,"e03":12.0,"e10":1.0,)")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("e33":15.0}})")) << text;
    const Matrix4x4f read = ReadOne(text.c_str(), Matrix4x4f());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<float>(i), read[i]) << i;

    EXPECT_EQ(R"({"v":{"x":1.0,"y":2.0,"z":3.0,"w":4.0}})", WriteOne(Vector4f(1, 2, 3, 4)));
    const Vector4f vector = ReadOne(R"({"v": {"w": 5}})", Vector4f(1, 1, 1, 1));
    EXPECT_EQ(5.0f, vector.w);
    EXPECT_EQ(1.0f, vector.x);

    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    colors.push_back(ColorRGBA32(255, 0, 0, 255));
    colors.push_back(ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(R"({"v":[{"r":255,"g":0,"b":0,"a":255},{"r":1,"g":2,"b":3,"a":4}]})", WriteOne(colors));
}

TEST(JsonValueFormTests, GradientsReadTheirKeysByVersionAndKeepTwoKeysAtLeast)
{
    Gradient written;
    written.GetKeyForEditing(0) = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    written.SetMode(1);
    const std::string text = WriteOne(written);
    EXPECT_EQ(0u, text.find(R"({"v":{"serializedVersion":"2","key0":{"r":0.25,)")) << text;
    Gradient back = ReadOne(text.c_str(), Gradient());
    EXPECT_TRUE(written.GetKeyForEditing(0) == back.GetKeyForEditing(0));
    EXPECT_EQ(1, back.GetMode());

    // Without a version the keys are bytes; too few keys become two.
    Gradient old = ReadOne(R"({"v": {"key0": {"r": 255, "g": 0, "b": 0, "a": 255}, "m_NumColorKeys": 1, "m_NumAlphaKeys": 0}})", Gradient());
    EXPECT_TRUE(ColorRGBAf(1, 0, 0, 1) == old.GetKeyForEditing(0));
    EXPECT_EQ(2, old.GetNumColorKeys());
    EXPECT_EQ(2, old.GetNumAlphaKeys());
    EXPECT_EQ(65535, old.GetColorTimeForEditing(1));

    // A version-1 key that is missing, or no object, used to take the previous key's bytes.
    Gradient start;
    start.GetKeyForEditing(2) = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    start.GetKeyForEditing(3) = ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f);
    Gradient kept = ReadOne(R"({"v": {"key1": {"r": 0, "g": 255, "b": 0, "a": 255}, "key3": 7}})", start);
    EXPECT_TRUE(ColorRGBAf(0, 1, 0, 1) == kept.GetKeyForEditing(1));
    EXPECT_TRUE(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f) == kept.GetKeyForEditing(2));
    EXPECT_TRUE(ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f) == kept.GetKeyForEditing(3));
}

TEST(JsonValueFormTests, IntegerValuesAndLayerMasksHaveTheirJsonForms)
{
    BoundsInt box;
    box.m_Position = int3_storage{1, 2, 3};
    box.m_Size = int3_storage{4, 5, 6};
    EXPECT_EQ(R"({"v":{"m_Position":{"x":1,"y":2,"z":3},"m_Size":{"x":4,"y":5,"z":6}}})", WriteOne(box));
    EXPECT_TRUE(box == ReadOne(WriteOne(box).c_str(), BoundsInt()));
    EXPECT_EQ(R"({"v":{"x":1,"y":-2}})", WriteOne(int2_storage{1, -2}));
    EXPECT_EQ(R"({"v":{"x":1,"y":2,"width":3,"height":4}})", WriteOne(RectInt{1, 2, 3, 4}));
    EXPECT_EQ(R"({"v":{"serializedVersion":"2","m_Bits":32}})", WriteOne(BitField{32}));

    // Without a version a mask with layer 5 takes the high half too; with version 2 not.
    EXPECT_EQ(32u | 0xFFFF0000u, ReadOne(R"({"v": {"m_Bits": 32}})", BitField()).m_Bits);
    EXPECT_EQ(32u, ReadOne(R"({"v": {"serializedVersion": "2", "m_Bits": 32}})", BitField()).m_Bits);
    EXPECT_EQ(16u, ReadOne(R"({"v": {"m_Bits": 16}})", BitField()).m_Bits);
    // An array's version is its first element's.
    dynamic_array<BitField> masks(kMemTempAlloc);
    const dynamic_array<BitField> read = ReadOne(R"({"v": [{"m_Bits": 32}, {"serializedVersion": "2", "m_Bits": 32}]})", masks);
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(32u | 0xFFFF0000u, read[0].m_Bits);
    EXPECT_EQ(32u | 0xFFFF0000u, read[1].m_Bits);
}
