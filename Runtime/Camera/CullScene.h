#pragma once
// CullScene: culls the scene for one camera. It schedules the scene node culling and, after
// it, the collection of visible renderers per renderer type (only for types whose
// visible-renderer callback list has callbacks) and of renderers whose game objects receive
// "OnWillRenderObject"; marks the renderer scene's visible nodes (which sends
// "OnBecameVisible"), sends "OnWillRenderObject", and brings renderer transforms up to date so
// that changes made by those callbacks reach the renderers before it returns.
//
// Lights and reflection probes are culled by their own modules once they exist: with no light
// and no light-culling callback nothing is scheduled for them. Main thread; the renderer
// scene's culling counter is the caller's to raise around the pass.

#include <cstdint>

class CullingOutput;
struct SceneCullingContext;
struct SceneCullingParameters;

// The result's visibleNodes, visibleByKind and willRenderRenderers are filled; its first main
// fence holds the node culling until it is waited for here.
void CullScene(CullingOutput& result, const SceneCullingParameters& parameters, const SceneCullingContext& context);
