#pragma once
// A renderer component double for the camera tests: it adds itself to a renderer scene through
// the scene's own calls and records its notifications in a log ("Name.OnBecameVisible").

#include <functional>
#include <string>
#include <vector>
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/TestRenderer.h"

namespace KelvoTesting
{
// A renderer component: adds itself through the scene and records its notifications.
class SceneRenderer : public RendererSceneMember
{
public:
    SceneRenderer(RendererScene& scene, std::string name, std::vector<std::string>& log) : m_Scene(scene), m_Name(name), m_Log(log)
    {
        m_Renderer.sceneMember = this;
    }

    BaseRenderer& GetBaseRenderer() override { return m_Renderer; }
    TestRenderer& GetTestRenderer() { return m_Renderer; }
    int32_t GetSceneHandle() const override { return m_Handle; }
    void SetSceneHandle(int32_t handle) override { m_Handle = handle; }
    uint64_t GetSceneMask() const override { return 2; }
    void AddToScene() override { m_Handle = m_Scene.AddRenderer(*this); }
    void BecameVisible() override
    {
        m_Log.push_back(m_Name + ".OnBecameVisible");
        if (onVisible)
            onVisible();
    }
    void BecameInvisible() override { m_Log.push_back(m_Name + ".OnBecameInvisible"); }
    void WillRenderObject() override { m_Log.push_back(m_Name + ".OnWillRenderObject"); }

    // Stops rendering: out of the scene (or its queued addition dropped).
    void Disable()
    {
        if (m_Handle >= 0)
            m_Scene.RemoveRenderer(m_Handle);
        else
            m_Scene.CancelPendingAddition(*this);
        m_Handle = -1;
    }

    std::function<void()> onVisible;

private:
    RendererScene& m_Scene;
    std::string m_Name;
    std::vector<std::string>& m_Log;
    TestRenderer m_Renderer;
    int32_t m_Handle = -1;
};

}
