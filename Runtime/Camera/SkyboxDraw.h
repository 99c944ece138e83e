#pragma once
// Drawing the sky around a camera that clears to a skybox. The skybox meshes and passes come
// with the skybox component; until then the sky draws nothing and the camera's clear leaves
// the background as it is.
//
// Main thread, inside a camera render (the camera's matrices are set).

class Camera;
class Material;

// Draws the material's sky for the camera; nothing for a null material. The sky meshes and
// their passes do not exist yet: nothing is drawn.
inline void RenderSkybox(Material* material, Camera& camera)
{
}
