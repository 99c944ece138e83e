#include <gtest/gtest.h>

#include <lz4.h>
#include <cstring>
#include <string>
#include "Runtime/File/Compression.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetFixture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace ShaderTestsDetail
{
using SettingsTests::ObjectHolder;
using ShaderAssetFixture::Bytes;

std::string Text(const dynamic_array<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Offset of the stored row arrays in the generator's shader: its name, then the parsed form.
size_t RowsOffset()
{
    return 16 + Bytes("parsed").size();
}

uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

TEST(ShaderTests, TheRunningRenderersRowIsDecompressedAndTheOthersDropped)
{
    const dynamic_array<uint8_t> stored = Bytes("shader");
    const struct
    {
        GraphicsDeviceType renderer;
        const char* programData;
        const char* message; // null: nothing logged
    } cases[] = {
        {kGfxRendererMetal, "programdata.14", nullptr},
        {kGfxRendererOpenGLES3x, "programdata.5", "Desired shader compiler platform 9 is not available in shader blob"},
        {kGfxRendererNull, "programdata.5", nullptr}, // no device behind: the first row, silently
        {kGfxRendererOpenGLES20, "programdata.5", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int32_t(c.renderer));
        KelvoTesting::JournalGfxDevice device;
        device.SetRenderer(c.renderer);
        ObjectHolder objects;
        Shader* shader = objects.Make<Shader>();
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromBuffer(*shader, stored, kNoTransferFlags));
        EXPECT_EQ(Text(Bytes(c.programData)), Text(shader->GetProgramData()));
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.CountContaining(c.message));
        }
        else
            EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

        EXPECT_STREQ("TestShader", shader->GetName());
        EXPECT_STREQ("Test/Shader", shader->GetShaderName().c_str());
        ASSERT_NE(nullptr, shader->GetParsedForm());
        EXPECT_EQ(2u, shader->GetParsedForm()->m_SubShaders.size());
        EXPECT_TRUE(shader->IsBaked());
        ASSERT_EQ(1u, shader->GetNonModifiableTextures().size()) << "two pairs of one name";
        EXPECT_EQ(1001, shader->GetNonModifiableTextures().at(core::string("_Noise")).GetInstanceID());
    }
}

TEST(ShaderTests, TheTypeTreeCheckedReadTakesTheSameSteps)
{
    ObjectHolder objects;
    Shader* shader = objects.Make<Shader>();
    TypeTree tree;
    GenerateTypeTree(*shader, tree, kNoTransferFlags);
    EXPECT_STREQ("unsigned int", tree.Root().FindByPath("platforms.Array.data").Type());
    EXPECT_STREQ("UInt8", tree.Root().FindByPath("compressedBlob.Array.data").Type());
    EXPECT_STREQ("PPtr<Shader>", tree.Root().FindByPath("m_Dependencies.Array.data").Type());
    EXPECT_STREQ("PPtr<Texture>", tree.Root().FindByPath("m_NonModifiableTextures.Array.data.second").Type());
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const char* type = TypeTreeIterator(&tree, i).Type();
        if (std::strcmp(type, "SerializedShaderState") != 0 && std::strcmp(type, "SerializedSubProgram") != 0)
            EXPECT_EQ(1, tree.GetNode(i).m_Version) << type;
    }

    KelvoTesting::JournalGfxDevice device;
    device.SetRenderer(kGfxRendererMetal);
    ASSERT_TRUE(SafeReadObjectFromBuffer(*shader, tree, Bytes("shader")));
    EXPECT_EQ(Text(Bytes("programdata.14")), Text(shader->GetProgramData()));
    EXPECT_STREQ("Test/Shader", shader->GetShaderName().c_str());
    EXPECT_EQ(1001, shader->GetNonModifiableTextures().at(core::string("_Noise")).GetInstanceID());
}

TEST(ShaderTests, TheEnginesWriteStoresTheRowsEmpty)
{
    ObjectHolder objects;
    Shader* shader = objects.Make<Shader>();
    const dynamic_array<uint8_t> stored = Bytes("shader");
    ASSERT_TRUE(ReadObjectFromBuffer(*shader, stored, kNoTransferFlags));
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*shader, written, kNoTransferFlags));
    const size_t rows = RowsOffset();
    ASSERT_GE(written.size(), rows + 20);
    EXPECT_EQ(Text(Bytes("parsed")), std::string(written.begin() + 16, written.begin() + rows));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(0u, WordAt(written, rows + 4 * size_t(i))) << "row array " << i;

    // Read back: no rows, so no message and no program data.
    Shader* again = objects.Make<Shader>();
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromBuffer(*again, written, kNoTransferFlags));
    EXPECT_TRUE(again->GetProgramData().empty());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_STREQ("Test/Shader", again->GetShaderName().c_str());
}

