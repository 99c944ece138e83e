#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/InstancingPacking.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"

namespace InstancingPackingTestsDetail
{
constexpr int32_t kHalf = 3;
constexpr uint8_t kUntouched = 0xCD;

struct LayoutMember
{
    const char* name;
    int32_t offset;
    int32_t type;
    int32_t rows; // 1 for scalars and vectors
    int32_t columns;
};

// One instancing buffer holding one struct array of `arraySize` elements of `structSize` bytes.
InstancingLayout BuildPackingLayout(const std::vector<LayoutMember>& members, int32_t structSize, int32_t arraySize = 500)
{
    GpuProgramParameters parameters;
    const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancing_Props", structSize * arraySize, 0);
    const int32_t element = parameters.AddStructParam(buffer, "PropsArray", 0, arraySize, structSize);
    for (const LayoutMember& m : members)
    {
        if (m.rows > 1)
            parameters.AddMatrixParam(m.name, m.offset, 0, m.type, m.rows, m.columns, buffer, element, 0, nullptr);
        else
            parameters.AddVectorParam(m.name, m.offset, 0, m.type, m.columns, buffer, element, nullptr);
    }
    InstancingLayout layout;
    const GpuProgramParameters* sets[] = {&parameters};
    layout.Build(sets, 1);
    return layout;
}

InstancingPackProperties PropertiesOf(const InstancingLayout& layout)
{
    return InstancingPackProperties{layout.properties.data(), uint32_t(layout.properties.size()), layout.builtinGroupMask};
}

// The memory of one buffer for `count` instances, filled with a marker.
struct PackDestination
{
    PackDestination(uint32_t count, uint32_t stride) : bytes(size_t(count) * stride, kUntouched), stride(stride) {}
    void* buffers[1] = {nullptr};
    void* const* Buffers()
    {
        buffers[0] = bytes.data();
        return buffers;
    }
    float Float(uint32_t instance, uint32_t offset, uint32_t component = 0) const
    {
        float value;
        std::memcpy(&value, bytes.data() + size_t(instance) * stride + offset + component * 4, 4);
        return value;
    }
    uint16_t Half(uint32_t instance, uint32_t offset, uint32_t component) const
    {
        uint16_t value;
        std::memcpy(&value, bytes.data() + size_t(instance) * stride + offset + component * 2, 2);
        return value;
    }
    bool Untouched(uint32_t instance, uint32_t offset, uint32_t size) const
    {
        for (uint32_t i = 0; i < size; ++i)
            if (bytes[size_t(instance) * stride + offset + i] != kUntouched)
                return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    uint32_t stride;
};

// Nodes, one record slot per instance (plus the slots the layout asks for).
struct NodeDraw
{
    RenderNodeQueue queue;
    std::vector<InstanceDataSlot> records;
    RenderNodeInstanceData data;

