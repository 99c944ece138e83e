#pragma once
// Camera capture behind the engine's web-camera texture. This device has no camera: there are
// no capture devices, opening yields no capture (the texture is not playing), the frame size
// stays 0 x 0 and every other query answers 0, false or null; start, pause and stop do
// nothing.

#include <cstdint>


int32_t GetCameraCaptureDeviceCount();
// Null: nothing could be opened.
void* OpenCameraCapture(int32_t deviceIndex, int32_t requestedWidth, int32_t requestedHeight, int32_t requestedFps);
void CloseCameraCapture(void* capture);
void StartCameraCapture(void* capture);
void PauseCameraCapture(void* capture);
void StopCameraCapture(void* capture);
bool IsCameraCapturePlaying(const void* capture);
// Leaves the size as it is (0 x 0 for a fresh query).
void GetCameraCaptureFrameSize(const void* capture, int32_t& width, int32_t& height);
int32_t GetCameraCaptureVideoRotationAngle(const void* capture);
bool IsCameraCaptureVerticallyMirrored(const void* capture);
bool DidCameraCaptureUpdateThisFrame(const void* capture);