TEST(ShaderTests, ARowThatDoesNotDecompressLeavesNoProgramDataAndSaysWhichShader)
{
    // The first row's decompressed length one byte longer than its block gives.
    dynamic_array<uint8_t> stored = Bytes("shader");
    const size_t firstDecompressedLength = RowsOffset() + 3 * 12 + 4;
    const uint32_t length = WordAt(stored, firstDecompressedLength) + 1;
    std::memcpy(stored.data() + firstDecompressedLength, &length, 4);

    ObjectHolder objects;
    Shader* shader = objects.Make<Shader>();
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromBuffer(*shader, stored, kNoTransferFlags));
    EXPECT_TRUE(shader->GetProgramData().empty());
    EXPECT_EQ(1, log.CountContaining("Shader 'Test/Shader': the programs of shader compiler platform 5 could not be decompressed."));
}

TEST(ShaderTests, RowsOutsideTheBlobOrBeyondWhatLZ4CanMakeAreRefused)
{
    const dynamic_array<uint8_t> data = Bytes("programdata.14");
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.resize_uninitialized(size_t(LZ4_compressBound(int(data.size()))));
    const int compressed = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(blob.data()),
        int(data.size()), int(blob.size()));
    ASSERT_GT(compressed, 0);
    blob.resize_uninitialized(size_t(compressed));
    const uint32_t size = uint32_t(data.size());
    const uint32_t length = uint32_t(compressed);

    const struct
    {
        const char* name;
        uint32_t decompressed, compressed, offset;
        DecompressPlatformResult result;
        bool emptied;
    } cases[] = {
        {"the row", size, length, 0, kPlatformProgramsDecompressed, false},
        {"compressed length 0", size, 0, 0, kPlatformProgramsNoRow, false},
        {"decompressed length 0", 0, length, 0, kPlatformProgramsNoRow, false},
        {"offset at the end", size, 1, length, kPlatformProgramsNoRow, false},
        {"reaching past the end", size, length, 1, kPlatformProgramsNoRow, false},
        {"offset plus length past 32 bits", size, length, 0xFFFFFFF0u, kPlatformProgramsNoRow, false},
        {"more than LZ4 makes of the block", 0xFFFFFFFFu, length, 0, kPlatformProgramsFailed, true},
        {"one byte short of its length", size + 1, length, 0, kPlatformProgramsFailed, true},
    };
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> programData(kMemTempAlloc);
        programData.resize(3, uint8_t('x'));
        EXPECT_EQ(c.result, DecompressPlatformPrograms(*decompressor, blob, programData, c.decompressed, c.compressed, c.offset));
        if (c.result == kPlatformProgramsDecompressed)
            EXPECT_EQ(Text(data), Text(programData));
        else
            EXPECT_EQ(c.emptied ? std::string() : std::string("xxx"), Text(programData));
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);
}

TEST(ShaderTests, RenderersMapToTheirCompilerPlatforms)
{
    dynamic_array<uint32_t> platforms(kMemTempAlloc);
    for (uint32_t p : {21u, 4u, 5u, 9u, 14u, 15u})
        platforms.push_back(p);
    const struct
    {
        GraphicsDeviceType renderer;
        uint32_t index;
    } cases[] = {{kGfxRendererNull, 0}, {GraphicsDeviceType(2), 1}, {kGfxRendererOpenGLES20, 2}, {kGfxRendererOpenGLES3x, 3},
        {kGfxRendererMetal, 4}, {kGfxRendererOpenGLCore, 5}, {GraphicsDeviceType(0), 0}, {GraphicsDeviceType(99), 0}};
    LogCapture log;
    for (const auto& c : cases)
        EXPECT_EQ(c.index, FindPlatformIndexInBlob(platforms, c.renderer)) << int32_t(c.renderer);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(0u, FindPlatformIndexInBlob(platforms, GraphicsDeviceType(13)));
    EXPECT_EQ(1, log.CountContaining("Desired shader compiler platform 11 is not available in shader blob"));
}
}

namespace ShaderTestsDetail
{
// Damaged shader streams: seeded byte changes; each read ends without reading outside the
// stream (ASan) or keeping more program data than LZ4 can make of the stored blob.
TEST(ShaderTests, DamagedShaderStreamsAreReadSafely)
{
    const dynamic_array<uint8_t> stored = Bytes("shader");
    ShaderAssetFixture::DamageSequence sequence(0x48u);
    LogCapture log;
    ObjectHolder objects;
    for (int32_t round = 0; round < 300; ++round)
    {
        dynamic_array<uint8_t> damaged(kMemTempAlloc);
        damaged.assign(stored.begin(), stored.end());
        // Most rounds change the rows and the blob, past the parsed form.
        sequence.Damage(damaged.data(), damaged.size(), round % 4 == 0 ? 0 : RowsOffset(), 3);
        Shader* shader = objects.Make<Shader>();
        ReadObjectFromBuffer(*shader, damaged, kNoTransferFlags);
        const dynamic_array<uint8_t>& data = shader->GetProgramData();
        EXPECT_TRUE(data.empty() || data.size() <= 256 * stored.size()) << round;
    }
}
}
