#pragma once
// Test support of the camera tests: a world with game objects and the render manager, a
// screen of a fixed size, render textures known by instance id only (a double of the
// render-texture code) and the camera fixtures written by tools/fixtures/make_camera_records.py.

#include <gtest/gtest.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace CameraTestSupport
{
inline dynamic_array<uint8_t> ReadFixture(const char* name)
{
    const std::string path = KelvoTesting::SourceTreePath(std::string("Runtime/Camera/Tests/fixtures/") + name);
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> out(kMemTempAlloc);
    for (char c : bytes)
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

inline std::string ReadFixtureText(const char* name)
{
    const dynamic_array<uint8_t> bytes = ReadFixture(name);
    return std::string(bytes.begin(), bytes.end());
}

// A screen of a fixed size, installed while it lives.
class FixedScreen final : public ScreenManager
{
public:
    FixedScreen(int32_t width, int32_t height) : m_Width(width), m_Height(height) { m_Previous = SetScreenManager(this); }
    ~FixedScreen() override { SetScreenManager(m_Previous); }
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }

private:
    int32_t m_Width, m_Height;
    ScreenManager* m_Previous;
};

// Render textures by instance id: a size per id, releases recorded. Installed while it lives.
class RenderTextureDouble final : public CameraRenderTextures
{
public:
    RenderTextureDouble() { m_Previous = SetCameraRenderTextures(this); }
    ~RenderTextureDouble() override { SetCameraRenderTextures(m_Previous); }

    bool GetSize(int32_t texture, bool, int32_t& width, int32_t& height) override
    {
        const auto found = sizes.find(texture);
        if (found == sizes.end())
            return false;
        width = found->second.first;
        height = found->second.second;
        return true;
    }
    void ReleaseResources(int32_t texture) override { releasedResources.push_back(texture); }
    void ReleaseTempBuffer(RenderTexture* texture) override { releasedTemp.push_back(texture); }

    std::map<int32_t, std::pair<int32_t, int32_t>> sizes;
    std::vector<int32_t> releasedResources;
    std::vector<RenderTexture*> releasedTemp;

private:
    CameraRenderTextures* m_Previous;
};

// The render manager for the test (made when none exists, and then destroyed after).
class ScopedRenderManager
{
public:
    ScopedRenderManager() : m_Made(GetRenderManagerPtr() == nullptr)
    {
        if (m_Made)
            CreateRenderManager();
    }
    ~ScopedRenderManager()
    {
        if (m_Made)
            DestroyRenderManager();
    }

private:
    bool m_Made;
};

// A world of game objects with cameras on a 640 x 480 screen.
class CameraTest : public ::testing::Test
{
protected:
    Camera& MakeCamera(const char* name = "Camera", bool active = true)
    {
        GameObject& gameObject = world.CreateGameObject(name, nullptr, active);
        return world.AddComponent<Camera>(gameObject);
    }
    static Transform& TransformOf(Camera& camera) { return KelvoTesting::GameObjectWorld::TransformOf(camera.GetGameObject()); }

    ScopedRenderManager renderManager;
    KelvoTesting::GameObjectWorld world;
    FixedScreen screen{640, 480};
};
}
