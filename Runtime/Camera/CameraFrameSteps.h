#pragma once
// The render manager's frame loops reach the camera code through RenderManagerCameraSteps;
// these are the camera's own steps (cull with Camera::CullForFrame, render with
// Camera::Render, flags 4 and the default perform-render function), installed while the
// render manager lives (the graphics settings' class set-up) and taken out with it.
//
// Main thread.

void InstallCameraFrameSteps();
void UninstallCameraFrameSteps();
