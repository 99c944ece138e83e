#pragma once
// RenderManager: the process-wide registry of active cameras. It keeps two lists of camera
// instance ids sorted by ascending depth (equal depths in the order they were added): cameras
// that draw to the screen and cameras that draw into a target texture. While the frame's camera
// loops run, additions and removals are queued and applied after the loop, so script callbacks
// that enable, disable or destroy cameras cannot break the iteration (a camera destroyed
// meanwhile simply fails to resolve). It also knows the camera culling or rendering now, holds
// the active projectors ordered by render queue and the script behaviours that receive the
// render-object callback.
//
// Lifetime: created by the graphics settings' class registration, destroyed by its clean-up.
// Main thread only; nothing is locked.

#include <cstdint>
#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class Behaviour;
class Camera;
class CameraStackRenderingState;
class CullingOutput;
class Projector;

// What the frame's camera loops ask of the code that culls and renders one camera, of the
// scriptable pipeline and of the script bridge. The default object has no pipeline and does
// nothing.
class RenderManagerCameraSteps
{
public:
    virtual ~RenderManagerCameraSteps() = default;
    // Called after the after-flares point of a camera's render (screen cameras only).
    typedef void (*AfterFlaresCallback)();

    // ---- displays
    virtual bool IsDisplayActive(int32_t display) { return display == 0; }

    // ---- scriptable pipeline
    virtual bool IsScriptablePipelineActive() { return false; }
    // Hands the cameras to the pipeline inside an open renderer scene.
    virtual void RenderWithPipeline(Camera* const* cameras, size_t count) {}
    // The script layer's real-time reflection update; its exceptions are logged, not thrown.
    virtual void TickReflectionSystem() {}

    // ---- one camera of the frame (the render manager's current camera is set already)
    // Camera::CullForFrame with no extra request bits.
    virtual void CullForFrame(Camera& camera, CullingOutput& results) {}
    // Camera::Render with render flags 4 and the default perform-render function.
    virtual void Render(Camera& camera, CullingOutput& results, AfterFlaresCallback afterFlares) {}
    // Drops the camera's queued per-camera draws.
    virtual void ClearPerCameraDraws(Camera& camera) {}

    // ---- script bridge
    // The render-object message to one script behaviour.
    virtual void SendRenderObject(Behaviour& behaviour) {}
};
RenderManagerCameraSteps& GetRenderManagerCameraSteps();
RenderManagerCameraSteps* SetRenderManagerCameraSteps(RenderManagerCameraSteps* steps);

class RenderManager
{
public:
    typedef RenderManagerCameraSteps::AfterFlaresCallback AfterFlaresCallback;
    // A projector without material, or with the default geometry queue, draws at this queue.
    static constexpr int32_t kDefaultProjectorQueue = 2501;

    explicit RenderManager(MemLabelId label);
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // ---- cameras
    // Inserts the camera before the first listed camera of greater depth (queued while inside
    // the loops). The off-screen list takes cameras with a target texture.
    void AddCamera(Camera& camera);
    // Removes the camera (queued while inside the loops). Outside the loops, removing the
    // current camera makes the first on-screen camera current.
    void RemoveCamera(Camera& camera);
    // Applies queued removals, then queued additions.
    void ProcessPendingCameras();
    bool IsInsideRender() const { return m_InsideRender; }

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* stack = nullptr);
    CameraStackRenderingState* GetCurrentCameraStack() const { return m_CurrentCameraStack; }

    const dynamic_array<int32_t>& GetOnscreenCameras() const { return m_Onscreen; }
    const dynamic_array<int32_t>& GetOffscreenCameras() const { return m_Offscreen; }
    // The script API's Camera.allCamerasCount: both lists (disabled-during-loop cameras stay
    // counted until the loop ends).
    int32_t GetAllCamerasCount() const { return static_cast<int32_t>(m_Onscreen.size() + m_Offscreen.size()); }
    // The on-screen cameras, then the off-screen ones; a stale id gives a null entry.
    void GetAllCameras(dynamic_array<Camera*>& out) const;

    // ---- the frame's camera loops
    // Every off-screen camera (all before any on-screen camera), culled and rendered in order.
    void RenderOffscreenCameras();
    // The on-screen cameras of a display; only display 0 draws on this platform.
    void RenderCameras(int32_t display, AfterFlaresCallback afterFlares);

    // ---- per frame
    // Some registered, enabled camera wants motion vectors.
    bool AnyCameraWantsMotionVectors() const;
    // With motion vectors wanted: every registered camera's previous view-projection becomes
    // its current one.
    void UpdatePreviousViewProjections();
    // Every on-screen camera with an implicit aspect re-derives it (screen size changes).
    void ResetImplicitAspects();
    uint32_t GetMotionVectorFrame() const { return m_MotionVectorFrame; }

    // ---- projectors, ordered by render queue (equal queues in insertion order)
    void AddProjector(Projector& projector, int32_t renderQueue);
    void RemoveProjector(Projector& projector);
    size_t GetProjectorCount() const { return m_Projectors.size(); }
    Projector* GetProjector(size_t index) const { return m_Projectors[index].projector; }

    // ---- render-object callbacks
    // The node's behaviour receives the render-object message on every InvokeOnRenderObject.
    void AddRenderObjectBehaviour(BehaviourListNode& node);
    // Every listed behaviour once; behaviours may register or unregister during the calls.
    void InvokeOnRenderObject();

private:
    struct ProjectorEntry
    {
        int32_t renderQueue;
        Projector* projector;
    };

    void InsertSorted(dynamic_array<int32_t>& list, Camera& camera);
    void RemoveEverywhere(int32_t id);
    // Builds the list's camera stacks and renders them stack by stack.
    void RenderCameraList(const dynamic_array<int32_t>& ids, bool screen, int32_t display, AfterFlaresCallback afterFlares);
    void RenderStackCamera(CameraStackRenderingState& state, int32_t id, bool screen, int32_t display,
        AfterFlaresCallback afterFlares);

    int32_t m_CurrentCamera; // instance id, 0 for none
    CameraStackRenderingState* m_CurrentCameraStack; // not owned; none outside stack rendering
    dynamic_array<int32_t> m_Onscreen;
    dynamic_array<int32_t> m_Offscreen;
    dynamic_array<int32_t> m_PendingAdditions;
    dynamic_array<int32_t> m_PendingRemovals;
    bool m_InsideRender;
    uint32_t m_MotionVectorFrame;
    dynamic_array<ProjectorEntry> m_Projectors;
    BehaviourListNode m_RenderObjectBehaviours; // list head
};

// The instance; null outside the graphics settings' class registration.
RenderManager* GetRenderManagerPtr();
RenderManager& GetRenderManager();
// Class hooks of the graphics settings: the render manager lives exactly while they are registered.
void CreateRenderManager();
void DestroyRenderManager();
