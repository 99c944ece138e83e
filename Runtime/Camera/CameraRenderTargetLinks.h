#pragma once
// Joins the cameras and the render textures. Each side reaches the other only through a seam:
// the camera asks CameraRenderTextures about its target texture, the render textures ask
// RenderTargetCameras about the current camera and tell the cameras what they release, and
// intermediate renderers drawn for one camera go to the per-camera renderer lists; the display
// code reaches the cameras through DisplayCameras (aspects, a display's buffers let go). The links
// are installed while the render manager lives (the graphics settings' class set-up) and taken
// out with it; before and after, both seams answer their "nothing there" defaults.
//
// Main thread.

void InstallCameraRenderTargetLinks();
void UninstallCameraRenderTargetLinks();
