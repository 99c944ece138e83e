#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ProceduralDraws.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace ProceduralDrawsTestsDetail
{
// Sets the capabilities a case needs and puts the old ones back.
class ScopedDrawCaps
{
public:
    ScopedDrawCaps(uint32_t shaderCaps, bool nativeQuads, bool wideIndices)
        : m_Caps(*GetGraphicsCaps()), m_Shader(m_Caps.shaderCaps), m_Quads(m_Caps.hasNativeQuads),
          m_Wide(m_Caps.has32BitIndexBuffers)
    {
        m_Caps.shaderCaps = shaderCaps;
        m_Caps.hasNativeQuads = nativeQuads;
        m_Caps.has32BitIndexBuffers = wideIndices;
    }
    ~ScopedDrawCaps()
    {
        m_Caps.shaderCaps = m_Shader;
        m_Caps.hasNativeQuads = m_Quads;
        m_Caps.has32BitIndexBuffers = m_Wide;
    }

private:
    GraphicsCaps& m_Caps;
    uint32_t m_Shader;
    bool m_Quads;
    bool m_Wide;
};

enum Form
{
    kPlain,
    kIndexed,
    kIndirect,
    kIndexedIndirect,
};

constexpr uint32_t kAll = kShaderCapsInstancing | kShaderCapsCompute;
}

using namespace ProceduralDrawsTestsDetail;

TEST(ProceduralDrawsTests, CapabilityChecksQuadEmulationAndStatistics)
{
    struct Case
    {
        const char* name;
        Form form;
        int32_t topology;
        int32_t count; // vertices or indices
        int32_t instances;
        uint32_t arguments;
        uint32_t shaderCaps;
        bool nativeQuads;
        bool wideIndices;
        const char* drawn; // the device line, or "" for none
        const char* error; // or ""
        uint64_t elements; // added to each tally
    };
    const Case cases[] = {
        {"three quad vertices", kPlain, kPrimitiveQuads, 3, 1, 0, kAll, false, false, "", "", 0},
        {"16384 quads", kPlain, kPrimitiveQuads, 65536, 1, 0, kAll, false, false, "DrawIndexedNullGeometry 0 98304 1 0",
            "", 98304},
        {"16385 quads without wide indices", kPlain, kPrimitiveQuads, 65540, 1, 0, kAll, false, false, "",
            "Too much quads for DrawProcedural (platform does not support 32bits index buffer)", 0},
        {"16385 quads with wide indices", kPlain, kPrimitiveQuads, 65540, 1, 0, kAll, false, true,
            "DrawIndexedNullGeometry 0 98310 1 0", "", 98310},
        {"native quads", kPlain, kPrimitiveQuads, 8, 3, 0, kAll, true, false, "DrawNullGeometry 2 8 3", "", 24},
        {"triangles", kPlain, kPrimitiveTriangles, 30, 2, 0, kAll, false, false, "DrawNullGeometry 0 30 2", "", 60},
        {"two instances without instancing", kPlain, kPrimitiveTriangles, 3, 2, 0, 0, false, false, "",
            "Can't do instanced Graphics.DrawProcedural", 0},
        {"one instance without instancing", kPlain, kPrimitiveTriangles, 3, 1, 0, 0, false, false,
            "DrawNullGeometry 0 3 1", "", 3},
        {"indexed without instancing", kIndexed, kPrimitiveLines, 10, 2, 0, 0, false, false, "",
            "Can't do instanced Graphics.DrawProcedural", 0},
        {"indexed", kIndexed, kPrimitiveLines, 10, 4, 0, kAll, false, false, "DrawIndexedNullGeometry 3 10 4 5", "", 40},
        {"indirect without support or buffer", kIndirect, kPrimitiveTriangles, 0, 1, 0, kShaderCapsInstancing, false,
            false, "", "Can't do indirect Graphics.DrawProcedural", 0},
        {"indirect without buffer", kIndirect, kPrimitiveTriangles, 0, 1, 0, kAll, false, false, "",
            "Graphics.DrawProceduralIndirect with invalid buffer", 0},
        {"indirect quads", kIndirect, kPrimitiveQuads, 0, 1, 7, kAll, false, false, "",
            "DrawProceduralIndirect can't draw quads if platform does not support quad topology", 0},
        {"indirect", kIndirect, kPrimitivePoints, 0, 1, 7, kAll, false, false, "DrawNullGeometryIndirect 5 16", "", 1},
        {"indexed indirect quads", kIndexedIndirect, kPrimitiveQuads, 0, 1, 7, kAll, false, false,
            "DrawIndexedNullGeometryIndirect 2 16", "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedDrawCaps caps(c.shaderCaps, c.nativeQuads, c.wideIndices);
        KelvoTesting::JournalGfxDevice device;
        LogCapture log;
        switch (c.form)
        {
            case kPlain:
                DrawProcedural(c.topology, c.count, c.instances);
                break;
            case kIndexed:
                DrawProceduralIndexed(c.topology, nullptr, c.count, c.instances, 5);
                break;
            case kIndirect:
                DrawProceduralIndirect(c.topology, c.arguments, 16);
                break;
            case kIndexedIndirect:
                DrawProceduralIndexedIndirect(c.topology, nullptr, c.arguments, 16);
                break;
        }
        const std::vector<std::string> drawn = device.LinesStartingWith("Draw");
        if (c.drawn[0] == '\0')
            EXPECT_TRUE(drawn.empty());
        else
        {
            ASSERT_EQ(1u, drawn.size());
            EXPECT_EQ(c.drawn, drawn[0]);
        }
        if (c.error[0] == '\0')
            EXPECT_TRUE(log.Messages().empty());
        else
        {
            ASSERT_EQ(1u, log.Messages().size());
            EXPECT_EQ(c.error, log.Messages()[0]);
        }
        const GfxDeviceStats& stats = device.GetFrameStats();
        const uint64_t draws = drawn.empty() ? 0 : 1;
        EXPECT_EQ(draws, stats.drawCalls);
        EXPECT_EQ(draws, stats.batches);
        EXPECT_EQ(c.elements, stats.triangles);
        EXPECT_EQ(c.elements, stats.vertices);
    }
}

TEST(ProceduralDrawsTests, EmulatedQuadsDrawFromTheSharedQuadIndexBuffer)
{
    ScopedDrawCaps caps(kAll, false, false);
    KelvoTesting::JournalGfxDevice device;
    DrawProcedural(kPrimitiveQuads, 8, 1);
    ASSERT_EQ(1u, device.NullGeometryIndexBuffers().size());
    EXPECT_EQ(device.GetQuadIndexBuffer(2), device.NullGeometryIndexBuffers()[0]);
}
