// Textures whose pixels the content builder moves into a resource file: the written object
// stores none of them, names the file, and loads through the streamed path into the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/Tests/ContentTestSupport.h"

namespace StreamedTextureContentTestsDetail
{
using namespace ContentTestSupport;

constexpr const char* kAssetsFile = "sharedassets0.assets";
constexpr const char* kResourceFile = "sharedassets0.assets.resS";

class StreamedTextureContentTests : public ContentTests
{
protected:
    void SetUp() override
    {
        ContentTests::SetUp();
        InitializeAsyncReadManager();
        m_Data = m_Output.Path() + "/streamed/Data";
        IOSHost::SetMainBundlePath(m_Output.Path() + "/streamed");
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->has3DTextures = true;
        GetGraphicsCaps()->shaderCaps |= 0x400u;
        GetGraphicsCaps()->maxTextureArrayLayers = 2048;
    }
    void TearDown() override
    {
        if (AsyncReadManager* reads = GetAsyncReadManager())
            reads->CloseCachedFile((m_Data + "/" + kResourceFile).c_str());
        IOSHost::SetMainBundlePath("");
        *GetGraphicsCaps() = m_SavedCaps;
    }
    std::string m_Data;
    GraphicsCaps m_SavedCaps;
};

TEST_F(StreamedTextureContentTests, StreamedPixelsLieInTheResourceFileAndLoadIntoTheDevice)
{
    std::vector<uint8_t> expected;
    {
        KelvoTesting::ScopedPersistentManager writer;
        ContentBuilder builder(*writer);
        Texture3D* volume = builder.Create<Texture3D>(kAssetsFile, 1);
        ASSERT_TRUE(volume->InitTexture(32, 32, 32, kTexFormatARGB32, false));
        for (uint64_t i = 0; i < volume->GetDataSize(); ++i)
            volume->GetImageDataForEditing()[i] = uint8_t(i * 31 + (i >> 9));
        expected.assign(volume->GetImageData(), volume->GetImageData() + volume->GetDataSize());
        ASSERT_TRUE(builder.StreamTexturePixels(*volume, kResourceFile));
        EXPECT_EQ(0u, volume->GetStreamData().offset);
        EXPECT_EQ(131072u, volume->GetStreamData().size);
        Texture2DArray* array = builder.Create<Texture2DArray>(kAssetsFile, 2);
        ASSERT_TRUE(array->InitTexture(16, 16, 4, kTexFormatRGBA32, false));
        for (uint64_t i = 0; i < array->GetDataSize(); ++i)
            array->GetImageDataForEditing()[i] = uint8_t(i * 7);
        expected.insert(expected.end(), array->GetImageData(), array->GetImageData() + array->GetDataSize());
        ASSERT_TRUE(builder.StreamTexturePixels(*array, kResourceFile));
        EXPECT_EQ(131072u, array->GetStreamData().offset);
        ASSERT_TRUE(builder.WriteFiles(m_Data)) << builder.GetRefusal();
    }
    EXPECT_EQ(expected, ReadFileBytes(m_Data + "/" + kResourceFile));
    // The serialized file holds the layout and the reference, not the pixels.
    EXPECT_LT(ReadFileBytes(m_Data + "/" + kAssetsFile).size(), 16384u);

    KelvoTesting::JournalGfxDevice device;
    KelvoTesting::ScopedPersistentManager reader;
    reader->SetPathRedirection(core::string(kAssetsFile), core::string((m_Data + "/" + kAssetsFile).c_str()));
    Texture3D* volume = dynamic_kelvo_cast<Texture3D>(
        PPtr<Object>::Deref(reader->PathAndPathIDToInstanceID(core::string(kAssetsFile), 1)));
    ASSERT_NE(nullptr, volume);
    EXPECT_FALSE(volume->IsReadable());
    EXPECT_EQ(nullptr, volume->GetImageData());
    EXPECT_EQ(std::string(kResourceFile), volume->GetStreamData().path.c_str());
    EXPECT_TRUE(volume->WaitForAsyncLoad());
    EXPECT_EQ(1, device.Count("UploadTexture3D " + std::to_string(volume->GetTextureID())));

    Texture2DArray* array = dynamic_kelvo_cast<Texture2DArray>(
        PPtr<Object>::Deref(reader->PathAndPathIDToInstanceID(core::string(kAssetsFile), 2)));
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(nullptr, array->GetImageData());
    EXPECT_EQ(1024u, array->GetSliceSize());
    EXPECT_TRUE(array->WaitForAsyncLoad());
    const uint64_t sum = std::accumulate(expected.begin() + 131072, expected.end(), uint64_t(0));
    EXPECT_EQ(1, device.Count("UploadTexture2DArray " + std::to_string(array->GetTextureID()) + " 1024 16 16 4 "
                     + std::to_string(GetGraphicsFormat(kTexFormatRGBA32, false)) + " 1 0 " + std::to_string(sum)));
    Object::DestroyAndFree(volume);
    Object::DestroyAndFree(array);
}

TEST_F(StreamedTextureContentTests, ATextureWithoutPixelsIsRefused)
{
    KelvoTesting::ScopedPersistentManager writer;
    ContentBuilder builder(*writer);
    Texture2D* empty = builder.Create<Texture2D>(kAssetsFile, 3);
    EXPECT_FALSE(builder.StreamTexturePixels(*empty, kResourceFile));
    EXPECT_EQ("the texture '' has no pixels to stream", builder.GetRefusal());
}
}