    NodeDraw(const InstancingLayout& layout, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            queue.GetNodes().push_back(RenderNode());
        layout.GetInstanceDataLayout(0, &data.slotsPerInstance, &data.shSlot, &data.occlusionSlot, &data.lightmapSlot);
        records.resize(size_t(count) * data.slotsPerInstance);
        for (uint32_t i = 0; i < count; ++i)
            records[size_t(i) * data.slotsPerInstance] = InstanceDataSlot::Header(i, 0);
        data.records = records.data();
        data.queue = &queue;
    }
    RenderNode& Node(uint32_t i) { return queue.GetNodes()[i]; }
};

struct Reference
{
    std::vector<std::vector<float>> matrices; // 16 object-to-world, then 16 world-to-object
    std::vector<std::pair<std::vector<float>, std::vector<uint16_t>>> halves;
    std::vector<std::vector<float>> fades; // fade, packed x, packed y
};

Reference ReadReference()
{
    Reference reference;
    std::istringstream in(KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/Tests/fixtures/InstancingPacking.txt"));
    std::string kind;
    while (in >> kind)
    {
        if (kind == "matrix")
        {
            std::vector<float> values(32);
            for (float& v : values)
                in >> v;
            reference.matrices.push_back(values);
        }
        else if (kind == "half")
        {
            std::vector<float> values(4);
            std::vector<uint16_t> bits(4);
            for (float& v : values)
                in >> v;
            for (uint16_t& b : bits)
                in >> std::hex >> b >> std::dec;
            reference.halves.emplace_back(values, bits);
        }
        else
        {
            std::vector<float> values(3);
            for (float& v : values)
                in >> v;
            reference.fades.push_back(values);
        }
    }
    return reference;
}
}

using namespace InstancingPackingTestsDetail;

TEST(InstancingPackingTests, RenderNodeBuiltinsAgreeWithTheReference)
{
    BuildFloatToHalfTable();
    const Reference reference = ReadReference();
    ASSERT_EQ(6u, reference.matrices.size());
    // The two matrices form one block; the lone SHAr is written as half4.
    const InstancingLayout layout = BuildPackingLayout({{"kelvo_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4},
                                                    {"kelvo_WorldToObjectArray", 64, kShaderParamFloat, 4, 4},
                                                    {"kelvo_LODFadeArray", 128, kShaderParamFloat, 1, 2},
                                                    {"kelvo_SHArArray", 136, kHalf, 1, 4}},
        144);
    ASSERT_NE(0u, layout.builtinGroupMask & (1u << kInstancedObjectToWorld));
    const uint32_t count = 6;
    NodeDraw draw(layout, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        std::memcpy(draw.Node(i).worldMatrix.GetPtr(), reference.matrices[i].data(), 64);
        draw.Node(i).lodFade = reference.fades[i][0];
        std::memcpy(draw.records[size_t(i) * draw.data.slotsPerInstance + draw.data.shSlot].values,
            reference.halves[i].first.data(), 16);
    }
    PackDestination destination(count, 144);
    PackRenderNodeInstances(PropertiesOf(layout), destination.Buffers(), 0, count, nullptr, draw.data);

    for (uint32_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        for (uint32_t c = 0; c < 16; ++c)
        {
            EXPECT_EQ(reference.matrices[i][c], destination.Float(i, 0, c));
            EXPECT_NEAR(reference.matrices[i][16 + c], destination.Float(i, 64, c),
                1e-4f * (1.0f + std::fabs(reference.matrices[i][16 + c])));
        }
        EXPECT_EQ(reference.fades[i][1], destination.Float(i, 128, 0));
        EXPECT_EQ(reference.fades[i][2], destination.Float(i, 128, 1));
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(reference.halves[i].second[c], destination.Half(i, 136, c));
    }
}

TEST(InstancingPackingTests, UserPropertiesComeFromEachNodesSheetTheSharedSheetOrZeros)
{
    const int32_t color = ShaderPropertyID("_Color");
    const InstancingLayout layout = BuildPackingLayout({{"_Color", 0, kShaderParamFloat, 1, 4}}, 16, 1000);
    ShaderPropertySheet first(kMemTempAlloc), second(kMemTempAlloc), shared(kMemTempAlloc);
    first.SetVector(color, Vector4f(1, 2, 3, 4));
    second.SetVector(color, Vector4f(5, 6, 7, 8));
    shared.SetVector(color, Vector4f(9, 9, 9, 9));
    const RenderNodeCustomProperties entries[] = {{&first, 11}, {&second, 22}};

    struct Case
    {
        const char* name;
        bool customSheets;
        bool sharedSheet;
    };
    const Case cases[] = {
        {"no sheets anywhere", false, false},
        {"only the shared sheet", false, true},
        {"alternating custom sheets", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t count = 1000;
        NodeDraw draw(layout, count);
        for (uint32_t i = 0; c.customSheets && i < count; ++i)
            draw.Node(i).customProperties = &entries[i % 2];
        PackDestination destination(count, 16);
        PackRenderNodeInstances(PropertiesOf(layout), destination.Buffers(), 0, count, c.sharedSheet ? &shared : nullptr,
            draw.data);
        for (uint32_t i = 0; i < count; ++i)
        {
            const float expected = c.customSheets ? (i % 2 == 0 ? 1.0f : 5.0f) : c.sharedSheet ? 9.0f : 0.0f;
            ASSERT_EQ(expected, destination.Float(i, 0, 0)) << i;
        }
        if (c.customSheets)
            EXPECT_EQ(8.0f, destination.Float(999, 0, 3));
    }
}

TEST(InstancingPackingTests, PerSubMeshCustomSheetsArePickedBySubMeshMinusTheFirst)
{
    const int32_t tint = ShaderPropertyID("_Tint");
    const InstancingLayout layout = BuildPackingLayout({{"_Tint", 0, kShaderParamFloat, 1, 1}}, 4);
    ShaderPropertySheet a(kMemTempAlloc), b(kMemTempAlloc);
    a.SetFloat(tint, 3.0f);
    b.SetFloat(tint, 7.0f);
    const RenderNodeCustomProperties entries[] = {{&a, 1}, {&b, 2}};
    NodeDraw draw(layout, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        draw.Node(i).customProperties = entries;
        draw.Node(i).flags = RenderNode::kFlagCustomPropertiesPerSubMesh;
        draw.Node(i).firstSubMesh = 4;
        draw.records[i] = InstanceDataSlot::Header(i, 5 - i); // sub-meshes 5 and 4
    }
    PackDestination destination(2, 4);
    PackRenderNodeInstances(PropertiesOf(layout), destination.Buffers(), 0, 2, nullptr, draw.data);
    EXPECT_EQ(7.0f, destination.Float(0, 0));
    EXPECT_EQ(3.0f, destination.Float(1, 0));
}

TEST(InstancingPackingTests, UnsupportedShapesAreLoggedAndLeftAsTheMemoryHeldThem)
{
    struct Case
    {
        LayoutMember member;
        const char* message;
    };
    const Case cases[] = {
        {{"_Basis", 0, kShaderParamFloat, 3, 3},
            "Instancing: Ignore property '_Basis' because the data type is not supported. Values are undefined."},
        {{"kelvo_RenderingLayerArray", 0, kHalf, 1, 1},
            "Instancing: Unhandled property 'kelvo_RenderingLayer'. Values are undefined."},
        {{"kelvo_SpriteFlipArray", 0, kShaderParamFloat, 1, 2},
            "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        const InstancingLayout layout = BuildPackingLayout({c.member}, 64);
        NodeDraw draw(layout, 3);
        PackDestination destination(3, 64);
        PackRenderNodeInstances(PropertiesOf(layout), destination.Buffers(), 0, 3, nullptr, draw.data);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(c.message, log.Messages()[0]);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_TRUE(destination.Untouched(i, 0, 64));
    }
}

TEST(InstancingPackingTests, SpriteBuiltinsOfSpriteRenderersAreWrittenAsOneBlock)
{
    const InstancingLayout layout = BuildPackingLayout({{"kelvo_SpriteFlipArray", 0, kShaderParamFloat, 1, 2},
                                                    {"kelvo_SpriteRendererColorArray", 8, kShaderParamFloat, 1, 4}},
        24);
    ASSERT_NE(0u, layout.builtinGroupMask & (1u << kInstancedSpriteFlip));
    NodeDraw draw(layout, 2);
    const SpriteRendererNodeData sprites[] = {{{0.1f, 0.2f, 0.3f, 0.4f}, 1, 0}, {{1, 1, 1, 1}, 0, 1}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        draw.Node(i).rendererType = RenderNode::kRendererSprite;
        draw.Node(i).rendererData = &sprites[i];
    }
    PackDestination destination(2, 24);
    PackRenderNodeInstances(PropertiesOf(layout), destination.Buffers(), 0, 2, nullptr, draw.data);
    const float expected[2][6] = {{-1, 1, 0.1f, 0.2f, 0.3f, 0.4f}, {1, -1, 1, 1, 1, 1}};
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t c = 0; c < 6; ++c)
            EXPECT_EQ(expected[i][c], destination.Float(i, 0, c)) << i << " " << c;
}

TEST(InstancingPackingTests, SheetArraysReachTheInstancesBelowTheirLength)
{
    const int32_t color = ShaderPropertyID("_Color");
    const InstancingLayout layout = BuildPackingLayout({{"_Color", 0, kShaderParamFloat, 1, 4}}, 16);
    ShaderPropertySheet sheet(kMemTempAlloc), shared(kMemTempAlloc);
    std::vector<Vector4f> values;
    for (int i = 0; i < 60; ++i)
        values.emplace_back(float(i), 0, 0, 1);
    sheet.SetArray(color, kShaderPropVector, values.data(), 60);
    shared.SetVector(color, Vector4f(-1, -1, -1, -1));

    struct Case
    {
        uint32_t first;
        uint32_t count;
        bool withShared;
    };
    const Case cases[] = {{0, 100, true}, {0, 100, false}, {64, 36, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first);
        InstancingSource source;
        source.Init(&sheet, nullptr, nullptr, nullptr, -1);
        PackDestination destination(c.count, 16);
        PackSheetInstances(PropertiesOf(layout), destination.Buffers(), c.first, c.count, c.withShared ? &shared : nullptr,
            source);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            const uint32_t k = c.first + i;
            const float expected = k < 60 ? float(k) : c.withShared ? -1.0f : 0.0f;
            ASSERT_EQ(expected, destination.Float(i, 0, 0)) << i;
        }
    }
    EXPECT_EQ(1, sheet.GetRefCount());
}

TEST(InstancingPackingTests, SheetMatricesAndLightProbeValues)
{
    const int32_t matrices = ShaderPropertyID("kelvo_ObjectToWorldArray");
    const int32_t occlusion = ShaderPropertyID("kelvo_ProbesOcclusion");
    const int32_t shc = ShaderPropertyID("kelvo_SHC");
    // Object-to-world, world-to-object apart (no block), SHAr, SHC and the occlusion.
    const InstancingLayout layout = BuildPackingLayout({{"kelvo_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4},
                                                    {"kelvo_WorldToObjectArray", 80, kShaderParamFloat, 4, 4},
                                                    {"kelvo_SHArArray", 144, kShaderParamFloat, 1, 4},
                                                    {"kelvo_SHCArray", 160, kShaderParamFloat, 1, 4},
                                                    {"kelvo_ProbesOcclusionArray", 176, kShaderParamFloat, 1, 4}},
        192);
    ShaderPropertySheet sheet(kMemTempAlloc);
    Matrix4x4f m[2];
    m[0].SetTranslate(Vector3f(1, 2, 3));
    m[1].SetScale(Vector3f(2, 4, 8));
    sheet.SetArray(matrices, kShaderPropMatrix, m, 2);
    const Vector4f shcValues[] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {1, 1, 1, 1}};
    sheet.SetArray(shc, kShaderPropVector, shcValues, 3);
    const Vector4f occlusionValues[] = {{10, 11, 12, 13}, {20, 21, 22, 23}};
    sheet.SetArray(occlusion, kShaderPropVector, occlusionValues, 2);
    const Vector4f sha[3] = {{7, 7, 7, 7}, {8, 8, 8, 8}, {9, 9, 9, 9}};

    InstancingSource source;
    source.Init(&sheet, sha, nullptr, nullptr, 2);
    PackDestination destination(3, 192);
    PackSheetInstances(PropertiesOf(layout), destination.Buffers(), 0, 3, nullptr, source);
    EXPECT_EQ(3.0f, destination.Float(0, 0, 14));
    EXPECT_EQ(-3.0f, destination.Float(0, 80, 14));
    EXPECT_EQ(0.25f, destination.Float(1, 80, 5));
    for (uint32_t c = 0; c < 16; ++c)
        EXPECT_EQ(0.0f, destination.Float(2, 0, c)); // past the matrix array
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(7.0f, destination.Float(i, 144, 1));
    // kelvo_SHC.w takes channel 2 of each instance's occlusion element, where there is one.
    EXPECT_EQ(0.3f, destination.Float(0, 160, 2));
    EXPECT_EQ(12.0f, destination.Float(0, 160, 3));
    EXPECT_EQ(22.0f, destination.Float(1, 160, 3));
    EXPECT_EQ(1.0f, destination.Float(2, 160, 3));
    // The occlusion itself comes from the sheet's array, then the default of ones.
    EXPECT_EQ(20.0f, destination.Float(1, 176, 0));
    EXPECT_EQ(1.0f, destination.Float(2, 176, 0));

    const Vector4f given(0.5f, 0.5f, 0.5f, 0.5f);
    source.Init(nullptr, nullptr, nullptr, &given, 2);
    EXPECT_EQ(-1, source.occlusionChannel);
    PackSheetInstances(PropertiesOf(layout), destination.Buffers(), 0, 3, nullptr, source);
    EXPECT_EQ(0.5f, destination.Float(2, 176, 3));
    EXPECT_EQ(0.0f, destination.Float(0, 0, 0)); // no sheet: zero matrices
}

TEST(InstancingPackingTests, SourcesHoldTheirSheetWhileTheyLive)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    {
        InstancingSource source;
        source.Init(&sheet, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(InstancingSource::kDefaultNoMergeMask | (1u << kInstancedSHAr) | (1u << kInstancedSHBr),
            source.noMergeMask);
        InstancingSource copy = source;
        EXPECT_EQ(3, sheet.GetRefCount());
        copy.InitDefault();
        EXPECT_EQ(2, sheet.GetRefCount());
    }
    EXPECT_EQ(1, sheet.GetRefCount());
}

TEST(InstancingPackingTests, SingleArrayWritesOnlyItsPropertyAndChecksTheShape)
{
    const int32_t size = ShaderPropertyID("_Size");
    const InstancingLayout layout = BuildPackingLayout({{"_Size", 0, kShaderParamFloat, 1, 1}, {"_Other", 4, kShaderParamFloat, 1, 1}}, 8);
    const float elements[] = {1.5f, 2.5f};
    ShaderPropertySheet shared(kMemTempAlloc);
    shared.SetFloat(size, 9.0f);

    SingleInstanceArray array;
    array.data = elements;
    array.shape = kInstancedScalar;
    array.elementCount = 2;
    array.nameID = size;
    PackDestination destination(3, 8);
    PackSingleArrayInstances(PropertiesOf(layout), destination.Buffers(), 0, 3, &shared, array);
    EXPECT_EQ(1.5f, destination.Float(0, 0));
    EXPECT_EQ(2.5f, destination.Float(1, 0));
    EXPECT_EQ(9.0f, destination.Float(2, 0));
    EXPECT_TRUE(destination.Untouched(0, 4, 4));

    LogCapture log;
    array.shape = kInstancedVector;
    PackSingleArrayInstances(PropertiesOf(layout), destination.Buffers(), 0, 3, &shared, array);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Instancing: Property '_Size' type mismatched. Values are undefined.", log.Messages()[0]);
}

TEST(InstancingPackingTests, ValueLookupSaysWhichSheetHoldsTheName)
{
    const int32_t name = ShaderPropertyID("_Lookup");
    ShaderPropertySheet first(kMemTempAlloc), second(kMemTempAlloc);
    first.SetVector(name, Vector4f(1, 1, 1, 1));
    second.SetFloat(name, 2.0f);
    int32_t index = 0;
    uint32_t offset = 7;
    EXPECT_EQ(kInstancedValueInFirst, FindInstancedPropertyValue(name, kInstancedVector, &first, &second, index, offset));
    EXPECT_EQ(kInstancedValueInSecond, FindInstancedPropertyValue(name, kInstancedScalar, &first, &second, index, offset));
    EXPECT_EQ(kInstancedValueNowhere, FindInstancedPropertyValue(name, kInstancedMatrix, nullptr, &second, index, offset));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0u, offset);
}
